/*
 * Checks how order and bill JSON becomes the text, ids and whole amounts that a receipt shows. In
 * the table-driven tests a data slot supplies the input and the expected string, and its partner
 * slot runs the reader, flattens the result to a string where needed and compares. Two helpers
 * flatten chosen options and bill rows, so their separators are part of the expected strings.
 * Contact details and receipt lines are checked field by field instead, because one input there
 * has to satisfy several rules at once.
 */
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "services/order_receipt_service.h"
#include "utils/helper/local_time.h"
#include "utils/bill_summary_rows.h"
#include "utils/order_item_selections.h"
#include "utils/order_json_readers.h"

#include <QTest>

namespace {

// Joins each group as title=values, so titles, order and merging all show up in one comparison.
// selections() rewrites the same text into the second format, so these separators and its
// replacements must change together.
QString receiptSelectionsShown(const QByteArray &line)
{
    QStringList parts;
    for (const OrderItemSelection &s : orderItemSelections(obj(line)))
        parts << s.title + QStringLiteral("=") + s.values;
    return parts.join(QStringLiteral(" | "));
}

// The sign comes from isDeduction and the amount is printed as it stands. A deduction therefore
// has to carry a positive amount: a stored -5 would show as "-Fee -5" and fail.
QString receiptRowsShown(const QByteArray &bill)
{
    QStringList parts;
    for (const BillSummaryRow &r : parseBillSummaryRows(obj(bill)))
        parts << QStringLiteral("%1%2 %3 [%4]").arg(r.isDeduction ? "-" : "+", r.label).arg(r.amount).arg(r.kind);
    return parts.join(QStringLiteral(" | "));
}

} // namespace

// The order readers that receipts, screens and the marketplace model share: chosen options,
// contact details, the marketplace id, the bill's extra rows and the receipt record.
class ReceiptReadersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one named the same plus _data, runs that first and then calls
    // the test once per row, so the two names must change together.
    void selections_data();
    void selections();
    void contactDetails();
    void marketplaceId_data();
    void marketplaceId();
    void billRows_data();
    void billRows();
    void receiptFields_data();
    void receiptFields();
    void receiptItems();
    void labelsAndMoney_data();
    void labelsAndMoney();
};

void ReceiptReadersTest::selections_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("flat name already collected") << QByteArray(R"({"variations":[{"name":"Large"}],"variationName":"Large"})") << "Variation=Large";
    // In variationGroups an option needs an explicit selected flag: Medium has none and is left
    // out. The next case has the same options under variations, where a missing flag counts as
    // chosen and only an explicit false drops one.
    QTest::newRow("catalog group: selected only") << QByteArray(R"({"variationGroups":[{"title":"Size","options":[{"name":"Small","selected":false},{"name":"Large","selected":true},{"name":"Medium"}]}]})") << "Size=Large";
    QTest::newRow("plain group: unselected skipped") << QByteArray(R"({"variations":[{"title":"Size","options":[{"name":"Small","selected":false},{"name":"Large","selected":true},{"name":"Medium"}]}]})") << "Size=Large, Medium";
    // A quantity of 1, a missing one and an unreadable one ("x") all show the bare name. 3.0
    // prints as x3 while 2.5 keeps its fraction, and "olives" is dropped as a repeat of "Olives".
    QTest::newRow("quantities and repeats") << QByteArray(R"({"addOns":[{"name":"Cheese","quantity":2},{"name":"Olives"},{"name":"olives"},{"name":"Mayo","qty":"1"},{"name":"Chilli","quantity":3.0},{"name":"Dip","quantity":2.5},{"name":"Egg","quantity":"x"}]})") << "Add-ons=Cheese x2, Olives, Mayo, Chilli x3, Dip x2.5, Egg";
    // The first count shows the nearest double to the text given, hence the different last digits.
    // 1e19 is above the signed 64-bit maximum of about 9.22e18, so going through an integer would
    // spoil it.
    QTest::newRow("counts past 64 bits shown whole") << QByteArray(R"({"addOns":[{"name":"Mayo","qty":"14444444444444444444444"},{"name":"Dip","quantity":1e19}]})") << "Add-ons=Mayo x14444444444444445376512, Dip x10000000000000000000";
    QTest::newRow("selections map") << QByteArray(R"({"selections":{"upgrade:drink":"Large Cola","spice_level":["Hot"]}})") << "Upgrades=Large Cola | Spice Level=Hot";
    QTest::newRow("selections list") << QByteArray(R"({"selections":["Extra crispy"]})") << "Selection=Extra crispy";
    // Groups merge by title whatever the case and keep the place and spelling of the first one. E
    // arrives after Extras but still joins Add-ons.
    QTest::newRow("titles merge ignoring case") << QByteArray(R"({"selections":{"add-ons":"A","ADD-ONS":"B","Extras":"C","EXTRAS":"D"},"addOns":["E"]})") << "Add-ons=A, B, E | Extras=C, D";
    // A title with no options beside it is the choice itself and goes under the list's own
    // heading; with options it becomes a heading, as Sauces does.
    QTest::newRow("bare titles join the list's group") << QByteArray(R"({"addOns":[{"title":"Garlic sauce"},{"title":"Sauces","options":["Mint"]}]})") << "Add-ons=Garlic sauce | Sauces=Mint";
    QTest::newRow("nested add-ons and upgrades") << QByteArray(R"({"variation":{"variationTitle":"Crust","selectedOption":"Thin","addOns":[{"name":"Jalapeno"}],"upgrades":["Dip"]}})") << "Crust=Thin | Add-ons=Jalapeno | Upgrades=Dip";
    // The note comes first in the JSON but must be shown last, after the options.
    QTest::newRow("note last and trimmed") << QByteArray(R"({"note":"  no onions ","addOns":["Cheese"]})") << "Add-ons=Cheese | Note=no onions";
    QTest::newRow("nothing chosen") << QByteArray(R"({"name":"Tea","addOns":[],"note":"  ","selections":null})") << "";
    // Dropping an unselected entry also drops what is nested in it, so "Hidden" must not surface
    // as a choice of its own. The bare true and null are not options either.
    QTest::newRow("unselected map and its children skipped") << QByteArray(R"({"addOns":[{"name":"Cheese","selected":false,"addOns":["Hidden"]},true,null]})") << "";
    // clang-format on
}

void ReceiptReadersTest::selections()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QCOMPARE(receiptSelectionsShown(line), expected);
    const QString formatted = formatOrderItemSelections(obj(line));
    // Derives the multi-line format from the same expectation: "Add-ons=Cheese | Note=no onions"
    // becomes "Add-ons: Cheese", a newline, then "Note: no onions". A row whose title or value
    // contained "=" or " | " would be rewritten wrongly here.
    QCOMPARE(formatted, QString(expected).replace(QStringLiteral(" | "), QStringLiteral("\n")).replace(u'=', QStringLiteral(": ")));
}

void ReceiptReadersTest::contactDetails()
{
    // The walk-in marker is not a phone number, so the reader moves on to the customer's own. In
    // the same way a blank line1 gives way to address, and both results come back trimmed.
    const OrderContactDetails walkIn = OrderContactDetails::fromOrder(
        obj(R"({"customerPhone":"__walkin__","customer":{"phone":" 0300 1234567 "},"deliveryAddress":{"line1":"  ","address":"House 4, Street 2"}})"));
    QCOMPARE(walkIn.phone(), QStringLiteral("0300 1234567"));
    QCOMPARE(walkIn.address(), QStringLiteral("House 4, Street 2"));
    // Values of the wrong type, a string for the customer and a boolean for the phone, are passed
    // over instead of being turned into text.
    const OrderContactDetails none = OrderContactDetails::fromOrder(obj(R"({"customer":"x","phone":true})"));
    QCOMPARE(none.phone(), QString());
    QCOMPARE(none.address(), QString());

    const OrderContactDetails entered(QStringLiteral(" 0300 "), QStringLiteral(" Street 9 "));
    // The order type decides what is sent: neither value for dine-in, the phone for takeaway, both
    // for delivery. Withheld values are written as null, so both keys are present whatever the
    // type.
    QCOMPARE(writeJson(entered.toWalkInPayload(QStringLiteral("DINE_IN"))), QByteArray(R"({"customerPhone":null,"customerAddressLine":null})"));
    QCOMPARE(writeJson(entered.toWalkInPayload(QStringLiteral("TAKEAWAY"))), QByteArray(R"({"customerPhone":"0300","customerAddressLine":null})"));
    QCOMPARE(writeJson(entered.toWalkInPayload(QStringLiteral("DELIVERY"))), QByteArray(R"({"customerPhone":"0300","customerAddressLine":"Street 9"})"));
    // The address needs the exact upper-case DELIVERY; in lower case the phone still goes out but
    // the address does not.
    QCOMPARE(writeJson(entered.toWalkInPayload(QStringLiteral("delivery"))), QByteArray(R"({"customerPhone":"0300","customerAddressLine":null})"));
    QCOMPARE(writeJson(OrderContactDetails(QStringLiteral("  "), {}).toWalkInPayload(QStringLiteral("TAKEAWAY"))),
             QByteArray(R"({"customerPhone":null,"customerAddressLine":null})"));
}

void ReceiptReadersTest::marketplaceId_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("expected"); // "-" for none
    QTest::newRow("nested only") << QByteArray(R"({"order":{"marketplaceOrderId":" M-1 "}})") << "M-1";
    // A blank text at the top level still settles the answer as "no id", whereas the null in the
    // next case counts as absent and lets the nested order supply it.
    QTest::newRow("blank top level hides nested") << QByteArray(R"({"marketplaceOrderId":"  ","order":{"marketplaceOrderId":"M-1"}})") << "-";
    QTest::newRow("null top level defers") << QByteArray(R"({"marketplaceOrderId":null,"order":{"marketplaceOrderId":"M-2"}})") << "M-2";
    QTest::newRow("number") << QByteArray(R"({"marketplaceOrderId":42})") << "42";
    QTest::newRow("neither") << QByteArray(R"({"id":"o1"})") << "-";
}

void ReceiptReadersTest::marketplaceId()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, expected);
    // "-" appears only when the optional is empty. An id returned as an empty string would show as
    // "" and fail, so blank ids have to come back as no value.
    QCOMPARE(marketplaceOrderId(obj(order)).value_or(QStringLiteral("-")), expected);
}

void ReceiptReadersTest::billRows_data()
{
    QTest::addColumn<QByteArray>("bill");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("same label merges at first place") << QByteArray(R"({"charges":[{"name":"Service charge","amount":50},{"name":"GST","kind":"tax","amount":"80"},{"name":"SERVICE CHARGE","amountMinor":2500}]})") << "+SERVICE CHARGE 75 [CHARGE] | +GST 80 [TAX]";
    // Either a negative amount or a discount kind makes a deduction. With no name the label is
    // built from the kind, and with neither it is "Tax" while the kind is CHARGE.
    QTest::newRow("negative and promo are deductions") << QByteArray(R"({"charges":[{"amount":-40},{"kind":"PROMO_DISCOUNT","amount":40},{"kind":"SERVICE_CHARGE","amount":10}]})") << "-Tax 40 [CHARGE] | -Promo Discount 40 [PROMO_DISCOUNT] | +Service Charge 10 [SERVICE_CHARGE]";
    // The direction is part of what makes two rows the same; merged, 5 and -5 would cancel out and
    // both lines would vanish.
    QTest::newRow("charge and deduction stay apart") << QByteArray(R"({"adjustments":[{"name":"Fee","kind":"X","amount":5},{"name":"Fee","kind":"X","amount":-5}]})") << "+Fee 5 [X] | -Fee 5 [X]";
    // For D the zero in amount is accepted as the answer, so chargeAmount is not tried and the row
    // is dropped for being zero.
    QTest::newRow("inactive, zero and fractions skipped") << QByteArray(R"({"charges":[{"name":"A","amount":9,"active":false},{"name":"B","amount":9,"isActive":false},{"name":"C","amount":"12.50"},{"name":"D","amount":0,"chargeAmount":7}]})") << "";
    // 150 minor units are 1.5 and become 2, 149 become 1, and -150 become -2, shown as a deduction
    // of 2.
    QTest::newRow("minor rounds half away") << QByteArray(R"({"charges":[{"name":"A","amountMinor":150},{"name":"B","valueMinor":149},{"name":"C","taxAmountMinor":-150}]})") << "+A 2 [CHARGE] | +B 1 [CHARGE] | -C 2 [CHARGE]";
    // The first list present is used even when empty, so charges is not read. With no rows found,
    // the tax total fills in.
    QTest::newRow("empty first list hides the next") << QByteArray(R"({"adjustments":[],"charges":[{"name":"A","amount":5}],"tax":10})") << "+Tax 10 [TAX]";
    QTest::newRow("fallback totals") << QByteArray(R"({"tax":120.6,"fee":"30","deduction":15})") << "+Tax 121 [TAX] | +Fees 30 [FEE] | -Deductions 15 [DEDUCTION]";
    // A listed row of kind TAX keeps the total of 99 from adding tax a second time. The negative
    // fees total gives no row.
    QTest::newRow("listed tax wins over total") << QByteArray(R"({"taxes":[{"name":"GST","type":"TAX","amount":12}],"tax":99,"fees":-3})") << "+GST 12 [TAX]";
    QTest::newRow("empty bill") << QByteArray("{}") << "";
    // clang-format on
}

void ReceiptReadersTest::billRows()
{
    QFETCH(QByteArray, bill);
    QFETCH(QString, expected);
    QCOMPARE(receiptRowsShown(bill), expected);
}

void ReceiptReadersTest::receiptFields_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("fallback id and number") << QByteArray(R"({"items":"x"})") << "id/number" << "fb/fb";
    QTest::newRow("empty number falls to id") << QByteArray(R"({"id":" o1 ","orderNumber":" "})") << "id/number" << "o1/o1";
    QTest::newRow("take-away") << QByteArray(R"({"orderType":"take-away"})") << "type" << "TAKEAWAY/Pickup";
    QTest::newRow("no type, address") << QByteArray(R"({"deliveryAddress":{"line1":"Street 1"}})") << "type" << "DELIVERY/Delivery";
    QTest::newRow("no type, no address") << QByteArray(R"({})") << "type" << "/--";
    QTest::newRow("unknown type") << QByteArray(R"({"fulfillmentType":"curbside pickup"})") << "type" << "CURBSIDE_PICKUP/Curbside Pickup";
    QTest::newRow("customer falls through maps") << QByteArray(R"({"customer":{"fullName":" Sana "},"deliveryAddress":{"name":"X"}})") << "customer" << "Sana";
    QTest::newRow("notes from the address") << QByteArray(R"({"deliveryAddress":{"instructions":" Ring twice "},"customerNotes":"late"})") << "notes" << "Ring twice";
    // Each amount is looked up separately: the subtotal comes from the bill and loses its fraction
    // (1200.9 to 1200), the null total falls back to the order's 1150, and the unreadable fee
    // becomes 0.
    QTest::newRow("amounts: bill first, order else") << QByteArray(R"({"bill":{"subtotal":"1200.9","total":null},"total":1150,"deliveryFee":"x"})") << "amounts" << "1200/0/1150";
    QTest::newRow("branch from its map") << QByteArray(R"({"branch":{"name":" Gulberg "}})") << "branch" << "Gulberg";
    QTest::newRow("payment: bank transfer") << QByteArray(R"({"paymentMethod":"Bank-Transfer"})") << "payment" << "Online Payment";
    // 09:07 UTC is expected as 02:07 PM, so this passes only when LocalTime works five hours ahead
    // of UTC.
    QTest::newRow("created falls back to placed") << QByteArray(R"({"placedAt":"2025-03-05T09:07:00Z"})") << "created" << "05 Mar 2025, 02:07 PM";
    // clang-format on
}

void ReceiptReadersTest::receiptFields()
{
    QFETCH(QByteArray, order);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const OrderReceiptData d = OrderReceiptService::fromOrder(obj(order), QStringLiteral("fb"));
    QString actual;
    // The field column picks which part of the receipt is compared. A name not handled here leaves
    // the result empty, so a new kind of row needs its own branch.
    if (field == u"id/number")
        actual = d.id + u'/' + d.displayOrderNumber();
    else if (field == u"type")
        actual = d.orderType + u'/' + d.orderTypeLabel();
    else if (field == u"customer")
        actual = d.customerName;
    else if (field == u"notes")
        actual = d.notes;
    else if (field == u"amounts")
        actual = QStringLiteral("%1/%2/%3").arg(d.subtotal).arg(d.deliveryFee).arg(d.total);
    else if (field == u"branch")
        actual = d.branchName;
    else if (field == u"payment")
        actual = d.paymentLabel;
    else if (field == u"created")
        actual = d.createdAt ? LocalTime::format(*d.createdAt, u"dd MMM yyyy, hh:mm a") : QString();
    QCOMPARE(actual, expected);
}

void ReceiptReadersTest::receiptItems()
{
    // The lines mix key names, number formats and out-of-range values. The bare string is skipped
    // and takes no index, so six entries give five items and Gold is item 4.
    const OrderReceiptData d = OrderReceiptService::fromOrder(
        obj(R"({"items":[{"name":"Zinger","qty":"0","unitPrice":450,"basePrice":500,"discount":10},)"
            R"({"title":"Platter","quantity":"2.9","price":600,"originalPrice":500,"discountPercent":10,"addOns":["Dip"]},)"
            R"({"itemName":"Tea","quantity":12000,"unitPrice":"50","discount":150},)"
            R"({"name":"","quantity":-3,"totalPrice":70,"discount":-5},"not a line",)"
            R"({"name":"Gold","quantity":3,"unitPrice":4611686018427387904,"basePrice":9223372036854775807,"discount":50}]})"),
        {});
    QCOMPARE(d.items.size(), 5);
    // A quantity below 1 becomes 1, both for "0" here and for -3 in item 3.
    QCOMPARE(d.items[0].quantity, 1);
    QCOMPARE(d.items[0].fullUnitPrice, 500);
    QCOMPARE(d.items[0].lineTotal, 450);
    QCOMPARE(d.items[1].quantity, 2);
    // 650 is the 600 charged plus 50, which is ten percent of the original 500; doubled for the
    // quantity of 2 it gives the 1300 below.
    QCOMPARE(d.items[1].fullUnitPrice, 650);
    QCOMPARE(d.items[1].fullLineTotal, 1300);
    QCOMPARE(d.items[1].selections, QStringLiteral("Add-ons: Dip"));
    // Quantities are capped at 9999 and percentages held between 0 and 100, so 12000, 150 and -5
    // become 9999, 100 and 0.
    QCOMPARE(d.items[2].quantity, 9999);
    QCOMPARE(d.items[2].discountPercent, 100);
    QCOMPARE(d.items[3].name, QString());
    QCOMPARE(d.items[3].quantity, 1);
    QCOMPARE(d.items[3].discountPercent, 0);
    QCOMPARE(d.items[3].lineTotal, 70);
    // Amounts past 64 bits are none rather than wrapped ones.
    QCOMPARE(d.items[4].lineTotal, 0);
    // This unit price is 2 to the power 62 and still fits; three of them do not, so the line
    // totals are 0 while the unit price is kept.
    QCOMPARE(d.items[4].fullUnitPrice, qint64(4611686018427387904));
    QCOMPARE(d.items[4].fullLineTotal, 0);
    // One object in the list is enough, even an empty one. Plain strings do not count, nor does an
    // object in place of the list.
    QVERIFY(OrderReceiptService::hasDetailedItems(obj(R"({"items":["a",{}]})")));
    QVERIFY(!OrderReceiptService::hasDetailedItems(obj(R"({"items":["a","b"]})")));
    QVERIFY(!OrderReceiptService::hasDetailedItems(obj(R"({"items":{}})")));
}

void ReceiptReadersTest::labelsAndMoney_data()
{
    // The calls under test run while the table is being built, so the test slot itself just
    // compares two strings.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("cod") << OrderReceiptService::paymentMethodLabel(" COD ") << "Cash on Delivery";
    QTest::newRow("online payment") << OrderReceiptService::paymentMethodLabel("online-payment") << "Online Payment";
    QTest::newRow("unlisted kept") << OrderReceiptService::paymentMethodLabel(" Wallet X ") << "Wallet X";
    QTest::newRow("empty payment") << OrderReceiptService::paymentMethodLabel("  ") << "--";
    QTest::newRow("zero") << OrderReceiptService::money(0) << "PKR 0";
    QTest::newRow("thousands") << OrderReceiptService::money(1250) << "PKR 1,250";
    QTest::newRow("millions") << OrderReceiptService::money(1234567) << "PKR 1,234,567";
    QTest::newRow("negative") << OrderReceiptService::money(-50) << "-PKR 50";
    // The row holds a positive 120 and the flag alone adds the minus, which goes before the
    // currency as in money(-50).
    QTest::newRow("deduction row") << OrderReceiptService::billRowAmount({"Promo", 120, true, "PROMO"}) << "-PKR 120";
    QTest::newRow("charge row") << OrderReceiptService::billRowAmount({"Tax", 120, false, "TAX"}) << "PKR 120";
    // clang-format on
}

void ReceiptReadersTest::labelsAndMoney()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

KORVELIN_TEST(ReceiptReadersTest)
#include "receipt_readers_test.moc"

/*
 * Checks the rules that turn order JSON and a card's context into what a live order card shows:
 * columns and card width, the primary button, derived fields, item lines and the address. QTest
 * runs a _data slot first, then calls the slot of the same name once per row, so a new case is a
 * new row with its values in column order. The helpers parse and riderState turn the short texts
 * in the rows into the objects the rules take. The tests share no state, so they can run in any
 * order.
 */
#include "support/test_registry.h"

#include "screen_models/live_orders/live_order_card_rules.h"
#include "screen_models/live_orders/live_order_status_machine.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// The input is literal JSON from the tests, so text that fails to parse, or whose top level is not
// an object, is a mistake in a test: qFatal ends the whole run instead of failing one row. The
// object is returned by value because v dies with the call.
bj::object parse(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad JSON: %s", json.constData());
    return v->get_object();
}

// Maps a row's word to a rider state. A default-constructed state stands for "loading", and every
// other word first ends the checking phase. "free" stores an assignment with nothing in it, which
// differs from "failed", where no assignment is stored and only the flag is raised. A misspelt
// word gives a finished check with neither, so it would not fail here.
LiveOrderCardRiderState riderState(const QString &kind)
{
    LiveOrderCardRiderState s;
    if (kind == u"loading")
        return s;
    s.checking = false;
    if (kind == u"free")
        s.assignment = LiveOrderRiderAssignment{};
    else if (kind == u"assigned")
        s.assignment = LiveOrderRiderAssignment{QStringLiteral("r-1"), QStringLiteral("Bilal")};
    else if (kind == u"failed")
        s.failed = true;
    return s;
}

} // namespace

// Lets the enum be used as a test data column and fetched again. The macro specialises a Qt
// template, so it has to stay at global scope, outside the namespace above.
Q_DECLARE_METATYPE(LiveOrderPrimaryKind)

class CardRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows come in pairs around each breakpoint: 719 still gives one column and 720 gives two,
    // then the same at 1119/1120 and 1499/1500. The lower bound of a range is therefore inclusive,
    // and four columns is the most expected, even at 2400.
    void columnsByWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("0") << 0.0 << 1;
        QTest::newRow("719") << 719.0 << 1;
        QTest::newRow("720") << 720.0 << 2;
        QTest::newRow("1119") << 1119.0 << 2;
        QTest::newRow("1120") << 1120.0 << 3;
        QTest::newRow("1499") << 1499.0 << 3;
        QTest::newRow("1500") << 1500.0 << 4;
        QTest::newRow("2400") << 2400.0 << 4;
    }
    void columnsByWidth()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QCOMPARE(LiveOrderCardRules::columnsForWidth(width), columns);
        // Cards and gaps fill the width exactly.
        const double card = LiveOrderCardRules::cardWidth(width, columns, 10);
        // With 10 between cards, 720 wide and two columns give cards of 355: 355 * 2 + 10 = 720.
        // At 1500 and four columns it is (1500 - 30) / 4 = 367.5, so widths are not rounded. The
        // max states the rule for a width smaller than the gaps alone: the cards then shrink to
        // zero and do not go negative.
        QCOMPARE(card * columns + (columns - 1) * 10, std::max(width, (columns - 1) * 10.0));
    }

    // status, review, rider state ("none" = not tracked), needs rider check, active riders
    // ("yes"/"no"/"unknown"), check running, other scope, assigning (this/other/none),
    // action running, marketplace acceptance running → shown, label, enabled, kind.
    void primaryButton_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QString>("rider");
        QTest::addColumn<bool>("needsCheck");
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("checkRunning");
        QTest::addColumn<bool>("otherScope");
        QTest::addColumn<QString>("assigning");
        QTest::addColumn<bool>("actionRunning");
        QTest::addColumn<bool>("marketplace");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<LiveOrderPrimaryKind>("kind");
        const auto status = LiveOrderPrimaryKind::statusAction;
        const auto refresh = LiveOrderPrimaryKind::refreshRiders;
        const auto assign = LiveOrderPrimaryKind::assignRider;
        const auto review = LiveOrderPrimaryKind::reviewPayment;
        QTest::newRow("placed accepts") << "PLACED" << false << "none" << false << "unknown" << false << false << "none" << false << false
                                        << true << "Accept" << true << status;
        QTest::newRow("online payment reviews") << "PLACED" << true << "none" << false << "unknown" << false << false << "none" << false << false
                                                << true << "Review Payment" << true << review;
        QTest::newRow("marketplace acceptance running") << "PLACED" << true << "none" << false << "unknown" << false << false << "none" << false << true
                                                        << true << "Loading order…" << false << review;
        QTest::newRow("action running") << "PREPARING" << false << "none" << false << "unknown" << false << false << "none" << true << false
                                        << true << "Mark Ready" << false << status;
        // The rider check and active riders are set as in the row that offers assigning, so it is
        // the order's own rider state that hides the button here. The label, enabled and kind
        // values of a hidden row are only fillers.
        QTest::newRow("rider state loading hides") << "READY" << false << "loading" << true << "yes" << false << false << "none" << false << false
                                                   << false << "" << false << status;
        QTest::newRow("rider check failed hides") << "READY" << false << "failed" << true << "yes" << false << false << "none" << false << false
                                                  << false << "" << false << status;
        QTest::newRow("checking riders") << "READY" << false << "free" << true << "unknown" << true << false << "none" << false << false
                                         << true << "Checking riders…" << false << refresh;
        // Differs from the next row only in the other-scope flag. A result that belongs to another
        // scope counts as not yet known and keeps the button waiting and disabled, while an
        // unknown result for the same scope is a failed check and offers a retry.
        QTest::newRow("last check other branch") << "READY" << false << "free" << true << "unknown" << false << true << "none" << false << false
                                                 << true << "Checking riders…" << false << refresh;
        QTest::newRow("check failed retries") << "READY" << false << "free" << true << "unknown" << false << false << "none" << false << false
                                              << true << "Retry rider check" << true << refresh;
        QTest::newRow("active rider assigns") << "READY" << false << "free" << true << "yes" << false << false << "none" << false << false
                                              << true << "Assign to rider" << true << assign;
        // A known "no" is not the same as unknown: with nobody to assign, the order may be
        // dispatched without a rider, so the button falls back to the plain status action.
        QTest::newRow("no active rider dispatches") << "READY" << false << "free" << true << "no" << false << false << "none" << false << false
                                                    << true << "Dispatch" << true << status;
        QTest::newRow("assigning this order") << "READY" << false << "free" << true << "yes" << false << false << "this" << false << false
                                              << true << "Assigning rider…" << false << assign;
        // An assignment running for another order disables the button but keeps its normal label;
        // the "Assigning rider…" text belongs to the order being assigned.
        QTest::newRow("another order assigning") << "READY" << false << "free" << true << "yes" << false << false << "other" << false << false
                                                 << true << "Assign to rider" << false << assign;
        // Without the need for a rider check, the unknown active riders play no part and the
        // status action is offered directly.
        QTest::newRow("dispatcher dispatches") << "READY" << false << "free" << false << "unknown" << false << false << "none" << false << false
                                               << true << "Dispatch" << true << status;
        QTest::newRow("assigned rider delivers") << "DISPATCHED" << false << "assigned" << true << "yes" << false << false << "none" << false << false
                                                 << true << "Mark Delivered" << true << status;
        // Once a rider is assigned, the active rider result no longer matters: it is unknown here,
        // yet the button dispatches and does not ask for a retry.
        QTest::newRow("assigned rider dispatches") << "READY" << false << "assigned" << true << "unknown" << false << false << "none" << false << false
                                                   << true << "Dispatch" << true << status;
        QTest::newRow("final status") << "DELIVERED" << false << "none" << false << "unknown" << false << false << "none" << false << false
                                      << false << "" << false << status;
    }
    void primaryButton()
    {
        QFETCH(QString, status);
        QFETCH(bool, review);
        QFETCH(QString, rider);
        QFETCH(bool, needsCheck);
        QFETCH(QString, active);
        QFETCH(bool, checkRunning);
        QFETCH(bool, otherScope);
        QFETCH(QString, assigning);
        QFETCH(bool, actionRunning);
        QFETCH(bool, marketplace);
        LiveOrderCardContext c;
        if (rider != u"none")
            c.riderState = riderState(rider);
        c.needsRiderCheck = needsCheck;
        // Leaving activeRiders untouched for "unknown" keeps a third state apart from true and
        // false, which the retry and dispatch rows depend on.
        if (active != u"unknown")
            c.activeRiders = active == u"yes";
        c.riderCheckRunning = checkRunning;
        c.riderCheckForOtherScope = otherScope;
        c.assigningThisOrder = assigning == u"this";
        // "this" sets both assignment flags, while "other" sets only this one. That difference is
        // what separates the two assigning rows.
        c.anyRiderAssignment = assigning != u"none";
        c.actionRunning = actionRunning;
        c.marketplaceAcceptanceRunning = marketplace;
        // The next action comes from the real status machine, not from a column, so a row also
        // fails if the machine changes what follows a status.
        const LiveOrderPrimaryButton b = LiveOrderCardRules::primaryButton(
            status, LiveOrderStatusMachine::nextActionForStatus(status), review, c);
        QTEST(b.shown, "shown");
        // A hidden button has no meaningful label, state or kind, so the remaining columns are not
        // compared.
        if (!b.shown)
            return;
        QTEST(b.label, "label");
        QTEST(b.enabled, "enabled");
        QTEST(b.kind, "kind");
    }

    // What the card derives from an order: next action, review, cancel and stage by tab.
    void cardData_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("mayCancel");
        QTest::addColumn<bool>("review");
        QTest::addColumn<int>("stage");
        // Buckets travel through the table as plain ints, which need no metatype declaration;
        // cardData() casts the tab back to the enum.
        const int newOrders = int(AdminOrderBucket::newOrders);
        const int ready = int(AdminOrderBucket::ready);
        const int delivered = int(AdminOrderBucket::delivered);
        QTest::newRow("online placed") << QByteArray(R"({"id":"o1","status":"PLACED","paymentMethod":"bank-transfer"})")
                                       << newOrders << "Review Payment" << true << true << newOrders;
        // The same order as above, seen from another tab: it loses its button, cancel and review,
        // but its stage still follows the status. Actions thus depend on the tab and the stage
        // does not, as long as the status is known.
        QTest::newRow("online placed in delivered tab")
            << QByteArray(R"({"id":"o1","status":"PLACED","paymentMethod":"bank-transfer"})") << delivered << ""
            << false << false << newOrders;
        QTest::newRow("unknown status takes the tab")
            << QByteArray(R"({"id":"o1","status":"out_for_delivery"})") << ready << "" << false << false << ready;
        // The status is matched after trimming and without regard to case, so " ready " acts as
        // READY.
        QTest::newRow("ready pickup") << QByteArray(R"({"id":"o1","status":" ready ","orderType":"PICKUP"})") << ready
                                      << "Dispatch" << true << false << ready;
    }
    void cardData()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, tab);
        LiveOrderCardContext c;
        c.selectedBucket = AdminOrderBucket(tab);
        const bj::object order = parse(row);
        const LiveOrderCardData d = LiveOrderCardRules::cardData(order, order, c);
        // A hidden button is compared as an empty text, whatever label it may carry.
        QTEST(d.primary.shown ? d.primary.label : QString(), "primary");
        QTEST(d.mayCancel, "mayCancel");
        QTEST(d.reviewRequired, "review");
        QTEST(int(d.stage), "stage");
    }

    // Absent, null and unreadable values must give neutral results, not errors: the text total
    // "abc" becomes 0, the missing payment method shows "--", and the missing time is an invalid
    // date.
    void missingValues()
    {
        const bj::object order = parse(R"({"status":null,"total":"abc"})");
        const LiveOrderCardData d = LiveOrderCardRules::cardData(order, order, {});
        QCOMPARE(d.orderNumber, QString());
        QCOMPARE(d.statusText, QString());
        QCOMPARE(d.paymentLabel, QStringLiteral("--"));
        QCOMPARE(d.address, QString());
        QCOMPARE(d.total, 0);
        QVERIFY(d.items.isEmpty());
        QVERIFY(!d.placedAt.isValid());
        // The bill's total wins over the order's own.
        const bj::object billed = parse(R"({"total":10,"bill":{"total":"1250.9"}})");
        // The bill's total arrives as text with a fraction, and the fraction is cut off, not
        // rounded: "1250.9" gives 1250.
        QCOMPARE(LiveOrderCardRules::cardData(billed, billed, {}).total, 1250);
    }

    // items JSON → titles "|"-joined, quantities (-1 = none), line totals, price lines.
    void items_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QStringList>("priceLines");
        // Quantities are held between 1 and 9999, so 0 becomes 1 and "12000" becomes 9999. The
        // second item also shows that qty is accepted as a key and text as a number.
        QTest::newRow("quantity clamped") << QByteArray(R"({"items":[{"name":"A","quantity":0},{"name":"B","qty":"12000"}]})")
                                          << "A|B" << QList<int>{1, 9999} << QStringList{"", ""} << QStringList{"", ""};
        QTest::newRow("line total from unit price")
            << QByteArray(R"({"items":[{"title":"Tikka","unitPrice":250,"quantity":2}]})") << "Tikka" << QList<int>{2}
            << QStringList{"PKR 500"} << QStringList{"PKR 250 each • PKR 500"};
        // The unit price is 2^62, so three of them pass the signed 64-bit maximum of 2^63 - 1. The
        // expected result drops both the total and the price line instead of showing a wrapped
        // number.
        QTest::newRow("line total past 64 bits is none")
            << QByteArray(R"({"items":[{"title":"Gold","unitPrice":4611686018427387904,"quantity":3}]})") << "Gold"
            << QList<int>{3} << QStringList{""} << QStringList{""};
        QTest::newRow("no price") << QByteArray(R"({"items":[{"title":"Tea","unitPrice":0}]})") << "Tea" << QList<int>{1}
                                  << QStringList{""} << QStringList{""};
        // With no unit price there is no "each" part, and the price line is just the total, cut
        // from 90.7 to 90.
        QTest::newRow("line total only") << QByteArray(R"({"items":[{"title":"Naan","subtotal":"90.7"}]})") << "Naan"
                                         << QList<int>{1} << QStringList{"PKR 90"} << QStringList{"PKR 90"};
        // Three entries give one item: the blank name is dropped, the object without a name
        // becomes "Item", and the bare text "x" is skipped because it is not an object.
        QTest::newRow("blank name skipped, nameless is Item")
            << QByteArray(R"({"items":[{"name":"  "},{"price":3},"x"]})") << "Item" << QList<int>{1} << QStringList{""}
            << QStringList{""};
        // An empty items list falls back to itemNames. Those names are trimmed and carry no
        // quantity, which the table writes as -1.
        QTest::newRow("item names") << QByteArray(R"({"items":[],"itemNames":["Kebab"," Raita "]})") << "Kebab|Raita"
                                    << QList<int>{-1, -1} << QStringList{"", ""} << QStringList{"", ""};
    }
    void items()
    {
        QFETCH(QByteArray, order);
        const QList<IncomingOrderItemSummary> items = LiveOrderCardRules::itemsFromRow(parse(order));
        QStringList titles;
        QList<int> quantities;
        QStringList totals;
        QStringList priceLines;
        for (const IncomingOrderItemSummary &item : items) {
            titles << item.title;
            // The missing values are flattened so that they fit the columns. A real quantity is at
            // least 1, so -1 cannot be mistaken for one.
            quantities << item.quantity.value_or(-1);
            totals << item.lineTotal.value_or(QString());
            priceLines << item.priceLine;
        }
        QTEST(titles.join(u'|'), "titles");
        QTEST(quantities, "quantities");
        QTEST(totals, "totals");
        QTEST(priceLines, "priceLines");
    }

    void address_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("address");
        // The formatted address wins over line1. It is split at commas, each part is trimmed and
        // blank parts are dropped before joining, so the double comma leaves no gap.
        QTest::newRow("formatted") << QByteArray(R"({"deliveryAddress":{"line1":"x","formattedAddress":" 12 Mall Rd ,, Lahore "}})")
                                   << "12 Mall Rd, Lahore";
        QTest::newRow("blank map falls back") << QByteArray(R"({"deliveryAddress":{"label":"  "},"customerAddressLine":"A, ,B"})")
                                              << "A, B";
        // A deliveryAddress that is plain text and not an object is ignored, and with no fallback
        // line the result is empty.
        QTest::newRow("none") << QByteArray(R"({"deliveryAddress":"street"})") << "";
    }
    void address()
    {
        QFETCH(QByteArray, order);
        QTEST(LiveOrderCardRules::address(parse(order)), "address");
    }
};

// Q_OBJECT in a source file needs the generated .moc included in that same file; QTest finds the
// test slots through it.
KORVELIN_TEST(CardRulesTest)
#include "card_rules_test.moc"

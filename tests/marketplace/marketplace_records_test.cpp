/*
 * Checks how JSON replies become marketplace records and what is then computed from them. Helpers
 * assemble a small valid order as text, and a table row usually spoils or varies one part of it.
 * The matching test slot parses that text, passes the object to a record's fromMap, and has
 * recordsFailure turn the outcome into a string that can be compared with the row. Rows that read
 * successfully go on to check fields and derived values such as the next delivery action. The
 * helpers hold no mutable state, so the rows do not depend on each other.
 */
#include "support/test_registry.h"

#include "models/admin_marketplace_order.h"
#include "models/marketplace_delivery_assignment.h"

#include <QTest>

#include <cmath>

// The marketplace records read strictly: which value fails a record with which message, text
// forms and defaults, integers against decimals, and the values derived from an order.
namespace {

// Stops the whole run through qFatal when the text does not parse or is not an object. A typing
// slip in a row therefore shows up as broken test data and can't pass for a record that was
// rightly refused. The object is returned by value, since the parsed document it comes from ends
// with this function.
bj::object recordsObject(const QByteArray &text)
{
    const std::optional<bj::value> v = parseJson(text);
    if (!v || !v->is_object())
        qFatal("bad JSON: %s", text.constData());
    return v->get_object();
}

// Carries the four amounts the bill reader insists on. The order, each brand and each fulfillment
// built below reuse it, so replacing text such as the subtotal in a finished order with brands
// alters the bill at every level.
const QByteArray kBill = R"({"subtotal":100,"discount":0,"deliveryFee":0,"total":100})";

// A fulfillment of the given status (the JSON literal, quoted or not).
QByteArray recordsFulfillment(const QByteArray &status)
{
    return R"({"orderId":"b1","branchId":"x","status":)" + status + R"(,"orderNumber":7,"bill":)" + kBill
        + R"(,"items":[]})";
}

// Builds an order that reads without error when both arguments are left at their simplest. Extra
// members go in without a leading comma, because one is added here when they are not empty. The
// literal parts, such as "id":"m1" and TENANT, are what the rows search for with replace; changing
// their spelling would make those replacements silently do nothing.
QByteArray recordsOrder(const QByteArray &members, const QByteArray &brands = "[]")
{
    return R"({"id":"m1","scope":"TENANT","createdAt":"2025-03-05T09:07:00Z","bill":)" + kBill + R"(,"brands":)" + brands
        + (members.isEmpty() ? QByteArray() : "," + members) + "}";
}

// One brand per group of statuses separated by '|', each status a fulfillment.
QByteArray recordsBrands(const QString &statuses)
{
    QByteArrayList brands;
    // Empty groups are kept here while empty statuses inside a group are skipped. So
    // "READY|PLACED" gives two brands with one fulfillment each, "READY,PLACED" gives one brand
    // with two, and an empty string still gives one brand, with no fulfillments.
    for (const QString &group : statuses.split(u'|')) {
        QByteArrayList fulfillments;
        for (const QString &status : group.split(u',', Qt::SkipEmptyParts))
            fulfillments.append(recordsFulfillment('"' + status.toUtf8() + '"'));
        brands.append(R"({"brandId":"a","status":"x","bill":)" + kBill + R"(,"fulfillments":[)" + fulfillments.join(',')
                      + "]}");
    }
    return "[" + brands.join(',') + "]";
}

// Runs the reader and reports "ok" or the message of the format error. Another type of exception
// is not caught and leaves the test slot, so it can't be mistaken for an ordinary refusal. Results
// have to be assigned to a variable declared outside the lambda if they are needed afterwards.
template<class Read>
QString recordsFailure(Read read)
{
    try {
        read();
        return QStringLiteral("ok");
    } catch (const MarketplaceFormatError &e) {
        return e.message();
    }
}

} // namespace

// Qt Test runs each private slot as a test and, where a slot of the same name ending in _data
// exists, runs it once per row of that table. The pairs are matched by name, so both must be
// renamed together. As the Q_OBJECT class is defined in a source file, the generated moc file has
// to be included after it.
class MarketplaceRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void orderFailures_data()
    {
        // Column names and types must agree with the QFETCH lines of the paired slot. Qt Test
        // stores a plain string literal streamed into a row as a QString, which suits the failure
        // column; the json column needs a real QByteArray.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failure"); // "ok", a message, or "*" for a format error of its own

        const QString invalid = QStringLiteral("Invalid marketplace monitoring response.");
        QTest::newRow("whole") << recordsOrder({}) << QStringLiteral("ok");
        // The trailing comma is removed along with the member. Leaving it would make the text
        // invalid JSON and end the run in recordsObject before the order reader is reached.
        QTest::newRow("id missing") << QByteArray(recordsOrder({}).replace(R"("id":"m1",)", "")) << invalid;
        QTest::newRow("id null") << QByteArray(recordsOrder({}).replace(R"("id":"m1")", R"("id":null)")) << invalid;
        QTest::newRow("id empty") << QByteArray(recordsOrder({}).replace(R"("id":"m1")", R"("id":"")")) << invalid;
        QTest::newRow("scope in lower case") << QByteArray(recordsOrder({}).replace("TENANT", "tenant")) << invalid;
        QTest::newRow("scope ASSIGNED") << QByteArray(recordsOrder({}).replace("TENANT", "ASSIGNED")) << QStringLiteral("ok");
        // The date, bill and brands fail with their own errors before the identity check.
        QTest::newRow("bad date before bad scope")
            << QByteArray(recordsOrder({}).replace("TENANT", "x").replace("2025-03-05T09:07:00Z", "yesterday")) << "*";
        QTest::newRow("date missing") << QByteArray(recordsOrder({}).replace(R"("createdAt":"2025-03-05T09:07:00Z",)", ""))
                                      << "*";
        QTest::newRow("bill before scope")
            << QByteArray(recordsOrder({}).replace("TENANT", "x").replace(R"("subtotal":100,)", ""))
            << QStringLiteral("Invalid subtotal in marketplace bill.");
        QTest::newRow("brands not a list") << recordsOrder({}, "{}") << "*";
        QTest::newRow("brand not an object") << recordsOrder({}, "[1]") << "*";
        QTest::newRow("brand without bill")
            << recordsOrder({}, R"([{"brandId":"a","fulfillments":[]}])") << "*";
        // Text is refused here even though it spells a whole number. The later test of text forms
        // shows the other side: a decimal such as 42.9 is accepted for the same field and cut to
        // 42.
        QTest::newRow("order number as text")
            << recordsOrder({}, recordsBrands("READY").replace(R"("orderNumber":7)", R"("orderNumber":"7")")) << "*";
        // The value 1e19 lies above the signed 64-bit maximum of about 9.22e18, so it must be
        // refused before any conversion to an integer, which would be undefined for a double out
        // of range.
        QTest::newRow("order number beyond 64 bits")
            << recordsOrder({}, recordsBrands("READY").replace(R"("orderNumber":7)", R"("orderNumber":1e19)")) << "*";
        // The customer history decorates the order, but one that cannot be read fails it with the
        // order reader's own error, never the engagement readers' one.
        const QString history = QStringLiteral("Invalid customer history: \"systemFlags\" must be a list.");
        QTest::newRow("customer history unreadable") << recordsOrder(R"("customerInsights":{"systemFlags":"0:00Z"})")
                                                     << history;
        QTest::newRow("branch order's customer history unreadable")
            << recordsOrder({}, recordsBrands("READY").replace(R"("orderId":"b1")", R"("customerInsights":{"systemFlags":7},"orderId":"b1")"))
            << history;
        // Item quantities have to be JSON numbers, whereas the amounts of a bill may also arrive
        // as text, as the row with the subtotal "1200" shows.
        QTest::newRow("item quantity as text")
            << recordsOrder({}, recordsBrands("READY").replace(R"("items":[])", R"("items":[{"name":"Tea","quantity":"2","unitPrice":1,"lineTotal":2}])"))
            << "*";
    }
    void orderFailures()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failure);
        const QString got = recordsFailure([&] { AdminMarketplaceOrder::fromMap(recordsObject(json)); });
        // A starred row accepts any format error except the general monitoring one. This proves
        // that the date, bill, brand or item reader refused the value, without tying the test to
        // its exact wording.
        if (failure == u"*")
            QVERIFY2(got != u"ok" && !got.contains(u"monitoring response"), qPrintable(got));
        else
            QCOMPARE(got, failure);
    }

    // Follows one order with loosely typed members through all its levels. Numbers and booleans in
    // text fields become their text, so 12 reads as "12" and true as "true". A null brand name
    // gets a fallback word, but a null status becomes the text "null".
    void textFormsAndDefaults()
    {
        const AdminMarketplaceOrder order = AdminMarketplaceOrder::fromMap(recordsObject(recordsOrder(
            R"("status":"preparing","currency":7,"notes":null,"customerAddressLine":"Clifton","customerInsights":[1])",
            R"([{"brandId":12,"brandName":null,"status":null,"bill":)" + kBill + R"(,"fulfillments":[
                 {"orderId":"b1","branchId":true,"status":"placed","orderNumber":42.9,"customerInsights":{"orders":3},
                  "bill":)"
                + kBill + R"(,"items":[{"quantity":2.5,"unitPrice":1,"lineTotal":2.5,"addOns":["Raita"]}]}]}])")));
        QCOMPARE(order.status, QStringLiteral("preparing")); // as sent, not upper-cased
        QCOMPARE(order.currency, QStringLiteral("7"));
        QVERIFY(!order.notes);
        QCOMPARE(order.customerAddressLine.value_or(QString()), QStringLiteral("Clifton"));
        // Customer insights of the wrong type, here a list, count as absent. Only when they are an
        // object is the content examined, and then a bad systemFlags fails the order, as the
        // failure table shows.
        QVERIFY(!order.customerInsights);
        QCOMPARE(order.createdAt.toUTC(), QDateTime(QDate(2025, 3, 5), QTime(9, 7), Qt::UTC));
        const MarketplaceMonitoringBrand &brand = order.brands.constFirst();
        QCOMPARE(brand.brandId, QStringLiteral("12"));
        QCOMPARE(brand.brandName, QStringLiteral("Brand"));
        QCOMPARE(brand.status, QStringLiteral("null"));
        const MarketplaceMonitoringFulfillment &f = brand.fulfillments.constFirst();
        QCOMPARE(f.branchId, QStringLiteral("true"));
        QCOMPARE(f.branchName, QStringLiteral("Branch"));
        QCOMPARE(f.status, QStringLiteral("placed"));
        QCOMPARE(f.orderNumber, 42);
        QVERIFY(f.customerInsights);
        const MarketplaceMonitoringItem &item = f.items.constFirst();
        QCOMPARE(item.name, QStringLiteral("Item"));
        QCOMPARE(item.quantity, 2.5);
        // The single add-on given as the bare text "Raita" must still produce a selection.
        QCOMPARE(item.selections.size(), 1);
        // A missing currency reads PKR.
        QCOMPARE(AdminMarketplaceOrder::fromMap(recordsObject(recordsOrder({}))).currency, QStringLiteral("PKR"));
    }

    void bills_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("deliveryDiscount");

        QTest::newRow("text and decimal") << QByteArray(R"({"subtotal":"1200","discount":0,"deliveryFee":0,"total":1150.5})")
                                          << QStringLiteral("ok") << 1150.5 << 0.0;
        // Both discount and total are unreadable in this row, and the message names discount. That
        // fixes the reading order: discount is checked before total.
        QTest::newRow("first failing field wins")
            << QByteArray(R"({"subtotal":1,"discount":"NaN","deliveryFee":0,"total":"x"})")
            << QStringLiteral("Invalid discount in marketplace bill.") << 0.0 << 0.0;
        QTest::newRow("infinity text refused") << QByteArray(R"({"subtotal":1,"discount":0,"deliveryFee":"Infinity","total":1})")
                                               << QStringLiteral("Invalid deliveryFee in marketplace bill.") << 0.0 << 0.0;
        QTest::newRow("total missing") << QByteArray(R"({"subtotal":1,"discount":0,"deliveryFee":0})")
                                       << QStringLiteral("Invalid total in marketplace bill.") << 0.0 << 0.0;
        // 1e400 is well-formed as a number but exceeds the largest double, about 1.8e308. It has
        // to be refused rather than become infinity.
        QTest::newRow("out-of-range text") << QByteArray(R"({"subtotal":"1e400","discount":0,"deliveryFee":0,"total":1})")
                                           << QStringLiteral("Invalid subtotal in marketplace bill.") << 0.0 << 0.0;
        // Surrounding spaces are tolerated in text amounts, so " 12.50 " reads as 12.5.
        QTest::newRow("delivery discount as text")
            << QByteArray(R"({"subtotal":1,"discount":0,"deliveryFee":0,"total":1,"deliveryDiscount":" 12.50 "})")
            << QStringLiteral("ok") << 1.0 << 12.5;
        // The delivery discount is optional, so an unusable value falls back to 0. The same text
        // "Infinity" in deliveryFee fails the bill, because that field is required.
        QTest::newRow("unreadable delivery discount is 0")
            << QByteArray(R"({"subtotal":1,"discount":0,"deliveryFee":0,"total":1,"deliveryDiscount":"Infinity"})")
            << QStringLiteral("ok") << 1.0 << 0.0;
    }
    void bills()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, failure);
        QFETCH(double, total);
        QFETCH(double, deliveryDiscount);
        MarketplaceMonitoringBill bill;
        // The bill is filled inside the lambda and inspected afterwards. When reading throws, the
        // assignment never happens, and for that reason the amounts are compared in the "ok"
        // branch alone; the zeros in failing rows are mere fillers.
        QCOMPARE(recordsFailure([&] { bill = MarketplaceMonitoringBill::fromMap(recordsObject(json)); }), failure);
        if (failure == u"ok") {
            QCOMPARE(bill.total, total);
            QCOMPARE(bill.deliveryDiscount, deliveryDiscount);
            QVERIFY(std::isfinite(bill.subtotal));
        }
    }

    void pages_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("totalElements");

        QTest::newRow("empty") << QByteArray(R"({"content":[],"number":0,"size":20,"totalElements":0,"totalPages":0})")
                               << true << qint64(0);
        // Page totals accept decimals and drop the fraction, so 41.9 elements become 41 rather
        // than 42.
        QTest::newRow("decimal totals truncated")
            << QByteArray(R"({"content":[],"number":0,"size":20,"totalElements":41.9,"totalPages":3})") << true << qint64(41);
        QTest::newRow("no size") << QByteArray(R"({"content":[],"number":0,"totalElements":0,"totalPages":0})") << false
                                 << qint64(0);
        // The single entry has an id but no date or bill. Its error passes out of the page reader,
        // so a page is never returned with the bad order left out.
        QTest::newRow("one bad order fails the page")
            << QByteArray(R"({"content":[{"id":"m1"}],"number":0,"size":20,"totalElements":1,"totalPages":1})") << false
            << qint64(0);
    }
    void pages()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(qint64, totalElements);
        AdminMarketplaceOrderPage page;
        const QString got = recordsFailure([&] { page = AdminMarketplaceOrderPage::fromMap(recordsObject(json)); });
        // Just the fact of success or failure is compared here, not the message, so a change of
        // wording in the page errors leaves these rows passing.
        QCOMPARE(got == u"ok", readable);
        if (readable)
            QCOMPARE(page.totalElements, totalElements);
    }

    void acceptances_data()
    {
        // The members are placed between an opening brace and a comma followed by "order". They
        // must therefore be non-empty and must not end with a comma of their own.
        QTest::addColumn<QByteArray>("members"); // before "order"
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QString>("failure"); // "*": a format error of its own

        const QByteArray ids = R"("brandIds":["a"],"newlyAcceptedBrandIds":["a"],"alreadyAcceptedBrandIds":[])";
        const QString identity = QStringLiteral("Invalid marketplace acceptance response.");
        QTest::newRow("accepted") << R"("marketplaceOrderId":"m1",)" + ids + R"(,"updatedFulfillmentCount":2)"
                                  << recordsOrder({}) << QStringLiteral("ok");
        // The enclosed order always has the id "m1" here, so naming "m2" outside makes the two
        // disagree. An acceptance must refer to the order it carries.
        QTest::newRow("other order") << R"("marketplaceOrderId":"m2",)" + ids + R"(,"updatedFulfillmentCount":2)"
                                     << recordsOrder({}) << identity;
        // ASSIGNED is a valid scope for an order by itself, as the first table shows, but an
        // acceptance carrying such an order is refused.
        QTest::newRow("assigned order") << R"("marketplaceOrderId":"m1",)" + ids + R"(,"updatedFulfillmentCount":2)"
                                        << QByteArray(recordsOrder({}).replace("TENANT", "ASSIGNED")) << identity;
        // This count is read more strictly than page totals or order numbers: even 2.0, which has
        // no fractional part, is refused because it is written as a decimal.
        QTest::newRow("count 2.0 is no integer") << R"("marketplaceOrderId":"m1",)" + ids + R"(,"updatedFulfillmentCount":2.0)"
                                                 << recordsOrder({}) << "*";
        // The number is 2^64 - 1. It fits an unsigned 64-bit integer but not a signed one, so a
        // reader that handled just the signed case or wrapped the value around would be caught.
        QTest::newRow("count beyond 64 bits")
            << R"("marketplaceOrderId":"m1",)" + ids + R"(,"updatedFulfillmentCount":18446744073709551615)"
            << recordsOrder({}) << "*";
        QTest::newRow("count huge decimal")
            << R"("marketplaceOrderId":"m1",)" + ids + R"(,"updatedFulfillmentCount":1e300)" << recordsOrder({}) << "*";
        // No conversion to text takes place for this id, unlike a brand id inside an order, where
        // 12 is accepted and becomes "12".
        QTest::newRow("id as number") << R"("marketplaceOrderId":1,)" + ids + R"(,"updatedFulfillmentCount":2)"
                                      << recordsOrder({}) << "*";
        QTest::newRow("already accepted missing")
            << QByteArray(R"("marketplaceOrderId":"m1","brandIds":["a"],"newlyAcceptedBrandIds":[],"updatedFulfillmentCount":0)")
            << recordsOrder({}) << "*";
        QTest::newRow("brand id not a text")
            << QByteArray(R"("marketplaceOrderId":"m1","brandIds":[1],"newlyAcceptedBrandIds":[],"alreadyAcceptedBrandIds":[],"updatedFulfillmentCount":0)")
            << recordsOrder({}) << "*";
    }
    void acceptances()
    {
        QFETCH(QByteArray, members);
        QFETCH(QByteArray, order);
        QFETCH(QString, failure);
        MarketplaceBrandAcceptance acceptance;
        const QString got = recordsFailure(
            [&] { acceptance = MarketplaceBrandAcceptance::fromMap(recordsObject("{" + members + R"(,"order":)" + order + "}")); });
        if (failure == u"*") {
            QVERIFY2(got != u"ok" && got != u"Invalid marketplace acceptance response.", qPrintable(got));
        } else {
            QCOMPARE(got, failure);
        }
        if (got == u"ok") {
            // These expected values are fixed rather than taken from the table. A new row that
            // reads successfully must use a count of 2 and the newly accepted brand "a", or the
            // columns must be extended.
            QCOMPARE(acceptance.updatedFulfillmentCount, 2);
            QCOMPARE(acceptance.newlyAcceptedBrandIds, QStringList{QStringLiteral("a")});
        }
    }

    void derivedValues_data()
    {
        QTest::addColumn<QString>("statuses"); // brands separated by '|'
        QTest::addColumn<QByteArray>("scope");
        QTest::addColumn<QString>("action"); // "" for none
        QTest::addColumn<int>("pendingBrands");

        QTest::newRow("ready, ready") << "READY,READY" << QByteArray("TENANT") << "DISPATCH" << 0;
        // Statuses are weighed across all brands of the order: one part still READY is enough for
        // DISPATCH although another has already been dispatched.
        QTest::newRow("ready, dispatched") << "READY|DISPATCHED" << QByteArray("TENANT") << "DISPATCH" << 0;
        QTest::newRow("ready in lower case") << "ready" << QByteArray("TENANT") << "DISPATCH" << 0;
        // With nothing left READY, a dispatched fulfillment leads to MARK_DELIVERED, and one that
        // is already delivered does not stand in the way.
        QTest::newRow("dispatched, delivered") << "DISPATCHED,DELIVERED" << QByteArray("TENANT") << "MARK_DELIVERED" << 0;
        QTest::newRow("delivered only") << "DELIVERED" << QByteArray("TENANT") << "" << 0;
        // A placed fulfillment holds back the whole order, even though the other brand is ready.
        // It also makes its own brand count as pending.
        QTest::newRow("ready, placed") << "READY|PLACED" << QByteArray("TENANT") << "" << 1;
        // Cancelled fulfillments are left out of the decision, so the remaining READY one decides.
        // When all are cancelled or rejected, as in the next row, no action is left.
        QTest::newRow("cancelled, ready") << "CANCELLED,READY" << QByteArray("TENANT") << "DISPATCH" << 0;
        QTest::newRow("cancelled, rejected") << "CANCELLED,REJECTED" << QByteArray("TENANT") << "" << 0;
        QTest::newRow("ready, completed") << "READY,COMPLETED" << QByteArray("TENANT") << "" << 0;
        QTest::newRow("no fulfillments") << "" << QByteArray("TENANT") << "" << 0;
        QTest::newRow("assigned") << "READY,READY|placed" << QByteArray("ASSIGNED") << "" << 1;
        // Brands are counted, not fulfillments. The first brand pends through its lower-case
        // "placed", the second counts once despite two placed entries, and the accepted one does
        // not count, which gives 2.
        QTest::newRow("placed in lower case pends") << "placed,READY|PLACED,PLACED|ACCEPTED" << QByteArray("TENANT") << ""
                                                    << 2;
    }
    void derivedValues()
    {
        QFETCH(QString, statuses);
        QFETCH(QByteArray, scope);
        QFETCH(QString, action);
        QFETCH(int, pendingBrands);
        const AdminMarketplaceOrder order
            = AdminMarketplaceOrder::fromMap(recordsObject(QByteArray(recordsOrder({}, recordsBrands(statuses))).replace("TENANT", scope)));
        // A missing action is turned into an empty string so that it compares equal to the empty
        // cell in the table.
        QCOMPARE(order.nextDeliveryAction().value_or(QString()), action);
        QCOMPARE(order.pendingBrands().size(), pendingBrands);
        QCOMPARE(order.totalLabel(), scope == "TENANT" ? QStringLiteral("Order total") : QStringLiteral("Visible total"));
    }

    void deliveryRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("totalMinor");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("displayStatus");

        QTest::newRow("empty") << QByteArray("{}") << true << qint64(0) << false << "null";
        // Two rules meet in this row: ACCEPTED is displayed as ASSIGNED, and the amount 1250.9 is
        // cut to 1250. The next row shows that the status is matched with its case, since
        // "accepted" is displayed unchanged.
        QTest::newRow("accepted shows assigned") << QByteArray(R"({"status":"ACCEPTED","totalMinor":1250.9})") << true
                                                 << qint64(1250) << false << "ASSIGNED";
        QTest::newRow("lower-case accepted unchanged") << QByteArray(R"({"status":"accepted"})") << true << qint64(0) << false
                                                       << "accepted";
        QTest::newRow("amount as text") << QByteArray(R"({"totalMinor":"1250"})") << false << qint64(0) << false << "";
        QTest::newRow("amount beyond 64 bits") << QByteArray(R"({"codAmountMinor":1e30})") << false << qint64(0) << false << "";
        QTest::newRow("pickups not a list") << QByteArray(R"({"pickups":{}})") << false << qint64(0) << false << "";
        // The bare 1 in the list is passed over instead of failing the record, while pickups that
        // are not a list at all do fail it. The second entry is still examined and marks the
        // delivery as started.
        QTest::newRow("dispatched pickup started")
            << QByteArray(R"({"pickups":[1,{"orderStatus":"DISPATCHED"}]})") << true << qint64(0) << true << "null";
        // Cancellation outweighs both signs of progress, the dispatched status and the pickup
        // time.
        QTest::newRow("cancelled pickup never counts")
            << QByteArray(R"({"pickups":[{"orderStatus":"DISPATCHED","cancelled":true,"pickedUpAt":"2025-03-05T09:07:00Z"}]})")
            << true << qint64(0) << false << "null";
        QTest::newRow("lower-case dispatched not started") << QByteArray(R"({"pickups":[{"orderStatus":"dispatched"}]})")
                                                           << true << qint64(0) << false << "null";
        QTest::newRow("picked up") << QByteArray(R"({"pickups":[{"orderStatus":"READY","pickedUpAt":"2025-03-05T09:07:00Z"}]})")
                                   << true << qint64(0) << true << "null";
        // A pickup time that can't be read is treated as not given. The record stays readable, and
        // with the status READY nothing else marks the delivery as started.
        QTest::newRow("unreadable pickup time") << QByteArray(R"({"pickups":[{"orderStatus":"READY","pickedUpAt":"soon"}]})")
                                                << true << qint64(0) << false << "null";
    }
    void deliveryRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(qint64, totalMinor);
        QFETCH(bool, started);
        QFETCH(QString, displayStatus);
        MarketplaceDeliveryAssignment a;
        QCOMPARE(recordsFailure([&] { a = MarketplaceDeliveryAssignment::fromMap(recordsObject(json)); }) == u"ok", readable);
        if (!readable)
            return;
        QCOMPARE(a.totalMinor, totalMinor);
        QCOMPARE(a.hasStartedDelivery(), started);
        QCOMPARE(a.displayStatus(), displayStatus);
        // These defaults are checked for every readable row, so such a row must not set a rider
        // name, another currency or an active flag.
        QCOMPARE(a.riderName, QString());
        QCOMPARE(a.currency, QStringLiteral("PKR"));
        QVERIFY(!a.isActive);
    }

    void deliveryTextsAndIds()
    {
        const MarketplaceDeliveryAssignment a = MarketplaceDeliveryAssignment::fromMap(recordsObject(
            R"({"riderName":null,"isActive":"true","note":null,"reason":"late","deliveryReadyOrderIds":["b1",2,"b3"],
                "pendingPickupOrderIds":"b1","canDeliver":true})"));
        // The two rider fields differ when no value is given: the missing id reads as the text
        // "null", while the null name reads as an empty string.
        QCOMPARE(a.riderId, QStringLiteral("null"));
        QCOMPARE(a.riderName, QString());
        // The text "true" is not taken as a boolean, so the flag stays false; canDeliver, sent as
        // a real boolean, is true.
        QVERIFY(!a.isActive);
        QVERIFY(!a.note);
        QCOMPARE(a.reason.value_or(QString()), QStringLiteral("late"));
        // Entries that are not text are dropped from the list and the order of the rest is kept,
        // so "b1", 2, "b3" leaves "b1" and "b3". A bare text in place of a list, as for the
        // pending pickups, gives an empty list without an error.
        QCOMPARE(a.deliveryReadyOrderIds, (QStringList{QStringLiteral("b1"), QStringLiteral("b3")}));
        QVERIFY(a.pendingPickupOrderIds.isEmpty());
        QVERIFY(a.canDeliver);
        const MarketplaceEligibleRider rider
            = MarketplaceEligibleRider::fromMap(recordsObject(R"({"id":5,"status":"AVAILABLE","activeMarketplaceOrderCount":1.7})"));
        // The eligible rider's id is converted from a number to text, and the count 1.7 loses its
        // fraction.
        QCOMPARE(rider.id, QStringLiteral("5"));
        QCOMPARE(rider.fullName, QString());
        QCOMPARE(rider.activeMarketplaceOrderCount, 1);
    }
};

KORVELIN_TEST(MarketplaceRecordsTest)
#include "marketplace_records_test.moc"

/*
 * Checks the functions that turn order JSON into what the prompt shows and decides: item lines,
 * the view, the order to prompt next, the retry rule and the customer's phone. They are called
 * directly on parsed maps, with no board and no back end. Test slots take their rows from the slot
 * of the same name ending in _data, and these rows spell out the fallbacks for missing, blank,
 * null or wrongly typed values. Choosing the next order also depends on the current time, so that
 * test alone installs a fake clock and must remove it again.
 */
#include "prompt_fixture.h"

#include "support/test_registry.h"

#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "utils/incoming_order_prompt_policy.h"

#include <QTest>

class PromptReadersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void itemSummaries_data();
    void itemSummaries();
    void promptView_data();
    void promptView();
    void newestUnpromptedCandidate_data();
    void newestUnpromptedCandidate();
    void retryPolicy_data();
    void retryPolicy();
    void customerPhone_data();
    void customerPhone();
};

void PromptReadersTest::itemSummaries_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QStringList>("titles");
    // Runs parallel to the titles, one entry for each summary; an empty text means that the item
    // shows no price.
    QTest::addColumn<QStringList>("priceLines");

    // A quantity sent as text still counts: "2" times 450 gives PKR 900 after the unit price.
    QTest::newRow("quantity as text, unit price") << QByteArray(R"({"items":[{"name":"Burger","quantity":"2","unitPrice":450}]})")
                                                  << QStringList{"2 X Burger"} << QStringList{"PKR 450 each • PKR 900"};
    // Quantities are held between 1 and 9999, so 0 becomes 1 and 12000 becomes 9999. The key may
    // be "qty" or "quantity".
    QTest::newRow("quantity 0 and 12000 clamped") << QByteArray(R"({"items":[{"title":"Tea","qty":0},{"title":"Rice","quantity":12000}]})")
                                                  << QStringList{"1 X Tea", "9999 X Rice"} << QStringList{"", ""};
    // A title that is present but empty drops the whole item, and its "name" is not tried. An item
    // with neither key shows as Item, and an entry that is no object is passed over.
    QTest::newRow("empty title skipped, no name shows Item")
        << QByteArray(R"({"items":[{"title":"","name":"Fries"},{"quantity":3},"junk"]})") << QStringList{"3 X Item"}
        << QStringList{""};
    // A product past 64 bits has no total to show; the unit price is still true.
    QTest::newRow("line total past 64 bits is none")
        << QByteArray(R"({"items":[{"name":"Gold","quantity":2,"unitPrice":4611686018427387904}]})")
        << QStringList{"2 X Gold"} << QStringList{"PKR 4,611,686,018,427,387,904 each"};
    // This unit price is the largest signed 64-bit value, so times 1 it still fits. In the row
    // above, twice 4611686018427387904 is 9223372036854775808, one more than fits.
    QTest::newRow("line total at the 64-bit limit")
        << QByteArray(R"({"items":[{"name":"Gold","quantity":1,"unitPrice":9223372036854775807}]})")
        << QStringList{"1 X Gold"}
        << QStringList{"PKR 9,223,372,036,854,775,807 each • PKR 9,223,372,036,854,775,807"};
    // A given line total is shown as it stands, so it does not matter that three times the unit
    // price does not fit.
    QTest::newRow("given line total beside a product past 64 bits")
        << QByteArray(R"({"items":[{"name":"Gold","quantity":3,"unitPrice":4611686018427387904,"lineTotal":12}]})")
        << QStringList{"3 X Gold"} << QStringList{"PKR 4,611,686,018,427,387,904 each • PKR 12"};
    // Zero counts as given and not as missing: the line shows PKR 0 and not the product 1 x 90.
    QTest::newRow("line total 0 given") << QByteArray(R"({"items":[{"name":"Tea","unitPrice":90,"lineTotal":0}]})")
                                        << QStringList{"1 X Tea"} << QStringList{"PKR 90 each • PKR 0"};
    // The fraction is cut off and not rounded, so "1250.7" shows as 1,250.
    QTest::newRow("line total without unit price") << QByteArray(R"({"items":[{"title":"Combo","totalPrice":"1250.7"}]})")
                                                   << QStringList{"1 X Combo"} << QStringList{"PKR 1,250"};
    // The plain names step in when there are no item lines. They carry no quantity, and the fifth
    // one is dropped.
    QTest::newRow("item names when no lines: at most four")
        << QByteArray(R"({"items":[],"itemNames":["A","B","C","D","E"]})") << QStringList{"A", "B", "C", "D"}
        << QStringList{"", "", "", ""};
    // A blank name is no name, so the placeholder line stands in and the list still has one entry.
    QTest::newRow("nothing at all") << QByteArray(R"({"itemNames":"  "})") << QStringList{"Order items unavailable"}
                                    << QStringList{""};
}

void PromptReadersTest::itemSummaries()
{
    QFETCH(QByteArray, order);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, priceLines);
    const bj::object map = obj(order);
    QStringList gotTitles, gotPrices;
    for (const IncomingOrderItemSummary &s : IncomingOrderPromptView::itemSummaries(map, map)) {
        gotTitles << s.title;
        gotPrices << s.priceLine;
    }
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotPrices, priceLines);
}

void PromptReadersTest::promptView_data()
{
    QTest::addColumn<QByteArray>("order");
    QTest::addColumn<QByteArray>("details");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<bool>("online");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("dateLine");

    // The details replace A-1 with A-2 and the total 10 with the bill's 1250, although that is
    // sent as text. A null "formattedAddress" falls through to "line1", and the phone is trimmed.
    // 09:05 UTC shows as 2:05 PM, the local time at +05:00.
    QTest::newRow("details win; bill total")
        << QByteArray(R"({"id":"o1","orderNumber":"A-1","total":10,"paymentMethod":"cash","createdAt":"2026-12-16T09:05:00Z"})")
        << QByteArray(R"({"orderNumber":"A-2","bill":{"total":"1250"},"customerPhone":" 0300 1234567 ","paymentMethod":"bank_transfer","deliveryAddress":{"formattedAddress":null,"line1":"12 Mall Road"}})")
        << "A-2"
        << "12 Mall Road"
        << "0300 1234567"
        << "Online Payment" << true << qint64(1250)
        << "16 Dec 26  2:05 PM";
    // A "bill" map without a total reads 0, never the order's own "total".
    QTest::newRow("bill without total, address line cleaned")
        << QByteArray(R"({"id":"o1","total":900,"customerAddressLine":" House 4, , Street 2 ,","createdAt":"2026-12-16T18:30:00+05:00"})")
        << QByteArray(R"({"bill":{"total":null}})") << "--"
        << "House 4, Street 2"
        << "+92*********"
        << "--" << false
        << qint64(0) << "16 Dec 26  6:30 PM";
    // Missing values show as "--" for the order number, a masked phone and an empty address. The
    // empty date line here means "not checked".
    QTest::newRow("plain total") << QByteArray(R"({"id":"o1","total":"450","paymentMethod":"COD"})") << QByteArray("{}")
                                 << "--"
                                 << ""
                                 << "+92*********"
                                 << "Cash" << false << qint64(450) << "";
}

void PromptReadersTest::promptView()
{
    QFETCH(QByteArray, order);
    QFETCH(QByteArray, details);
    QFETCH(QString, number);
    QFETCH(QString, address);
    QFETCH(QString, phone);
    QFETCH(QString, payment);
    QFETCH(bool, online);
    QFETCH(qint64, total);
    QFETCH(QString, dateLine);
    bj::object merged = obj(order);
    // A key in the details replaces the order's whole value, nested maps and nulls included; the
    // two are not merged any deeper.
    for (const auto &entry : obj(details))
        merged[entry.key()] = entry.value();
    const IncomingOrderPromptView view = IncomingOrderPromptView::read(obj(order), merged);
    QCOMPARE(view.orderId, QStringLiteral("o1"));
    QCOMPARE(view.orderNumber, number);
    QCOMPARE(view.address, address);
    QCOMPARE(view.phone, phone);
    QCOMPARE(view.paymentLabel, payment);
    QCOMPARE(view.onlinePayment, online);
    QCOMPARE(view.total, total);
    // A row without a creation time has no fixed date line to compare with.
    if (!dateLine.isEmpty())
        QCOMPARE(view.dateLine, dateLine);
}

void PromptReadersTest::newestUnpromptedCandidate_data()
{
    QTest::addColumn<QByteArray>("branchA");
    QTest::addColumn<QByteArray>("branchB");
    QTest::addColumn<QStringList>("prompted");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("branchName");

    const QByteArray at1000 = R"("createdAt":"2026-12-16T10:00:00+05:00")";
    const QByteArray at1005 = R"("createdAt":"2026-12-16T10:05:00+05:00")";
    // The status is compared without regard to case, so "placed" qualifies, and 10:05 in branch B
    // beats 10:00 in branch A.
    QTest::newRow("newest across branches") << rows({orderJson("a1", "PLACED", at1000)})
                                            << rows({orderJson("b1", "placed", at1005)}) << QStringList() << "b1"
                                            << "DHA";
    // b1 is newer but was already prompted, so the older a1 is next.
    QTest::newRow("prompted ids skipped") << rows({orderJson("a1", "PLACED", at1000)})
                                          << rows({orderJson("b1", "PLACED", at1005)}) << QStringList{"b1"} << "a1"
                                          << "Gulberg";
    // a1 has the later time, but its status rules it out before times are compared.
    QTest::newRow("accepted in any case skipped, no status qualifies")
        << rows({orderJson("a1", "Accepted", at1005), orderJson("a2", QString(), at1000)}) << QByteArray("[]")
        << QStringList() << "a2"
        << "Gulberg";
    // An order without a time counts as created now, so it comes first.
    QTest::newRow("missing time is now") << rows({orderJson("a1", "PLACED", at1005), orderJson("a2", "PLACED")})
                                         << QByteArray("[]") << QStringList() << "a2"
                                         << "Gulberg";
    // An id of spaces counts as none, and a READY order does not qualify, so there is no
    // candidate.
    QTest::newRow("blank ids and nothing left") << rows({orderJson(" ", "PLACED")}) << rows({orderJson("b1", "READY")})
                                                << QStringList() << ""
                                                << "";
}

void PromptReadersTest::newestUnpromptedCandidate()
{
    QFETCH(QByteArray, branchA);
    QFETCH(QByteArray, branchB);
    QFETCH(QStringList, prompted);
    QFETCH(QString, chosen);
    QFETCH(QString, branchName);
    // Rows must be JSON arrays holding objects only, since the parse result and the kinds of the
    // values are used unchecked.
    const auto list = [](const QByteArray &json) {
        QList<bj::object> out;
        const std::optional<bj::value> parsed = parseJson(json);
        for (const bj::value &v : parsed->get_array())
            out.append(v.get_object());
        return out;
    };
    FakeClock clock;
    // 06:00 UTC is 11:00 at +05:00, later than both creation times, so an order without a time,
    // taken as created now, comes first. A clock set before 05:05 UTC would turn that row round.
    clock.setNow(QDateTime(QDate(2026, 12, 16), QTime(6, 0), Qt::UTC));
    Clock::setInstance(&clock);
    const std::optional<bj::object> candidate = LiveOrdersIncomingPrompt::newestCandidate(
        {{kBranchA, list(branchA)}, {kBranchB, list(branchB)}}, {{kBranchA, "Gulberg"}, {kBranchB, "DHA"}},
        QSet<QString>(prompted.cbegin(), prompted.cend()));
    // The fake clock is a local object, so it is taken out before the checks, which leave the
    // function on failure and would otherwise leave the pointer behind.
    Clock::setInstance(nullptr);
    QCOMPARE(candidate ? LiveOrderMaps::orderId(*candidate) : QString(), chosen);
    if (candidate) {
        QCOMPARE(LiveOrderMaps::text(*candidate, "_dialogBranchName"), branchName);
        // The branch id and name are added to the chosen order under these two keys; the input
        // rows do not contain them.
        QCOMPARE(LiveOrderMaps::text(*candidate, "_dialogBranchId"), branchName == u"DHA" ? kBranchB : kBranchA);
    }
}

// A failed accept is not retried, a review is retried just until it is approved, and the other
// actions are retried.
void PromptReadersTest::retryPolicy_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("retry");
    // The action is trimmed and its case ignored before it is compared.
    QTest::newRow("failed accept") << " accept " << false << false;
    QTest::newRow("review before approval") << "REVIEW_PAYMENT" << false << true;
    QTest::newRow("review after approval") << "review_payment" << true << false;
    QTest::newRow("reject") << "REJECT" << false << true;
    // Approval is set here and the answer is still to retry, so the flag does not hold back other
    // actions.
    QTest::newRow("anything else") << "" << true << true;
}

void PromptReadersTest::retryPolicy()
{
    QFETCH(QString, action);
    QFETCH(bool, approved);
    QFETCH(bool, retry);
    QCOMPARE(shouldRetryIncomingOrderPromptAfterFailure(action, approved), retry);
}

void PromptReadersTest::customerPhone_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("phone");
    // "customerPhone" goes before "phone", and the result is trimmed.
    QTest::newRow("customerPhone") << QByteArray(R"({"customerPhone":" 0300 ","phone":"x"})") << "0300";
    // Blank and null both count as missing, at the top level and inside the address.
    QTest::newRow("blank falls to the address") << QByteArray(R"({"customerPhone":" ","deliveryAddress":{"phone":null,"customerPhone":"0311"}})")
                                                << "0311";
    // An address that is plain text is passed over without failing, and the search goes on to the
    // customer map.
    QTest::newRow("customer map") << QByteArray(R"({"deliveryAddress":"x","customer":{"phoneNumber":"0322"}})") << "0322";
    QTest::newRow("none") << QByteArray(R"({"customer":{"phone":""}})") << "";
}

void PromptReadersTest::customerPhone()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, phone);
    QCOMPARE(LiveOrdersIncomingPrompt::customerPhoneFromSource(obj(source)), phone);
}

KORVELIN_TEST(PromptReadersTest)
#include "prompt_readers_test.moc"

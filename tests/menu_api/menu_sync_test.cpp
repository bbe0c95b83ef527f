/*
 * Runs the menu fetches of AdminApiService against an HTTP backend inside the test and compares
 * what comes back, or the error, with the requests that were really sent. The cases are tables: a
 * data slot hands over a row's index, and the matching test slot builds the table again and picks
 * that row. Sync cases replay fixed replies in order, while list cases compute each reply from the
 * page number asked for. One backend and one token serve the whole class, so routes and recorded
 * requests are cleared before each row and the clock is put back after it.
 */
#include "menu_test_support.h"
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "models/admin_menu_sync.h"
#include "platform/fake_clock.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"

#include <QDateTime>
#include <QTest>

using namespace menu_test;
using namespace std::chrono;

namespace {

const QByteArray syncPath = "/api/v1/menu/items/sync";
const QByteArray listPath = "/api/v1/menu/items";
// T1 is mostly the syncUntil of a first pass and so the checkpoint its catch-up must send; T2 is
// five minutes later and marks the end of that catch-up, so a result still carrying T1 shows that
// the catch-up was not applied.
const QByteArray T1 = "2025-01-01T10:00:00Z";
const QByteArray T2 = "2025-01-01T10:05:00Z";

// Joins raw JSON text without checking it: items must be a whole array and rest a list of members
// without the leading comma. With "[]" and no rest the body is {"items":[]}, an answer with
// neither pagination nor syncUntil.
FakeBackend::Reply page(const QByteArray &items, const QByteArray &rest = {})
{
    return FakeBackend::json(200, "{\"items\":" + items + (rest.isEmpty() ? QByteArray() : "," + rest) + "}");
}

// A page of a paged pass: "next" empty means the last page.
FakeBackend::Reply paged(const QByteArray &items, const QByteArray &until, const QByteArray &next,
                         const QByteArray &extra = {})
{
    // The cursor goes in unescaped, so a row may use only plain text such as c1. The last page
    // leaves nextCursor out altogether.
    const QByteArray pagination = next.isEmpty() ? QByteArray(R"("pagination":{"hasNext":false})")
                                                 : R"("pagination":{"hasNext":true,"nextCursor":")" + next + "\"}";
    // Each page repeats syncUntil, because the sync refuses a pass in which it differs from page
    // to page.
    return page(items, pagination + ",\"syncUntil\":\"" + until + "\"" + (extra.isEmpty() ? QByteArray() : "," + extra));
}

// The parameters stand in the order in which the service must send them, since sync() compares
// whole query strings byte for byte.
QByteArray scopeQuery()
{
    return "branchId=" + kBranch.toLatin1() + "&brandId=" + kBrand.toLatin1() + "&size=50";
}

// The checkpoint is percent-encoded, so T1 must arrive as 2025-01-01T10%3A00%3A00Z. Without a
// checkpoint the parameter is absent, not empty; that is how a full pass is told from a delta
// here.
QByteArray firstPage(const QByteArray &checkpoint = {})
{
    const QByteArray since = checkpoint.isEmpty() ? QByteArray() : "cacheUpdatedAt=" + checkpoint.toPercentEncoding() + "&";
    return since + scopeQuery() + "&page=0";
}

// On later pages the cursor takes the place of page=0, while scope, size and the checkpoint of the
// pass stay as they were on the first page.
QByteArray cursorPage(const QByteArray &cursor, const QByteArray &checkpoint = {})
{
    const QByteArray since = checkpoint.isEmpty() ? QByteArray() : "cacheUpdatedAt=" + checkpoint.toPercentEncoding() + "&";
    return since + scopeQuery() + "&cursor=" + cursor;
}

struct SyncCase {
    const char *name;
    // Empty asks for a first load, which is followed by a catch-up pass if it yields a syncUntil;
    // a value asks for a delta from that time.
    std::optional<QString> checkpoint;
    // Served in this order, one for each request. An empty list means the call has to fail before
    // it sends anything.
    QList<FakeBackend::Reply> replies;
    QList<QByteArray> queries; // as they must arrive
    // "items=a|b deleted=x cursor=T full=0" or "error:<message>[ status]"
    QString outcome;
    // A reset after a 409 also hands over an empty list, so it shows up as a 0 in this text.
    QString previews; // item counts handed to the preview, "|"-joined
    AdminApiService::MenuScope scope{kBranch, kBrand};
};

// Within a page, items are applied before deletions. In the delta row, page one leaves item a and
// deletions x, y; page two brings x, which takes it off the deletions, then deletes z and x,
// giving items a and deletions y|z|x. In the first row a is loaded, deleted on page two and sent
// again by the catch-up, so it ends up behind b. Cursors are remembered per pass: a repeat inside
// one pass is an error, the same cursor in the catch-up is not.
QList<SyncCase> syncCases()
{
    const QByteArray cp = "2024-12-31T00:00:00Z";
    return {
        {"first pass, then a catch-up from its syncUntil", std::nullopt, {paged(R"([{"id":"a"}])", T1, "c1"), paged(R"([{"id":"b"}])", T1, {}, R"("deletedItemIds":["a"])"), paged(R"([{"id":"a","v":2}])", T2, {})}, {firstPage(), cursorPage("c1"), firstPage(T1)}, "items=b|a deleted= cursor=2025-01-01T10:05:00Z full=0 serverTime=2025-01-01T10:05:00.000Z", "1|1"},
        {"delta with a checkpoint: every page carries it, no preview", cp, {paged(R"([{"id":"a"}])", T1, "c1", R"("deletedItemIds":["x","y"])"), paged(R"([{"id":"x"}])", T1, {}, R"("deletedItemIds":["z","x"],"configurationsIncluded":true)")}, {firstPage(cp), cursorPage("c1", cp)}, "items=a deleted=y|z|x cursor=2025-01-01T10:00:00Z full=0 serverTime=2025-01-01T10:00:00.000Z", ""},
        {"409 to a delta: reset, full pass without checkpoint, catch-up", cp, {FakeBackend::json(409, R"({"message":"stale"})"), paged(R"([{"id":"a"}])", T1, {}), paged("[]", T2, {})}, {firstPage(cp), firstPage(), firstPage(T1)}, "items=a deleted= cursor=2025-01-01T10:05:00Z full=1 serverTime=2025-01-01T10:05:00.000Z", "0|1"},
        {"409 in the catch-up pass resets once", std::nullopt, {paged(R"([{"id":"a"}])", T1, {}), FakeBackend::json(409, ""), paged(R"([{"id":"b"}])", T1, {}), paged("[]", T2, {})}, {firstPage(), firstPage(T1), firstPage(), firstPage(T1)}, "items=b deleted= cursor=2025-01-01T10:05:00Z full=1 serverTime=2025-01-01T10:05:00.000Z", "1|0|1"},
        {"409 twice fails with its status", cp, {FakeBackend::json(409, ""), FakeBackend::json(409, "")}, {firstPage(cp), firstPage()}, "error:Failed to load the complete menu. 409", "0"},
        {"a cursor used twice in one pass", std::nullopt, {paged("[]", T1, "c1"), paged("[]", T1, "c2"), paged("[]", T1, "c1")}, {firstPage(), cursorPage("c1"), cursorPage("c2")}, "error:Invalid menu continuation.", "0|0|0"},
        {"the same cursor again in the catch-up pass", std::nullopt, {paged(R"([{"id":"a"}])", T1, "c1"), paged("[]", T1, {}), paged(R"([{"id":"b"}])", T2, "c1"), paged("[]", T2, {})}, {firstPage(), cursorPage("c1"), firstPage(T1), cursorPage("c1", T1)}, "items=a|b deleted= cursor=2025-01-01T10:05:00Z full=0 serverTime=2025-01-01T10:05:00.000Z", "1|1"},
        {"an empty branch id is no scope", std::nullopt, {}, {}, "error:Invalid menu catalog scope.", "", {QString(), std::nullopt}},
        {"a brand that is a scope name", std::nullopt, {}, {}, "error:Invalid menu catalog scope.", "", {std::nullopt, QStringLiteral("ALL")}},
        {"no scope: neither parameter; a single answer has no cursor", std::nullopt, {page(R"([{"id":"a"},{"id":" b "}])", R"("deletedItemIds":[" "])")}, {"size=50&page=0"}, "items=a| b  deleted=  cursor=- full=0", "", {std::nullopt, std::nullopt}},
        {"answer under data", std::nullopt, {FakeBackend::json(200, R"({"data":{"items":[{"id":"a"}],"pagination":{"hasNext":false},"syncUntil":"2025-01-01T10:00:00Z"}})"), FakeBackend::json(200, R"({"data":{"items":[]}})")}, {firstPage(), firstPage(T1)}, "items=a deleted= cursor=- full=0", "1"},
        {"a later page without pagination", std::nullopt, {paged("[]", T1, "c1"), page(R"([{"id":"a"}])")}, {firstPage(), cursorPage("c1")}, "error:Invalid menu sync response.", "0"},
        {"syncUntil changes within a pass", std::nullopt, {paged("[]", T1, "c1"), paged("[]", "2025-01-01T10:00:01Z", {})}, {firstPage(), cursorPage("c1")}, "error:Invalid menu sync response.", "0"},
        {"syncUntil unreadable", std::nullopt, {paged("[]", "soon", {})}, {firstPage()}, "error:Invalid menu sync response.", ""},
        {"hasNext not a boolean", std::nullopt, {page("[]", R"("pagination":{"hasNext":"false"},"syncUntil":"2025-01-01T10:00:00Z")")}, {firstPage()}, "error:Invalid menu sync response.", ""},
        {"configurations left out", std::nullopt, {paged("[]", T1, {}, R"("configurationsIncluded":false)")}, {firstPage()}, "error:Invalid menu sync response.", ""},
        {"hasNext without a cursor", std::nullopt, {page("[]", R"("pagination":{"hasNext":true,"nextCursor":""},"syncUntil":"2025-01-01T10:00:00Z")")}, {firstPage()}, "error:Invalid menu continuation.", "0"},
        {"an item id of blanks", std::nullopt, {page(R"([{"id":"  "}])")}, {firstPage()}, "error:The server returned an invalid menu snapshot.", ""},
        {"an item id that is a number", std::nullopt, {page(R"([{"id":5}])")}, {firstPage()}, "error:The server returned an invalid menu snapshot.", ""},
        {"an empty deleted id", std::nullopt, {page("[]", R"("deletedItemIds":[""])")}, {firstPage()}, "error:The server returned an invalid menu snapshot.", ""},
        {"items missing", std::nullopt, {FakeBackend::json(200, R"({"deletedItemIds":[]})")}, {firstPage()}, "error:The server returned an invalid menu snapshot.", ""},
        {"a list answer", std::nullopt, {FakeBackend::json(200, "[]")}, {firstPage()}, "error:Unexpected server response format. 200", ""},
    };
}

// Puts the result on one line so that a row can state it as text. A missing cursor is written as
// "-", which keeps it apart from an empty one.
QString describe(const AdminMenuSync &sync)
{
    QString text = QStringLiteral("items=%1 deleted=%2 cursor=%3 full=%4")
                       .arg(identities(sync.items), sync.deletedIds.join(u'|'), sync.cursor.value_or(QStringLiteral("-")))
                       .arg(int(sync.full));
    // With a cursor the server time equals syncUntil and is fixed by the row. Without one it
    // depends on the clock at the time of the run, so it is left out here and tested with a fake
    // clock in singleAnswerTakesTheServerClock.
    if (sync.cursor)
        text += QStringLiteral(" serverTime=") + sync.serverTime.toUTC().toString(Qt::ISODateWithMs);
    return text;
}

// Paged list replies computed from the requested page number.
using PageScript = std::function<FakeBackend::Reply(int page)>;

// The script is asked again for each request, so a row also covers a client that asks for too many
// pages: the surplus numbers appear in pages.
struct ListCase {
    const char *name;
    PageScript script;
    QString pages;   // requested page numbers, "|"-joined
    QString outcome; // identities, or "error:<message> <status>"
};

// Ids count up from first: itemsJson(3, 2) gives [{"id":"i3"},{"id":"i4"}]. Distinct ids per page
// matter, as a page that brings nothing new ends the list.
QByteArray itemsJson(int first, int count)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ",{\"id\":\"i" : "{\"id\":\"i") + QByteArray::number(first + i) + "\"}";
    return out + "]";
}

// An explicit hasNext or last wins over totalPages: 9 pages are announced in both rows, yet one
// request is made. With only a size, a page as long as that size leads to another request, so 20
// of 20 continues and 19 of 20 stops. The row with itemId expects "?" because identities() looks
// at id and name alone.
QList<ListCase> listCases()
{
    // The rows capture this helper by value, since their scripts run after listCases() has
    // returned and a reference to it would dangle.
    const auto json = [](QByteArray body) { return FakeBackend::json(200, body); };
    return {
        {"server ignores the page but reports more: the repeat is dropped",
         [=](int) { return json(R"({"content":[{"id":"a"}],"totalPages":5,"number":0})"); }, "0|1", "a"},
        {"totalPages 3 from number 0",
         [=](int p) { return json("{\"content\":" + itemsJson(p, 1) + ",\"totalPages\":3,\"number\":" + QByteArray::number(p) + "}"); },
         "0|1|2", "i0|i1|i2"},
        {"number 5 of 3 pages stops",
         [=](int) { return json(R"({"content":[{"id":"a"}],"totalPages":3,"number":5})"); }, "0", "a"},
        {"full page of 20 asks for more, 19 stops",
         [=](int p) { return json("{\"content\":" + itemsJson(p * 100, p == 0 ? 20 : 19) + ",\"size\":20}"); }, "0|1",
         "i0|i1|i2|i3|i4|i5|i6|i7|i8|i9|i10|i11|i12|i13|i14|i15|i16|i17|i18|i19|i100|i101|i102|i103|i104|i105|i106|i107|i108|i109|i110|i111|i112|i113|i114|i115|i116|i117|i118"},
        {"hasNext false stops at once",
         [=](int) { return json(R"({"items":[{"itemId":"x"}],"hasNext":false,"totalPages":9})"); }, "0", "?"},
        {"last true stops at once", [=](int) { return json(R"({"content":[{"id":"a"}],"last":true,"totalPages":9})"); }, "0", "a"},
        {"no metadata: one page", [=](int) { return json(R"({"data":[{"id":"a"},3,{"id":"b"}]})"); }, "0", "a|b"},
        {"metadata two levels down, page numbers as text",
         [=](int p) {
             // Page 0 of " 2 " must lead to page 1, and page 1 must end the list, so both numbers
             // have to be understood although they are text and one has blanks around it.
             return json("{\"data\":{\"data\":{\"content\":" + itemsJson(p, 1) + ",\"page\":\"" + QByteArray::number(p)
                         + "\",\"totalPages\":\" 2 \"}}}");
         },
         "0|1", "i0|i1"},
        {"items without id follow the rest, once per page",
         [=](int p) {
             // Page one names the same item through menuItemId, so it replaces a in its place;
             // having no "id", it is printed by its name, a2. The two nameless-id entries x cannot
             // be matched with each other, so both stay and move behind a2 and b.
             return json(p == 0 ? R"({"content":[{"name":"x"},{"id":"a"}],"hasMore":true})"
                                : R"({"content":[{"name":"x"},{"menuItemId":"a","name":"a2"},{"id":"b"}],"hasMore":false})");
         },
         "0|1", "a2|b|x|x"},
        {"a list answer is refused", [=](int) { return json(R"([{"id":"a"}])"); }, "0",
         "error:Unexpected server response format. 200"},
        {"an error status", [](int) { return FakeBackend::json(500, "<html>oops</html>"); }, "0",
         "error:Failed to load menu items. 500"},
    };
}

} // namespace

// The class is declared in a .cpp with Q_OBJECT, so the .moc include at the end has to stay, below
// the class.
class MenuSyncTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all rows. The backend must have started before its base URL is read, and
    // the override must be set before the first fetch.
    void initTestCase()
    {
        QVERIFY(m_backend.start());
        ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
        m_token = tokenForTenant(kTenant);
    }
    // Qt Test calls this before each data row, so the requests checked at the end of a row are
    // that row's own.
    void init()
    {
        // Some handlers hold references to locals of the test that registered them, so they must
        // be gone before the next test sends a request.
        m_backend.clearRoutes();
        m_backend.clearRequests();
    }
    // Also runs when a failed QCOMPARE left the test early, so a fake clock never carries over
    // into the next row.
    void cleanup() { Clock::setInstance(nullptr); }
    void cleanupTestCase() { ApiHandler::setBaseUrlForTesting(std::nullopt); }

    void sync_data()
    {
        QTest::addColumn<int>("index");
        const QList<SyncCase> cases = syncCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    // Checks result, previews and queries in that order. QCOMPARE leaves at the first mismatch, so
    // a wrong result is reported with its error text before the queries are looked at.
    void sync()
    {
        QFETCH(int, index);
        const SyncCase c = syncCases().at(index);
        // Rows with a bad scope register no route; their empty query list then proves that the
        // scope was refused before any request went out.
        if (!c.replies.isEmpty())
            m_backend.onSequence("GET", syncPath, c.replies);
        QStringList previews;
        // Holding previews by reference works because runTask gives back the result, so the fetch
        // has ended before this function goes on.
        const AdminApiService::MenuItemsPreview preview = [&previews](const QList<bj::object> &items) {
            previews.append(QString::number(items.size()));
        };
        QString outcome;
        try {
            outcome = describe(runTask(AdminApiService::instance().fetchMenuItemsSync(m_token, c.scope, c.checkpoint, preview)));
        } catch (const AdminApiException &e) {
            // A status is added only if the exception has one: a second 409 ends in " 409",
            // whereas a malformed page found inside a 200 answer shows the message alone.
            outcome = QStringLiteral("error:") + e.message() + (e.statusCode() ? QStringLiteral(" %1").arg(*e.statusCode()) : QString());
        }
        QCOMPARE(outcome, c.outcome);
        QCOMPARE(previews.join(u'|'), c.previews);
        // Takes in all recorded requests, whatever their path, so one request too many fails the
        // row as well.
        QList<QByteArray> queries;
        for (const FakeBackend::RecordedRequest &r : m_backend.requests())
            queries.append(r.query);
        QCOMPARE(queries, c.queries);
    }

    // The answer's "date" minus the time the answer took, minus 2 s; without one, the start minus 2 s.
    void singleAnswerTakesTheServerClock_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QString>("serverTime");
        // 10:00:00 less the 3 s the answer takes and the 2 s margin gives 09:59:55.
        QTest::newRow("RFC 1123") << QByteArray("Wed, 01 Jan 2025 10:00:00 GMT") << "2025-01-01T09:59:55.000Z";
        QTest::newRow("asctime") << QByteArray("Wed Jan  1 10:00:00 2025") << "2025-01-01T09:59:55.000Z";
        // Without a usable date the fake clock's start counts, 12:00:00 less 2 s; the 3 s spent
        // waiting must not enter into it.
        QTest::newRow("unreadable") << QByteArray("soon") << "2025-01-01T11:59:58.000Z";
        QTest::newRow("missing") << QByteArray() << "2025-01-01T11:59:58.000Z";
    }
    void singleAnswerTakesTheServerClock()
    {
        QFETCH(QByteArray, date);
        QFETCH(QString, serverTime);
        // Noon lies two hours from the date in the header, so the result tells at once which of
        // the two clocks was used.
        FakeClock clock(sys_days(year_month_day{year{2025}, month{1}, day{1}}) + hours{12});
        Clock::setInstance(&clock);
        m_backend.onRequest("GET", syncPath, [&clock, date](const FakeBackend::RecordedRequest &) {
            // The clock moves between request and answer, which is the span the client measures;
            // no real time passes.
            clock.advance(seconds{3}); // the answer takes 3 s
            FakeBackend::Reply reply = FakeBackend::json(200, R"({"items":[]})");
            if (!date.isEmpty())
                reply.headers.append({"Date", date});
            return reply;
        });
        const AdminMenuSync sync = runTask(AdminApiService::instance().fetchMenuItemsSync(m_token, {kBranch, kBrand}));
        // The body has no syncUntil, so there is no cursor and the server time is all the caller
        // gets to place the answer in time.
        QCOMPARE(sync.cursor, std::nullopt);
        QCOMPARE(sync.serverTime.toUTC().toString(Qt::ISODateWithMs), serverTime);
    }

    // Each reply carries a new cursor, so the check for repeated cursors never applies and only
    // the page limit can end the pass. Starting from a checkpoint keeps it to a single pass, and
    // the constant syncUntil keeps the page valid.
    void endlessCursorsStillEnd()
    {
        int served = 0;
        m_backend.onRequest("GET", syncPath, [&served](const FakeBackend::RecordedRequest &) {
            ++served;
            return paged("[]", T1, "c" + QByteArray::number(served));
        });
        try {
            // 2000 pages: minutes under the sanitizers, so only a hang should reach the limit.
            runTask(AdminApiService::instance().fetchMenuItemsSync(m_token, {kBranch, kBrand}, QString::fromLatin1(T1)), 600000);
            QFAIL("an endless pass ended without an error");
        } catch (const AdminApiException &e) {
            // A repeated cursor gives the same message; the count below is what shows that the
            // limit was the cause.
            QCOMPARE(e.message(), QStringLiteral("Invalid menu continuation."));
        }
        QCOMPARE(served, AdminApiService::menuSyncMaxPagesPerPass);
    }

    void pagedList_data()
    {
        QTest::addColumn<int>("index");
        const QList<ListCase> cases = listCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }
    // Asks with the brand ALL, which the sync refuses as a scope; here it has to be accepted and
    // simply not sent.
    void pagedList()
    {
        QFETCH(int, index);
        const ListCase c = listCases().at(index);
        // The handler keeps its own copy of the script and calls it with the number found in the
        // query.
        m_backend.onRequest("GET", listPath, [script = c.script](const FakeBackend::RecordedRequest &r) {
            const QByteArray query = r.query;
            // For "...true&page=12&size=50" the text starts 6 characters after the match, the
            // length of "&page=", and ends at the next ampersand, giving 12.
            const qsizetype at = query.indexOf("&page=");
            return script(query.mid(at + 6, query.indexOf('&', at + 1) - at - 6).toInt());
        });
        QString outcome;
        try {
            outcome = identities(runTask(AdminApiService::instance().fetchMenuItems(m_token, {kBranch, QStringLiteral("ALL")})));
        } catch (const AdminApiException &e) {
            outcome = QStringLiteral("error:") + e.message() + (e.statusCode() ? QStringLiteral(" %1").arg(*e.statusCode()) : QString());
        }
        QCOMPARE(outcome, c.outcome);
        QStringList pages;
        for (const FakeBackend::RecordedRequest &r : m_backend.requests()) {
            // The fixed start leaves no room for a brandId between the branch and
            // includeConfigurations.
            QVERIFY2(r.query.startsWith(QByteArray("branchId=" + kBranch.toLatin1() + "&includeConfigurations=true&page=")), r.query.constData());
            QVERIFY2(r.query.endsWith("&size=50"), r.query.constData());
            // Relies on the order just checked: field 2 is "page=N", and dropping 5 characters
            // leaves N.
            pages.append(QString::fromLatin1(r.query.split('&').at(2).mid(5)));
        }
        QCOMPARE(pages.join(u'|'), c.pages);
    }

    // Unlike the sync, which throws at its limit, the list ends quietly and keeps what it has
    // loaded.
    void pagedListStopsAfter200Pages()
    {
        // The query contains the page number, so using it as the id makes each item new and the
        // stop for repeated pages cannot step in.
        m_backend.onRequest("GET", listPath, [](const FakeBackend::RecordedRequest &r) {
            // A fresh item on every page, and always one more page.
            return FakeBackend::json(200, R"({"content":[{"id":")" + r.query + R"("}],"hasNext":true})");
        });
        const QList<bj::object> items = runTask(AdminApiService::instance().fetchMenuItems(m_token, {}), 60000);
        QCOMPARE(items.size(), 200);
        QCOMPARE(m_backend.requests().size(), 200);
        // Pages count from 0, so the 200th request asks for page 199.
        QVERIFY(m_backend.requests().last().query.contains("page=199&"));
    }

private:
    FakeBackend m_backend;
    QString m_token;
};

KORVELIN_TEST(MenuSyncTest)

#include "menu_sync_test.moc"

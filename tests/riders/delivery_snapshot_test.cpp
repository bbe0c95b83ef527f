/*
 * Tests DeliveryQueueSnapshot and DeliveryOverviewSnapshot against scripted page readers, with no
 * server involved. A compact text or a list of JSON rows becomes AdminDataPage values held in a
 * shared ScriptedPages; readerOf turns that into the reader a load calls with a page index, and
 * runTask drives the load to its end. The tests then compare the joined row ids, the serialized
 * rows or the text of the exception. A scripted page has to carry totals that agree with its rows
 * unless the disagreement is the point of the case, because a load refuses mismatched totals.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/machine_zone.h"
#include "support/test_registry.h"

#include "services/delivery_overview_snapshot.h"
#include "services/delivery_queue_snapshot.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// One scripted page: "total pages/total elements/number: ids", ids comma-separated ("-" for
// an empty id).
AdminDataPage snapshotPage(const QString &script, const char *idKey = "orderId")
{
    // "2/3/0:a,b" reads as 2 pages, 3 elements in all, page number 0 and rows a and b. All three
    // numbers must be present, since at() does not tolerate a missing one.
    const QStringList halves = script.split(u':');
    const QStringList numbers = halves.at(0).split(u'/');
    AdminDataPage page;
    page.totalPages = numbers.at(0).toLongLong();
    page.totalElements = numbers.at(1).toLongLong();
    page.number = numbers.at(2).toLongLong();
    page.size = 20;
    const QString ids = halves.value(1).trimmed();
    // Empty parts are skipped so that "0/0/0:" gives no rows at all. That is also why an empty id
    // needs the "-" mark: a bare gap between commas would vanish instead of becoming a row.
    for (const QString &id : ids.split(u',', Qt::SkipEmptyParts)) {
        bj::object row;
        row[idKey] = jval(id == u"-" ? QString() : id);
        page.items.append(row);
    }
    return page;
}

// The page is taken by value so that the coroutine frame owns it and the reader need not keep it
// alive.
QCoro::Task<AdminDataPage> scriptedSnapshotPage(AdminDataPage page)
{
    co_return page;
}

// The message is a by-value parameter because it is used after the suspension, when a caller's
// temporary would already be gone.
QCoro::Task<AdminDataPage> failingSnapshotPage(int afterMs, QString message)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(afterMs));
    throw AdminApiException(message, 500);
}

// Serves the given pages in turn and counts the requests.
struct ScriptedPages {
    QList<AdminDataPage> pages;
    // Counts the calls made to the reader, including those for an index that has no scripted page.
    int requests = 0;
};

// The page is chosen by the requested index, while the number inside it is whatever the script
// says, so the two can be made to disagree. The lambda shares ownership of the script, which lets
// a test read the request count afterwards. An index past the end gives a default page, as value()
// does not assert.
DeliveryQueueSnapshot::PageReader readerOf(std::shared_ptr<ScriptedPages> script)
{
    return [script](int index) {
        ++script->requests;
        return scriptedSnapshotPage(script->pages.value(index));
    };
}

// idKey names the field that receives the ids, so the same short form serves orders ("orderId")
// and riders ("riderId").
std::shared_ptr<ScriptedPages> pagesOf(const QStringList &lines, const char *idKey = "orderId")
{
    auto script = std::make_shared<ScriptedPages>();
    for (const QString &line : lines)
        script->pages.append(snapshotPage(line, idKey));
    return script;
}

// Turns the outcome of a load into one string that can be compared: the exception's text, or the
// marker "<loaded>" when nothing was thrown. Only exceptions derived from std::exception are
// caught; others pass through to the caller.
QString loadFailure(std::function<void()> load)
{
    try {
        load();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<loaded>");
}

// Keeps the order of the rows, so joining the result checks sorting as well as content.
// if_contains gives a null pointer for an absent key, where at() would throw.
QStringList idsOf(const QList<bj::object> &rows, std::string_view key = "orderId")
{
    QStringList ids;
    for (const bj::object &row : rows)
        ids << jsonread::text(row.if_contains(key));
    return ids;
}

// Both arguments are pasted into the JSON unescaped, so they must not contain quotes or
// backslashes.
bj::object queueRow(const QByteArray &id, const QByteArray &placed)
{
    return object("{\"orderId\":\"" + id + "\",\"placedAt\":\"" + placed + "\"}");
}

} // namespace

class DeliverySnapshotTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so a clock
    // set for one row does not carry over to the next.
    void init() { m_f = std::make_unique<RidersFixture>(); }
    void cleanup() { m_f.reset(); }

    // Qt Test pairs a slot with its _data twin by name: the twin fills the table, then the test
    // runs once for each row.
    void queueRefusesTornReads_data();
    void queueRefusesTornReads();
    void queueStopsWhenNoLongerCurrent();
    void queueSortsNewestFirst();
    void queuePagesByPeriod_data();
    void queuePagesByPeriod();
    void overviewAddsUp();
    void overviewRefuses_data();
    void overviewRefuses();
    void overviewFirstFailureInTimeWins();
    void liveLocationsMerge();

private:
    // Only queuePagesByPeriod reaches into the fixture, to set its clock.
    std::unique_ptr<RidersFixture> m_f;
};

void DeliverySnapshotTest::queueRefusesTornReads_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("result"); // the ids in order, or the failure

    const QString changed = QStringLiteral("Queue changed while loading. Please retry.");
    const QString duplicate = QStringLiteral("Queue contains missing or duplicate orders. Please retry.");
    // clang-format off
    QTest::newRow("empty queue") << QStringList{"0/0/0:"} << QString();
    // These rows have neither a time nor an order number, so the id alone decides, in descending
    // order.
    QTest::newRow("two pages") << QStringList{"2/3/0:a,b", "2/3/1:c"} << QStringLiteral("c,b,a");
    // Each later page must repeat the totals of the first; here the element total goes from 3 to 4
    // between the two answers.
    QTest::newRow("total changed") << QStringList{"2/3/0:a,b", "2/4/1:c"} << changed;
    QTest::newRow("page count changed") << QStringList{"2/3/0:a,b", "3/3/1:c"} << changed;
    // The load asks for index 1 but the answer calls itself page 0.
    QTest::newRow("page number changed") << QStringList{"2/3/0:a,b", "2/3/0:c"} << changed;
    // The totals agree across all three pages, so the empty page before the last one is what gives
    // the change away. It is reported as a change, not as an incomplete queue, although only 3 of
    // 5 rows arrive.
    QTest::newRow("empty middle page") << QStringList{"3/5/0:a,b", "3/5/1:", "3/5/2:c"} << changed;
    // Two rows match the total of 2, so counting would accept this page; the blank id is what gets
    // it refused.
    QTest::newRow("missing id") << QStringList{"1/2/0:a,-"} << duplicate;
    // The row count again fits, 2 + 1 = 3, so only comparing ids across pages can find that b came
    // twice.
    QTest::newRow("order on two pages") << QStringList{"2/3/0:a,b", "2/3/1:b"} << duplicate;
    // A single page promises 25 elements and brings 2. Nothing changed between answers and no id
    // repeats, so the shortfall gets its own message.
    QTest::newRow("short total") << QStringList{"1/25/0:a,b"} << QStringLiteral("Could not load the complete queue. Please retry.");
    // clang-format on
}

void DeliverySnapshotTest::queueRefusesTornReads()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, result);
    auto script = pagesOf(pages);
    QString outcome;
    const QString failure = loadFailure([&] {
        const DeliveryQueueSnapshot snapshot
            = runTask(DeliveryQueueSnapshot::load([] { return true; }, readerOf(script)));
        outcome = idsOf(snapshot.orders()).join(u',');
    });
    // The marker keeps a loaded empty queue, whose ids join to an empty string, apart from a
    // failed load. One result column can therefore hold either kind of expectation.
    QCOMPARE(failure == u"<loaded>" ? outcome : failure, result);
}

void DeliverySnapshotTest::queueStopsWhenNoLongerCurrent()
{
    auto script = pagesOf({QStringLiteral("3/5/0:a,b"), QStringLiteral("3/5/1:c,d"), QStringLiteral("3/5/2:e")});
    int asked = 0;
    // Current for the check before page 0, after it and before page 1; the answer to page 1
    // arrives after a newer request took over.
    const QString failure = loadFailure(
        [&] { runTask(DeliveryQueueSnapshot::load([&asked] { return ++asked <= 3; }, readerOf(script))); });
    QCOMPARE(failure, QStringLiteral("Queue request is no longer current."));
    // The fourth check is the one that fails. Pages 0 and 1 have been requested by then, and page
    // 2 is not asked for.
    QCOMPARE(script->requests, 2);

    // Already stale before the first page: nothing is asked.
    auto untouched = pagesOf({QStringLiteral("1/1/0:a")});
    QCOMPARE(loadFailure([&] { runTask(DeliveryQueueSnapshot::load([] { return false; }, readerOf(untouched))); }),
             QStringLiteral("Queue request is no longer current."));
    QCOMPARE(untouched->requests, 0);
}

void DeliverySnapshotTest::queueSortsNewestFirst()
{
    auto script = std::make_shared<ScriptedPages>();
    // The rows are listed out of order on purpose. t1 at 10:00+05:00 is 05:00 UTC, so t2 at 06:00
    // UTC is an hour newer although its clock time reads earlier; comparing the texts would swap
    // them. n2 and n4 both count as 12, one as a number and one as text, so their ids decide and
    // n4 comes first.
    AdminDataPage page;
    // clang-format off
    for (const char *row : {
             R"({"orderId":"n1","orderNumber":"7"})",
             R"({"orderId":"t1","placedAt":"2026-03-10T10:00:00+05:00"})",
             R"({"orderId":"t2","placedAt":"not a time","createdAt":"2026-03-10T06:00:00Z"})",
             R"({"orderId":"n2","orderNumber":12})",
             R"({"orderId":"n3","orderNumber":12.0})",
             R"({"orderId":"n4","orderNumber":"12"})",
             R"({"orderId":"t0","placedAt":"2026-03-09T10:00:00+05:00"})",
             R"({"orderId":"n0","orderNumber":"KD-99"})"})
        page.items.append(object(row));
    // clang-format on
    page.totalElements = page.items.size();
    // The totals describe exactly the rows above, otherwise the load would throw before sorting
    // could be checked.
    page.totalPages = 1;
    script->pages.append(page);

    const DeliveryQueueSnapshot snapshot = runTask(DeliveryQueueSnapshot::load([] { return true; }, readerOf(script)));
    // Timed rows newest first (createdAt when placedAt does not read), then by order number
    // (12.0 and "KD-99" count 0), then by id.
    QCOMPARE(idsOf(snapshot.orders()).join(u','), QStringLiteral("t2,t1,t0,n4,n2,n1,n3,n0"));
}

void DeliverySnapshotTest::queuePagesByPeriod_data()
{
    QTest::addColumn<QString>("now"); // Karachi wall time
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<QString>("result");     // "number/pages/total: ids of the page"
    QTest::addColumn<QString>("zone");       // the business's; Karachi unless given
    QTest::addColumn<QByteArray>("machine"); // this computer's own zone; the tests' unless given

    // clang-format off
    QTest::newRow("today") << "2026-03-15T10:00" << "TODAY" << 0 << "0/1/2: sun-noon,sun-start" << QString() << QByteArray();
    // The day runs from midnight up to, but not including, the next midnight: sat at 23:59:59 is
    // in, and sun-start one second later is out. In the row above, sun-noon counts as today
    // although the clock shows 10:00, so the day's end is the limit and not the current time.
    QTest::newRow("yesterday, end excluded") << "2026-03-15T10:00" << "YESTERDAY" << 0 << "0/1/1: sat" << QString() << QByteArray();
    // The week reaches back to Monday 9 March at 00:00, so mon-start is in and sun-sunday-before,
    // one second earlier, is out.
    QTest::newRow("week on a Sunday starts Monday") << "2026-03-15T10:00" << "THIS_WEEK" << 0 << "0/1/5: sun-noon,sun-start,sat,wed,mon-start" << QString() << QByteArray();
    // wed lies in the same calendar week but two days after the clock, and it is left out: the
    // period ends with the current day, not with the week.
    QTest::newRow("week on a Monday starts that day") << "2026-03-09T10:00" << "THIS_WEEK" << 0 << "0/1/1: mon-start" << QString() << QByteArray();
    QTest::newRow("month") << "2026-03-15T10:00" << "THIS_MONTH" << 0 << "0/1/7: sun-noon,sun-start,sat,wed,mon-start,sun-sunday-before,mar-1" << QString() << QByteArray();
    // feb-28 is stored as 18:59:59 UTC, which is 23:59:59 in Karachi, the last second of
    // yesterday. mar-1 at 00:30 in Karachi is still 28 February in UTC, yet it belongs to today
    // and stays out.
    QTest::newRow("yesterday across a month") << "2026-03-01T08:00" << "YESTERDAY" << 0 << "0/1/1: feb-28" << QString() << QByteArray();
    // With no rows the page number falls back to 0 and the page count is 0, whatever index was
    // asked for. The space after the colon comes from the format string in the test.
    QTest::newRow("nothing today") << "2026-04-02T10:00" << "TODAY" << 3 << "0/0/0: " << QString() << QByteArray();
    // Nine rows fit on one page, so index 5 is brought back to 0. The row without a time appears
    // only under ALL, where it sorts last.
    QTest::newRow("all, index clamped") << "2026-03-15T10:00" << "ALL" << 5 << "0/1/9: sun-noon,sun-start,sat,wed,mon-start,sun-sunday-before,mar-1,feb-28,untimed" << QString() << QByteArray();
    // The days are the business's, whatever zone this computer's clock runs in.
    QTest::newRow("today, a UTC computer") << "2026-03-15T01:00" << "TODAY" << 0 << "0/1/2: sun-noon,sun-start"
        << QString() << QByteArray("UTC");
    // 02:00 on Monday in Karachi is 21:00 on Sunday in UTC. Days taken from the computer's zone
    // would still be in the previous week and would miss mon-start.
    QTest::newRow("week, a UTC computer on the business's Monday") << "2026-03-09T02:00" << "THIS_WEEK" << 0 << "0/1/1: mon-start"
        << QString() << QByteArray("UTC");
    // 10:00 in Karachi is 01:00 on 15 March in New York, which is four hours behind UTC on that
    // date. sun-noon falls at 03:00 that day, while sun-start is still 15:00 on the 14th and drops
    // out.
    QTest::newRow("today in the branch's own zone") << "2026-03-15T10:00" << "TODAY" << 0 << "0/1/1: sun-noon"
        << "America/New_York" << QByteArray();
    // clang-format on
}

void DeliverySnapshotTest::queuePagesByPeriod()
{
    QFETCH(QString, now);
    QFETCH(QString, range);
    QFETCH(int, pageIndex);
    QFETCH(QString, result);
    QFETCH(QString, zone);
    QFETCH(QByteArray, machine);

    auto script = std::make_shared<ScriptedPages>();
    AdminDataPage page;
    // sun-sunday-before is placed after older rows, so the expected order can come only from
    // sorting.
    page.items = {queueRow("sun-noon", "2026-03-15T12:00:00+05:00"),
                  queueRow("sun-start", "2026-03-15T00:00:00+05:00"),
                  queueRow("sat", "2026-03-14T23:59:59+05:00"),
                  queueRow("wed", "2026-03-11T09:00:00+05:00"),
                  queueRow("mon-start", "2026-03-09T00:00:00+05:00"),
                  queueRow("mar-1", "2026-03-01T00:30:00+05:00"),
                  queueRow("feb-28", "2026-02-28T18:59:59Z"),
                  queueRow("sun-sunday-before", "2026-03-08T23:59:59+05:00"),
                  object(R"({"orderId":"untimed"})")};
    page.totalElements = page.items.size();
    page.totalPages = 1;
    script->pages.append(page);
    const DeliveryQueueSnapshot snapshot = runTask(DeliveryQueueSnapshot::load([] { return true; }, readerOf(script)));

    QDateTime at = QDateTime::fromString(now, Qt::ISODate);
    // The parsed text carries no zone. setTimeZone keeps the wall time and changes the instant it
    // stands for, so "10:00" becomes 10:00 in Karachi; a conversion would shift the hours instead.
    at.setTimeZone(QTimeZone("Asia/Karachi"));
    m_f->clock.setNow(at);
    // A named local stays alive until the test returns, so it is still in place when page() works
    // out the days.
    const MachineZone computer(machine);
    const AdminDataPage local = snapshot.page(pageIndex, range, zone.isEmpty() ? QStringLiteral("Asia/Karachi") : zone);
    // The page size stays 20 however few rows the period holds.
    QCOMPARE(local.size, 20);
    QCOMPARE(QStringLiteral("%1/%2/%3: %4")
                 .arg(local.number)
                 .arg(local.totalPages)
                 .arg(local.totalElements)
                 .arg(idsOf(local.items).join(u',')),
             result);
}

void DeliverySnapshotTest::overviewAddsUp()
{
    auto riders = pagesOf({QStringLiteral("1/2/0:r1,r2")}, "riderId");
    auto assigned = std::make_shared<ScriptedPages>();
    AdminDataPage queue;
    // Covers the accepted spellings of an active row: a lower-case status, a null completedAt, a
    // rider id with spaces around it, and a row with "id" for "orderId" and no status at all.
    queue.items = {object(R"({"orderId":"o1","riderId":"r2","status":"assigned","completedAt":null})"),
                   object(R"({"orderId":"o2","riderId":" r9 ","riderName":"Bilal","status":"DISPATCHED"})"),
                   object(R"({"orderId":"o3","riderId":"r2","status":"PICKED_UP"})"),
                   object(R"({"id":"o4","riderId":"r8"})")};
    queue.totalElements = 4;
    queue.totalPages = 1;
    assigned->pages.append(queue);
    auto cash = std::make_shared<ScriptedPages>();
    AdminDataPage cashPage;
    // One rider, cash in two branches: one row each.
    cashPage.items = {object(R"({"riderId":"r1","branchId":"b1","pendingCodMinor":1500})"),
                      object(R"({"riderId":"r1","branchId":"b2","pendingCodMinor":"250"})"),
                      object(R"({"id":"r2","branchId":"b1","pendingCodMinor":0})")};
    cashPage.totalElements = 3;
    cashPage.totalPages = 1;
    cash->pages.append(cashPage);

    const DeliveryOverviewSnapshot overview
        = runTask(DeliveryOverviewSnapshot::load(readerOf(assigned), readerOf(cash), readerOf(riders)));
    // r1 and r2 come from the rider list in its own order. r9 and r8 appear only in the assigned
    // queue and are appended in the order of their rows, with the spaces around r9 trimmed.
    QCOMPARE(idsOf(overview.riders(), "riderId").join(u','), QStringLiteral("r1,r2,r9,r8"));
    QCOMPARE(QString::fromUtf8(writeJson(overview.riders().at(2))),
             QStringLiteral(R"({"riderId":"r9","riderName":"Bilal","riderStatus":"OFFLINE"})"));
    // The queue row for r8 has no riderName, so the added rider gets the fallback "Rider".
    QCOMPARE(QString::fromUtf8(writeJson(overview.riders().at(3))),
             QStringLiteral(R"({"riderId":"r8","riderName":"Rider","riderStatus":"OFFLINE"})"));
    // 1500 + 250 + 0 = 1750; whole minor units are accepted as a number or as text.
    QCOMPARE(overview.pendingCodMinor(), 1750);
    // o1 and o3 both belong to r2. A rider without assignments has no entry in the map, so a
    // reader of it must treat a missing key as zero.
    QCOMPARE(overview.activeAssignmentsByRider().value(QStringLiteral("r2")), 2);
    QCOMPARE(overview.activeAssignmentsByRider().value(QStringLiteral("r9")), 1);
    QVERIFY(!overview.activeAssignmentsByRider().contains(QStringLiteral("r1")));
}

void DeliverySnapshotTest::overviewRefuses_data()
{
    QTest::addColumn<QByteArray>("assignedRow");
    QTest::addColumn<QByteArray>("cashRows"); // JSON list
    QTest::addColumn<QString>("failure");

    // Each row below pairs one faulty input with the valid counterpart, so a failure can come only
    // from the faulty side.
    const QByteArray okRow = R"({"orderId":"o1","riderId":"r1","status":"ASSIGNED"})";
    const QByteArray okCash = R"([{"riderId":"r1","branchId":"b1","pendingCodMinor":1}])";
    const QString inactive = QStringLiteral("The assigned queue contains an inactive assignment.");
    const QString badCash = QStringLiteral("Pending cash total is missing or invalid.");
    // clang-format off
    QTest::newRow("delivered, any case") << QByteArray(R"({"orderId":"o1","riderId":"r1","status":"delivered"})") << okCash << inactive;
    QTest::newRow("failed") << QByteArray(R"({"orderId":"o1","riderId":"r1","status":"FAILED"})") << okCash << inactive;
    // There is no status here; a completion time alone makes the assignment inactive.
    QTest::newRow("completion time") << QByteArray(R"({"orderId":"o1","riderId":"r1","completedAt":"2026-03-10T10:00:00Z"})") << okCash << inactive;
    // The value is not a time and still counts, so what matters is that the field holds something,
    // not that it can be parsed.
    QTest::newRow("cancellation time") << QByteArray(R"({"orderId":"o1","riderId":"r1","cancelledAt":"x"})") << okCash << inactive;
    // A rider id of spaces only is blank after trimming, and it is reported with the same message
    // as a finished assignment.
    QTest::newRow("no rider") << QByteArray(R"({"orderId":"o1","riderId":"  "})") << okCash << inactive;
    // 1500.0 is a whole amount but is parsed as a floating-point number, and that alone gets it
    // refused.
    QTest::newRow("decimal cash") << okRow << QByteArray(R"([{"riderId":"r1","pendingCodMinor":1500.0}])") << badCash;
    QTest::newRow("decimal text") << okRow << QByteArray(R"([{"riderId":"r1","pendingCodMinor":"15.5"}])") << badCash;
    QTest::newRow("null cash") << okRow << QByteArray(R"([{"riderId":"r1","pendingCodMinor":null}])") << badCash;
    QTest::newRow("missing cash") << okRow << QByteArray(R"([{"riderId":"r1"}])") << badCash;
    // Zero is a valid amount, as overviewAddsUp shows; the range ends just below it.
    QTest::newRow("negative cash") << okRow << QByteArray(R"([{"riderId":"r1","pendingCodMinor":-1}])") << badCash;
    // The second row names the rider by "id", so the duplicate is found only once both spellings
    // lead to the same rider. Rows for different branches would be accepted.
    QTest::newRow("same rider twice in one branch") << okRow
        << QByteArray(R"([{"riderId":"r1","branchId":"b1","pendingCodMinor":1},{"id":"r1","branchId":"b1","pendingCodMinor":1}])")
        << QStringLiteral("Delivery data contains missing or duplicate identifiers.");
    // The object form exists so that a case can state a total of its own: 2 promised, 1 delivered.
    QTest::newRow("fewer rows than the total") << okRow
        << QByteArray(R"({"content":[{"riderId":"r1","pendingCodMinor":1}],"totalElements":2,"totalPages":1})")
        << QStringLiteral("Delivery totals do not match the returned records. Refresh the overview.");
    // clang-format on
}

void DeliverySnapshotTest::overviewRefuses()
{
    QFETCH(QByteArray, assignedRow);
    QFETCH(QByteArray, cashRows);
    QFETCH(QString, failure);

    auto riders = pagesOf({QStringLiteral("1/1/0:r1")}, "riderId");
    auto assigned = std::make_shared<ScriptedPages>();
    AdminDataPage queue;
    queue.items = {object(assignedRow)};
    queue.totalElements = 1;
    queue.totalPages = 1;
    assigned->pages.append(queue);
    auto cash = std::make_shared<ScriptedPages>();
    AdminDataPage cashPage;
    // The parsed value needs a name of its own, because rows is a reference into it and must not
    // outlive it.
    const bj::value parsed = json(cashRows);
    const bj::array &rows = parsed.is_array() ? parsed.get_array() : parsed.at("content").get_array();
    for (const bj::value &row : rows)
        cashPage.items.append(row.get_object());
    // A plain list claims exactly the rows it holds, so such a case fails for its content and not
    // for its total.
    cashPage.totalElements = parsed.is_array() ? cashPage.items.size() : parsed.at("totalElements").as_int64();
    cashPage.totalPages = 1;
    cash->pages.append(cashPage);

    QCOMPARE(loadFailure([&] {
                 runTask(DeliveryOverviewSnapshot::load(readerOf(assigned), readerOf(cash), readerOf(riders)));
             }),
             failure);
}

void DeliverySnapshotTest::overviewFirstFailureInTimeWins()
{
    // The assigned queue is awaited first but fails last; the rider read failed first.
    DeliveryOverviewSnapshot::PageReader assigned = [](int) {
        return failingSnapshotPage(60, QStringLiteral("assigned queue failed"));
    };
    DeliveryOverviewSnapshot::PageReader cash = [](int) { return failingSnapshotPage(30, QStringLiteral("cash failed")); };
    DeliveryOverviewSnapshot::PageReader riders = [](int) {
        return failingSnapshotPage(1, QStringLiteral("riders failed"));
    };
    try {
        // The three reads have to overlap for this to hold. Run one after another, the assigned
        // queue would fail first after 60 ms and its message would win; overlapping, the riders'
        // failure at 1 ms comes before the cash failure at 30 ms.
        runTask(DeliveryOverviewSnapshot::load(assigned, cash, riders));
        QFAIL("loaded");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("riders failed"));
    }
}

void DeliverySnapshotTest::liveLocationsMerge()
{
    auto riders = std::make_shared<ScriptedPages>();
    AdminDataPage ridersPage;
    ridersPage.items = {object(R"({"riderId":"r1","fullName":"Ali","availabilityStatus":"OFFLINE","latitude":1})"),
                        object(R"({"id":"r2","fullName":"Sana"})")};
    ridersPage.totalElements = 2;
    ridersPage.totalPages = 1;
    riders->pages.append(ridersPage);
    auto assigned = pagesOf({QStringLiteral("0/0/0:")});
    AdminDataPage queue;
    queue.items = {object(R"({"orderId":"o1","riderId":"r1","status":"ASSIGNED"})")};
    queue.totalElements = 1;
    queue.totalPages = 1;
    // Replaces the empty page set up above, so index 0 now serves the single order.
    assigned->pages = {queue};
    auto cash = pagesOf({QStringLiteral("0/0/0:")});
    const DeliveryOverviewSnapshot overview
        = runTask(DeliveryOverviewSnapshot::load(readerOf(assigned), readerOf(cash), readerOf(riders)));

    // A live row overwrites the fields of the rider with the same id. The row with a blank id is
    // dropped, and r3, unknown to the snapshot, is added at the end.
    const QList<bj::object> merged = overview.withLiveLocations(
        {object(R"({"riderId":"r1","latitude":31.5,"riderStatus":"ON_DELIVERY","status":"x"})"),
         object(R"({"riderId":"  ","latitude":2})"), object(R"({"riderId":"r3","latitude":3,"status":null})")});
    QStringList rows;
    for (const bj::object &row : merged)
        rows << QString::fromUtf8(writeJson(row));
    // Comparing serialized text also fixes the key order: overwritten fields keep their place and
    // new ones follow. The live riderStatus also replaces r1's availabilityStatus. r2 has no live
    // row and stays as it was, gaining only the count of 0.
    QCOMPARE(rows,
             (QStringList{
                 R"({"riderId":"r1","fullName":"Ali","availabilityStatus":"ON_DELIVERY","latitude":31.5,"riderStatus":"ON_DELIVERY","status":"x","activeAssignmentCount":1})",
                 R"({"id":"r2","fullName":"Sana","activeAssignmentCount":0})",
                 R"({"riderId":"r3","latitude":3,"status":null,"activeAssignmentCount":0})"}));
    // The snapshot itself keeps its rows.
    QCOMPARE(QString::fromUtf8(writeJson(overview.riders().first())),
             QStringLiteral(R"({"riderId":"r1","fullName":"Ali","availabilityStatus":"OFFLINE","latitude":1})"));
}

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
KORVELIN_TEST(DeliverySnapshotTest)
#include "delivery_snapshot_test.moc"

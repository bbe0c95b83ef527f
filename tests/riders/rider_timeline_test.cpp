/*
 * Checks how rider timeline data is read and paged: day bounds per time zone, the JSON rules for
 * pages, entries and locations, label texts, and the controller that loads pages by cursor.
 * Parsing tests vary one base entry and compare the parsed fields or the exception text.
 * Controller tests put a TimelineScript in place of the API: a loader call notes the cursor it got
 * and takes the next queued answer, so answers must be queued in call order. Held answers stay
 * suspended until release(), which lets a test overlap two requests.
 */
#include "riders_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "services/rider_timeline_controller.h"
#include "utils/rider_timeline_calendar.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <memory>

namespace {

// The extra text goes in just before the closing brace, so it must start with a comma. It may
// repeat a key that is already there, such as type or causalOrder; the tests count on the later
// value winning.
QByteArray timelineEntryJson(const QByteArray &id, const QByteArray &extra = {})
{
    return R"({"id":")" + id
        + R"(","type":"SHIFT_STARTED","riderId":"r1","source":"RIDER_APP","correlationId":"","occurredAt":"2026-03-10T05:00:00Z","recordedAt":"2026-03-10T05:00:01Z","causalOrder":3)"
        + extra + "}";
}

// Turns the outcome into text, so one data column can hold either the expected error or "<read>"
// for a page that parsed.
QString timelineFailure(const QByteArray &pageJson)
{
    try {
        RiderTimelinePage::fromJson(object(pageJson));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<read>");
}

QString utcText(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

// One scripted answer of the loader: a page, an API failure or a parse failure; `held`
// answers wait until the script releases them.
struct TimelineAnswer {
    // Either page or status is set, not both; a status makes the answer an API failure, and a page
    // with bad content makes it a parse failure.
    std::optional<QByteArray> page;
    std::optional<int> status;
    QString message;
    bool held = false;
};

class TimelineScript : public QObject
{
    Q_OBJECT
public:
    std::deque<TimelineAnswer> answers;
    // One element per loader call, in call order; nullopt stands for a request for the first page.
    QList<std::optional<QString>> cursors;

    // Wakes every held answer that is waiting at that moment. One that starts to wait afterwards
    // needs another release().
    void release() { Q_EMIT released(); }

Q_SIGNALS:
    void released();
};

// Both parameters are taken by value because the coroutine may be suspended long after the loader
// call has returned; references would dangle. The wait comes first, so a held failure is also
// thrown only after release.
QCoro::Task<RiderTimelinePage> scriptedTimelinePage(QPointer<TimelineScript> script, TimelineAnswer answer)
{
    if (answer.held)
        co_await qCoro(script.data(), &TimelineScript::released);
    // Thrown inside the coroutine, so it reaches the controller when it awaits the task, as a
    // failed request would.
    if (answer.status)
        throw AdminApiException(answer.message, answer.status);
    co_return RiderTimelinePage::fromJson(object(*answer.page));
}

// The loader does not own the script, which must outlive the calls.
RiderTimelineController::Loader loaderOf(TimelineScript *script)
{
    return [script = QPointer<TimelineScript>(script)](std::optional<QString> cursor) {
        script->cursors.append(cursor);
        // Copied before pop_front() destroys the element. front() needs a non-empty queue, so a
        // test must queue an answer for every request it causes.
        TimelineAnswer answer = script->answers.front();
        script->answers.pop_front();
        return scriptedTimelinePage(script, answer);
    };
}

// Builds page JSON from comma-separated ids. A null cursor means the last page: pageAnswer("a,b",
// "c1") gives two entries, nextCursor "c1" and hasMore true, while pageAnswer("x", nullptr) gives
// one entry, a null nextCursor and hasMore false.
TimelineAnswer pageAnswer(const QByteArray &ids, const char *cursor, bool held = false)
{
    QByteArrayList items;
    // Splitting empty text still yields one empty part; skipping it makes a page without items.
    for (const QByteArray &id : ids.split(','))
        if (!id.isEmpty())
            items << timelineEntryJson(id);
    const QByteArray next = cursor ? "\"" + QByteArray(cursor) + "\"" : QByteArray("null");
    return {R"({"items":[)" + items.join(',') + R"(],"nextCursor":)" + next + R"(,"hasMore":)"
                + (cursor ? "true" : "false") + "}",
            std::nullopt,
            {},
            held};
}

TimelineAnswer failureAnswer(int status, const char *message)
{
    return {std::nullopt, status, QString::fromUtf8(message), false};
}

QString entryIds(const RiderTimelineController &c)
{
    QStringList ids;
    for (const RiderTimelineEntry &e : c.entries())
        ids << e.id;
    return ids.join(u',');
}

} // namespace

// Qt Test pairs each function with the one of the same name ending in _data and runs it once per
// row, with init() and cleanup() around every row. Renaming one of a pair would cut that link.
class RiderTimelineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_f = std::make_unique<RidersFixture>(); }
    void cleanup() { m_f.reset(); }

    void calendarBounds_data();
    void calendarBounds();
    void calendarRefusesNames();
    void calendarLocal();

    void pageRules_data();
    void pageRules();
    void entryFields();
    void locationRules_data();
    void locationRules();
    void labels();

    void controllerPages_data();
    void controllerPages();
    void controllerDropsStaleAnswers();

private:
    std::unique_ptr<RidersFixture> m_f;
};

// Karachi is five hours ahead of UTC, so its days start at 19:00Z on the date before. Expected
// bounds are the zone's midnight at the start of the day and the next midnight, both written in
// UTC.
void RiderTimelineTest::calendarBounds_data()
{
    QTest::addColumn<QString>("now"); // UTC
    QTest::addColumn<QString>("day"); // empty: none; ends in Z: UTC; else local wall time
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    // clang-format off
    QTest::newRow("today in Karachi") << "2026-03-09T21:00:00Z" << "" << "TODAY" << "Asia/Karachi" << "2026-03-09T19:00:00Z" << "2026-03-10T19:00:00Z";
    // 20:30Z on 9 March is already 01:30 on 10 March in Karachi, so today is the 10th although the
    // UTC date is still the 9th.
    QTest::newRow("zone's day, not UTC's") << "2026-03-09T20:30:00Z" << "" << "TODAY" << "Asia/Karachi" << "2026-03-09T19:00:00Z" << "2026-03-10T19:00:00Z";
    // Now is 02:00 on 10 March in Karachi, so yesterday is the 9th, from 19:00Z on the 8th.
    QTest::newRow("yesterday") << "2026-03-09T21:00:00Z" << "" << "YESTERDAY" << "Asia/Karachi" << "2026-03-08T19:00:00Z" << "2026-03-09T19:00:00Z";
    QTest::newRow("a given day wins over yesterday") << "2026-03-09T21:00:00Z" << "2026-03-05T10:00:00" << "YESTERDAY" << "Asia/Karachi" << "2026-03-04T19:00:00Z" << "2026-03-05T19:00:00Z";
    // 22:00Z on 5 March is 03:00 on the 6th in Karachi, yet the bounds are those of the 5th: the
    // date is read as it stands in the given value, not converted to the zone first.
    QTest::newRow("a UTC day gives its UTC date") << "2026-03-09T21:00:00Z" << "2026-03-05T22:00:00Z" << "CUSTOM" << "Asia/Karachi" << "2026-03-04T19:00:00Z" << "2026-03-05T19:00:00Z";
    QTest::newRow("January 31 ends on February 1") << "2026-03-09T21:00:00Z" << "2026-01-31T00:00:00" << "TODAY" << "Asia/Karachi" << "2026-01-30T19:00:00Z" << "2026-01-31T19:00:00Z";
    // Now is 11:00 on 1 March in Karachi; stepping back a day must land on 29 February, which
    // starts at 19:00Z on the 28th.
    QTest::newRow("yesterday of March 1, leap year") << "2028-03-01T06:00:00Z" << "" << "YESTERDAY" << "Asia/Karachi" << "2028-02-28T19:00:00Z" << "2028-02-29T19:00:00Z";
    // The day starts at midnight GMT and ends at midnight summer time, which is 23:00Z. Adding 24
    // hours to the start would overshoot by an hour, so the end has to be worked out as a midnight
    // of its own.
    QTest::newRow("London, clocks forward: 23 hours") << "2026-03-09T21:00:00Z" << "2026-03-29T12:00:00" << "TODAY" << "Europe/London" << "2026-03-29T00:00:00Z" << "2026-03-29T23:00:00Z";
    // The reverse case: it starts in summer time at 23:00Z and ends in GMT at 00:00Z, 25 hours
    // later.
    QTest::newRow("London, clocks back: 25 hours") << "2026-03-09T21:00:00Z" << "2026-10-25T12:00:00" << "TODAY" << "Europe/London" << "2026-10-24T23:00:00Z" << "2026-10-26T00:00:00Z";
    // clang-format on
}

void RiderTimelineTest::calendarBounds()
{
    QFETCH(QString, now);
    QFETCH(QString, day);
    QFETCH(QString, range);
    QFETCH(QString, zone);
    QFETCH(QString, start);
    QFETCH(QString, end);

    // bounds() takes no current time, so TODAY and YESTERDAY depend on the fixture's clock, which
    // has to be set first.
    m_f->clock.setNow(QDateTime::fromString(now, Qt::ISODate));
    std::optional<QDateTime> given;
    // Text ending in Z parses as UTC, other text as the machine's local time. Rows of both kinds
    // must pass whatever zone the machine runs in.
    if (!day.isEmpty())
        given = QDateTime::fromString(day, Qt::ISODate);
    const auto [from, to] = RiderTimelineCalendar::bounds(given, range, zone);
    // utcText() converts to UTC itself and would hide a result in another time spec, so the spec
    // is checked separately.
    QCOMPARE(from.timeSpec(), Qt::UTC);
    QCOMPARE(utcText(from), start);
    QCOMPARE(utcText(to), end);
}

// Names must match the database exactly, including case and surrounding spaces. QTimeZone itself
// accepts offset ids such as "UTC+05:00", so being able to build a zone from a name is not a
// sufficient test. bounds() must refuse the same names as zone().
void RiderTimelineTest::calendarRefusesNames()
{
    for (const QString &name : {QStringLiteral("Mars/Olympus"), QString(), QStringLiteral("asia/karachi"),
                                QStringLiteral(" Asia/Karachi"), QStringLiteral("UTC+05:00"), QStringLiteral("ABC5"),
                                QStringLiteral("../zoneinfo/Asia/Karachi")}) {
        QVERIFY_THROWS_EXCEPTION(UnknownTimeZoneError, RiderTimelineCalendar::zone(name));
        QVERIFY_THROWS_EXCEPTION(UnknownTimeZoneError, RiderTimelineCalendar::bounds(std::nullopt, "TODAY", name));
    }
    QCOMPARE(RiderTimelineCalendar::zone(QStringLiteral("Asia/Karachi")).id(), QByteArray("Asia/Karachi"));
    // A link of the database is one of its names too.
    QCOMPARE(RiderTimelineCalendar::zone(QStringLiteral("Asia/Calcutta")).id(), QByteArray("Asia/Calcutta"));
}

// Comparing two QDateTime values compares instants, so the last check alone would pass for an
// unconverted value; the time check proves the wall clock moved from 00:30 to 05:30.
void RiderTimelineTest::calendarLocal()
{
    const QDateTime instant = QDateTime::fromString(QStringLiteral("2026-03-10T00:30:00Z"), Qt::ISODate);
    const QDateTime local = RiderTimelineCalendar::local(instant, QStringLiteral("Asia/Karachi"));
    QCOMPARE(local.time(), QTime(5, 30));
    QCOMPARE(local.date(), QDate(2026, 3, 10));
    QCOMPARE(local, instant);
}

// Each row breaks one rule and gives the exact message. The entry.left(size - 1) rows cut off the
// closing brace, alter the copy, and put the brace back with "}]}".
void RiderTimelineTest::pageRules_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("result");

    const QByteArray entry = timelineEntryJson("e1");
    // clang-format off
    QTest::newRow("last page without cursor") << QByteArray(R"({"items":[],"hasMore":false})") << "<read>";
    QTest::newRow("more without cursor") << QByteArray(R"({"items":[],"hasMore":true})") << "Missing timeline cursor.";
    QTest::newRow("more with empty cursor") << QByteArray(R"({"items":[],"nextCursor":"","hasMore":true})") << "Missing timeline cursor.";
    // The item 1 is itself invalid, so this message shows that the cursor is checked before the
    // items are read.
    QTest::newRow("cursor rule before the items") << QByteArray(R"({"items":[1],"hasMore":true})") << "Missing timeline cursor.";
    QTest::newRow("no hasMore") << QByteArray(R"({"items":[]})") << "\"hasMore\" must be a boolean.";
    QTest::newRow("hasMore as text") << QByteArray(R"({"items":[],"hasMore":"false"})") << "\"hasMore\" must be a boolean.";
    QTest::newRow("numeric cursor") << QByteArray(R"({"items":[],"nextCursor":5,"hasMore":false})") << "\"nextCursor\" must be text or null.";
    QTest::newRow("item not an object") << QByteArray(R"({"items":["x"],"hasMore":false})") << "Timeline items must be objects.";
    QTest::newRow("id missing") << QByteArray(R"({"items":[{"type":"X"}],"hasMore":false})") << "\"id\" must be text.";
    // Only occurredAt is changed: recordedAt ends in 05:00:01Z and does not match the replaced
    // text.
    QTest::newRow("unreadable time") << R"({"hasMore":false,"items":[)" + entry.left(entry.size() - 1).replace("2026-03-10T05:00:00Z", "yesterday") + "}]}" << "\"occurredAt\" is not a date and time.";
    QTest::newRow("causal order as text") << R"({"hasMore":false,"items":[)" + entry.left(entry.size() - 1).replace("\"causalOrder\":3", "\"causalOrder\":\"3\"") + "}]}" << "\"causalOrder\" must be a number.";
    // The value is 2^64 - 1, which fits an unsigned 64-bit number but not a signed one.
    QTest::newRow("causal order beyond 64 bits") << R"({"hasMore":false,"items":[)" + entry.left(entry.size() - 1).replace("\"causalOrder\":3", "\"causalOrder\":18446744073709551615") + "}]}" << "\"causalOrder\" is out of range.";
    QTest::newRow("metadata a list") << R"({"hasMore":false,"items":[)" + timelineEntryJson("e1", R"(,"metadata":[])") + "]}" << "\"metadata\" must be an object or null.";
    QTest::newRow("branch id a number") << R"({"hasMore":false,"items":[)" + timelineEntryJson("e1", R"(,"branchId":4)") + "]}" << "\"branchId\" must be text or null.";
    // clang-format on
}

void RiderTimelineTest::pageRules()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, result);
    QCOMPARE(timelineFailure(page), result);
}

// Optional fields are read leniently, unlike the required ones in pageRules(): a value of the
// wrong kind counts as absent instead of failing the entry.
void RiderTimelineTest::entryFields()
{
    const RiderTimelineEntry a = RiderTimelineEntry::fromJson(object(timelineEntryJson(
        "e1", R"(,"orderNumber":77,"estimated":"true","causalOrder":-4.9,"metadata":null,"clientActionAt":"soon")")));
    // An order number sent as a JSON number becomes text. Below, 12.0 must stay "12.0", so the
    // digits are kept as they were sent.
    QCOMPARE(a.orderNumber, std::optional<QString>(QStringLiteral("77")));
    // The text "true" does not count as the boolean true.
    QVERIFY(!a.estimated);
    // The second causalOrder, -4.9, replaces the base entry's 3 and is cut towards zero; rounding
    // down would give -5.
    QCOMPARE(a.causalOrder, -4);
    QVERIFY(a.metadata.empty());
    // An unreadable clientActionAt is dropped, whereas an unreadable occurredAt fails the page.
    QVERIFY(!a.clientActionAt);
    QCOMPARE(utcText(a.occurredAt), QStringLiteral("2026-03-10T05:00:00Z"));

    const RiderTimelineEntry b = RiderTimelineEntry::fromJson(object(timelineEntryJson(
        "e2",
        R"(,"type":"BREAK_STARTED","orderNumber":12.0,"estimated":true,"metadata":{"locationUnavailableReason":"STALE","locationAgeSeconds":42.5,"actionLocationRejectedReason":7})")));
    QCOMPARE(b.orderNumber, std::optional<QString>(QStringLiteral("12.0")));
    QVERIFY(b.estimated);
    // BREAK_STARTED is not among the known event labels, so the title is the type with its
    // underscore turned into a space.
    QCOMPARE(b.title(), QStringLiteral("BREAK STARTED"));
    QCOMPARE(b.locationUnavailableLabel(), std::optional<QString>(QStringLiteral("Last location was too old")));
    QCOMPARE(b.locationAgeSeconds(), std::optional<double>(42.5));
    // The reason was sent as the number 7, not as text, so it reads as absent.
    QVERIFY(!b.actionLocationRejectedReason());
}

// A bad latitude, longitude or capture time loses the whole location, but a negative accuracy
// loses just the accuracy. The limits 90 and 180 are themselves valid, while 91 is not.
void RiderTimelineTest::locationRules_data()
{
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("result"); // "lat,lng,accuracy|source" or "none"

    // clang-format off
    QTest::newRow("valid") << QByteArray(R"({"latitude":31.5,"longitude":-74,"capturedAt":"2026-03-10T05:00:00Z","accuracyMeters":12,"source":"GPS"})") << "31.5,-74,12|GPS";
    QTest::newRow("negative accuracy dropped") << QByteArray(R"({"latitude":90,"longitude":180,"capturedAt":"2026-03-10T05:00:00Z","accuracyMeters":-3})") << "90,180,-|";
    QTest::newRow("latitude as text") << QByteArray(R"({"latitude":"31.5","longitude":74,"capturedAt":"2026-03-10T05:00:00Z"})") << "none";
    QTest::newRow("latitude 91") << QByteArray(R"({"latitude":91,"longitude":74,"capturedAt":"2026-03-10T05:00:00Z"})") << "none";
    QTest::newRow("no capture time") << QByteArray(R"({"latitude":31,"longitude":74})") << "none";
    QTest::newRow("not an object") << QByteArray(R"([31,74])") << "none";
    // clang-format on
}

void RiderTimelineTest::locationRules()
{
    QFETCH(QByteArray, location);
    QFETCH(QString, result);
    const bj::value value = json(location);
    const std::optional<RiderTimelineLocation> parsed = RiderTimelineLocation::parse(&value);
    const QString text = parsed ? QStringLiteral("%1,%2,%3|%4")
                                      .arg(parsed->latitude)
                                      .arg(parsed->longitude)
                                      .arg(parsed->accuracyMeters ? QString::number(*parsed->accuracyMeters)
                                                                  : QStringLiteral("-"))
                                      .arg(parsed->source)
                                : QStringLiteral("none");
    QCOMPARE(text, result);
    // A bad location never fails its entry.
    const RiderTimelineEntry entry
        = RiderTimelineEntry::fromJson(object(timelineEntryJson("e1", ",\"location\":" + location)));
    // Reading the location inside an entry must agree with parsing it alone: the entry is still
    // read, with no location where the direct parse gave none.
    QCOMPARE(entry.location.has_value(), parsed.has_value());
}

// The joined list fixes both the set of known types and their order, so adding or moving a label
// means changing this text.
void RiderTimelineTest::labels()
{
    QStringList types;
    for (const auto &label : riderTimelineEventLabels())
        types << label.first;
    QCOMPARE(types.join(u','), QStringLiteral("GPS_LOCATION,SHIFT_STARTED,ORDER_ASSIGNED,ORDER_DISPATCHED,ORDER_"
                                              "DELIVERED,RETURNED_TO_RESTAURANT,SHIFT_ENDED,STATUS_CHANGED"));
    QCOMPARE(RiderTimelineEntry::locationReasonLabel(QStringLiteral("FUTURE_DATED")),
             QStringLiteral("GPS timestamp was ahead of server time"));
    // Reasons are matched by exact case: "stale" is unknown and gets the general text, while
    // "STALE" has its own label in entryFields().
    QCOMPARE(RiderTimelineEntry::locationReasonLabel(QStringLiteral("stale")), QStringLiteral("Location unavailable"));
    // With a location there is nothing unavailable to explain.
    const RiderTimelineEntry located = RiderTimelineEntry::fromJson(object(timelineEntryJson(
        "e1", R"(,"location":{"latitude":1,"longitude":2,"capturedAt":"2026-03-10T05:00:00Z"},"metadata":{"locationUnavailableReason":"STALE"})")));
    QVERIFY(!located.locationUnavailableLabel());
}

// Every row starts from the page "a,b" with cursor c1 and varies what loadMore() gets back. The
// cursors column shows the requests made: "-,c1,-" is first page, next page, and a restart from
// the first page.
void RiderTimelineTest::controllerPages_data()
{
    QTest::addColumn<int>("secondStatus"); // 0: a page
    QTest::addColumn<QByteArray>("secondIds");
    QTest::addColumn<QByteArray>("secondCursor"); // empty: last page
    QTest::addColumn<int>("restartStatus");       // after a 410: 0 = a page, else that failure
    QTest::addColumn<QString>("ids");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("cursors"); // sent, "-" for none

    // clang-format off
    QTest::newRow("repeated entry shown once, first place") << 0 << QByteArray("b,c,c,d") << QByteArray() << 0 << "a,b,c,d" << false << "" << "-,c1";
    // The answer to c1 names c1 again, which would loop forever. It counts as a failure, and its
    // entry c is not added.
    QTest::newRow("cursor did not advance") << 0 << QByteArray("c") << QByteArray("c1") << 0 << "a,b" << true << "Could not load rider activity. Please retry." << "-,c1";
    // The entries and cursor survive, so hasMore stays true and the user can ask again.
    QTest::newRow("500 keeps entries and cursor") << 500 << QByteArray() << QByteArray() << 0 << "a,b" << true << "Could not load rider activity. Boom" << "-,c1";
    // Unlike a 500, a refusal empties the list and ends paging.
    QTest::newRow("403 clears") << 403 << QByteArray() << QByteArray() << 0 << "" << false << "You do not have permission to view this history. Nope" << "-,c1";
    QTest::newRow("410 restarts from the first page") << 410 << QByteArray() << QByteArray() << 0 << "x" << false << "" << "-,c1,-";
    // The restart happens once: three requests are sent, and the second 410 is shown as an error
    // with no entries left.
    QTest::newRow("a second 410 is reported") << 410 << QByteArray() << QByteArray() << 410 << "" << false << "The history snapshot expired. Refresh to try again. Gone" << "-,c1,-";
    // clang-format on
}

void RiderTimelineTest::controllerPages()
{
    QFETCH(int, secondStatus);
    QFETCH(QByteArray, secondIds);
    QFETCH(QByteArray, secondCursor);
    QFETCH(int, restartStatus);
    QFETCH(QString, ids);
    QFETCH(bool, hasMore);
    QFETCH(QString, error);
    QFETCH(QString, cursors);

    TimelineScript script;
    script.answers.push_back(pageAnswer("a,b", "c1"));
    if (secondStatus == 0)
        script.answers.push_back(pageAnswer(secondIds, secondCursor.isEmpty() ? nullptr : secondCursor.constData()));
    else
        script.answers.push_back(failureAnswer(secondStatus, secondStatus == 500 ? "Boom" : secondStatus == 403 ? "Nope"
                                                                                                                : "Gone"));
    // Queued for every row but taken only after a 410, when the controller asks for the first page
    // again.
    script.answers.push_back(restartStatus ? failureAnswer(restartStatus, "Gone") : pageAnswer("x", nullptr));

    RiderTimelineController controller(loaderOf(&script));
    QSignalSpy changes(&controller, &RiderTimelineController::changed);
    runTaskVoid(controller.refresh());
    QCOMPARE(entryIds(controller), QStringLiteral("a,b"));
    QVERIFY(controller.hasMore());
    // One signal as loading begins and one when the page has landed.
    QCOMPARE(changes.count(), 2);

    runTaskVoid(controller.loadMore());
    QCOMPARE(entryIds(controller), ids);
    QCOMPARE(controller.hasMore(), hasMore);
    QCOMPARE(controller.error().value_or(QString()), error);
    QVERIFY(!controller.loading());
    QStringList sent;
    for (const std::optional<QString> &cursor : std::as_const(script.cursors))
        sent << cursor.value_or(QStringLiteral("-"));
    QCOMPARE(sent.join(u','), cursors);
}

// Covers answers that arrive after they stopped mattering, because of a newer refresh or a
// dispose.
void RiderTimelineTest::controllerDropsStaleAnswers()
{
    TimelineScript script;
    script.answers.push_back(pageAnswer("old", nullptr, true));
    script.answers.push_back(pageAnswer("new", "c1"));
    RiderTimelineController controller(loaderOf(&script));

    // A refresh while the first page is still out: the slow answer changes nothing.
    QCoro::Task<void> slow = controller.refresh();
    QVERIFY(controller.loading());
    runTaskVoid(controller.refresh());
    QCOMPARE(entryIds(controller), QStringLiteral("new"));
    script.release();
    // The slow task is run to its end so that its answer has really been handled before the
    // checks.
    runTaskVoid(std::move(slow));
    QCOMPARE(entryIds(controller), QStringLiteral("new"));
    // The old page had no cursor; had it been applied, hasMore would now be false.
    QVERIFY(controller.hasMore());
    QVERIFY(!controller.loading());

    // Nothing is busy, so loadMore asks; after dispose its answer neither lands nor notifies.
    script.answers.push_back(pageAnswer("later", nullptr, true));
    QSignalSpy changes(&controller, &RiderTimelineController::changed);
    QCoro::Task<void> pending = controller.loadMore();
    // This one signal marks the start of loading. The count must still be 1 after dispose and
    // release.
    QCOMPARE(changes.count(), 1);
    controller.dispose();
    script.release();
    runTaskVoid(std::move(pending));
    QCOMPARE(entryIds(controller), QStringLiteral("new"));
    QCOMPARE(changes.count(), 1);

    // A refresh with a new loader uses it from then on; refused filters read as the API sends them.
    RiderTimelineController fresh(loaderOf(&script));
    TimelineScript other;
    other.answers.push_back(failureAnswer(400, "Invalid timeline filters."));
    runTaskVoid(fresh.refresh(loaderOf(&other)));
    QCOMPARE(fresh.error().value_or(QString()),
             QStringLiteral("Unable to load this period. Check the filters or choose a shorter period. Invalid "
                            "timeline filters."));
    // Exactly one request reached the new loader, so a 400 is reported without a retry.
    QCOMPARE(other.cursors.size(), 1);
}

KORVELIN_TEST(RiderTimelineTest)
#include "rider_timeline_test.moc"

/*
 * Drives the rider activity card with no server, replacing its page loader with a script of
 * prepared answers and checking both the queries it sends and the rows and texts it shows. Helpers
 * build entries and pages from JSON text, so the test data goes through the same fromJson parsing
 * that turns JSON into entries and pages. Before each test a new script is installed as the fetch
 * override, and a card built afterwards sends its queries there. Each query is recorded, then
 * answered from the front of the queue with a page, an error or a wait on the gate. Because
 * answers arrive through the event loop, the tests poll with the QTRY macros before looking at the
 * result.
 */
#include "riders_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "services/rider_timeline_controller.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace {

// Builds the wall time as if it were UTC, then takes off Karachi's five hours to get the real
// instant: activityAt(5, 10) is 2024-03-05 05:00 UTC. Early hours fall on the previous UTC date,
// so activityAt(5, 0) is 2024-03-04 19:00 UTC.
QDateTime activityAt(int day, int hour, int minute = 0)
{
    // Karachi wall clock on March `day`, 2024.
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC).addSecs(-5 * 3600);
}

// `extra` is raw JSON members without the outer braces or a leading comma. It may repeat a key
// already written here, such as "source" or "correlationId"; it is placed last because rowTexts()
// relies on the later value winning.
bj::object activityEntryJson(const QString &id, const QString &type, const QDateTime &at,
                             const QByteArray &extra = QByteArray())
{
    QByteArray text = "{\"id\":\"" + id.toUtf8() + "\",\"type\":\"" + type.toUtf8()
        + "\",\"riderId\":\"r1\",\"source\":\"RIDER_APP\",\"correlationId\":\"\",\"causalOrder\":1,"
          "\"occurredAt\":\""
        + at.toUTC().toString(Qt::ISODate).toUtf8() + "\",\"recordedAt\":\""
        + at.toUTC().toString(Qt::ISODate).toUtf8() + "\"";
    if (!extra.isEmpty())
        text += "," + extra;
    text += "}";
    return object(text);
}

RiderTimelineEntry activityEntry(const QString &id, const QString &type, const QDateTime &at,
                                 const QByteArray &extra = QByteArray())
{
    return RiderTimelineEntry::fromJson(activityEntryJson(id, type, at, extra));
}

// Both paging fields come from `cursor`: a value gives hasMore true plus nextCursor, while nullopt
// gives hasMore false and no nextCursor key, which is how a last page is scripted.
RiderTimelinePage activityPage(const QList<bj::object> &items, const std::optional<QString> &cursor)
{
    bj::object page;
    bj::array array;
    for (const bj::object &item : items)
        array.push_back(item);
    page["items"] = std::move(array);
    page["hasMore"] = cursor.has_value();
    if (cursor)
        page["nextCursor"] = jstr(*cursor);
    return RiderTimelinePage::fromJson(page);
}

// Holds a scripted answer until it is released.
class ActivityGate : public QObject
{
    Q_OBJECT
public:
    // The signal wakes only a fetch that is already waiting on it. A release made earlier is not
    // remembered, so the held fetch must have started first.
    void release() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Answers queries in order; an answer is a page or a status that fails the call.
struct ActivityScript {
    // Without a page the call throws with `status`; with a page `status` is not read. `held`
    // delays either outcome until the gate opens.
    struct Answer {
        std::optional<RiderTimelinePage> page;
        int status = 0;
        bool held = false;
    };
    std::deque<Answer> answers;
    QList<RiderActivityQuery> queries;
    ActivityGate gate;

    // A coroutine that keeps using this script after it suspends, so the script must outlive any
    // fetch still in flight. The query is taken by value so that it lives in the coroutine frame.
    QCoro::Task<RiderTimelinePage> fetch(RiderActivityQuery query)
    {
        // Recorded before the first suspension, so queries.size() counts requests sent, including
        // held and failing ones. A new count therefore doesn't mean that the answer has arrived.
        queries.append(query);
        // With no answers left, a query gets an empty last page, so a test scripts only the
        // answers it cares about. The answer is removed before waiting, so a second query sent
        // while the first is held takes the next one.
        Answer answer = answers.empty() ? Answer{activityPage({}, std::nullopt)} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        // Even an immediate answer goes through a zero-length timer, so the caller never gets its
        // result within the call itself and passes through its loading state as with a real
        // request.
        if (answer.held)
            co_await qCoro(&gate, &ActivityGate::opened);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!answer.page)
            throw AdminApiException(QStringLiteral("Server error."), answer.status);
        co_return *answer.page;
    }
};

// Turns the model into plain strings so that a whole layout is checked in one comparison. "b[^.]"
// is event b joined to the row above and not to the one below; "c[..]" stands alone in its day.
QStringList activityRowShapes(const RiderActivityListModel &rows)
{
    // "day:<label>" for headers, "<id>[<before><after>]" for events with their rail flags.
    QStringList shapes;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const RiderActivityListModel::Row &row = rows.rowAt(r);
        if (row.kind == RiderActivityListModel::RowKind::day)
            shapes.append(QStringLiteral("day:") + row.dayLabel);
        else
            shapes.append(rows.entryAt(r)->id + QStringLiteral("[") + (row.sameDayBefore ? u'^' : u'.')
                          + (row.sameDayAfter ? u'v' : u'.') + QStringLiteral("]"));
    }
    return shapes;
}

} // namespace

// The activity card on a scripted loader: the query it sends, reloads on filter and sort,
// paging and retries, the rows with their day headers and rails, and the code labels.
class RiderActivityTimelineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_script = std::make_unique<ActivityScript>();
        // The lambda looks up m_script when it is called, so each query reaches the current test's
        // script. It has to be installed before show() builds the card.
        RiderActivityTimeline::setFetchOverride(
            [this](RiderActivityQuery query) { return m_script->fetch(std::move(query)); });
    }
    void cleanup()
    {
        // The order matters: the override goes first because its lambda holds this object, then
        // the card, and the script last because a suspended fetch still refers to its gate.
        RiderActivityTimeline::setFetchOverride({});
        m_card.reset();
        m_script.reset();
    }

    void labels_data()
    {
        // `table` picks the function under test in labels(), and `code` is its argument, written
        // as text even for the counts. A code without wording of its own is turned into a
        // sentence: PARTNER_API becomes "Partner api".
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // clang-format off
        QTest::newRow("status") << "status" << "ON_DELIVERY" << "On delivery";
        QTest::newRow("status empty") << "status" << "" << "Unknown";
        QTest::newRow("status one word") << "status" << "available" << "Available";
        QTest::newRow("source rider") << "source" << "RIDER_APP" << "Rider app";
        QTest::newRow("source admin") << "source" << "ADMIN_APP" << "Admin app";
        QTest::newRow("source system") << "source" << "SYSTEM" << "Automatic change";
        QTest::newRow("source detection") << "source" << "GPS_DETECTION" << "GPS detection";
        QTest::newRow("source gps") << "source" << "GPS" << "GPS location";
        QTest::newRow("source history") << "source" << "HISTORICAL" << "Historical record";
        QTest::newRow("source other") << "source" << "PARTNER_API" << "Partner api";
        QTest::newRow("location action") << "location" << "ACTION_GPS" << "Action GPS";
        QTest::newRow("location rider") << "location" << "RIDER_GPS" << "Recent rider GPS";
        QTest::newRow("location gps") << "location" << "GPS" << "Recorded GPS";
        QTest::newRow("location shift") << "location" << "SHIFT_REQUEST" << "Legacy shift location · accuracy unknown";
        QTest::newRow("location other") << "location" << "" << "Recorded location";
        QTest::newRow("count one") << "count" << "1" << "1 event";
        QTest::newRow("count many") << "count" << "12" << "12 events";
        QTest::newRow("filters none") << "filters" << "0" << "All events";
        QTest::newRow("filters one") << "filters" << "1" << "1 event filter";
        QTest::newRow("filters three") << "filters" << "3" << "3 event filters";
        // clang-format on
    }
    void labels()
    {
        QFETCH(QString, table);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QString actual;
        // The final branch takes "filters" along with any name not matched above it, so a new
        // table needs its own branch here.
        if (table == u"status")
            actual = rider_activity::status(code);
        else if (table == u"source")
            actual = rider_activity::source(code);
        else if (table == u"location")
            actual = rider_activity::locationSource(code);
        else if (table == u"count")
            actual = rider_activity::eventCountText(code.toInt());
        else
            actual = rider_activity::filterLabel(code.toInt());
        QCOMPARE(actual, label);
    }

    // Row texts: an unknown type's title and icon, a system cause, the map tooltip's lines,
    // the icon's tooltip naming why a location is missing.
    void rowTexts()
    {
        const RiderTimelineEntry unknown = activityEntry("b", "BREAK_STARTED", activityAt(5, 10));
        // A type the card doesn't know still gets a readable title, its code with underscores
        // turned into spaces, plus the clipboard icon and no colour.
        QCOMPARE(unknown.title(), QStringLiteral("BREAK STARTED"));
        QCOMPARE(rider_activity::kindOf(unknown).glyph, rider_activity::Glyph::clipboard);
        QVERIFY(!rider_activity::kindOf(unknown).color);
        const RiderTimelineEntry change
            = activityEntry("s", "STATUS_CHANGED", activityAt(5, 10),
                            R"("source":"SYSTEM","branchName":"Gulberg","newStatus":"ON_BREAK","metadata":{"cause":"SHIFT_IDLE"})");
        // The line joins branch, source and cause. The cause code is worded like a status,
        // SHIFT_IDLE giving "Shift idle", and the new status isn't part of this line.
        QCOMPARE(rider_activity::detailLine(change), QStringLiteral("Gulberg · Automatic change · Shift idle"));
        QCOMPARE(rider_activity::kindOf(change).color, std::optional<QRgb>(0xFF92400E));
        const RiderTimelineEntry located = activityEntry(
            "g", "GPS_LOCATION", activityAt(5, 15, 4),
            R"("location":{"latitude":31.5,"longitude":74.3,"capturedAt":"2024-03-05T10:03:30Z","accuracyMeters":12.25,"source":"ACTION_GPS"},)"
            R"("metadata":{"locationAgeSeconds":3,"actionLocationRejectedReason":"LOW_ACCURACY"})");
        // The capture time 10:03:30 UTC is shown as 3:03:30 PM in Karachi. The accuracy 12.25 is
        // an exact tie in binary, so expecting 12.3 fixes the rounding as half up. A whole age of
        // 3 still shows one decimal, and the rejection reason adds the last line.
        QCOMPARE(rider_activity::mapTooltip(located, QStringLiteral("Asia/Karachi")),
                 QStringLiteral("Action GPS\nCaptured 5 Mar 2024, 3:03:30 PM (Asia/Karachi)\nReported accuracy: ±12.3 m\n"
                                "Age at event: 3.0 s\nAction GPS not used: GPS accuracy was insufficient"));
        // The entry is at 15:04 in Karachi, which is 10:04 UTC and so 14:04 in Dubai: the zone
        // argument decides the text, not the zone the test data was written in.
        QCOMPARE(rider_activity::timeText(located.occurredAt, QStringLiteral("Asia/Dubai")), QStringLiteral("2:04:00 PM"));
        const RiderTimelineEntry stale
            = activityEntry("x", "ORDER_DELIVERED", activityAt(5, 10), R"("metadata":{"locationUnavailableReason":"STALE"})");
        QCOMPARE(rider_activity::iconTooltip(stale), QStringLiteral("Last location was too old"));
        // With no reason for a missing location, the tooltip falls back to the title.
        QCOMPARE(rider_activity::iconTooltip(unknown), QStringLiteral("BREAK STARTED"));
    }

    // Day headers before each day's first event in either order; the rail joins events of a
    // day and breaks between days; a page appended adds rows without a reset.
    void dayHeadersAndRails()
    {
        RiderActivityListModel rows;
        const QString zone = QStringLiteral("Asia/Karachi");
        // Events b and c are at 18:30 and 19:10 UTC on the same UTC date but lie on either side of
        // midnight in Karachi. The header between them appears only if days are split in the given
        // zone.
        QList<RiderTimelineEntry> entries{activityEntry("a", "SHIFT_STARTED", activityAt(4, 9)),
                                          activityEntry("b", "ORDER_ASSIGNED", activityAt(4, 23, 30)),
                                          activityEntry("c", "ORDER_DELIVERED", activityAt(5, 0, 10))};
        rows.setEntries(entries, zone);
        QCOMPARE(activityRowShapes(rows), (QStringList{"day:Monday, 4 Mar 2024", "a[.v]", "b[^.]", "day:Tuesday, 5 Mar 2024", "c[..]"}));
        // The spies are attached after the first fill, so they count only what the later calls do
        // to a model that already has rows.
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        // Event d is on the same day as c, so no header is added: the five rows become six through
        // one insert, and c changes its rail flag.
        entries.append(activityEntry("d", "SHIFT_ENDED", activityAt(5, 18)));
        rows.setEntries(entries, zone);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 1);
        QCOMPARE(changes.size(), 1); // "c" now has a neighbour below
        QCOMPARE(activityRowShapes(rows).mid(4), (QStringList{"c[.v]", "d[^.]"}));

        // Reversing the list is not an extension of the rows already shown, so here the model does
        // reset, once. The headers now follow the newest day first.
        std::reverse(entries.begin(), entries.end());
        rows.setEntries(entries, zone);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(activityRowShapes(rows), (QStringList{"day:Tuesday, 5 Mar 2024", "d[.v]", "c[^.]", "day:Monday, 4 Mar 2024", "b[.v]", "a[^.]"}));
        // The placeholders are dated 4 March, like the last real rows, yet they still get a
        // header: 6 rows + 1 header + 3 placeholders = 10. Row 6 is that header, so row 7 is the
        // first placeholder.
        rows.setPlaceholders(rider_activity::placeholders(activityAt(4, 0)));
        QCOMPARE(rows.rowCount(), 10); // the three loading rows under their own header
        QCOMPARE(rows.entryAt(7)->id, QStringLiteral("loading-ORDER_DELIVERED"));
        QCOMPARE(rows.entryAt(7)->orderNumber, std::optional<QString>(QStringLiteral("000")));
        rows.setPlaceholders({});
        QCOMPARE(rows.rowCount(), 6);
    }

    // The query: types in table order, the sort, the cursor of the next page; filter and sort
    // changes reload, the current sort does not, "All events" always does; the host's reload
    // version reloads.
    void queries()
    {
        RiderActivityTimeline *card = show();
        QTRY_COMPARE(m_script->queries.size(), 1);
        // This reference points into the script's list, which may move its elements when another
        // query is appended, so it is used only before the next action that sends one.
        const RiderActivityQuery &first = m_script->queries.first();
        QCOMPARE(first.riderId, QStringLiteral("r1"));
        QCOMPARE(first.branchId, std::optional<QString>(QStringLiteral("b1")));
        QCOMPARE(first.sort, QStringLiteral("desc"));
        QVERIFY(first.types.isEmpty() && !first.cursor);

        card->toggleFilters();
        QVERIFY(card->filtersOpen());
        // The clicks go in the reverse of table order on purpose, so the check below shows that
        // the types are sorted and not sent as clicked. Each click sends its own query, taking the
        // count from 1 to 3.
        card->findChild<QAbstractButton *>(QStringLiteral("activity-filter-ORDER_DELIVERED"))->click();
        card->findChild<QAbstractButton *>(QStringLiteral("activity-filter-SHIFT_STARTED"))->click();
        QTRY_COMPARE(m_script->queries.size(), 3);
        QCOMPARE(m_script->queries.last().types, (QStringList{"SHIFT_STARTED", "ORDER_DELIVERED"}));
        QCOMPARE(card->findChild<QAbstractButton *>(QStringLiteral("activity-filters"))->text(),
                 QStringLiteral("2 event filters"));
        // The query count rises when a request starts, so the message can be read only once
        // loading has ended. Nothing is scripted in this test, so each answer is an empty page.
        QTRY_VERIFY(!card->controller()->loading());
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("activity-message-text"))->text(),
                 QStringLiteral("No events match these filters. Try another event type or period."));
        // In the "no match" state the message's button clears the filters and so sends a query
        // without types; after a failure the same button retries, as pagingAndRetry() shows.
        card->findChild<QAbstractButton *>(QStringLiteral("activity-message-action"))->click();
        QTRY_COMPARE(m_script->queries.size(), 4);
        QVERIFY(m_script->queries.last().types.isEmpty());
        card->findChild<QAbstractButton *>(QStringLiteral("activity-filter-"))->click(); // already "All events"
        QTRY_COMPARE(m_script->queries.size(), 5);

        // "desc" is already the sort, so of these two calls only "asc" sends a query and the count
        // goes from 5 to 6, not 7.
        card->setSort(QStringLiteral("desc"));
        card->setSort(QStringLiteral("asc"));
        QTRY_COMPARE(m_script->queries.size(), 6);
        QCOMPARE(m_script->queries.last().sort, QStringLiteral("asc"));
        QTRY_VERIFY(!card->controller()->loading());

        // Setting equal inputs sends nothing; only the raised reloadVersion does, so the two
        // setInputs() calls take the count from 6 to 7.
        RiderActivityTimelineInputs same = card->inputs();
        card->setInputs(same);
        same.reloadVersion += 1;
        card->setInputs(same);
        QTRY_COMPARE(m_script->queries.size(), 7);
        QCOMPARE(m_script->queries.last().sort, QStringLiteral("asc")); // filters and sort survive
    }

    // Paging: "Load more activity" sends the cursor; while it loads the rows stay with
    // placeholders below; a failed page keeps the rows and "Retry" asks for the same cursor;
    // after a failed first page "Retry" starts over.
    void pagingAndRetry()
    {
        // Three answers in order: a first page with cursor c1, a failure, and a held last page, so
        // that the loading state can be examined before the rows arrive.
        m_script->answers.push_back({activityPage({activityEntryJson("a", "SHIFT_STARTED", activityAt(5, 9)),
                                                   activityEntryJson("b", "ORDER_ASSIGNED", activityAt(5, 10))},
                                                  QStringLiteral("c1"))});
        m_script->answers.push_back({std::nullopt, 500});
        m_script->answers.push_back({activityPage({activityEntryJson("c", "ORDER_DELIVERED", activityAt(5, 11))},
                                                  std::nullopt),
                                     0, true});
        RiderActivityTimeline *card = show();
        QTRY_VERIFY(card->findChild<QAbstractButton *>(QStringLiteral("activity-load-more")));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("activity-count"))->text(), QStringLiteral("2 events"));
        card->findChild<QAbstractButton *>(QStringLiteral("activity-load-more"))->click();
        QTRY_VERIFY(card->findChild<QLabel *>(QStringLiteral("activity-message-title")));
        QCOMPARE(m_script->queries.last().cursor, std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("activity-message-text"))->text(),
                 QStringLiteral("Could not load rider activity. Server error."));
        // A failure while loading a further page leaves the two loaded entries in place, unlike a
        // failed first page further down.
        QCOMPARE(card->controller()->entries().size(), 2);

        card->findChild<QAbstractButton *>(QStringLiteral("activity-message-action"))->click();
        QTRY_COMPARE(m_script->queries.size(), 3);
        QCOMPARE(m_script->queries.last().cursor, std::optional<QString>(QStringLiteral("c1")));
        // One day header and two events make 3 rows; the placeholders add their own header and
        // three rows, making 4.
        QCOMPARE(card->list()->rows()->rowCount(), 3 + 4); // rows kept, placeholders below
        saveScreenshot(card, QStringLiteral("riders/activity-loading-more"));
        // Releasing is valid here because the third query was already counted: fetch() goes from
        // recording a query to waiting on the gate without returning to the event loop.
        m_script->gate.release();
        QTRY_COMPARE(card->controller()->entries().size(), 3);
        // All three events are on 5 March, so they share one header, and the placeholder rows are
        // gone. The last page has no cursor, so the button for more disappears as well.
        QCOMPARE(card->list()->rows()->rowCount(), 4);
        QVERIFY(!card->findChild<QAbstractButton *>(QStringLiteral("activity-load-more")));

        // reload() asks for the first page again as query 4. Its failure leaves no entries, so
        // there is no cursor to resume from and the retry, query 5, is sent without one.
        m_script->answers.push_back({std::nullopt, 404});
        card->reload();
        QTRY_VERIFY(card->controller()->error());
        QVERIFY(card->controller()->entries().isEmpty());
        card->findChild<QAbstractButton *>(QStringLiteral("activity-message-action"))->click();
        QTRY_COMPARE(m_script->queries.size(), 5);
        QVERIFY(!m_script->queries.last().cursor);
    }

    // A day of every kind of event, looked at wide and narrow.
    void renders()
    {
        bj::array items;
        // The extras cover different row forms: order numbers given as text and as a number, two
        // events sharing a correlation id, locations with and without accuracy, an estimated
        // position, and a missing location with its reason.
        const QList<std::pair<QString, QByteArray>> kinds{
            {"SHIFT_STARTED", R"("branchName":"Gulberg","location":{"latitude":31.5,"longitude":74.3,"capturedAt":"2024-03-05T04:00:00Z","source":"SHIFT_REQUEST"})"},
            {"ORDER_ASSIGNED", R"("orderNumber":"KD-1041","correlationId":"k1","metadata":{"assignmentType":"REASSIGN"})"},
            {"ORDER_DISPATCHED", R"("orderNumber":1041,"correlationId":"k1","location":{"latitude":31.5,"longitude":74.3,"capturedAt":"2024-03-05T05:00:00Z","source":"ACTION_GPS","accuracyMeters":8})"},
            {"GPS_LOCATION", R"("source":"GPS","estimated":true,"location":{"latitude":31.5,"longitude":74.3,"capturedAt":"2024-03-05T05:10:00Z","source":"GPS"})"},
            {"ORDER_DELIVERED", R"("orderNumber":"KD-1041","metadata":{"evidenceOnly":true,"locationUnavailableReason":"STALE"})"},
            {"STATUS_CHANGED", R"("source":"SYSTEM","previousStatus":"ON_DELIVERY","newStatus":"AVAILABLE","metadata":{"cause":"ORDER_DELIVERED"})"},
            {"RETURNED_TO_RESTAURANT", R"("branchName":"Gulberg")"},
            {"SHIFT_ENDED", R"("branchName":"Gulberg")"},
        };
        QList<bj::object> page;
        // Events run hourly from 9:00 to 16:00 in Karachi, so all eight fall on one day. Their ids
        // e0 to e7 follow the order of the list above.
        for (int i = 0; i < kinds.size(); ++i)
            page.append(activityEntryJson(QStringLiteral("e%1").arg(i), kinds[i].first, activityAt(5, 9 + i), kinds[i].second));
        m_script->answers.push_back({activityPage(page, QStringLiteral("next"))});
        RiderActivityTimeline *card = show(900);
        QTRY_COMPARE(card->controller()->entries().size(), 8);
        card->toggleFilters();
        // heightForWidth() returns -1 when a widget has no height that depends on its width;
        // sizeHint() is used then.
        card->resize(900, card->heightForWidth(900) > 0 ? card->heightForWidth(900) : card->sizeHint().height());
        // e2, the dispatched order, has a location and so offers a map action; e1, the assigned
        // order, has none and gets an empty rectangle.
        QVERIFY(!card->list()->mapActionRect(QStringLiteral("e2")).isEmpty());
        QVERIFY(card->list()->mapActionRect(QStringLiteral("e1")).isEmpty());
        saveScreenshot(card, QStringLiteral("riders/activity-wide"));
        // The first size hint may still belong to the wide layout. The short wait lets the event
        // loop lay the card out at 420, and the second resize uses the hint from that layout.
        card->resize(420, card->sizeHint().height());
        QTest::qWait(20);
        card->resize(420, card->sizeHint().height());
        // The list is exactly as tall as its rows at the new width.
        RiderActivityListView *list = card->list();
        // QRect::bottom() is the last pixel inside the rectangle, so adding 1 gives the height
        // down to the end of the last row. The rectangle is in viewport coordinates, so the two
        // agree only while the list is unscrolled.
        QTRY_COMPARE(list->contentHeight(),
                     list->visualRect(list->rows()->index(list->rows()->rowCount() - 1)).bottom() + 1);
        // The list takes its full content height, leaving nothing to scroll inside it.
        QCOMPARE(list->height(), list->contentHeight());
        card->resize(420, card->sizeHint().height());
        saveScreenshot(card, QStringLiteral("riders/activity-narrow"));
    }

private:
    // Builds and shows a card for rider r1 over one Karachi day, from 2024-03-04 19:00 to
    // 2024-03-05 19:00 UTC. m_card owns it, so the returned pointer is valid until cleanup() or
    // another show(). Answers for the first query must be queued before this call.
    RiderActivityTimeline *show(int width = 760)
    {
        RiderActivityTimelineInputs inputs;
        inputs.riderId = QStringLiteral("r1");
        inputs.timeZone = QStringLiteral("Asia/Karachi");
        inputs.branchId = QStringLiteral("b1");
        inputs.from = activityAt(5, 0);
        inputs.to = activityAt(6, 0);
        m_card = std::make_unique<RiderActivityTimeline>(inputs);
        m_card->resize(width, 900);
        m_card->show();
        return m_card.get();
    }

    // Declared before m_card so that, if members are destroyed without cleanup(), the card still
    // goes first and the script it fetches from goes last.
    std::unique_ptr<ActivityScript> m_script;
    std::unique_ptr<RiderActivityTimeline> m_card;
};

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// here, after their definitions.
KORVELIN_TEST(RiderActivityTimelineTest)
#include "rider_activity_timeline_test.moc"

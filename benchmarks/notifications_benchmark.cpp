// The customer notifications page with 1,000 sent notifications listed: how long one more page
// of 20 takes to arrive in the list and paint, and what a polled record's new state repaints.

#include "bench_support.h"
#include "support/order_services_fixture.h"

#include "screen_models/customer_notifications/customer_notifications_model.h"
#include "screens/customer_notifications_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPaintEvent>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Sorts its own copy and takes the middle value, index 7 for the 15 runs used here. The list must
// not be empty.
double notificationsMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void notificationsReport(const char *name, const char *what, const QList<double> &times, double target)
{
    benchLine(name, notificationsMedian(times), "ms", target);
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld\n", what, notificationsMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()));
}

// Builds one record from its number, varied so that the cards differ in text length and content.
// Record 36 has the short text, three failures and the first delivery mode. The counts fall with
// i; the highest number used is 1299, which leaves 501 and 491, so they stay positive.
bj::object notificationsRecord(int i, const char *status)
{
    static const char *modes[] = {"BOTH", "PUSH_ONLY", "INBOX_ONLY"};
    bj::object record;
    record["notificationId"] = "n-" + std::to_string(i);
    record["title"] = "Weekend feast " + std::to_string(i);
    record["text"] = i % 4 ? "Family platters are 15% off all weekend. Order by Sunday night and we deliver free."
                           : "Short note.";
    record["deliveryMode"] = modes[i % 3];
    record["createdAt"] = "2026-12-01T10:00:00Z";
    record["pushStatus"] = status;
    record["audienceCount"] = 1800 - i;
    record["inboxRecipientCount"] = 1790 - i;
    record["failure"] = i % 9 == 0 ? 3 : 0;
    // The key is there for one record in 25 and is missing otherwise, so both kinds of card take
    // part.
    if (i % 25 == 0)
        record["pushError"] = "The push provider refused part of the batch.";
    return record;
}

// Covers the numbers from first up to but not including first + count: (1000, 20) gives n-1000 to
// n-1019. Consecutive calls therefore neither repeat a key nor leave one out.
QList<bj::object> notificationsPage(int first, int count)
{
    QList<bj::object> page;
    for (int i = first; i < first + count; ++i)
        page.append(notificationsRecord(i, "SENT"));
    return page;
}

// Keeps the area of each paint of the list's viewport.
class NotificationsPaintProbe : public QObject
{
public:
    QList<QRect> painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The bounding rectangle takes in all parts of the paint region. Two small areas far apart
        // thus count as one tall one, and the height can overstate what was painted but not
        // understate it.
        if (event->type() == QEvent::Paint)
            painted.append(static_cast<QPaintEvent *>(event)->region().boundingRect());
        // False passes the event on to the viewport, which still has to paint itself; true would
        // swallow it and leave the list blank.
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);

    OrderServicesFixture f;
    // The page's own request gets an empty list, so the rows come from the appends below. The
    // answer says there is a next page, as it would in the middle of a long history.
    f.backend.on("GET", "/api/v1/admin/notifications/broadcasts", FakeBackend::json(200, R"({"broadcasts":[],"hasNext":true})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));

    QWidget window;
    window.resize(1440, 1000);
    auto *host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    auto *screen = new CustomerNotificationsScreen;
    host->addWidget(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // Waits for the first load to end before any rows are added, so its answer cannot arrive in
    // the middle of them. After 20 seconds the program gives up and ends with 1.
    if (!QTest::qWaitFor([&] { return !screen->model()->isLoading(); }, 20000))
        return 1;
    BroadcastHistoryModel *history = screen->model()->history();
    // Fills the list in 50 pages of 20, the way paging would, which gives n-0 to n-999.
    for (int first = 0; first < 1000; first += 20)
        history->append(notificationsPage(first, 20));
    // Handles the layout and painting left over from the fill, so that the first timed append does
    // not pay for the 1,000 rows before it.
    QCoreApplication::processEvents();
    window.repaint();

    QList<double> appends;
    for (int round = 0; round < 15; ++round) {
        // Built before the timer starts, so only its arrival in the list counts. The numbers go on
        // from 1000, and after 15 rounds the list holds 1,300 records.
        const QList<bj::object> page = notificationsPage(1000 + round * 20, 20);
        QElapsedTimer t;
        t.start();
        history->append(page);
        // An item view puts its layout off until later when rows are added. Calling it here brings
        // that work into the timed part.
        screen->list()->doItemsLayout();
        QCoreApplication::sendPostedEvents();
        window.repaint();
        appends.append(t.nsecsElapsed() / 1e6);
    }

    // A polled record on screen settles: only its card is painted again.
    NotificationsPaintProbe probe;
    screen->list()->viewport()->installEventFilter(&probe);
    QList<double> polls;
    int rowHeight = 0;
    // Kept as doubles, though they are whole pixels, so that the median function for the times
    // serves them too.
    QList<double> paintedHeights;
    for (int round = 0; round < 15; ++round) {
        const int row = 1 + round % 2;
        QElapsedTimer t;
        t.start();
        // The new record is built from the row number, which is also its number from the fill, so
        // it keeps the key of the record it replaces. Rows 1 and 2 are near the top of the list
        // and take turns.
        history->replace(history->keyAt(row), notificationsRecord(row, round % 2 ? "SENDING" : "SENT"));
        // Emptied just before the events run, so the probe holds only the paints that this
        // replacement has queued.
        probe.painted.clear();
        QCoreApplication::processEvents();
        polls.append(t.nsecsElapsed() / 1e6);
        rowHeight = screen->list()->visualRect(history->index(row)).height();
        // The tallest area painted in this round, or 0 if nothing was painted. Set against the row
        // and viewport heights in the last line of output, it tells a repaint of one card from one
        // of the whole list.
        int painted = 0;
        for (const QRect &r : std::as_const(probe.painted))
            painted = std::max(painted, r.height());
        paintedHeights.append(painted);
    }
    // Each within a frame.
    notificationsReport("append_page_of_20", "append a page of 20 to 1000 notifications, lay out and paint", appends, 16);
    notificationsReport("polled_record_repaint", "a polled record's new state, repainted", polls, 16);
    std::printf("polled record: painted height median %.0f px (max %.0f), its row %d px, viewport %d px\n",
                notificationsMedian(paintedHeights), *std::max_element(paintedHeights.begin(), paintedHeights.end()), rowHeight,
                screen->list()->viewport()->height());
    return 0;
}

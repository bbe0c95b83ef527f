// The rider activity card inside a scrolling page: how long its first page of 50 takes to show,
// how long one more page of 50 takes (rows inserted, laid out, painted) once 2,000 events are
// listed, and the memory those 2,000 events hold above the empty card.

#include "bench_support.h"
#include "screens/rider_tracking/rider_activity_timeline.h"
#include "services/rider_timeline_controller.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The fetch below answers with this many entries, and the first-display check in main() expects
// exactly this many.
constexpr int timelineBenchPage = 50;

// Reads the resident memory of this process in kB from Linux's /proc. Where the file cannot be
// opened or has no such line the result is 0, so a difference of two readings would be 0 too.
long timelineBenchRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From a line such as "VmRSS:   123456 kB" the first six characters are cut, the blanks
        // trimmed and the part before the next blank kept, giving 123456.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Works on its own copy, which it sorts; the list must hold at least one value.
double timelineBenchMedian(QList<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs.at(runs.size() / 2);
}

// Event i of a long day: every kind in turn, most with a location, some linked, badged or
// carrying the location details the tooltips read.
bj::object timelineBenchEntry(int i)
{
    // The position in this table decides which fields an event gets, since the tests on i % 8
    // below stand for its indexes. Reordering the types means changing those tests too.
    static const char *types[] = {"GPS_LOCATION", "ORDER_ASSIGNED", "ORDER_DISPATCHED", "STATUS_CHANGED",
                                  "ORDER_DELIVERED", "RETURNED_TO_RESTAURANT", "GPS_LOCATION", "SHIFT_STARTED"};
    const char *type = types[i % 8];
    // Events go back in time by 40 seconds each, so a higher index is an older event and each page
    // continues where the last one ended.
    const QDateTime at = QDateTime(QDate(2024, 3, 5), QTime(23, 59), Qt::UTC).addSecs(-i * 40);
    bj::object entry;
    entry["id"] = jstr(QStringLiteral("evt-%1").arg(i));
    entry["type"] = type;
    entry["riderId"] = "r1";
    entry["source"] = i % 3 ? "RIDER_APP" : "SYSTEM";
    // Halving the index gives events in pairs a shared id: 2 and 3 both carry c-1.
    entry["correlationId"] = jstr(QStringLiteral("c-%1").arg(i / 2));
    entry["branchName"] = "Copper Pot Kitchen - Gulberg";
    // The assigned, dispatched and delivered events of one round of eight share an order number:
    // 1, 2 and 4 carry KD-1000, and 9, 10 and 12 carry KD-1001.
    if (i % 8 == 1 || i % 8 == 2 || i % 8 == 4)
        entry["orderNumber"] = jstr(QStringLiteral("KD-%1").arg(1000 + i / 8));
    if (i % 8 == 3) {
        entry["previousStatus"] = "AVAILABLE";
        entry["newStatus"] = "ON_DELIVERY";
    }
    entry["occurredAt"] = jstr(at.toString(Qt::ISODate));
    entry["recordedAt"] = jstr(at.toString(Qt::ISODate));
    entry["causalOrder"] = i;
    entry["estimated"] = i % 11 == 0;
    // All but the status changes have a location, which is seven events in eight.
    if (i % 8 != 3) {
        bj::object location;
        location["latitude"] = 31.5 + i * 1e-5;
        location["longitude"] = 74.3;
        location["capturedAt"] = jstr(at.toString(Qt::ISODate));
        location["accuracyMeters"] = 8.5;
        location["source"] = "ACTION_GPS";
        entry["location"] = std::move(location);
    }
    bj::object metadata;
    metadata["cause"] = "ORDER_DISPATCHED";
    // Seven shares no factor with the eight types, so the flag moves through all of them instead
    // of staying with one.
    if (i % 7 == 0)
        metadata["evidenceOnly"] = true;
    entry["metadata"] = std::move(metadata);
    return entry;
}

// Pages answer at once, so a page's whole road runs inside the call that asks for it.
QCoro::Task<RiderTimelinePage> timelineBenchFetch(RiderActivityQuery query)
{
    // The cursor is the index of the next event as text. Without one the page starts at 0, and
    // cursor "50" gives events 50 to 99.
    const int first = query.cursor ? query.cursor->toInt() : 0;
    bj::array items;
    for (int i = first; i < first + timelineBenchPage; ++i)
        items.push_back(timelineBenchEntry(i));
    bj::object page;
    page["items"] = std::move(items);
    // There is always a further page, so loadMore() can go on past the 2,000 events for as long as
    // the benchmark asks.
    page["hasMore"] = true;
    page["nextCursor"] = jstr(QString::number(first + timelineBenchPage));
    co_return RiderTimelinePage::fromJson(page);
}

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
    // Set before the first card is created, so that even its first page comes from the local
    // fetch.
    RiderActivityTimeline::setFetchOverride(timelineBenchFetch);

    RiderActivityTimelineInputs inputs;
    inputs.riderId = QStringLiteral("r1");
    inputs.timeZone = QStringLiteral("Asia/Karachi");
    // 19:00 UTC on 4 March is midnight on 5 March in Karachi, five hours ahead, so the range
    // covers one local day.
    inputs.from = QDateTime(QDate(2024, 3, 4), QTime(19, 0), Qt::UTC);
    inputs.to = inputs.from.addDays(1);

    QWidget window;
    window.resize(1100, 900);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    scroll->setWidget(page);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // First shown: the card created, its first page arrived, laid out and painted.
    QList<double> firsts;
    RiderActivityTimeline *card = nullptr;
    for (int round = 0; round < 9; ++round) {
        // The old card is removed and its leftover events are run before the timer starts. The
        // first round deletes a null pointer, which does nothing, and the last round's card is
        // kept for the measurements below.
        delete card;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        card = new RiderActivityTimeline(inputs);
        column->insertWidget(0, card);
        // The window is already on screen when the card is added, so the card is shown explicitly.
        card->show();
        // Posted layout work is delivered first and the window then painted at once, so the timer
        // stops after the page is visible.
        QCoreApplication::sendPostedEvents();
        window.repaint();
        firsts.append(t.nsecsElapsed() / 1e6);
        // A card without exactly one full page would make the time meaningless, so the run ends
        // with 2.
        if (card->controller()->entries().size() != timelineBenchPage)
            return 2;
    }

    // The memory of 2,000 events above the card with its first page.
    QCoreApplication::processEvents();
    // The baseline is read after nine cards were shown, so what the first display loads once for
    // the process is already in it.
    const long before = timelineBenchRssKb();
    // The loop ends only because each call adds entries at once: 39 more pages take the list from
    // 50 to 2,000.
    while (card->controller()->entries().size() < 2000) {
        card->loadMore();
        QCoreApplication::sendPostedEvents();
    }
    window.repaint();
    QCoreApplication::processEvents();
    const long after = timelineBenchRssKb();

    QList<double> appends;
    QList<double> merges;
    QList<double> layouts;
    // Fifteen pages are appended on top of the 2,000, so the list ends at 2,750 and the median is
    // the eighth time.
    for (int round = 0; round < 15; ++round) {
        QElapsedTimer t;
        t.start();
        card->loadMore();
        // The fetch answers within the call, so this part includes making the page's entries and
        // parsing them as well as merging and adding rows.
        const double merged = t.nsecsElapsed() / 1e6;
        // The layouts, then one paint of the window (the update requests would paint it too).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Read from the same timer, so it still contains the merge time, which is subtracted when
        // the layout figure is stored.
        const double laidOut = t.nsecsElapsed() / 1e6;
        window.repaint();
        // The repaint has already drawn the window. Update requests left in the queue would paint
        // it a second time later on.
        QCoreApplication::removePostedEvents(nullptr, QEvent::UpdateRequest);
        appends.append(t.nsecsElapsed() / 1e6);
        merges.append(merged);
        layouts.append(laidOut - merged);
    }

    std::printf("rider activity timeline (%lld events at the end)\n",
                static_cast<long long>(card->controller()->entries().size()));
    std::printf("  first shown (page of 50):     %8.2f ms median, %.2f max (target 100)\n",
                timelineBenchMedian(firsts), *std::max_element(firsts.begin(), firsts.end()));
    std::printf("  append 50 to 2,000, painted:  %8.2f ms median, %.2f max (target 16)\n",
                timelineBenchMedian(appends), *std::max_element(appends.begin(), appends.end()));
    std::printf("    of which the page merged and rows added %.2f ms, widget layouts %.2f ms (medians)\n",
                timelineBenchMedian(merges), timelineBenchMedian(layouts));
    // The readings are in kB, so dividing by 1024 gives MB. The first page of 50 is already in the
    // baseline.
    std::printf("  memory of 2,000 events:       %8.1f MB (target 20)\n", (after - before) / 1024.0);
    benchLine("first_shown_page_of_50", timelineBenchMedian(firsts), "ms", 100);
    benchLine("append_50_to_2000", timelineBenchMedian(appends), "ms", 16);
    benchLine("memory_2000_events", (after - before) / 1024.0, "MB", 20);
    return 0;
}

// How long the deliveries data takes on the UI thread once the answers are in: a whole queue
// view of 5,000 orders read from 250 pages (the page reader answers at once, so the loopback
// round trips are not part of the figure), checked and sorted newest first; one local page of
// each period cut from it; and the live positions of 500 riders laid over the overview.

#include "bench_support.h"
#include "support/coro_test.h"
#include "support/order_services_fixture.h"

#include "platform/fake_clock.h"
#include "services/delivery_overview_snapshot.h"
#include "services/delivery_queue_snapshot.h"

#include "models/branch.h"
#include "screen_models/maps/map_web_host.h"
#include "screens/deliveries/delivery_overview_tab.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "widgets/desktop_interactive_map.h"
#include "screens/deliveries/rider_map_details_card.h"
#include "theme/app_motion.h"

#include <QApplication>
#include <QBoxLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

// The demo business's zone: the benchmark times the paging, not the zone lookup.
const QString kBenchZone = QStringLiteral("Asia/Karachi");

// Should stay a multiple of the snapshot's page size, since the page count is a whole-number
// division: 5,000 rows in 250 pages means 20 a page, and a remainder would be left out of the
// pages though still counted in the total.
constexpr int kQueueRows = 5000;
constexpr int kRiders = 500;

// Wraps a ready page as a task that finishes without waiting for anything. The page is a by-value
// parameter so that the coroutine owns it, whatever happens to the caller's copy.
QCoro::Task<AdminDataPage> benchmarkPage(AdminDataPage page)
{
    co_return page;
}

// Rows placed every 7 minutes back from now, numbers and ids shuffled so the sort has work.
QList<AdminDataPage> queuePages(const QDateTime &now)
{
    QList<AdminDataPage> pages;
    const int pageCount = kQueueRows / DeliveryQueueSnapshot::pageSize;
    for (int p = 0; p < pageCount; ++p) {
        AdminDataPage page;
        page.number = p;
        page.totalElements = kQueueRows;
        page.totalPages = pageCount;
        page.size = DeliveryQueueSnapshot::pageSize;
        for (int i = 0; i < DeliveryQueueSnapshot::pageSize; ++i) {
            const int n = p * DeliveryQueueSnapshot::pageSize + i;
            // 7919 shares no factor with 5,000, so each number from 0 to 4999 comes up exactly
            // once. Row 1 becomes 2919: order-02919, KD-12919, placed 20,433 minutes or about 14
            // days back. Changing the row count to a multiple of 7919 would break this and repeat
            // ids.
            const int shuffled = (n * 7919) % kQueueRows;
            bj::object row;
            row["orderId"] = jval(QStringLiteral("order-%1").arg(shuffled, 5, 10, QLatin1Char('0')));
            row["orderNumber"] = jval(QStringLiteral("KD-%1").arg(10000 + shuffled));
            row["status"] = "DELIVERED";
            row["customerName"] = "Hina Aslam";
            row["totalMinor"] = 185000;
            row["paymentMethod"] = "CASH";
            // One row in fifty, 100 in all, has no placing time, so the load and the period cuts
            // also meet undated rows. Number 0 is among them, which makes the newest dated row 7
            // minutes old.
            if (shuffled % 50 != 0)
                row["placedAt"] = jval(now.addSecs(-7 * 60 * qint64(shuffled)).toString(Qt::ISODateWithMs));
            page.items.append(std::move(row));
        }
        pages.append(std::move(page));
    }
    return pages;
}

// A copy that shares no rows with the original (QList copies share until written), so the
// rounds time the reading and not a copy made on first write.
QList<AdminDataPage> unsharedCopy(const QList<AdminDataPage> &pages)
{
    QList<AdminDataPage> copy;
    for (const AdminDataPage &page : pages) {
        AdminDataPage fresh = page;
        // Copying the page still shares its row list. Replacing the list and appending row by row
        // gives the copy storage of its own.
        fresh.items = QList<bj::object>();
        for (const bj::object &row : page.items)
            fresh.items.append(row);
        copy.append(std::move(fresh));
    }
    return copy;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A null name prints the line for the reader but leaves out the benchLine record; the single
// periods use this, as only the slowest of them is recorded. A median equal to the limit counts as
// over. The verdict is only printed and doesn't affect the exit code.
void report(const char *name, const char *what, const QList<double> &times, double limitMs)
{
    const double median = medianOf(times);
    if (name)
        benchLine(name, median, "ms", limitMs);
    std::printf("%-44s median %7.3f ms (max %7.3f) over %lld rounds, limit %.0f ms: %s\n", what, median,
                *std::max_element(times.begin(), times.end()), static_cast<long long>(times.size()), limitMs,
                median < limitMs ? "ok" : "OVER");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("TZ", "Asia/Karachi");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppMotion::setAnimationsEnabled(false);
    // 09:00 UTC is 14:00 in Karachi, so the local day is 840 minutes or 120 steps of 7 minutes
    // old, enough for several pages of today's rows. The oldest row lies about 24 days back, in
    // November, so the month leaves some rows out and differs from the whole queue.
    FakeClock clock(std::chrono::sys_days(std::chrono::year{2026} / 12 / 16) + std::chrono::hours(9));
    // The clock is a local object behind a global pointer. It is installed before the rows are
    // dated, so that they and the period cuts share one idea of now, and is taken out again
    // further down.
    Clock::setInstance(&clock);
    const QDateTime now = clock.nowDateTime();
    const QList<AdminDataPage> pages = queuePages(now);
    constexpr int rounds = 15;

    QList<double> loadTimes;
    DeliveryQueueSnapshot snapshot;
    for (int round = 0; round < rounds; ++round) {
        // Each round reads its own pages, as decoded answers arrive.
        QList<AdminDataPage> fresh = unsharedCopy(pages);
        // Moves each page out of the round's own list, so an index can be read only once, and a
        // retry would get an emptied page. The list is captured by reference and must live until
        // runTask has returned.
        DeliveryQueueSnapshot::PageReader reader = [&fresh](int index) {
            return benchmarkPage(std::move(fresh[index]));
        };
        QElapsedTimer t;
        t.start();
        DeliveryQueueSnapshot loaded = runTask(DeliveryQueueSnapshot::load([] { return true; }, reader));
        loadTimes.append(t.nsecsElapsed() / 1e6);
        // Stored after the time is taken, so that freeing the previous round's 5,000 rows isn't
        // counted. The last round's snapshot feeds the cuts and the Queue tab below.
        snapshot = std::move(loaded);
    }
    report("queue_5000_rows_read", "queue of 5,000 rows, 250 pages, sorted", loadTimes, 20);

    double slowestCut = 0;
    for (const char *range : {"TODAY", "YESTERDAY", "THIS_WEEK", "THIS_MONTH", "ALL"}) {
        QList<double> times;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            const AdminDataPage page = snapshot.page(3, QString::fromLatin1(range), kBenchZone);
            times.append(t.nsecsElapsed() / 1e6);
            // Said once per period and after the timing: a cut without rows would be fast for the
            // wrong reason.
            if (page.items.isEmpty() && round == 0)
                std::printf("(no rows in %s)\n", range);
        }
        report(nullptr, qPrintable(QStringLiteral("page 3 of %1").arg(QString::fromLatin1(range))), times, 2);
        // Keeps the worst of the five medians, so one slow period can't hide behind four quick
        // ones.
        slowestCut = std::max(slowestCut, medianOf(times));
    }
    benchLine("period_page_cut_slowest", slowestCut, "ms", 2);

    // The Queue tab over the held snapshot: the first page shown, then page and period
    // changes, each a local cut, up to 20 cards rebuilt and a repaint.
    DeliveryQueueTab tab;
    tab.resize(1200, 900);
    tab.show();
    // Does in one call what a page or period change costs: cut the page, hand it to the tab,
    // deliver the queued layout work and paint at once. Without the last two steps the timer would
    // stop before the cards were laid out and drawn.
    const auto showPage = [&tab, &snapshot](int index, const QString &range) {
        const AdminDataPage page = snapshot.page(index, range, kBenchZone);
        DeliveryQueueInputs inputs;
        inputs.view = QStringLiteral("COMPLETED");
        inputs.period = range;
        inputs.rows = page.items;
        inputs.page = int(page.number);
        inputs.pageCount = int(page.totalPages);
        inputs.total = page.totalElements;
        tab.setInputs(std::move(inputs));
        QCoreApplication::sendPostedEvents();
        tab.repaint();
    };
    // The first page is timed by itself with a wider limit, since the tab has no cards yet. Later
    // changes start from a filled tab.
    QElapsedTimer first;
    first.start();
    showPage(0, QStringLiteral("ALL"));
    const double firstMs = first.nsecsElapsed() / 1e6;
    std::printf("%-44s %7.3f ms, limit 100 ms: %s\n", "first queue page shown", firstMs, firstMs < 100 ? "ok" : "OVER");
    benchLine("first_queue_page_shown", firstMs, "ms", 100);
    QList<double> changeTimes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        // Even rounds show page 0 and odd ones the page of their own number, so two rounds in a
        // row never ask for the same page. Every third round takes the month: round 0 is page 0 of
        // the month, 1 is page 1 of all, 2 is page 0 of all, 3 is page 3 of the month.
        showPage(round % 2 ? round : 0, round % 3 ? QStringLiteral("ALL") : QStringLiteral("THIS_MONTH"));
        changeTimes.append(t.nsecsElapsed() / 1e6);
    }
    report("page_or_period_change", "page or period change, cards and repaint", changeTimes, 16);

    AdminDataPage ridersPage;
    AdminDataPage assignedPage;
    QList<bj::object> live;
    // The rider, the assigned order and the live position of one round carry the same riderId,
    // which is what ties the three lists together. The live status differs from the listed one, so
    // the two sources don't simply agree.
    for (int i = 0; i < kRiders; ++i) {
        const QString id = QStringLiteral("rider-%1").arg(i);
        bj::object rider;
        rider["riderId"] = jval(id);
        rider["fullName"] = jval(QStringLiteral("Rider %1").arg(i));
        rider["phone"] = "+92 300 0000000";
        rider["availabilityStatus"] = "AVAILABLE";
        ridersPage.items.append(std::move(rider));
        bj::object order;
        order["orderId"] = jval(QStringLiteral("o-%1").arg(i));
        order["riderId"] = jval(id);
        order["status"] = "DISPATCHED";
        assignedPage.items.append(std::move(order));
        bj::object position;
        position["riderId"] = jval(id);
        position["latitude"] = 31.5 + i * 0.0001;
        position["longitude"] = 74.35;
        position["riderStatus"] = "ON_DELIVERY";
        live.append(std::move(position));
    }
    for (AdminDataPage *page : {&ridersPage, &assignedPage}) {
        page->totalElements = kRiders;
        page->totalPages = 1;
    }
    AdminDataPage noCash;
    // These readers copy the page on each call and leave the original whole. They refer to local
    // pages, which is fine because runTask completes the load within this block of statements.
    DeliveryOverviewSnapshot::PageReader riders = [&ridersPage](int) { return benchmarkPage(ridersPage); };
    DeliveryOverviewSnapshot::PageReader assigned = [&assignedPage](int) { return benchmarkPage(assignedPage); };
    DeliveryOverviewSnapshot::PageReader cash = [&noCash](int) { return benchmarkPage(noCash); };
    const DeliveryOverviewSnapshot overview = runTask(DeliveryOverviewSnapshot::load(assigned, cash, riders));
    QList<double> mergeTimes;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QList<bj::object> merged = overview.withLiveLocations(live);
        mergeTimes.append(t.nsecsElapsed() / 1e6);
        // Each live position belongs to a known rider, so the merge must neither drop nor add a
        // row. A wrong count ends the run, as its time would mean nothing.
        if (merged.size() != kRiders)
            return 1;
    }
    report("live_positions_500_riders", "live positions of 500 riders merged", mergeTimes, 5);
    // The fixture made next has a clock of its own, so the global pointer is cleared first.
    Clock::setInstance(nullptr);

    // The Overview rebuilt after a reload of 200 riders on a fake map page: rows, figures, the
    // marker list and one push; an identical reload pushes nothing.
    OrderServicesFixture f;
    f.backend.on("POST", "/api/v1/admin/maps/interactive-session",
                 FakeBackend::json(200, R"({"sessionId":"s-1","mapUrl":"https://maps.example/page",)"
                                        R"("expiresAt":"2099-01-01T00:00:00Z"})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    QPointer<FakeMapWebHost> host;
    // Keeps a handle on the host that the map widget asks for, so the test can play the page's
    // part and count pushes. QPointer turns null if the host is destroyed, and the waits below
    // check it before use.
    DesktopInteractiveMap::setHostFactory([&host](QObject *parent) {
        auto *made = new FakeMapWebHost(parent);
        host = made;
        return made;
    });
    // Builds the same 200 riders each time and moves only their latitude by the shift. Two calls
    // with one shift give equal data, and another shift moves every marker. The readers capture
    // their pages by value, so they don't depend on this function's locals.
    const auto snapshotAt = [](double shift) {
        AdminDataPage page;
        for (int i = 0; i < 200; ++i) {
            bj::object row;
            row["riderId"] = jval(QStringLiteral("r%1").arg(i));
            row["fullName"] = jval(QStringLiteral("Rider %1").arg(i));
            row["availabilityStatus"] = i % 3 == 0 ? "AVAILABLE" : "ON_DELIVERY";
            row["activeAssignmentCount"] = i % 4;
            row["deliveredOrdersCount"] = i % 9;
            row["totalDistanceKm"] = 1.5 + i % 7;
            row["lat"] = 31.50 + shift + i * 0.0002;
            row["lng"] = 74.34 + i * 0.0001;
            page.items.append(std::move(row));
        }
        page.totalElements = page.items.size();
        page.totalPages = 1;
        const AdminDataPage empty;
        DeliveryOverviewSnapshot::PageReader none = [empty](int) { return benchmarkPage(empty); };
        DeliveryOverviewSnapshot::PageReader active = [page](int) { return benchmarkPage(page); };
        return runTask(DeliveryOverviewSnapshot::load(none, none, active));
    };
    QWidget overviewWindow;
    overviewWindow.resize(1280, 900);
    auto *overviewColumn = new QVBoxLayout(&overviewWindow);
    auto *overviewTab = new DeliveryOverviewTab;
    overviewColumn->addWidget(overviewTab);
    DeliveryOverviewInputs overviewInputs;
    bj::object branch;
    branch["id"] = "b-1";
    branch["name"] = "Gulberg";
    branch["latitude"] = 31.52;
    branch["longitude"] = 74.35;
    overviewInputs.branch = Branch::fromApi(branch);
    overviewInputs.snapshot = snapshotAt(0);
    overviewTab->setInputs(overviewInputs);
    overviewWindow.show();
    // The host appears only once the event loop has run, hence the null check before hasPage().
    if (!QTest::qWaitForWindowExposed(&overviewWindow) || !QTest::qWaitFor([&] { return host && host->hasPage(); }))
        return 1;
    // Plays the map page's signal that it is ready. The first push is awaited here so that it
    // can't be counted as one of round 1.
    host->navigate(QUrl(QStringLiteral("korvelin-admin://map/ready")));
    if (!QTest::qWaitFor([&] { return !host->pushes().isEmpty(); }))
        return 1;
    QList<double> rebuilds;
    for (int round = 1; round <= 20; ++round) {
        DeliveryOverviewInputs next = overviewInputs;
        // Rounds start at 1, so the shift runs from 0.001 to 0.020. It never equals the first
        // snapshot's 0 or the round before, and each reload is a real change.
        next.snapshot = snapshotAt(round * 0.001);
        // Empties the event queue before the pushes are counted, so work left from the last round
        // isn't blamed on this one.
        QCoreApplication::processEvents();
        const qsizetype pushed = host->pushes().size();
        QElapsedTimer t;
        t.start();
        overviewTab->setInputs(next);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        overviewWindow.repaint();
        rebuilds.append(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
        // Checked after the events have run, since a push may be queued and not made inside
        // setInputs. Exactly one is expected: none means a stale map, two means double work.
        if (host->pushes().size() != pushed + 1) {
            std::printf("a changed reload pushed %lld times\n", static_cast<long long>(host->pushes().size() - pushed));
            return 1;
        }
        // The same answers again: nothing reaches the page.
        overviewTab->setInputs(next);
        QCoreApplication::processEvents();
        if (host->pushes().size() != pushed + 1) {
            std::printf("an identical reload pushed\n");
            return 1;
        }
    }
    report("overview_rebuilt_200_riders", "Overview rebuilt after a reload of 200 riders, one map push", rebuilds, 16);
    // The factory holds a reference to the local host variable, so it is removed before main
    // returns.
    DesktopInteractiveMap::setHostFactory({});
    return 0;
}

// Order History with a full page: 20 orders of 3 brands × 2 pickups × 8 lines each, every
// pickup's options merged from its branch order as the console does. Times the first display
// (from the screen's creation to the end of the window's first painted frame that shows the page:
// the list makes the cards it shows at once, those of the next screen one per turn of the event
// loop, and the rest as the view comes near them), a reload that brings the same orders (the
// refresh button to the new page's first frame), a reload in which every order changed, the
// longest turn of the event loop while the list is scrolled to its end, and the memory the whole
// page takes above the empty screen.

#include "bench_support.h"
#include "support/fake_backend.h"
#include "support/order_services_fixture.h"

#include "api/api_handler.h"

#include "screens/marketplace_orders/marketplace_order_card.h"
#include "screens/marketplace_orders_screen.h"
#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstdio>
#include <ctime>

namespace {

double ordersBenchMedian(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void ordersBenchReport(const char *what, const QList<double> &times, double limit)
{
    std::printf("%s: median %.2f ms (min %.2f, max %.2f) over %lld; limit %.0f ms\n", what, ordersBenchMedian(times),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                static_cast<long long>(times.size()), limit);
}

// CPU time of this (the UI) thread: on a shared, overloaded machine the wall time mostly
// measures waiting for a core.
double ordersBenchCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ordersBenchRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The page, and every branch order behind it with one variation per line.
// `status`: every order's own status, so that a reload can bring changed orders.
void ordersBenchServe(FakeBackend &backend, bool empty, const QByteArray &status = "PREPARING")
{
    const QByteArray bill = R"({"subtotal":12345.5,"discount":150,"deliveryFee":99,"deliveryDiscount":20,"total":12294.5})";
    QByteArrayList orders;
    for (int o = 0; o < (empty ? 0 : 20); ++o) {
        const QByteArray orderId = "3f2a9c41-0000-4000-8000-0000000000" + QByteArray::number(10 + o);
        QByteArrayList brands;
        for (int b = 0; b < 3; ++b) {
            QByteArrayList pickups;
            for (int p = 0; p < 2; ++p) {
                const QByteArray id = "bo-" + QByteArray::number(o) + "-" + QByteArray::number(b) + "-" + QByteArray::number(p);
                QByteArrayList lines;
                QByteArrayList branchLines;
                for (int l = 0; l < 8; ++l) {
                    const QByteArray lineId = id + "-" + QByteArray::number(l);
                    lines << R"({"orderItemId":")" + lineId + R"(","name":"Chicken Karahi with extra gravy )" + QByteArray::number(l)
                            + R"(","quantity":2,"unitPrice":1450.5,"lineTotal":2901})";
                    branchLines << R"({"orderItemId":")" + lineId + R"(","variationName":"Half","addOns":["Raita","Salad"]})";
                }
                pickups << R"({"orderId":")" + id + R"(","branchId":"br","branchName":"Gulberg","status":"PREPARING","orderNumber":)"
                        + QByteArray::number(1000 + p) + R"(,"bill":)" + bill + R"(,"items":[)" + lines.join(',') + "]}";
                backend.on("GET", "/api/v1/admin/orders/" + id,
                           FakeBackend::json(200, R"({"id":")" + id + R"(","marketplaceOrderId":")" + orderId + R"(","items":[)" + branchLines.join(',') + "]}"));
            }
            brands << R"({"brandId":"b)" + QByteArray::number(b) + R"(","brandName":"Copper Pot Kitchen","status":"PREPARING","bill":)"
                    + bill + R"(,"fulfillments":[)" + pickups.join(',') + "]}";
        }
        orders << R"({"id":")" + orderId + R"(","status":")" + status + R"(","scope":"TENANT","currency":"PKR","createdAt":"2026-08-31T09:07:00Z",)"
                + R"("customerAddressLine":"45 Model Town Extension, Lahore","notes":"Deliver both brands together.","bill":)" + bill
                + R"(,"brands":[)" + brands.join(',') + "]}";
    }
    backend.on("GET", "/api/v1/admin/marketplace/orders",
               FakeBackend::json(200, R"({"content":[)" + orders.join(',') + R"(],"number":0,"size":20,"totalElements":)" + QByteArray::number(orders.size()) + R"(,"totalPages":1})"));
}

// Cards of the shown page: a replaced page's cards are hidden until they are deleted.
int ordersBenchLiveCards(MarketplaceOrdersScreen *screen)
{
    int live = 0;
    for (const QWidget *card : screen->findChildren<MarketplaceMonitoringOrderCard *>()) {
        if (!card->testAttribute(Qt::WA_WState_ExplicitShowHide) || !card->isHidden())
            ++live;
    }
    return live;
}

// The page is in and its first cards shown on screen.
bool ordersBenchOnScreen(MarketplaceOrdersScreen *screen)
{
    if (screen->model()->loading() || !screen->model()->page())
        return false;
    const QList<MarketplaceMonitoringOrderCard *> cards = screen->findChildren<MarketplaceMonitoringOrderCard *>();
    return std::any_of(cards.begin(), cards.end(), [](const QWidget *card) { return card->isVisible(); });
}

// The page is in, with `cards` cards made (replaced pages' cards gone) when `every`, else with
// its first cards made.
bool ordersBenchShown(MarketplaceOrdersScreen *screen, int cards, bool every = false)
{
    if (screen->model()->loading() || !screen->model()->page())
        return false;
    const int live = ordersBenchLiveCards(screen);
    if (cards == 0 || every)
        return live == cards && screen->findChildren<MarketplaceMonitoringOrderCard *>().size() == cards;
    return live > 0;
}

// Runs the event loop until a few turns in a row make or delete no card; returns the longest
// turn in ms.
double ordersBenchSettle(MarketplaceOrdersScreen *screen)
{
    double longest = 0;
    int still = 0;
    while (still < 3) {
        const qsizetype before = screen->findChildren<MarketplaceMonitoringOrderCard *>().size();
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
        still = screen->findChildren<MarketplaceMonitoringOrderCard *>().size() == before ? still + 1 : 0;
    }
    return longest;
}

// Notes when the window has painted its first frame after `ready` holds: that frame is painted
// inside the filter, so the time taken includes the paint.
class OrdersBenchFrame : public QObject
{
public:
    OrdersBenchFrame(QWidget &window, const QElapsedTimer &clock, std::function<bool()> ready)
        : m_window(window), m_clock(clock), m_ready(std::move(ready))
    {
        window.installEventFilter(this);
    }
    ~OrdersBenchFrame() override { m_window.removeEventFilter(this); }
    std::optional<double> at;
    double cpuAt = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_window || event->type() != QEvent::UpdateRequest || at || !m_ready())
            return false;
        // What the frame shows must be laid out first, as a frame after the layout pass would be.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        static_cast<QObject &>(m_window).event(event);
        at = m_clock.nsecsElapsed() / 1e6;
        cpuAt = ordersBenchCpuMs();
        return true;
    }

private:
    QWidget &m_window;
    const QElapsedTimer &m_clock;
    std::function<bool()> m_ready;
};

// Runs events until `done` (bench_support.h).
template<class F>
bool ordersBenchUntil(F done)
{
    return benchUntil(std::move(done));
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
    applyAppTheme(buildAppTheme());
    FormFactorRules::setForced(FormFactor::desktop);
    MarketplaceMonitoringOrderCard::setInsightsStripFactory([](const CustomerInsightsStrip::Fields &) { return new QWidget; });

    OrderServicesFixture f;
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    // The back end answers from its own thread, as a real one answers from another machine:
    // its sockets and parsing are not the console's work. Everything it holds is touched on
    // that thread only.
    QThread serverThread;
    serverThread.start();
    auto *server = new FakeBackend;
    server->moveToThread(&serverThread);
    const auto onServer = [server](const std::function<void()> &work) {
        QMetaObject::invokeMethod(server, work, Qt::BlockingQueuedConnection);
    };
    bool listening = false;
    onServer([&] { listening = server->start(); });
    if (!listening)
        return 1;
    ApiHandler::setBaseUrlForTesting(server->baseUrl());
    const auto stopServer = qScopeGuard([&] {
        onServer([server] { delete server; });
        serverThread.quit();
        serverThread.wait();
    });

    QWidget window;
    window.resize(1440, 1000);
    auto *host = new QVBoxLayout(&window);
    host->setContentsMargins(0, 0, 0, 0);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // The empty screen (a page without orders) for the memory baseline.
    onServer([server] { ordersBenchServe(*server, true); });
    double baseline = 0;
    {
        auto *empty = new MarketplaceOrdersScreen;
        host->addWidget(empty);
        if (!ordersBenchUntil([&] { return ordersBenchShown(empty, 0); })) {
            std::printf("the empty page did not load: %s\n", qPrintable(empty->model()->error().value_or(QString())));
            return 1;
        }
        QTest::qWait(50);
        window.repaint();
        baseline = ordersBenchRssMb();
        delete empty;
    }
    onServer([server] { ordersBenchServe(*server, false); });

    QList<double> firstDisplay;
    QList<double> firstDisplayCpu;
    QList<double> settled;
    MarketplaceOrdersScreen *screen = nullptr;
    int madeAtFirst = 0;
    for (int round = 0; round < 7; ++round) {
        delete screen;
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        const double cpu = ordersBenchCpuMs();
        screen = new MarketplaceOrdersScreen;
        OrdersBenchFrame frame(window, t, [&] { return ordersBenchOnScreen(screen); });
        host->addWidget(screen);
        if (!ordersBenchUntil([&] { return frame.at.has_value(); })) {
            std::printf("the page did not load: %s\n", qPrintable(screen->model()->error().value_or(QString())));
            return 1;
        }
        firstDisplay.append(*frame.at);
        firstDisplayCpu.append(frame.cpuAt - cpu);
        ordersBenchSettle(screen);
        settled.append(t.nsecsElapsed() / 1e6);
        madeAtFirst = ordersBenchLiveCards(screen);
    }

    // Reloads: the same orders again (what a refresh or the 30 s tick mostly brings), then pages
    // in which every order changed, each to its first frame.
    const auto reload = [&](QList<double> &times, QList<double> &cpuTimes) {
        const MarketplaceOrdersModel::PagePtr before = screen->model()->page();
        QElapsedTimer t;
        t.start();
        const double cpu = ordersBenchCpuMs();
        OrdersBenchFrame frame(window, t, [&] { return screen->model()->page() != before && ordersBenchOnScreen(screen); });
        screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-refresh"))->click();
        if (!ordersBenchUntil([&] { return frame.at.has_value(); }))
            return false;
        times.append(*frame.at);
        cpuTimes.append(frame.cpuAt - cpu);
        ordersBenchSettle(screen);
        return true;
    };
    QList<double> reloads;
    QList<double> reloadsCpu;
    for (int round = 0; round < 7; ++round) {
        if (!reload(reloads, reloadsCpu))
            return 1;
    }
    QList<double> changedReloads;
    QList<double> changedReloadsCpu;
    for (int round = 0; round < 7; ++round) {
        const QByteArray status = round % 2 ? "PREPARING" : "READY";
        onServer([server, status] { ordersBenchServe(*server, false, status); });
        if (!reload(changedReloads, changedReloadsCpu))
            return 1;
    }

    // Scrolled to the end half a screen at a time, each step run until the list is still: the
    // cards are made as they come near, and no turn may keep input waiting long.
    auto *list = screen->findChild<QScrollArea *>(QStringLiteral("marketplace-orders-list"));
    QScrollBar *bar = list->verticalScrollBar();
    double longestTurn = 0;
    for (int guard = 0; guard < 400; ++guard) {
        const int next = bar->value() + bar->pageStep() / 2;
        bar->setValue(next);
        longestTurn = std::max(longestTurn, ordersBenchSettle(screen));
        if (bar->value() >= bar->maximum() && ordersBenchLiveCards(screen) == 20)
            break;
    }
    if (!ordersBenchShown(screen, 20, true)) {
        std::printf("scrolled to the end, the list holds %d cards\n", ordersBenchLiveCards(screen));
        return 1;
    }
    QTest::qWait(50);
    const double used = ordersBenchRssMb() - baseline;

    // Apart: the fetch with its option merge, and the cards alone for a page in hand.
    QList<double> fetches;
    QList<double> cardsOnly;
    QList<double> cardsOnlyCpu;
    const AdminMarketplaceOrderPage page = *screen->model()->page();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        bool done = false;
        QCoro::Task<AdminMarketplaceOrderPage> listing = MarketplaceOrderMonitoringService::instance().list(std::nullopt, 0, std::nullopt);
        QCoro::connect(std::move(listing), &window, [&done](AdminMarketplaceOrderPage) { done = true; });
        if (!ordersBenchUntil([&] { return done; }))
            return 1;
        fetches.append(t.nsecsElapsed() / 1e6);

        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        t.restart();
        const double cpu = ordersBenchCpuMs();
        for (const AdminMarketplaceOrder &order : page.orders)
            layout->addWidget(new MarketplaceMonitoringOrderCard(
                order, false, true, [] {}, column, 1150));
        host->addWidget(column);
        screen->hide();
        QCoreApplication::sendPostedEvents();
        window.repaint();
        cardsOnly.append(t.nsecsElapsed() / 1e6);
        cardsOnlyCpu.append(ordersBenchCpuMs() - cpu);
        delete column;
        screen->show();
    }
    ordersBenchReport("of which: the page request with its option merge (120 branch orders)", fetches, 0);
    ordersBenchReport("of which: 20 cards built, laid out and painted", cardsOnly, 0);
    ordersBenchReport("  the same, UI thread CPU time", cardsOnlyCpu, 0);

    ordersBenchReport("first display of 20 orders (3 brands x 2 pickups x 8 lines)", firstDisplay, 200);
    ordersBenchReport("  the same, UI thread CPU time", firstDisplayCpu, 200);
    ordersBenchReport("  until the list is still (the cards of the next screen made)", settled, 0);
    std::printf("  cards made by then: %d of 20 (the rest as the view comes near them)\n", madeAtFirst);
    ordersBenchReport("reload bringing the same orders", reloads, 120);
    ordersBenchReport("  the same, UI thread CPU time", reloadsCpu, 120);
    ordersBenchReport("reload in which every order changed", changedReloads, 200);
    ordersBenchReport("  the same, UI thread CPU time", changedReloadsCpu, 200);
    std::printf("scrolled to the end: longest turn of the event loop %.2f ms; limit 50 ms\n", longestTurn);
    std::printf("memory above the empty screen, every card made: %.1f MB; limit 40 MB\n", used);
    benchLine("first_display_20_orders", ordersBenchMedian(firstDisplay), "ms", 200);
    benchLine("reload_same_orders", ordersBenchMedian(reloads), "ms", 120);
    // Every card made anew: the same work as a first display.
    benchLine("reload_every_order_changed", ordersBenchMedian(changedReloads), "ms", 200);
    // As long as input may wait anywhere in the console.
    benchLine("scroll_longest_turn", longestTurn, "ms", 50);
    benchLine("memory_every_card_made", used, "MB", 40);
    return 0;
}

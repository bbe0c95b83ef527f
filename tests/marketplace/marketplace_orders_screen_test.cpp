/*
 * Tests the order history twice over a fake HTTP back end: first the model alone, then the page on
 * a navigator. A test registers replies for the list path, drives the model or clicks in the
 * screen, and then checks both the visible state and the requests the back end recorded. The base
 * URL, app lifecycle, navigation, card factory and date picker override are static, so the set-up
 * and clean-up functions have to put them back between tests. Time for the refresh ticks comes
 * from the session's clock, which the tests move by hand, while reply delays run in real time.
 */
#include "marketplace_fixture.h"

#include "support/machine_zone.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "screen_models/marketplace_orders/marketplace_orders_model.h"
#include "screens/marketplace_orders/marketplace_order_card.h"
#include "screens/marketplace_orders_screen.h"
#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_motion.h"
#include "widgets/app_nav.h"
#include "widgets/date_range_picker.h"
#include "screens/marketplace_orders/order_history_loading.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

using namespace marketplace_test;

namespace {

// Serves both as the route to register and as the filter in orderHistoryRequests(), so the two
// always mean the same path.
const QByteArray kOrderHistoryPath = "/api/v1/admin/marketplace/orders";

// A page of `count` orders (one pickup without lines each, so no branch order is read), each
// pickup in `status`.
QByteArray orderHistoryPage(int count, qint64 total, qint64 pages, const QByteArray &scope = "TENANT",
                            const QByteArray &status = "PLACED")
{
    // The ids run from m1 to m<count>, the same for each call, so two calls with equal arguments
    // describe the same orders. The number of orders and the total are independent. "number" is 0
    // whichever page was asked for, so a page index of 1 in a test comes from the model's own
    // count.
    QByteArrayList orders;
    for (int i = 0; i < count; ++i) {
        const QByteArray id = "m" + QByteArray::number(i + 1);
        orders << marketplaceOrderJson(id, {{id + "-a", 0}}, scope, status);
    }
    return R"({"content":[)" + orders.join(',') + R"(],"number":0,"size":20,"totalElements":)" + QByteArray::number(total)
        + R"(,"totalPages":)" + QByteArray::number(pages) + "}";
}

QString orderHistoryQueryValue(const FakeBackend::RecordedRequest &request, const QString &key)
{
    // QUrlQuery leaves a plus sign alone, so one that stands for a space is replaced before
    // parsing; an encoded plus (%2B) is not touched by this. The text "(none)" tells a parameter
    // that was not sent from one sent empty.
    const QUrlQuery query(QString::fromLatin1(request.query).replace(u'+', u' '));
    return query.hasQueryItem(key) ? query.queryItemValue(key, QUrl::FullyDecoded) : QStringLiteral("(none)");
}

QList<FakeBackend::RecordedRequest> orderHistoryRequests(const FakeBackend &backend)
{
    // Other paths are left out, so the request counts in the tests mean loads of the list and
    // nothing else.
    QList<FakeBackend::RecordedRequest> out;
    for (const FakeBackend::RecordedRequest &r : backend.requests()) {
        if (r.path == kOrderHistoryPath)
            out << r;
    }
    return out;
}

} // namespace

// The Order History state over the fake back end: range bounds, the clamp rerun, dropped
// requests, foreground ticks and account changes.
class MarketplaceOrdersModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The business's days become its midnights (the day after the last), sent as UTC.
    void rangeQuery_data();
    void rangeQuery();

    void pickerStartCapsAtToday();

    // Page 3 of a list that shrank to two pages loads page 2 again.
    void shrunkListShowsLastPage();

    void failureShowsTextAndDropsPage();

    // An event during a load is dropped; ticks need the foreground; events reload anyway.
    void triggers();

    // A sign-in as someone else during the load blanks the list without a message.
    void accountChangeBlanksSilently();

private:
    // One server serves all tests of the class, while the session is made anew for each test.
    // Routes and recorded requests must therefore be cleared in init().
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void MarketplaceOrdersModelTest::initTestCase()
{
    // The server has to run before its base URL is read.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void MarketplaceOrdersModelTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    AppLifecycle::instance().resetForTesting();
    // Made after the shared state is reset and before any model exists, since the models of the
    // tests load as the signed-in user.
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
}

void MarketplaceOrdersModelTest::cleanup()
{
    flush();
    m_session.reset();
    AppLifecycle::instance().resetForTesting();
    flush();
}

void MarketplaceOrdersModelTest::cleanupTestCase()
{
    // The override is static and the server ends with this object, so leaving it set would point
    // the next test class at an address where nothing answers.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void MarketplaceOrdersModelTest::rangeQuery_data()
{
    // The "to" value is exclusive: it is the start of the day after the last. For 1 to 15 December
    // that is midnight on the 16th in Karachi, five hours ahead, hence 19:00 UTC on the 15th.
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("machine"); // this computer's own zone; the tests' unless given
    // The business is in Karachi (no branch names another zone): its midnight is 19:00 UTC the
    // day before.
    QTest::newRow("1 to 15 December") << QDate(2026, 12, 1) << QDate(2026, 12, 15) << "2026-11-30T19:00:00"
                                      << "2026-12-15T19:00:00" << QByteArray();
    QTest::newRow("year end") << QDate(2026, 12, 20) << QDate(2026, 12, 31) << "2026-12-19T19:00:00"
                              << "2026-12-31T19:00:00" << QByteArray();
    // A range of one day still spans 24 hours. 2027 is not a leap year, so the day after 28
    // February is 1 March, whose midnight in Karachi is 19:00 UTC on the 28th.
    QTest::newRow("month end") << QDate(2027, 2, 28) << QDate(2027, 2, 28) << "2027-02-27T19:00:00"
                               << "2027-02-28T19:00:00" << QByteArray();
    // With the computer's own zone the bounds would fall at 00:00 UTC. The expected values are
    // those of the first row, so the machine's zone must make no difference.
    QTest::newRow("the business's days on a UTC computer") << QDate(2026, 12, 1) << QDate(2026, 12, 15)
                                                           << "2026-11-30T19:00:00"
                                                           << "2026-12-15T19:00:00" << QByteArray("UTC");
}

void MarketplaceOrdersModelTest::rangeQuery()
{
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, machine);
    // Has to live to the end of the function, as both the query and the label below are to be
    // worked out under this zone.
    const MachineZone computer(machine);
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(1, 1, 1)));
    MarketplaceOrdersModel model;
    // The first load has no range and must send neither bound; setting the range then loads by
    // itself, which makes two requests in all.
    runTaskVoid(model.load());
    runTaskVoid(model.setRange(MarketplaceOrdersRange{first, last}));
    QVERIFY(model.page());
    const QList<FakeBackend::RecordedRequest> requests = orderHistoryRequests(m_backend);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(orderHistoryQueryValue(requests.at(0), QStringLiteral("from")), QStringLiteral("(none)"));
    QCOMPARE(orderHistoryQueryValue(requests.at(0), QStringLiteral("to")), QStringLiteral("(none)"));
    // Only the start is compared, so that seconds may be followed by a fraction. The check for the
    // final Z makes sure the time is marked as UTC.
    QVERIFY2(orderHistoryQueryValue(requests.at(1), QStringLiteral("from")).startsWith(from), requests.at(1).query.constData());
    QVERIFY2(orderHistoryQueryValue(requests.at(1), QStringLiteral("to")).startsWith(to), requests.at(1).query.constData());
    QVERIFY(orderHistoryQueryValue(requests.at(1), QStringLiteral("to")).endsWith(u'Z'));
    QCOMPARE(orderHistoryQueryValue(requests.at(1), QStringLiteral("page")), QStringLiteral("0"));
    // The label shows the days as picked, not the exclusive end that is sent. For the one-day row
    // the same date stands on both sides of the dash.
    QCOMPARE(MarketplaceOrdersScreen::rangeLabel(model.range()),
             QLocale(QLocale::English, QLocale::UnitedStates).toString(first, QStringLiteral("MMM d, yyyy")) + QStringLiteral(" – ")
                 + QLocale(QLocale::English, QLocale::UnitedStates).toString(last, QStringLiteral("MMM d, yyyy")));
}

void MarketplaceOrdersModelTest::pickerStartCapsAtToday()
{
    const QDate today(2026, 12, 16);
    QCOMPARE(MarketplaceOrdersModel::pickerStart(std::nullopt, today), std::nullopt);
    // Each end is capped separately. 1 to 20 December with today on the 16th becomes 1 to 16; a
    // range that lies wholly ahead, 18 to 20, shrinks to today alone.
    QCOMPARE(MarketplaceOrdersModel::pickerStart(MarketplaceOrdersRange{QDate(2026, 12, 1), QDate(2026, 12, 20)}, today),
             (MarketplaceOrdersRange{QDate(2026, 12, 1), today}));
    QCOMPARE(MarketplaceOrdersModel::pickerStart(MarketplaceOrdersRange{QDate(2026, 12, 18), QDate(2026, 12, 20)}, today),
             (MarketplaceOrdersRange{today, today}));
    QCOMPARE(MarketplaceOrdersScreen::rangeLabel(std::nullopt), QStringLiteral("All dates"));
}

void MarketplaceOrdersModelTest::shrunkListShowsLastPage()
{
    // The replies are used up in order: page 0, page 1, then page 2 of a list that now has 40
    // orders on two pages and so comes back empty, and last page 1 again.
    m_backend.onSequence("GET", kOrderHistoryPath,
                         {FakeBackend::json(200, orderHistoryPage(20, 60, 3)), FakeBackend::json(200, orderHistoryPage(20, 60, 3)),
                          FakeBackend::json(200, orderHistoryPage(0, 40, 2)), FakeBackend::json(200, orderHistoryPage(20, 40, 2))});
    MarketplaceOrdersModel model;
    runTaskVoid(model.load());
    runTaskVoid(model.nextPage());
    QCOMPARE(model.pageIndex(), 1);
    QVERIFY(model.canGoForward());
    // A single call makes two requests: asking for index 2 shows that only indexes 0 and 1 are
    // left, and the model loads index 1 before the task ends.
    runTaskVoid(model.nextPage());
    QCOMPARE(model.pageIndex(), 1);
    QVERIFY(model.page());
    QCOMPARE(model.page()->totalPages, 2);
    QCOMPARE(model.page()->orders.size(), 20);
    QVERIFY(!model.loading());
    QVERIFY(!model.canGoForward());
    QVERIFY(model.canGoBack());
    QStringList pages;
    for (const FakeBackend::RecordedRequest &r : orderHistoryRequests(m_backend))
        pages << orderHistoryQueryValue(r, QStringLiteral("page"));
    // The indexes sent count from 0. The last "1" is the rerun, and its presence exactly once
    // shows that the correction does not loop.
    QCOMPARE(pages, (QStringList{"0", "1", "2", "1"}));

    // An empty answer is a page without orders and without pages.
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(0, 0, 0)));
    // A new range starts from the first page, whatever page was shown before. With zero pages the
    // index stays 0 and does not become -1.
    runTaskVoid(model.setRange(MarketplaceOrdersRange{QDate(2026, 1, 1), QDate(2026, 1, 2)}));
    QCOMPARE(model.pageIndex(), 0);
    QVERIFY(model.page() && model.page()->orders.isEmpty());
}

void MarketplaceOrdersModelTest::failureShowsTextAndDropsPage()
{
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(2, 2, 1)));
    MarketplaceOrdersModel model;
    runTaskVoid(model.load());
    QVERIFY(model.page());
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(503, R"({"message":"Down for a moment"})"));
    runTaskVoid(model.load());
    // A failed reload does not leave the old orders on show next to the error. The error text
    // joins the status code and the server's message, and the next good load clears it.
    QCOMPARE(model.page(), nullptr);
    QCOMPARE(model.error(), QStringLiteral("[503] Down for a moment"));
    QVERIFY(!model.loading());
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(2, 2, 1)));
    runTaskVoid(model.load());
    QCOMPARE(model.error(), std::nullopt);
    QVERIFY(model.page());
}

void MarketplaceOrdersModelTest::triggers()
{
    FakeBackend::Reply slow = FakeBackend::json(200, orderHistoryPage(1, 1, 1));
    // The delay keeps the first load running while the event below arrives. The same slow reply
    // serves each later load too, so every step waits for loading() to end before the next
    // trigger; otherwise that one would be dropped as well.
    slow.delayMs = 300;
    m_backend.on("GET", kOrderHistoryPath, slow);
    MarketplaceOrdersModel model;
    model.start();
    QVERIFY(model.loading());
    // Dropped, not queued: a load runs. (Time moves only between loads: the request's own time
    // limit runs on the same clock.)
    MarketplaceOrderMonitoringService::invalidate();
    QTRY_VERIFY(!model.loading());
    flush();
    // Still the one request from start(). The counts after this go up by one for each trigger that
    // works: 2 for the event, 3 for the return to the front, 4 for the tick.
    QCOMPARE(orderHistoryRequests(m_backend).size(), 1);
    QCOMPARE(model.error(), std::nullopt);

    // In the background: ticks do nothing, change events still reload.
    AppLifecycle::instance().setState(AppLifecycle::State::paused);
    m_session->clock.advance(MarketplaceOrdersModel::refreshInterval);
    // That something does not happen cannot be waited for, so the test gives a wrong request a
    // short real time to turn up before it counts.
    QTest::qWait(50);
    QCOMPARE(orderHistoryRequests(m_backend).size(), 1);
    MarketplaceOrderMonitoringService::invalidate();
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 2);
    QTRY_VERIFY(!model.loading());

    // Back in front: a reload at once, and ticks again.
    AppLifecycle::instance().setState(AppLifecycle::State::resumed);
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 3);
    QTRY_VERIFY(!model.loading());
    m_session->clock.advance(MarketplaceOrdersModel::refreshInterval);
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 4);
    QTRY_VERIFY(!model.loading());

    // Closed: nothing more.
    model.close();
    MarketplaceOrderMonitoringService::invalidate();
    m_session->clock.advance(MarketplaceOrdersModel::refreshInterval);
    QTest::qWait(50);
    QCOMPARE(orderHistoryRequests(m_backend).size(), 4);
}

void MarketplaceOrdersModelTest::accountChangeBlanksSilently()
{
    FakeBackend::Reply slow = FakeBackend::json(200, orderHistoryPage(2, 2, 1));
    slow.delayMs = 300;
    m_backend.on("GET", kOrderHistoryPath, slow);
    MarketplaceOrdersModel model;
    // Holds the task without waiting for it, so that the test can act in the middle of the load.
    Running<void> loading(model.load());
    // The request must have left under the first account before the second signs in; otherwise the
    // load would simply belong to the new account. The delay of 300 ms then leaves time for the
    // sign-in before the answer.
    QVERIFY(m_backend.waitForRequests(1));
    m_session->signIn(QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"), QStringLiteral("u2"));
    QTRY_VERIFY(loading.done());
    // The load ends normally, with no error passed to its caller. The orders fetched for the
    // former account are thrown away, and loading() goes back to false so that later loads can
    // run.
    QCOMPARE(loading.outcome(), QStringLiteral("ok"));
    QCOMPARE(model.page(), nullptr);
    QCOMPARE(model.error(), std::nullopt);
    QVERIFY(!model.loading());
}

// The Order History page on a navigator: header, cards, pager, dates and opening an order.
class MarketplaceOrdersScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pageShowsCardsCountAndPager();
    void datesAndClear();
    // Returning from the detail page reloads the current page.
    void openingAnOrderReloadsOnReturn();
    // The cards the list shows come with the page, those of the next screen follow, and the
    // rest are made in page order as the view comes near them. A reload keeps the list where it
    // was scrolled, and the cards of orders that did not change.
    void cardsFollowTheViewAndKeepTheScroll();
    void renders();

private:
    MarketplaceOrdersScreen *host(int width);

    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
    // Owns the navigator as its child. m_navigator is a plain pointer into that tree, valid only
    // until the window is replaced or reset.
    std::unique_ptr<QWidget> m_window;
    AppNavigator *m_navigator = nullptr;
};

void MarketplaceOrdersScreenTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    // With animations off, page changes in these tests need no time of their own.
    AppMotion::setAnimationsEnabled(false);
}

void MarketplaceOrdersScreenTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    AppLifecycle::instance().resetForTesting();
    AppNav::resetForTesting();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
    // A plain widget takes the place of the customer strip, so the cards here need no data for it.
    MarketplaceMonitoringOrderCard::setInsightsStripFactory([](const CustomerInsightsStrip::Fields &) { return new QWidget; });
}

void MarketplaceOrdersScreenTest::cleanup()
{
    // The window goes first, because the screen and its model use the session and the overrides
    // that are taken away after it.
    m_window.reset();
    setDateRangePickerOverride({});
    MarketplaceMonitoringOrderCard::setInsightsStripFactory({});
    flush();
    m_session.reset();
    AppLifecycle::instance().resetForTesting();
    AppNav::resetForTesting();
}

void MarketplaceOrdersScreenTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Puts a new screen on a new navigator in a window 900 high. Calling it again destroys the former
// window and what is in it, so pointers from an earlier call must not be used after that.
MarketplaceOrdersScreen *MarketplaceOrdersScreenTest::host(int width)
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(width, 900);
    m_navigator = new AppNavigator(m_window.get());
    // The window has no layout, so the navigator gets its size by hand; the width set here is what
    // decides the cards' form.
    m_navigator->setGeometry(0, 0, width, 900);
    auto *screen = new MarketplaceOrdersScreen;
    m_navigator->push(screen);
    m_window->show();
    return screen;
}

void MarketplaceOrdersScreenTest::pageShowsCardsCountAndPager()
{
    // Three orders out of 41 on three pages: the badge must show the total and not the number of
    // cards. The scope ASSIGNED brings the notice about a partial view, which the second reply,
    // with scope TENANT, must take away.
    FakeBackend::Reply first = FakeBackend::json(200, orderHistoryPage(3, 41, 3, "ASSIGNED"));
    // Without the delay the answer could arrive before the placeholders are looked for.
    first.delayMs = 200;
    m_backend.onSequence("GET", kOrderHistoryPath, {first, FakeBackend::json(200, orderHistoryPage(1, 21, 2))});
    MarketplaceOrdersScreen *screen = host(1200);
    // While the first page loads: both placeholders, and the refresh is off.
    QTRY_VERIFY(screen->findChild<OrderHistoryLoading *>());
    QVERIFY(screen->findChild<OrderHistoryCountLoading *>());
    QVERIFY(!screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-refresh"))->isEnabled());

    QTRY_COMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>().size(), 3);
    QTRY_VERIFY(!screen->findChild<OrderHistoryLoading *>());
    auto *count = screen->findChild<MonitoringBadge *>(QStringLiteral("marketplace-orders-count"));
    QVERIFY(count);
    QCOMPARE(count->label(), QStringLiteral("41 orders"));
    QVERIFY(screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-partial-notice")));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("marketplace-orders-page-label"))->text(), QStringLiteral("Page 1 of 3"));
    QVERIFY(!screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-previous"))->isEnabled());
    auto *next = screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-next"));
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    // While the next page loads there is no pager, and the first page's cards go one per turn.
    const auto pageLabel = [screen] {
        // The pager is absent during the load, so the lookup may give null; the empty text then
        // makes the check try again.
        auto *label = screen->findChild<QLabel *>(QStringLiteral("marketplace-orders-page-label"));
        return label ? label->text() : QString();
    };
    QTRY_COMPARE(pageLabel(), QStringLiteral("Page 2 of 2"));
    QTRY_COMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>().size(), 1);
    QVERIFY(screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-previous"))->isEnabled());
    QVERIFY(!screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-next"))->isEnabled());
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-partial-notice")));
    // The label counts pages from 1 and the request from 0, so "Page 2" was asked for as 1.
    QCOMPARE(orderHistoryQueryValue(orderHistoryRequests(m_backend).last(), QStringLiteral("page")), QStringLiteral("1"));
}

void MarketplaceOrdersScreenTest::datesAndClear()
{
    // 20:00 UTC on 15 December is already the 16th for the business, on a UTC computer too.
    m_session->clock.setNow(QDateTime(QDate(2026, 12, 15), QTime(20, 0), Qt::UTC));
    const MachineZone computer("UTC");
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(0, 0, 0)));
    std::optional<DateRangePickerRequest> asked;
    // Answers at once with a fixed range and keeps the request it was given. It must be in place
    // before the click, or the real picker would open.
    setDateRangePickerOverride([&asked](QWidget *, DateRangePickerRequest request) -> QCoro::Task<std::optional<std::pair<QDate, QDate>>> {
        asked = request;
        co_return std::pair{QDate(2026, 12, 1), QDate(2026, 12, 15)};
    });
    MarketplaceOrdersScreen *screen = host(1200);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-empty")));
    auto *range = screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-range"));
    QCOMPARE(range->text(), QStringLiteral("All dates"));
    // With no range set there is nothing to clear, so the button does not exist yet; it appears
    // after the range is applied.
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-clear")));
    QTest::mouseClick(range, Qt::LeftButton);
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 2);
    QVERIFY(asked);
    QCOMPARE(asked->firstDate, QDate(2020, 1, 1));
    QCOMPARE(asked->lastDate, QDate(2026, 12, 16));
    QCOMPARE(asked->currentDate, QDate(2026, 12, 16));
    QCOMPARE(asked->confirmText, QStringLiteral("Apply range"));
    QCOMPARE(asked->helpText, QStringLiteral("Select date range"));
    // No range was chosen before, so the picker must open without a preselected one.
    QVERIFY(!asked->initialRange);
    QTRY_COMPARE(screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-range"))->text(),
                 QStringLiteral("Dec 1, 2026 – Dec 15, 2026"));
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-empty")));
    auto *clear = screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-clear"));
    // Waits until the button is enabled, since a click on a disabled one does nothing and the
    // third request would never come.
    QTRY_VERIFY(clear && clear->isEnabled());
    QTest::mouseClick(clear, Qt::LeftButton);
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 3);
    QCOMPARE(orderHistoryQueryValue(orderHistoryRequests(m_backend).last(), QStringLiteral("from")), QStringLiteral("(none)"));
    QTRY_COMPARE(screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-range"))->text(), QStringLiteral("All dates"));
}

void MarketplaceOrdersScreenTest::openingAnOrderReloadsOnReturn()
{
    // Two orders with a total of 1: the odd pair gives the count of one that the label check
    // needs, and still a second card to open.
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(2, 1, 1)));
    MarketplaceOrdersScreen *screen = host(1200);
    QTRY_COMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>().size(), 2);
    // A count of one still reads "orders"; one page has no pager.
    QCOMPARE(screen->findChild<MonitoringBadge *>(QStringLiteral("marketplace-orders-count"))->label(), QStringLiteral("1 orders"));
    QVERIFY(!screen->findChild<QWidget *>(QStringLiteral("marketplace-orders-pager")));
    // The second card is used so that the id m2 proves that the clicked card's order is opened,
    // and not merely the first.
    auto *open = screen->findChildren<MarketplaceMonitoringOrderCard *>().at(1)->findChild<QAbstractButton *>(QStringLiteral("marketplace-order-open"));
    QVERIFY(open);
    QTest::mouseClick(open, Qt::LeftButton);
    MarketplaceMonitoringDetailScreen *detail = nullptr;
    QTRY_VERIFY((detail = qobject_cast<MarketplaceMonitoringDetailScreen *>(m_navigator->currentPageRoute()->widget())));
    QCOMPARE(detail->orderId(), QStringLiteral("m2"));
    // Opening the detail page does not reload the list behind it; the second request comes only
    // after the page is popped.
    QCOMPARE(orderHistoryRequests(m_backend).size(), 1);
    QVERIFY(m_navigator->pop());
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 2);
}

void MarketplaceOrdersScreenTest::cardsFollowTheViewAndKeepTheScroll()
{
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(12, 12, 1)));
    MarketplaceOrdersScreen *screen = host(1200);
    // Runs right after the screen's own (queued) render of the same change.
    int madeWithThePage = -1;
    // Connected after the screen set up its own connection. Queued calls to the same receiver
    // arrive in the order they were posted, so this one sees the cards of the first render, before
    // further ones are added.
    connect(
        screen->model(), &MarketplaceOrdersModel::changed, screen,
        [&] {
            // The negative start value makes sure that only the first change with a page is
            // recorded.
            if (screen->model()->page() && madeWithThePage < 0)
                madeWithThePage = int(screen->findChildren<MarketplaceMonitoringOrderCard *>().size());
        },
        Qt::QueuedConnection);
    const auto cardCount = [screen] { return int(screen->findChildren<MarketplaceMonitoringOrderCard *>().size()); };
    QTRY_VERIFY(madeWithThePage > 0);
    auto *list = screen->findChild<QScrollArea *>(QStringLiteral("marketplace-orders-list"));
    // The next screen's cards follow; then the list waits for the view.
    int settled = -1;
    // Each try runs the pending work and compares the count with that of the try before; two equal
    // counts in a row mean that the list has stopped. The first try cannot pass, because it
    // compares with -1.
    QTRY_VERIFY([&] {
        flush();
        const bool still = cardCount() == settled;
        settled = cardCount();
        return still;
    }());
    // More cards than came with the page, as the next screen's follow, but fewer than 12, as the
    // rest wait for scrolling.
    QVERIFY2(settled > madeWithThePage && settled < 12, QByteArray::number(settled).constData());

    // Scrolled down a screen at a time, the rest come in page order.
    for (int step = 0; step < 40 && cardCount() < 12; ++step) {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + list->viewport()->height());
        flush();
    }
    QTRY_COMPARE(cardCount(), 12);
    const QList<MarketplaceMonitoringOrderCard *> cards = screen->findChildren<MarketplaceMonitoringOrderCard *>();
    // findChildren() lists siblings in the order they were added, so this checks that the cards
    // were made in page order, m1 to m12.
    for (int i = 0; i < cards.size(); ++i)
        QCOMPARE(cards.at(i)->accessibleName(), QStringLiteral("Order m") + QString::number(i + 1));

    // Cards made before the screen was laid out are made again for its width: wait until the
    // list's height holds still.
    int maximum = -1;
    QTRY_VERIFY([&] {
        flush();
        const bool still = list->verticalScrollBar()->maximum() == maximum;
        maximum = list->verticalScrollBar()->maximum();
        // A height that holds still is not enough, as it could do so before the cards have their
        // size; the maximum must also exceed 1000, so that there is a real distance to scroll.
        return still && maximum > 1000;
    }());
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    // A QPointer turns null when its card is destroyed, which lets the steps below tell a kept
    // card from a new one made in its place.
    const QPointer<MarketplaceMonitoringOrderCard> oldFirst = cards.first();
    const QPointer<MarketplaceMonitoringOrderCard> oldLast = cards.last();
    auto *refresh = screen->findChild<QAbstractButton *>(QStringLiteral("marketplace-orders-refresh"));

    // The same orders again: the same cards, where they were.
    refresh->click();
    QTRY_COMPARE(orderHistoryRequests(m_backend).size(), 2);
    QTRY_VERIFY(!screen->model()->loading());
    // The screen renders through a queued call, so the model being done does not yet mean that the
    // cards have been handled.
    flush();
    QCOMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>(), cards);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);

    // Every order changed: the old cards go once the new page is in, the new ones fill the view
    // from the place it was scrolled to.
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(12, 12, 1, "TENANT", "READY")));
    refresh->click();
    QTRY_VERIFY(!oldFirst && !oldLast);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QTRY_COMPARE(cardCount(), 12);
    QCOMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>().last()->accessibleName(), QStringLiteral("Order m12"));

    // A new order on top moves the others down: their cards stay, above them the new one.
    QList<QPointer<MarketplaceMonitoringOrderCard>> ready;
    for (MarketplaceMonitoringOrderCard *card : screen->findChildren<MarketplaceMonitoringOrderCard *>())
        ready << card;
    // Written out by hand because orderHistoryPage() starts at m1. m1 to m11 have to match the
    // former reply in every argument, or their cards would count as changed; m12 falls off the
    // end.
    QByteArrayList shifted{marketplaceOrderJson("m0", {{"m0-a", 0}}, "TENANT", "READY")};
    for (int i = 1; i <= 11; ++i)
        shifted << marketplaceOrderJson("m" + QByteArray::number(i), {{"m" + QByteArray::number(i) + "-a", 0}}, "TENANT", "READY");
    m_backend.on("GET", kOrderHistoryPath,
                 FakeBackend::json(200, R"({"content":[)" + shifted.join(',') + R"(],"number":0,"size":20,"totalElements":12,"totalPages":1})"));
    refresh->click();
    // The last card was that of m12, which is no longer on the page. Its removal marks the moment
    // when the new page has been rendered.
    QTRY_VERIFY(!ready.last());
    flush();
    for (int i = 0; i < 11; ++i)
        QVERIFY2(ready.at(i), qPrintable(QStringLiteral("the card of m%1 was made again").arg(i + 1)));
    MarketplaceMonitoringOrderCard *added = nullptr;
    // Found by name and not by index: the new card was added after the others, so its place among
    // the children does not tell its place on the screen. The comparison of y() checks that, once
    // the layout has run.
    for (MarketplaceMonitoringOrderCard *card : screen->findChildren<MarketplaceMonitoringOrderCard *>()) {
        if (card->accessibleName() == u"Order m0")
            added = card;
    }
    QVERIFY(added);
    QTRY_VERIFY(added->y() < ready.first()->y());
}

void MarketplaceOrdersScreenTest::renders()
{
    // A total of 41 on three pages makes the pager part of both pictures, although only two cards
    // are shown.
    m_backend.on("GET", kOrderHistoryPath, FakeBackend::json(200, orderHistoryPage(2, 41, 3)));
    for (const auto &[width, name] : {std::pair{1400, QStringLiteral("marketplace/order_history_wide")}, std::pair{600, QStringLiteral("marketplace/order_history_narrow")}}) {
        MarketplaceOrdersScreen *screen = host(width);
        QTRY_COMPARE(screen->findChildren<MarketplaceMonitoringOrderCard *>().size(), 2);
        QTest::qWait(50);
        QVERIFY(!saveScreenshot(m_window.get(), name).isEmpty());
    }
}

// Both classes are registered, and the single moc file included below covers the two of them.
KORVELIN_TEST(MarketplaceOrdersModelTest)
KORVELIN_TEST(MarketplaceOrdersScreenTest)
#include "marketplace_orders_screen_test.moc"

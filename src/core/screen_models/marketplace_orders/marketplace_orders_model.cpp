/*
 * Shows one page of marketplace orders for a chosen range of business days, refreshed by a timer,
 * on resume and on change events. Every trigger, paging step and range change goes through load(),
 * which does nothing while m_loading is set or after close(), and otherwise hands over to
 * loadPage(). The page, the error and the flags are shared state, and changed() tells views to
 * read them again. start() is needed once for the automatic refreshes; close() is final, since
 * nothing here sets m_open back to true.
 */
#include "screen_models/marketplace_orders/marketplace_orders_model.h"

#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/business_clock.h"
#include "services/marketplace_order_monitoring_service.h"
#include "utils/async/detached.h"

#include <QDateTime>
#include <QTime>

namespace {

MarketplaceOrdersModel::Instant marketplaceOrdersMidnight(QDate day, const QString &zoneName)
{
    const QDateTime start = BusinessClock::startOfDay(day, zoneName);
    return MarketplaceOrdersModel::Instant(std::chrono::milliseconds(start.toMSecsSinceEpoch()));
}

} // namespace

MarketplaceOrdersModel::MarketplaceOrdersModel(QObject *parent)
    : QObject(parent)
{
}

MarketplaceOrdersModel::~MarketplaceOrdersModel()
{
    close();
}

// One order with a scope other than TENANT is enough; with no page loaded the answer is false.
bool MarketplaceOrdersModel::showsPartialOrders() const
{
    if (!m_page)
        return false;
    for (const AdminMarketplaceOrder &order : m_page->orders) {
        if (order.scope != u"TENANT")
            return true;
    }
    return false;
}

void MarketplaceOrdersModel::start()
{
    // A repeated call must not add a second timer or second connections, and a closed model must
    // not start at all.
    if (m_started || !m_open)
        return;
    m_started = true;
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this,
                               [this] { runDetachedLoad("order history: resume"); }));
    m_pagePolling.hold(connect(MarketplaceOrderMonitoringService::changes(), &MarketplaceOrderMonitoringService::changed,
                               this, [this] { runDetachedLoad("order history: change event"); }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &MarketplaceOrdersModel::tick);
    timer->start(refreshInterval);
    runDetachedLoad("order history: first load");
}

void MarketplaceOrdersModel::close()
{
    // A load that is still waiting sees this flag when it resumes and returns without emitting
    // changed(). m_loading then stays true, but load() refuses on m_open anyway.
    m_open = false;
    m_pagePolling.stop();
}

// No polling in the background; a focus loss alone still counts as being in front.
void MarketplaceOrdersModel::tick()
{
    if (m_open && AppLifecycle::instance().isForeground())
        runDetachedLoad("order history: tick");
}

void MarketplaceOrdersModel::runDetachedLoad(const char *context)
{
    runDetached(load(), context);
}

QCoro::Task<void> MarketplaceOrdersModel::load()
{
    // loadPage() sets m_loading before its first wait, so two triggers in a row cannot both get
    // past this check.
    if (m_loading || !m_open)
        co_return;
    QCoro::Task<void> loading = loadPage();
    co_await std::move(loading);
}

QCoro::Task<void> MarketplaceOrdersModel::loadPage()
{
    QPointer<MarketplaceOrdersModel> self(this);
    // Kept to compare with the profile after the wait, so a reply asked for under one sign-in is
    // not shown under another.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    std::optional<Instant> from;
    std::optional<Instant> to;
    // Without a range both bounds stay empty, which asks for all dates.
    if (m_range) {
        const std::pair<Instant, Instant> bounds = boundsOf(*m_range, businessZone());
        from = bounds.first;
        to = bounds.second;
    }
    bool rerun = false;
    try {
        QCoro::Task<AdminMarketplaceOrderPage> listing = MarketplaceOrderMonitoringService::instance().list(from, m_pageIndex, to);
        AdminMarketplaceOrderPage result = co_await std::move(listing);
        if (!self || !m_open)
            co_return;
        // Compares pointers, so a replaced profile object counts as a change too. The page is
        // emptied and loading ends without an error.
        if (AdminSession::instance().profile() != profile) {
            m_page.reset();
            m_loading = false;
            Q_EMIT changed();
            co_return;
        }
        m_page = std::make_shared<const AdminMarketplaceOrderPage>(std::move(result));
        // The list shrank under the shown page: show the last page that still exists.
        if (m_page->totalPages > 0 && m_pageIndex >= m_page->totalPages) {
            // Page indexes start at 0: with 3 pages left and index 5, the index becomes 2.
            m_pageIndex = int(m_page->totalPages - 1);
            rerun = true;
        }
    } catch (const std::exception &e) {
        if (!self || !m_open)
            co_return;
        m_page.reset();
        m_error = QString::fromUtf8(e.what());
    }
    if (!self || !m_open)
        co_return;
    // Has to be cleared before the rerun below, or the nested load() would return at once. That
    // load emits changed() itself.
    m_loading = false;
    if (rerun) {
        QCoro::Task<void> again = load();
        co_await std::move(again);
        co_return;
    }
    Q_EMIT changed();
}

QCoro::Task<void> MarketplaceOrdersModel::setRange(std::optional<MarketplaceOrdersRange> range)
{
    // Tested before anything changes, because load() would drop the request and leave the new
    // range beside the old range's orders.
    if (m_loading || !m_open)
        co_return;
    m_range = range;
    m_pageIndex = 0;
    m_page.reset();
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> MarketplaceOrdersModel::previousPage()
{
    if (!canGoBack())
        co_return;
    --m_pageIndex;
    m_page.reset();
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> MarketplaceOrdersModel::nextPage()
{
    if (!canGoForward())
        co_return;
    ++m_pageIndex;
    // The old page must not appear under the new index. If the load fails the page stays empty, so
    // canGoForward() is false while canGoBack() still works.
    m_page.reset();
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

QString MarketplaceOrdersModel::businessZone()
{
    return BusinessClock::zoneOf(BranchService::instance().selectedBranchIdForApi().value_or(QString()));
}

QDate MarketplaceOrdersModel::today()
{
    return BusinessClock::nowIn(businessZone()).date();
}

std::pair<MarketplaceOrdersModel::Instant, MarketplaceOrdersModel::Instant> MarketplaceOrdersModel::boundsOf(const MarketplaceOrdersRange &range,
                                                                                                             const QString &zoneName)
{
    // 1 to 3 March gives midnight on the 1st and midnight on the 4th. Adding a calendar day, not
    // 24 hours, keeps the bound right when the clocks change.
    return {marketplaceOrdersMidnight(range.first, zoneName), marketplaceOrdersMidnight(range.last.addDays(1), zoneName)};
}

std::optional<MarketplaceOrdersRange> MarketplaceOrdersModel::pickerStart(const std::optional<MarketplaceOrdersRange> &range, QDate today)
{
    if (!range)
        return std::nullopt;
    // With today at 2 June, 28 May to 5 June becomes 28 May to 2 June, and a range wholly in the
    // future becomes today alone.
    return MarketplaceOrdersRange{std::min(range->first, today), std::min(range->last, today)};
}

/*
 * Loads marketplace orders with their branch item options merged in, and sends brand acceptances
 * and status changes. Calls that fetch or change orders take a token, make their main request,
 * then use the same token to fetch the branch orders the merge needs, and only then parse the
 * result into models. The two writes queue the changed signal on the shared instance as they end.
 * completeOrderForBranch builds on details, while acceptanceEnabled only consults the tenant's
 * capabilities.
 */
#include "services/marketplace_order_monitoring_service.h"

#include "services/admin_session.h"
#include "services/marketplace_item_details.h"
#include "services/tenant_capabilities_service.h"
#include "api/admin_api_service.h"

#include <QCoroFuture>
#include <QtConcurrent>

namespace {

const QString &monitoringListMergeFailure()
{
    static const QString text = QStringLiteral("Unable to load all branch item options. Please refresh order history.");
    return text;
}

const QString &monitoringOrderMergeFailure()
{
    static const QString text = QStringLiteral("Unable to load all branch item options. Please refresh the order.");
    return text;
}

// The token is captured by value because the merge calls the lookup again after suspending. Ten
// fulfillments with lines mean ten calls with this one token, in batches of 4, 4 and 2.
MarketplaceBranchOrderLookup monitoringLookup(const QString &token)
{
    return [token](QString branchOrderId) {
        return AdminApiService::instance().fetchAdminOrderDetails(token, std::move(branchOrderId));
    };
}

// The order with its branch options merged in; any failure inside becomes the order's message.
QCoro::Task<bj::object> monitoringWithItemDetails(bj::object order, QString token)
{
    std::optional<bj::object> merged;
    try {
        QCoro::Task<bj::object> merging = loadMarketplaceItemDetails(std::move(order), monitoringLookup(token));
        merged = co_await std::move(merging);
    } catch (...) {
    }
    // The cause is dropped, its status included, so a 404 for a branch order does not reach
    // completeOrderForBranch as a 404 of the marketplace order.
    if (!merged)
        throw AdminApiException(monitoringOrderMergeFailure());
    co_return std::move(*merged);
}

// Raises the change stream when it goes out of scope, however the call ends.
struct MonitoringInvalidation {
    // Declaring the deleted copy constructor suppresses the implicit default one, so it is asked
    // for here. A copy would raise the signal a second time.
    MonitoringInvalidation() = default;
    MonitoringInvalidation(const MonitoringInvalidation &) = delete;
    MonitoringInvalidation &operator=(const MonitoringInvalidation &) = delete;
    // invalidate only queues the signal, so no listener runs while the coroutine is still being
    // unwound.
    ~MonitoringInvalidation() { MarketplaceOrderMonitoringService::invalidate(); }
};

} // namespace

// Created on first use and not destroyed at exit, so the reference captured in invalidate stays
// valid. The object belongs to the thread that calls this first, and changed is emitted there.
MarketplaceOrderMonitoringService &MarketplaceOrderMonitoringService::instance()
{
    static MarketplaceOrderMonitoringService *service = new MarketplaceOrderMonitoringService();
    return *service;
}

MarketplaceOrderMonitoringService *MarketplaceOrderMonitoringService::changes()
{
    return &instance();
}

// Queued even when called from the service's own thread: it returns before any listener runs and
// needs that thread's event loop. Calls are not merged, so two calls emit changed twice.
void MarketplaceOrderMonitoringService::invalidate()
{
    MarketplaceOrderMonitoringService &service = instance();
    QMetaObject::invokeMethod(
        &service, [&service] { Q_EMIT service.changed(); }, Qt::QueuedConnection);
}

QCoro::Task<AdminMarketplaceOrderPage> MarketplaceOrderMonitoringService::list(std::optional<Instant> from, int page,
                                                                               std::optional<Instant> to)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> loading = AdminApiService::instance().fetchMarketplaceOrders(token, from, page, to);
    bj::object answer = co_await std::move(loading);

    // Token and page request ran outside the try, so their exceptions reach the caller unchanged.
    // From here on a wrong shape, a failed merge or an unreadable order all leave this empty and
    // end in the list message.
    std::optional<AdminMarketplaceOrderPage> result;
    try {
        // The answer is this call's own: its orders move into the merge and back into it
        // merged, without a copy of the page.
        bj::value *content = answer.if_contains("content");
        if (!content || !content->is_array())
            throw MarketplaceFormatError(monitoringListMergeFailure());
        // Refers into answer, which lives in the coroutine frame and so survives the awaits. It
        // must not be used once answer has been moved into the reader.
        bj::array &list = content->get_array();
        QList<bj::object> orders;
        orders.reserve(qsizetype(list.size()));
        for (bj::value &element : list) {
            if (!element.is_object())
                throw MarketplaceFormatError(monitoringListMergeFailure());
            orders.append(std::move(element.get_object()));
        }
        QCoro::Task<QList<bj::object>> merging = loadMarketplaceOrdersItemDetails(std::move(orders), monitoringLookup(token));
        QList<bj::object> merged = co_await std::move(merging);
        // The entries left here were moved from and must go first; without this a page of 20
        // orders would grow to 40. The merge keeps the order of the page, and the other keys of
        // answer stay untouched.
        list.clear();
        for (bj::object &order : merged)
            list.emplace_back(std::move(order));
        // A full page of orders takes milliseconds to read: the UI thread stays free meanwhile.
        auto read = [page = std::move(answer)] { return AdminMarketplaceOrderPage::fromMap(page); };
        // The closure owns the page, so the worker shares no data with this coroutine. An
        // exception from fromMap surfaces at the await and is caught below.
        QFuture<AdminMarketplaceOrderPage> reading = QtConcurrent::run(std::move(read));
        result = co_await reading;
    } catch (...) {
    }
    if (!result)
        throw AdminApiException(monitoringListMergeFailure());
    co_return std::move(*result);
}

// Errors of the order request and of parsing pass through as they are; only a failed merge is
// replaced by the order message.
QCoro::Task<AdminMarketplaceOrder> MarketplaceOrderMonitoringService::details(QString orderId)
{
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> loading = AdminApiService::instance().fetchMarketplaceOrder(token, orderId);
    bj::object answer = co_await std::move(loading);
    QCoro::Task<bj::object> merging = monitoringWithItemDetails(std::move(answer), token);
    const bj::object merged = co_await std::move(merging);
    co_return AdminMarketplaceOrder::fromMap(merged);
}

QCoro::Task<MarketplaceBrandAcceptance> MarketplaceOrderMonitoringService::acceptBrands(QString orderId,
                                                                                        QStringList brandIds)
{
    // Declared before the first step, so views are also told to reload when the server accepted
    // the brands but the merge or parsing then fails. A call that fails before sending raises the
    // signal as well.
    const MonitoringInvalidation invalidation;
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = AdminApiService::instance().acceptMarketplaceBrands(token, brandIds, orderId);
    bj::object answer = co_await std::move(sending);
    const bj::value *order = answer.if_contains("order");
    if (!order || !order->is_object())
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace value: \"order\" must be an object."));
    // The merge gets a copy, since order points into answer; the merged order then replaces the
    // original there before parsing.
    QCoro::Task<bj::object> merging = monitoringWithItemDetails(order->get_object(), token);
    answer["order"] = co_await std::move(merging);
    MarketplaceBrandAcceptance acceptance = MarketplaceBrandAcceptance::fromMap(answer);
    // The acceptance has already been sent by now, so this error does not mean that nothing
    // changed.
    if (acceptance.marketplaceOrderId != orderId)
        throw MarketplaceFormatError(QStringLiteral("Marketplace order identity changed."));
    co_return acceptance;
}

// The answer is the order itself, not wrapped under "order" as in acceptBrands. The signal is
// raised on failure here too.
QCoro::Task<AdminMarketplaceOrder> MarketplaceOrderMonitoringService::updateStatus(QString orderId, QString action)
{
    const MonitoringInvalidation invalidation;
    QCoro::Task<QString> tokenTask = AdminSession::instance().requireAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = AdminApiService::instance().updateMarketplaceOrderStatus(token, orderId, action);
    bj::object answer = co_await std::move(sending);
    QCoro::Task<bj::object> merging = monitoringWithItemDetails(std::move(answer), token);
    const bj::object merged = co_await std::move(merging);
    co_return AdminMarketplaceOrder::fromMap(merged);
}

// Yields nothing when there is no whole order to show: no marketplace id, another role, another
// scope, or a 403 or 404. An order that loads but lacks this branch order is an error.
QCoro::Task<std::optional<AdminMarketplaceOrder>>
MarketplaceOrderMonitoringService::completeOrderForBranch(bj::object branchOrder)
{
    // Only the top-level id: a marketplace id held inside a nested "order" map is not this
    // lookup's business.
    const bj::value *idValue = branchOrder.if_contains("marketplaceOrderId");
    // An id made only of spaces is trimmed to empty and counts as none.
    const QString marketplaceId = (idValue && !idValue->is_null()) ? marketplacejson::textForm(idValue).trimmed()
                                                                   : QString();
    if (marketplaceId.isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    // Decided before any request, so other roles cost no call to the server.
    if (!profile || (profile->role() != AdminRole::tenantOwner && profile->role() != AdminRole::branchManager))
        co_return std::nullopt;
    const QString branchOrderId = marketplacejson::textForm(branchOrder.if_contains("id"));
    try {
        QCoro::Task<AdminMarketplaceOrder> loading = details(marketplaceId);
        const AdminMarketplaceOrder order = co_await std::move(loading);
        // Comes before the identity check, so an order of another scope gives nothing even if it
        // does not list the branch order.
        if (order.scope != u"TENANT")
            co_return std::nullopt;
        // A different id skips the search and ends in the same error as a branch order that is not
        // found.
        if (order.id == marketplaceId) {
            for (const MarketplaceMonitoringBrand &brand : order.brands) {
                for (const MarketplaceMonitoringFulfillment &fulfillment : brand.fulfillments) {
                    if (fulfillment.orderId == branchOrderId)
                        co_return std::optional<AdminMarketplaceOrder>(order);
                }
            }
        }
    } catch (const AdminApiException &error) {
        // Only these two mean the order is not available to this user; other statuses, such as 401
        // or 500, are passed on.
        if (error.statusCode() == 403 || error.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
    throw MarketplaceFormatError(QStringLiteral("Marketplace order does not contain this branch order."));
}

// Uses the capabilities at hand unless a refresh is asked for or there are none. The refreshed
// value replaces the old one entirely, so a refresh that yields nothing gives false even if
// acceptance was enabled before.
QCoro::Task<bool> MarketplaceOrderMonitoringService::acceptanceEnabled(bool refresh)
{
    TenantCapabilitiesService &capabilities = TenantCapabilitiesService::instance();
    std::optional<TenantCapabilities> value = capabilities.current();
    if (refresh || !value) {
        QCoro::Task<std::optional<TenantCapabilities>> loading = capabilities.refresh();
        value = co_await std::move(loading);
    }
    co_return value && value->marketplaceEnabled;
}

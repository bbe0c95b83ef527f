#include "services/delivery_management_service.h"

#include "services/admin_session.h"

namespace {

QCoro::Task<QString> deliveryAccessToken()
{
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Not signed in."), 401);
    co_return token->trimmed();
}

AdminApiService &deliveryApi()
{
    return AdminApiService::instance();
}

} // namespace

DeliveryManagementService &DeliveryManagementService::instance()
{
    static DeliveryManagementService service;
    return service;
}

QCoro::Task<AdminDataPage> DeliveryManagementService::queuePage(QString branchId, int page, QString view,
                                                                QString riderId, int size)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    AdminApiService::DeliveryQueueQuery query;
    query.branchId = branchId;
    query.page = page;
    query.riderId = riderId;
    query.pageSize = size;
    query.view = view;
    QCoro::Task<AdminDataPage> loading = deliveryApi().deliveryQueuePage(token, query);
    co_return co_await std::move(loading);
}

QCoro::Task<AdminDataPage> DeliveryManagementService::listRidersPage(std::optional<bool> active, QString branchId,
                                                                     int page, int size)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<AdminDataPage> loading = deliveryApi().listRidersPage(token, active, branchId, page, size);
    co_return co_await std::move(loading);
}

QCoro::Task<AdminDataPage> DeliveryManagementService::riderStatsListPage(QString branchId, int page)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<AdminDataPage> loading = deliveryApi().riderStatsListPage(token, branchId, page);
    co_return co_await std::move(loading);
}

QCoro::Task<AdminDataPage> DeliveryManagementService::cashCollectionsPage(QString branchId, QString range,
                                                                          QString status, QString riderId, int page,
                                                                          int size)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    AdminApiService::CashCollectionsQuery query;
    query.branchId = branchId;
    query.page = page;
    query.range = range;
    query.riderId = riderId;
    query.pageSize = size;
    query.status = status;
    QCoro::Task<AdminDataPage> loading = deliveryApi().cashCollectionsPage(token, query);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::liveMap(QString branchId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = deliveryApi().liveRiderMap(token, branchId);
    co_return co_await std::move(loading);
}

QCoro::Task<bj::object> DeliveryManagementService::getRider(QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> loading = deliveryApi().getRider(token, riderId);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::history(QString orderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = deliveryApi().deliveryAssignmentHistory(token, orderId);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::routeTrail(Instant from, QString riderId, Instant to)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = deliveryApi().riderRouteTrail(token, from, riderId, to);
    co_return co_await std::move(loading);
}

QCoro::Task<bj::object> DeliveryManagementService::riderStats(QString branchId, std::optional<Instant> from,
                                                              QString range, QString riderId,
                                                              std::optional<Instant> to)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    AdminApiService::RiderStatsQuery query;
    query.branchId = branchId;
    query.from = from;
    query.range = range;
    query.riderId = riderId;
    query.to = to;
    QCoro::Task<bj::object> loading = deliveryApi().riderStats(token, query);
    co_return co_await std::move(loading);
}

QCoro::Task<RiderTimelinePage> DeliveryManagementService::timeline(std::optional<QString> cursor, Instant from,
                                                                   QString riderId, QString sort, Instant to,
                                                                   QStringList eventTypes,
                                                                   std::optional<QString> branchId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    AdminApiService::RiderTimelineQuery query;
    query.branchId = branchId;
    query.cursor = cursor;
    query.from = from;
    query.riderId = riderId;
    query.sort = sort;
    query.to = to;
    query.eventTypes = eventTypes;
    QCoro::Task<RiderTimelinePage> loading = deliveryApi().riderTimeline(token, query);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::timelineBranches()
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = deliveryApi().fetchAccessibleBranches(token, std::nullopt);
    co_return co_await std::move(loading);
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::eligibleRiders(QString branchId, QString orderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<QList<bj::object>> loading = deliveryApi().eligibleDeliveryRiders(token, branchId, orderId);
    co_return co_await std::move(loading);
}

QCoro::Task<bj::object> DeliveryManagementService::assignDeliveries(QStringList orderIds, QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().assignDeliveries(token, orderIds, riderId);
    co_return co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::settleCashCollection(qint64 amountMinor, QString branchId,
                                                                        std::optional<QString> note,
                                                                        QStringList orderIds, QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    AdminApiService::CashSettlement settlement;
    settlement.amountMinor = amountMinor;
    settlement.branchId = branchId;
    settlement.note = note;
    settlement.orderIds = orderIds;
    settlement.riderId = riderId;
    QCoro::Task<bj::object> sending = deliveryApi().settleCashCollection(token, settlement);
    co_return co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::assignRiderBranches(QStringList branchIds, QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().assignRiderBranches(token, branchIds, riderId);
    co_return co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::updateRider(QString riderId, bj::object payload)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().updateRider(token, payload, riderId);
    co_return co_await std::move(sending);
}

QCoro::Task<void> DeliveryManagementService::deactivateRider(QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<void> sending = deliveryApi().deactivateRider(token, riderId);
    co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::createRider(bj::object payload)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().createRider(token, payload);
    co_return co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::unassignOrder(QString orderId, QString reason)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().unassignDeliveryOrder(token, orderId, reason);
    co_return co_await std::move(sending);
}

QCoro::Task<bj::object> DeliveryManagementService::reassignOrder(QString orderId, QString reason, QString riderId)
{
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    QCoro::Task<bj::object> sending = deliveryApi().reassignDeliveryOrder(token, orderId, reason, riderId);
    co_return co_await std::move(sending);
}

QCoro::Task<DeliveryQueueSnapshot> DeliveryManagementService::queueSnapshot(QString branchId,
                                                                            std::function<bool()> isCurrent,
                                                                            QString riderId, QString view)
{
    DeliveryQueueSnapshot::PageReader readPage = [branchId, riderId, view](int page) {
        return DeliveryManagementService::instance().queuePage(branchId, page, view, riderId);
    };
    QCoro::Task<DeliveryQueueSnapshot> loading = DeliveryQueueSnapshot::load(std::move(isCurrent), std::move(readPage));
    co_return co_await std::move(loading);
}

QCoro::Task<DeliveryOverviewSnapshot> DeliveryManagementService::overview(QString branchId)
{
    constexpr int overviewPageSize = 100;
    DeliveryOverviewSnapshot::PageReader assigned = [branchId](int page) {
        return DeliveryManagementService::instance().queuePage(branchId, page, QStringLiteral("ASSIGNED"), QString(),
                                                               overviewPageSize);
    };
    DeliveryOverviewSnapshot::PageReader pendingCash = [branchId](int page) {
        return DeliveryManagementService::instance().cashCollectionsPage(
            branchId, QStringLiteral("ALL"), QStringLiteral("PENDING"), QString(), page, overviewPageSize);
    };
    DeliveryOverviewSnapshot::PageReader activeRiders = [branchId](int page) {
        return DeliveryManagementService::instance().listRidersPage(true, branchId, page, overviewPageSize);
    };
    QCoro::Task<DeliveryOverviewSnapshot> loading
        = DeliveryOverviewSnapshot::load(std::move(assigned), std::move(pendingCash), std::move(activeRiders));
    co_return co_await std::move(loading);
}

/*
 * Puts the session's access token in front of delivery and rider requests and passes them to the
 * shared AdminApiService. Most methods here are plain functions that pack their arguments into a
 * lambda and return the task withDeliveryToken makes from it, so a failure, a missing sign-in
 * included, surfaces when the caller awaits that task. The token is asked for again on every call
 * and is not kept. queueSnapshot and overview sit one level higher: they wrap the page methods as
 * readers and let the snapshot classes drive them, so one such call can send many requests.
 */
#include "services/delivery_management_service.h"
#include "api/admin_api_service.h"

#include "services/admin_session.h"

namespace {

// Runs as a coroutine, so the throw does not leave the call itself: the exception is stored in the
// task and rethrown where that task is awaited, which is inside withDeliveryToken.
QCoro::Task<QString> deliveryAccessToken()
{
    QCoro::Task<std::optional<QString>> fetching = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(fetching);
    // A token made only of spaces counts as no token. Testing here, before the endpoint lambda has
    // run, is what keeps a signed-out caller from sending a request.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Not signed in."), 401);
    co_return token->trimmed();
}

AdminApiService &deliveryApi()
{
    return AdminApiService::instance();
}

// The shape of every call here: the session's token first (none: nothing is sent), then one
// endpoint call with it, whose answer is handed back as it is.
template<typename Call>
auto withDeliveryToken(Call call) -> decltype(call(QString()))
{
    // The lambda is taken by value and so lives in this coroutine's frame, with its captured
    // arguments, until the answer is in. A throw from this await skips the lambda altogether. The
    // return type comes from the lambda, so one template serves pages, lists, single objects and
    // void.
    QCoro::Task<QString> tokenTask = deliveryAccessToken();
    const QString token = co_await std::move(tokenTask);
    auto sending = call(token);
    co_return co_await std::move(sending);
}

} // namespace

DeliveryManagementService &DeliveryManagementService::instance()
{
    // Built on the first call, and C++ guarantees that this happens once even if threads race for
    // it. The page readers below rely on the object staying alive while their loads are suspended.
    static DeliveryManagementService service;
    return service;
}

QCoro::Task<AdminDataPage> DeliveryManagementService::queuePage(QString branchId, int page, QString view,
                                                                QString riderId, int size)
{
    // Designated initializers must follow the order in which the struct declares its fields, so a
    // new field has to be placed to match. Naming the fields also keeps the neighbouring strings
    // apart, since the compiler would accept a swapped branch id and rider id.
    const AdminApiService::DeliveryQueueQuery query{.branchId = branchId, .page = page, .riderId = riderId, .pageSize = size, .view = view};
    return withDeliveryToken([=](QString token) { return deliveryApi().deliveryQueuePage(token, query); });
}

QCoro::Task<AdminDataPage> DeliveryManagementService::listRidersPage(std::optional<bool> active, QString branchId,
                                                                     int page, int size)
{
    // The [=] copies matter: this function returns its task while the token or the answer may
    // still be pending, and by then its own parameters are gone. Capturing by reference would
    // leave the lambda reading dead objects.
    return withDeliveryToken([=](QString token) { return deliveryApi().listRidersPage(token, active, branchId, page, size); });
}

QCoro::Task<AdminDataPage> DeliveryManagementService::riderStatsListPage(QString branchId, int page)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().riderStatsListPage(token, branchId, page); });
}

QCoro::Task<AdminDataPage> DeliveryManagementService::cashCollectionsPage(QString branchId, QString range,
                                                                          QString status, QString riderId, int page,
                                                                          int size)
{
    // Branch, range, status and rider are all strings, and the method takes them in another order
    // than the struct holds them. The field names do the matching, so check both orders when
    // adding a filter.
    const AdminApiService::CashCollectionsQuery query{.branchId = branchId, .page = page, .range = range, .riderId = riderId, .pageSize = size, .status = status};
    return withDeliveryToken([=](QString token) { return deliveryApi().cashCollectionsPage(token, query); });
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::liveMap(QString branchId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().liveRiderMap(token, branchId); });
}

QCoro::Task<bj::object> DeliveryManagementService::getRider(QString riderId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().getRider(token, riderId); });
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::history(QString orderId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().deliveryAssignmentHistory(token, orderId); });
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::routeTrail(Instant from, QString riderId, Instant to)
{
    // The rider id stands between the two instants both here and in the endpoint call. Swapping
    // `from` and `to` would still compile, and nothing in this method compares them.
    return withDeliveryToken([=](QString token) { return deliveryApi().riderRouteTrail(token, from, riderId, to); });
}

QCoro::Task<bj::object> DeliveryManagementService::riderStats(QString branchId, std::optional<Instant> from,
                                                              QString range, QString riderId,
                                                              std::optional<Instant> to)
{
    const AdminApiService::RiderStatsQuery query{.branchId = branchId, .from = from, .range = range, .riderId = riderId, .to = to};
    return withDeliveryToken([=](QString token) { return deliveryApi().riderStats(token, query); });
}

QCoro::Task<RiderTimelinePage> DeliveryManagementService::timeline(std::optional<QString> cursor, Instant from,
                                                                   QString riderId, QString sort, Instant to,
                                                                   QStringList eventTypes,
                                                                   std::optional<QString> branchId)
{
    // No filter is tested at this level; the values go on as given. As the token comes first, a
    // signed-out caller with bad filters gets the 401 and not the complaint about the filters.
    const AdminApiService::RiderTimelineQuery query{.branchId = branchId, .cursor = cursor, .from = from, .riderId = riderId, .sort = sort, .to = to, .eventTypes = eventTypes};
    return withDeliveryToken([=](QString token) { return deliveryApi().riderTimeline(token, query); });
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::timelineBranches()
{
    return withDeliveryToken([=](QString token) { return deliveryApi().fetchAccessibleBranches(token, std::nullopt); });
}

QCoro::Task<QList<bj::object>> DeliveryManagementService::eligibleRiders(QString branchId, QString orderId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().eligibleDeliveryRiders(token, branchId, orderId); });
}

QCoro::Task<bj::object> DeliveryManagementService::assignDeliveries(QStringList orderIds, QString riderId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().assignDeliveries(token, orderIds, riderId); });
}

QCoro::Task<bj::object> DeliveryManagementService::settleCashCollection(qint64 amountMinor, QString branchId,
                                                                        std::optional<QString> note,
                                                                        QStringList orderIds, QString riderId)
{
    const AdminApiService::CashSettlement settlement{.amountMinor = amountMinor, .branchId = branchId, .note = note, .orderIds = orderIds, .riderId = riderId};
    // The token is fetched before the settlement is looked at, so being signed out is reported
    // ahead of an invalid amount or order list.
    return withDeliveryToken([=](QString token) { return deliveryApi().settleCashCollection(token, settlement); });
}

QCoro::Task<bj::object> DeliveryManagementService::assignRiderBranches(QStringList branchIds, QString riderId)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().assignRiderBranches(token, branchIds, riderId); });
}

QCoro::Task<bj::object> DeliveryManagementService::updateRider(QString riderId, bj::object payload)
{
    // The endpoint call takes the payload before the rider id, the reverse of this method's own
    // order.
    return withDeliveryToken([=](QString token) { return deliveryApi().updateRider(token, payload, riderId); });
}

QCoro::Task<void> DeliveryManagementService::deactivateRider(QString riderId)
{
    // The task carries no value here. The template's co_return of an awaited void expression is
    // valid C++, so this call needs no variant of its own; success simply means that the await did
    // not throw.
    return withDeliveryToken([=](QString token) { return deliveryApi().deactivateRider(token, riderId); });
}

QCoro::Task<bj::object> DeliveryManagementService::createRider(bj::object payload)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().createRider(token, payload); });
}

QCoro::Task<bj::object> DeliveryManagementService::unassignOrder(QString orderId, QString reason)
{
    return withDeliveryToken([=](QString token) { return deliveryApi().unassignDeliveryOrder(token, orderId, reason); });
}

QCoro::Task<bj::object> DeliveryManagementService::reassignOrder(QString orderId, QString reason, QString riderId)
{
    // Three strings in a row: order, reason, then the new rider. A mix-up compiles, so keep this
    // order in step with the endpoint call.
    return withDeliveryToken([=](QString token) { return deliveryApi().reassignDeliveryOrder(token, orderId, reason, riderId); });
}

QCoro::Task<DeliveryQueueSnapshot> DeliveryManagementService::queueSnapshot(QString branchId,
                                                                            std::function<bool()> isCurrent,
                                                                            QString riderId, QString view)
{
    // The reader holds its own copies because it is called again for each page, long after the
    // arguments were passed. It leaves the size at queuePage's default of 20, and each page asks
    // the session for a token anew, so a long load is not tied to the token it began with.
    DeliveryQueueSnapshot::PageReader readPage = [branchId, riderId, view](int page) {
        return DeliveryManagementService::instance().queuePage(branchId, page, view, riderId);
    };
    QCoro::Task<DeliveryQueueSnapshot> loading = DeliveryQueueSnapshot::load(std::move(isCurrent), std::move(readPage));
    co_return co_await std::move(loading);
}

QCoro::Task<DeliveryOverviewSnapshot> DeliveryManagementService::overview(QString branchId)
{
    // Being constexpr and passed by value, this can be used in the lambdas without a capture. With
    // 250 active riders the rider reader is asked for pages 0, 1 and 2, giving 100, 100 and 50
    // rows.
    constexpr int overviewPageSize = 100;
    DeliveryOverviewSnapshot::PageReader assigned = [branchId](int page) {
        return DeliveryManagementService::instance().queuePage(branchId, page, QStringLiteral("ASSIGNED"), QString(),
                                                               overviewPageSize);
    };
    DeliveryOverviewSnapshot::PageReader pendingCash = [branchId](int page) {
        return DeliveryManagementService::instance().cashCollectionsPage(
            branchId, QStringLiteral("ALL"), QStringLiteral("PENDING"), QString(), page, overviewPageSize);
    };
    // `true` limits this list to active riders. A rider who still holds assignments but is not in
    // it is added later from the assigned queue, by DeliveryOverviewSnapshot::load.
    DeliveryOverviewSnapshot::PageReader activeRiders = [branchId](int page) {
        return DeliveryManagementService::instance().listRidersPage(true, branchId, page, overviewPageSize);
    };
    QCoro::Task<DeliveryOverviewSnapshot> loading
        = DeliveryOverviewSnapshot::load(std::move(assigned), std::move(pendingCash), std::move(activeRiders));
    co_return co_await std::move(loading);
}

#pragma once

#include "app_export.h"
#include "api/admin_api_service.h"
#include "models/rider_timeline_page.h"
#include "services/delivery_overview_snapshot.h"
#include "services/delivery_queue_snapshot.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The one way to the delivery and rider endpoints. Every call first takes a valid access
// token from the session (none: AdminApiException "Not signed in." with status 401, and
// nothing is sent), then makes exactly one REST call and hands its decoded answer back. No
// state, cache or retry here: callers catch and word the failures. Optional ids are sent
// trimmed and only when not blank; "eligibleRiders" always sends its branch id.
class APP_EXPORT DeliveryManagementService
{
public:
    using Instant = AdminApiService::Instant;

    static DeliveryManagementService &instance();

    // ---- Reads -----------------------------------------------------------------------------
    QCoro::Task<AdminDataPage> queuePage(QString branchId, int page, QString view, QString riderId = {},
                                         int size = 20);
    QCoro::Task<AdminDataPage> listRidersPage(std::optional<bool> active, QString branchId = {}, int page = 0,
                                              int size = 20);
    // Today's statistics, 20 riders a page.
    QCoro::Task<AdminDataPage> riderStatsListPage(QString branchId, int page);
    QCoro::Task<AdminDataPage> cashCollectionsPage(QString branchId, QString range, QString status,
                                                   QString riderId = {}, int page = 0, int size = 20);
    QCoro::Task<QList<bj::object>> liveMap(QString branchId);
    // The rider map ("id", "riderId", "fullName", "name", "phone", "phoneNumber", ...).
    QCoro::Task<bj::object> getRider(QString riderId);
    // The order's assignment history entries ("assignmentId", "createdAt", "newStatus", "riderId").
    QCoro::Task<QList<bj::object>> history(QString orderId);
    QCoro::Task<QList<bj::object>> routeTrail(Instant from, QString riderId, Instant to);
    QCoro::Task<bj::object> riderStats(QString branchId, std::optional<Instant> from, QString range,
                                       QString riderId, std::optional<Instant> to);
    // Refused without a request unless `to` is after `from` by at most 31 days, the sort is
    // "asc" or "desc" and every type is a known event type ("Invalid timeline filters.", 400).
    QCoro::Task<RiderTimelinePage> timeline(std::optional<QString> cursor, Instant from, QString riderId,
                                            QString sort, Instant to, QStringList eventTypes,
                                            std::optional<QString> branchId = std::nullopt);
    // The branches the caller may see, with their time zones, for any brand.
    QCoro::Task<QList<bj::object>> timelineBranches();
    // The riders who may take the order: "branchId" trimmed, "orderId" when not blank.
    QCoro::Task<QList<bj::object>> eligibleRiders(QString branchId, QString orderId);

    // ---- Writes ----------------------------------------------------------------------------
    // POST with {"riderId", "orderIds"}; a list answer comes back as {"assignments": list}.
    QCoro::Task<bj::object> assignDeliveries(QStringList orderIds, QString riderId);
    // Refused without a request unless rider, branch and orders are given, unique and not
    // blank, and the amount is above 0.
    QCoro::Task<bj::object> settleCashCollection(qint64 amountMinor, QString branchId, std::optional<QString> note,
                                                 QStringList orderIds, QString riderId);
    QCoro::Task<bj::object> assignRiderBranches(QStringList branchIds, QString riderId);
    QCoro::Task<bj::object> updateRider(QString riderId, bj::object payload);
    QCoro::Task<void> deactivateRider(QString riderId);
    QCoro::Task<bj::object> createRider(bj::object payload);
    QCoro::Task<bj::object> unassignOrder(QString orderId, QString reason);
    QCoro::Task<bj::object> reassignOrder(QString orderId, QString reason, QString riderId);

    // ---- Whole lists -----------------------------------------------------------------------
    // Every page of one queue view, 20 rows a request, checked for tearing between pages;
    // `isCurrent` is asked before and after each page.
    QCoro::Task<DeliveryQueueSnapshot> queueSnapshot(QString branchId, std::function<bool()> isCurrent,
                                                     QString riderId, QString view);
    // Active riders, the assigned queue and the pending cash, 100 rows a request, read at once.
    QCoro::Task<DeliveryOverviewSnapshot> overview(QString branchId);

private:
    DeliveryManagementService() = default;
};

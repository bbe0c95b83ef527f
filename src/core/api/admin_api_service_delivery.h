#pragma once

// Delivery dispatch and riders (definitions in admin_api_service_delivery.cpp).
// Rider and order ids go into the path as one encoded segment each. 30 s limit each.
// Times go into queries as UTC ISO 8601 text ending in "Z". Local refusals are
// AdminApiExceptions (the timeline's carries 400).

#include "api/admin_api_core.h"

class APP_EXPORT AdminDeliveryEndpoints : public virtual AdminApiCore
{
public:
    // The longest rider timeline span asked for at once.
    static constexpr std::chrono::hours riderTimelineMaxSpan{31 * 24};

    struct DeliveryQueueQuery {
        QString branchId; // sent trimmed, only when not blank
        int page = 0;
        QString riderId; // sent trimmed, only when not blank
        int pageSize = 20;
        QString view; // always sent, as given
    };
    struct CashCollectionsQuery {
        QString branchId; // sent trimmed, only when not blank
        int page = 0;
        QString range;   // always sent, as given
        QString riderId; // sent trimmed, only when not blank
        int pageSize = 20;
        QString status; // always sent, as given
    };
    struct CashSettlement {
        qint64 amountMinor = 0;      // must be above 0
        QString branchId;            // must not be blank; sent as given
        std::optional<QString> note; // sent trimmed, only when not blank
        QStringList orderIds;        // at least one, none blank, no repeats
        QString riderId;             // must not be blank; sent as given
    };
    struct RiderStatsQuery {
        QString branchId; // sent trimmed, only when not blank
        std::optional<Instant> from;
        QString range; // always sent
        QString riderId;
        std::optional<Instant> to;
    };
    struct RiderTimelineQuery {
        std::optional<QString> branchId; // sent as given, only when not empty
        std::optional<QString> cursor;   // sent only when given
        Instant from;
        QString riderId;
        QString sort;           // exactly "asc" or "desc"
        Instant to;             // after from, at most riderTimelineMaxSpan later
        QStringList eventTypes; // known timeline event types; empty: all
    };

    QCoro::Task<AdminDataPage> deliveryQueuePage(QString accessToken, DeliveryQueueQuery query);
    // "active" only when a filter is given.
    QCoro::Task<AdminDataPage> listRidersPage(QString accessToken, std::optional<bool> active, QString branchId,
                                              int page, int pageSize);
    // Today's statistics, 20 riders a page.
    QCoro::Task<AdminDataPage> riderStatsListPage(QString accessToken, QString branchId, int page);
    QCoro::Task<AdminDataPage> cashCollectionsPage(QString accessToken, CashCollectionsQuery query);
    QCoro::Task<QList<bj::object>> liveRiderMap(QString accessToken, QString branchId);
    // "branchId" always sent, trimmed; "orderId" trimmed, only when not blank.
    QCoro::Task<QList<bj::object>> eligibleDeliveryRiders(QString accessToken, QString branchId, QString orderId);

    QCoro::Task<bj::object> getRider(QString accessToken, QString riderId);
    QCoro::Task<bj::object> createRider(QString accessToken, bj::object rider);
    QCoro::Task<bj::object> updateRider(QString accessToken, bj::object rider, QString riderId);
    // 200 and 204 accepted.
    QCoro::Task<void> deactivateRider(QString accessToken, QString riderId);
    QCoro::Task<bj::object> assignRiderBranches(QString accessToken, QStringList branchIds, QString riderId);

    // A list answer becomes {"assignments": its objects}; an object is returned as it is;
    // anything else is "Unexpected server response format." with the answer's status.
    QCoro::Task<bj::object> assignDeliveries(QString accessToken, QStringList orderIds, QString riderId);
    QCoro::Task<bj::object> reassignDeliveryOrder(QString accessToken, QString orderId, QString reason,
                                                  QString riderId);
    // The reason is sent as given.
    QCoro::Task<bj::object> unassignDeliveryOrder(QString accessToken, QString orderId, QString reason);
    QCoro::Task<QList<bj::object>> deliveryAssignmentHistory(QString accessToken, QString orderId);

    // Refused without a request: "Select unique orders, a branch, a rider and a positive
    // settlement amount."
    QCoro::Task<bj::object> settleCashCollection(QString accessToken, CashSettlement settlement);
    QCoro::Task<bj::object> riderStats(QString accessToken, RiderStatsQuery query);
    QCoro::Task<QList<bj::object>> riderRouteTrail(QString accessToken, Instant from, QString riderId, Instant to);
    // Refused without a request: "Invalid timeline filters." (status 400). The page reader's
    // RiderTimelineFormatError / RiderTimelineTypeError (models/rider_timeline_page.h) pass on.
    QCoro::Task<class RiderTimelinePage> riderTimeline(QString accessToken, RiderTimelineQuery query);

protected:
    AdminDeliveryEndpoints() = default;
};

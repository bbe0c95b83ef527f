#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Records of the whole-order delivery of marketplace orders. Amounts are integer minor units.
// Numbers must be JSON numbers (absent or null: 0, fractions truncated); any other kind fails the
// read with MarketplaceFormatError (models/marketplace_format_error.h).

// One brand's pickup at one branch.
struct APP_EXPORT MarketplaceDeliveryPickup {
    QString orderId;
    QString assignmentId;
    QString brandName;
    QString branchName;
    QString orderStatus;
    bool cancelled = false;
    std::optional<QDateTime> pickedUpAt;

    static MarketplaceDeliveryPickup fromMap(const bj::object &map);
};

// Who delivers a marketplace order. Texts keep the server's text form: a missing "riderId" or
// "status" reads "null".
struct APP_EXPORT MarketplaceDeliveryAssignment {
    QString assignmentId;
    QString marketplaceOrderId;
    QString riderId;
    QString riderName;
    QString status;
    bool isActive = false; // "isActive" exactly true
    std::optional<QString> note;
    std::optional<QString> reason;
    std::optional<QString> notes; // the customer's
    QString currency = QStringLiteral("PKR");
    qint64 totalMinor = 0;
    qint64 codAmountMinor = 0;
    qint64 codCollectedMinor = 0;
    bool codCollectionRequired = false;
    QStringList deliveryReadyOrderIds;
    QStringList pendingPickupOrderIds;
    QStringList deliveredOrderIds;
    QStringList codCollectionOrderIds;
    qint64 collectibleCodMinor = 0;
    bool canDeliver = false;
    QList<MarketplaceDeliveryPickup> pickups;

    // A pickup that is not cancelled has been picked up or is "DISPATCHED" or "DELIVERED".
    bool hasStartedDelivery() const;
    // "ASSIGNED" for "ACCEPTED", else the status as it is.
    QString displayStatus() const;

    static MarketplaceDeliveryAssignment fromMap(const bj::object &map);
};

// A rider offered for a marketplace order.
struct APP_EXPORT MarketplaceEligibleRider {
    QString id;
    QString fullName;
    QString status;
    qint64 activeMarketplaceOrderCount = 0;

    static MarketplaceEligibleRider fromMap(const bj::object &map);
};

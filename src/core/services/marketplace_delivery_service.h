#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Who delivers a marketplace order. Texts keep the server's text form: a missing "riderId"
// reads "null", which readers must treat as no rider.
struct APP_EXPORT MarketplaceDeliveryAssignment {
    QString riderId;
    QString riderName;
    QString status;
    bool isActive = false; // "isActive" exactly true

    static MarketplaceDeliveryAssignment fromMap(const bj::object &map);
};

// The delivery assignment of marketplace orders. Every call takes a fresh token from the
// session first (none: AdminApiException "Please sign in again.").
class APP_EXPORT MarketplaceDeliveryService
{
public:
    static MarketplaceDeliveryService &instance();

    // Nothing when the order has no assignment (204).
    QCoro::Task<std::optional<MarketplaceDeliveryAssignment>> assignment(QString marketplaceOrderId);
    // Assigns one rider to all pickups of the order; the marketplace views reload afterwards.
    QCoro::Task<MarketplaceDeliveryAssignment> assign(QString marketplaceOrderId, QString riderId,
                                                      std::optional<QString> note = std::nullopt);

private:
    MarketplaceDeliveryService() = default;
};

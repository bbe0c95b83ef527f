#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

// One branch's part of a brand in a marketplace order.
struct APP_EXPORT MarketplaceMonitoringFulfillment {
    QString orderId; // the branch order
    QString branchId;
    QString status;

    static MarketplaceMonitoringFulfillment fromMap(const bj::object &map);
};

struct APP_EXPORT MarketplaceMonitoringBrand {
    QString brandId;
    QString brandName = QStringLiteral("Brand");
    QList<MarketplaceMonitoringFulfillment> fulfillments;

    static MarketplaceMonitoringBrand fromMap(const bj::object &map);
};

// A marketplace order as the monitoring endpoint shows it to this tenant: "TENANT" when the
// tenant may act on it, "ASSIGNED" when it only delivers part of it.
struct APP_EXPORT AdminMarketplaceOrder {
    QString id;
    QString scope;
    QList<MarketplaceMonitoringBrand> brands;

    static AdminMarketplaceOrder fromMap(const bj::object &map);
};

// The answer of accepting brands on their behalf.
struct APP_EXPORT MarketplaceBrandAcceptance {
    QStringList newlyAcceptedBrandIds;
    qint64 updatedFulfillmentCount = 0;
    AdminMarketplaceOrder order;

    static MarketplaceBrandAcceptance fromMap(const bj::object &map);
};

#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "utils/order_item_selections.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Amounts in the major unit of the order's currency, as sent.
struct APP_EXPORT MarketplaceMonitoringBill {
    double subtotal = 0;
    double discount = 0;
    double deliveryFee = 0;
    double total = 0;
    double deliveryDiscount = 0; // already included in the other figures

    static MarketplaceMonitoringBill fromMap(const bj::object &map);
};

// One order line; its chosen options come from the line's own map.
struct APP_EXPORT MarketplaceMonitoringItem {
    QString name = QStringLiteral("Item");
    double quantity = 0;
    double unitPrice = 0;
    double lineTotal = 0;
    QList<OrderItemSelection> selections;

    static MarketplaceMonitoringItem fromMap(const bj::object &map);
};

// One branch's part of a brand in a marketplace order.
struct APP_EXPORT MarketplaceMonitoringFulfillment {
    QString orderId; // the branch order
    QString branchId;
    QString branchName = QStringLiteral("Branch");
    QString status;
    qint64 orderNumber = 0;
    MarketplaceMonitoringBill bill;
    QList<MarketplaceMonitoringItem> items;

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
    QString status;
    QString scope;
    QString currency = QStringLiteral("PKR");
    QDateTime createdAt;
    std::optional<QString> notes;
    std::optional<QString> customerAddressLine;
    MarketplaceMonitoringBill bill;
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

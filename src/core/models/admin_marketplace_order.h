#pragma once

#include "app_export.h"
#include "models/marketing/customer_order_insights.h"
#include "models/marketplace_format_error.h"
#include "utils/json/json.h"
#include "utils/order_item_selections.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Marketplace orders as typed records, read strictly: a missing or mistyped value fails the whole
// record (and the order, page or acceptance holding it) with MarketplaceFormatError. Amounts are
// plain numbers in the major unit of the order's currency, exactly as sent.

struct APP_EXPORT MarketplaceMonitoringBill {
    double subtotal = 0;
    double discount = 0; // subtracted
    double deliveryFee = 0;
    double total = 0;
    double deliveryDiscount = 0; // the spared part of the delivery fee, already in the other figures

    // Numbers or decimal texts. The four required figures fail with "Invalid <key> in marketplace
    // bill." (the first failing one in the order subtotal, discount, deliveryFee, total);
    // "deliveryDiscount" is 0 when absent or unreadable. "NaN" and "Infinity" are not read.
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

// One branch order of a brand in a marketplace order.
struct APP_EXPORT MarketplaceMonitoringFulfillment {
    std::shared_ptr<const CustomerOrderInsights> customerInsights;
    QString orderId; // the branch order
    QString branchId;
    QString branchName = QStringLiteral("Branch");
    QString status; // as sent
    qint64 orderNumber = 0;
    MarketplaceMonitoringBill bill;
    QList<MarketplaceMonitoringItem> items;

    static MarketplaceMonitoringFulfillment fromMap(const bj::object &map);
};

struct APP_EXPORT MarketplaceMonitoringBrand {
    QString brandId;
    QString brandName = QStringLiteral("Brand");
    QString status; // as sent
    MarketplaceMonitoringBill bill;
    QList<MarketplaceMonitoringFulfillment> fulfillments;

    // Fulfillments whose status, upper-cased, is "PLACED": waiting for this brand's acceptance.
    int pendingFulfillmentCount() const;

    static MarketplaceMonitoringBrand fromMap(const bj::object &map);
};

// A marketplace order as the signed-in user may see it: whole ("TENANT") or only the brands and
// branches assigned to them ("ASSIGNED"), whose bill is then the visible part.
struct APP_EXPORT AdminMarketplaceOrder {
    std::shared_ptr<const CustomerOrderInsights> customerInsights;
    QString id;
    QString status; // as sent, never interpreted here
    QString scope;
    QString currency = QStringLiteral("PKR");
    QDateTime createdAt;
    std::optional<QString> notes;
    std::optional<QString> customerAddressLine;
    MarketplaceMonitoringBill bill;
    QList<MarketplaceMonitoringBrand> brands;

    // The brands that can still be accepted on their behalf, in brand order.
    QList<MarketplaceMonitoringBrand> pendingBrands() const;
    // "Order total" for the whole order, else "Visible total".
    QString totalLabel() const;
    // The whole-order step due now: "DISPATCH" once every live branch order is at least ready
    // and one is only ready, "MARK_DELIVERED" once none is merely ready and one is on its way;
    // none otherwise and always for "ASSIGNED" orders. Cancelled and rejected ones are left out.
    std::optional<QString> nextDeliveryAction() const;

    // Fails with "Invalid marketplace monitoring response." for an empty or "null" id or a scope
    // other than exactly "TENANT" or "ASSIGNED" (after the date, bill and brands are read).
    static AdminMarketplaceOrder fromMap(const bj::object &map);
};

// One page of the marketplace order list.
struct APP_EXPORT AdminMarketplaceOrderPage {
    QList<AdminMarketplaceOrder> orders;
    qint64 totalElements = 0;
    qint64 totalPages = 0;

    static AdminMarketplaceOrderPage fromMap(const bj::object &map);
};

// The answer of accepting brands on their behalf.
struct APP_EXPORT MarketplaceBrandAcceptance {
    QString marketplaceOrderId;
    QStringList newlyAcceptedBrandIds;
    qint64 updatedFulfillmentCount = 0;
    AdminMarketplaceOrder order;

    // Fails with "Invalid marketplace acceptance response." unless the order is the whole order
    // ("TENANT") named by "marketplaceOrderId".
    static MarketplaceBrandAcceptance fromMap(const bj::object &map);
};

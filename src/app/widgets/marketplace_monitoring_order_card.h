#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"

#include <QWidget>

// A marketplace order as a card: per brand and branch order its items and bill, then the order's
// bill. Read-only.
class APP_EXPORT MarketplaceMonitoringOrderCard : public QWidget
{
    Q_OBJECT
public:
    MarketplaceMonitoringOrderCard(const AdminMarketplaceOrder &order, bool showMarketplaceOrderId,
                                   bool showCustomerInsights, QWidget *parent = nullptr);
};

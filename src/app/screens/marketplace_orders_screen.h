#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// Not part of this build yet: shows the page frame with a notice.
class APP_EXPORT MarketplaceOrdersScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit MarketplaceOrdersScreen(QWidget *parent = nullptr);
};

class MarketplaceOrderMonitoringService;

// The page of one marketplace order, where the single rider of the whole order is assigned.
// Not part of this build yet: a pushed page with its title and the notice; the caller awaits
// its closing.
class APP_EXPORT MarketplaceMonitoringDetailScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit MarketplaceMonitoringDetailScreen(QString marketplaceOrderId,
                                               MarketplaceOrderMonitoringService *service = nullptr,
                                               QWidget *parent = nullptr);
    const QString &marketplaceOrderId() const { return m_marketplaceOrderId; }

private:
    QString m_marketplaceOrderId;
};

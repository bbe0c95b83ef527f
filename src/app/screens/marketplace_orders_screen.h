#pragma once

#include "app_export.h"
#include "screen_models/marketplace_orders/marketplace_orders_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

class AppIconButton;
class MarketplaceOrderMonitoringService;
class QScrollArea;
class QVBoxLayout;

// "Order History": the tenant's marketplace orders, 20 a page, optionally for a range of days,
// kept current by the model (30 s tick in the foreground, resume, change events). An order
// opens its detail page; coming back reloads the page shown.
class APP_EXPORT MarketplaceOrdersScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit MarketplaceOrdersScreen(QWidget *parent = nullptr);
    ~MarketplaceOrdersScreen() override;

    MarketplaceOrdersModel *model() const { return m_model; }
    // "All dates", or "MMM d, yyyy – MMM d, yyyy".
    static QString rangeLabel(const std::optional<MarketplaceOrdersRange> &range);

    QCoro::Task<void> chooseDates();
    QCoro::Task<void> openOrder(QString orderId);

private:
    void render();
    void renderCards();
    QWidget *headerPanel();
    int cardWidth() const;

    MarketplaceOrdersModel *m_model;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_pager;
    QWidget *m_cards = nullptr;
    AppIconButton *m_refresh = nullptr;
    MarketplaceOrdersModel::PagePtr m_cardsPage;
    bool m_renderQueued = false;
};

// The marketplace order detail page. This build shows the page frame with a notice; the
// whole detail page with its actions comes with its own work.
class APP_EXPORT MarketplaceMonitoringDetailScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    MarketplaceMonitoringDetailScreen(QString orderId, MarketplaceOrderMonitoringService &service, QWidget *parent = nullptr);
    const QString &orderId() const { return m_orderId; }

private:
    QString m_orderId;
};

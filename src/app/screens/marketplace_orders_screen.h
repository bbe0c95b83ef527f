#pragma once

#include "app_export.h"
#include "screen_models/marketplace_orders/marketplace_monitoring_detail_model.h"
#include "screen_models/marketplace_orders/marketplace_orders_model.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>

class AppIconButton;
class MarketplaceDeliveryPanel;
class MarketplaceMonitoringOrderCard;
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
    // Makes the card of the next order of the shown page and returns it.
    QWidget *appendCard();
    // Whether the cards made so far end less than a screen below the view (orders are left).
    bool cardsWanted() const;
    void scheduleCardWork();
    void customEvent(QEvent *event) override;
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
    // What the rows were last made from.
    struct RenderedState {
        bool loading = false;
        MarketplaceOrdersModel::PagePtr page;
        std::optional<QString> error;
        std::optional<MarketplaceOrdersRange> range;
        int pageIndex = 0;
        bool wide = false;
        bool operator==(const RenderedState &) const = default;
    };
    std::optional<RenderedState> m_rendered;
    MarketplaceOrdersModel::PagePtr m_cardsPage;
    // The cards of the shown page's first orders, in page order.
    QList<MarketplaceMonitoringOrderCard *> m_built;
    // Cards of replaced pages, hidden, deleted one a turn.
    QList<QPointer<QWidget>> m_retiredCards;
    bool m_cardWorkPosted = false;
    bool m_renderQueued = false;
};

// Makes the detail page's dialogs (tests answer them instead).
using MarketplaceDetailPortFactory = std::function<MarketplaceDetailPort(QWidget *page)>;

// One marketplace order in full: the accept panel, the order card and the whole-order status
// panel, kept current by its model (30 s tick in the foreground, resume, change events).
class APP_EXPORT MarketplaceMonitoringDetailScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    MarketplaceMonitoringDetailScreen(QString orderId, MarketplaceOrderMonitoringService &service, QWidget *parent = nullptr);
    ~MarketplaceMonitoringDetailScreen() override;

    const QString &orderId() const;
    MarketplaceMonitoringDetailModel *model() const { return m_model; }
    // Empty: the real dialogs.
    static void setPortFactoryForTesting(MarketplaceDetailPortFactory factory);

private:
    static MarketplaceDetailPortFactory &portFactory();
    void render();

    MarketplaceMonitoringDetailModel *m_model = nullptr;
    QPointer<MarketplaceDeliveryPanel> m_deliveryPanel;
    QScrollArea *m_scroll = nullptr;
    AppIconButton *m_refresh = nullptr;
    bool m_renderQueued = false;
};

#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "models/admin_marketplace_order.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AdminProfile;
class AppTimer;
class MarketplaceOrderMonitoringService;

// The questions the detail page asks its user, answered by the page's dialogs (or a test).
struct MarketplaceDetailPort {
    using OrderChanged = std::function<void(const AdminMarketplaceOrder &)>;
    using Unavailable = std::function<void()>;
    // The brand acceptance dialog for `order`: the acceptance, or none.
    std::function<QCoro::Task<std::optional<MarketplaceBrandAcceptance>>(AdminMarketplaceOrder order, OrderChanged onOrderChanged,
                                                                         Unavailable onUnavailable)>
        acceptBrands;
    // The whole-order confirmation: true when confirmed.
    std::function<QCoro::Task<bool>(bool isDispatch)> confirmProgress;
    // A message to the user.
    std::function<void(const QString &text)> message;
};

// One marketplace order in full and the whole-order actions: accepting waiting pickups on the
// customer's behalf and moving the whole order on. Every action reads the order again before it
// asks and before it sends; a load overtaken by an action or a newer load is dropped; anything
// fetched for another signed-in account is never kept.
class APP_EXPORT MarketplaceMonitoringDetailModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{30000};
    static inline const QString orderChangedText = QStringLiteral("Order changed. Review its current status.");

    // `service` null: the process-wide one.
    MarketplaceMonitoringDetailModel(QString orderId, MarketplaceOrderMonitoringService *service, MarketplaceDetailPort port,
                                     QObject *parent = nullptr);
    ~MarketplaceMonitoringDetailModel() override;

    const QString &orderId() const { return m_orderId; }
    MarketplaceOrderMonitoringService *service() const { return m_service; }
    const std::optional<AdminMarketplaceOrder> &order() const { return m_order; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool acceptanceEnabled() const { return m_acceptanceEnabled; }
    bool acceptanceUnavailable() const { return m_acceptanceUnavailable; }

    // A whole order ("TENANT") for a tenant owner or branch manager.
    bool canManage() const;
    bool canAccept() const;
    bool showsAcceptPanel() const { return canAccept() && m_order && !m_order->pendingBrands().isEmpty(); }
    // The whole-order status panel's line.
    static QString progressionText(const AdminMarketplaceOrder &order);

    void start();
    void close();
    bool isOpen() const { return m_open; }

    QCoro::Task<void> load();
    QCoro::Task<void> acceptBrands();
    QCoro::Task<void> progress(QString action);

Q_SIGNALS:
    void changed();

private:
    void tick();
    void cleanUp(const std::shared_ptr<const AdminProfile> &profile);
    // An action holds the page busy and outdates any load running; the profile it belongs to.
    std::shared_ptr<const AdminProfile> beginAction();
    // After each await of an action: a page gone drops the cached orders; a page closed, or one
    // signed in as someone else, is cleaned up. True while the action may go on.
    static bool actionGone(const QPointer<MarketplaceMonitoringDetailModel> &self);
    static bool actionGoesOn(const QPointer<MarketplaceMonitoringDetailModel> &self,
                             const std::shared_ptr<const AdminProfile> &profile);
    bool sameProfile(const std::shared_ptr<const AdminProfile> &profile) const;
    void say(const QString &text) const;

    QString m_orderId;
    MarketplaceOrderMonitoringService *m_service;
    MarketplaceDetailPort m_port;
    std::optional<AdminMarketplaceOrder> m_order;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_busy = false;
    bool m_acceptanceEnabled = false;
    bool m_acceptanceUnavailable = false;
    quint64 m_generation = 0;
    bool m_open = true;
    bool m_started = false;
    PagePolling m_pagePolling;
};

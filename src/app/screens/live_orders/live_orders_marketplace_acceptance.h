#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "screen_models/live_orders/live_order_actions.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class LiveOrdersBoardModel;
class QWidget;

// A branch order that is one brand's part of a marketplace order ("marketplaceOrderId") is not
// accepted on its own while the tenant sees the whole marketplace order: the tenant accepts
// the marketplace order on behalf of brands, which accepts every pending pickup of those
// brands at once. Before the board, the prompt or a card accepts such an order it comes here:
// the acceptance is checked (role, scope "TENANT", the order really contains this branch order,
// the tenant's marketplace capability freshly read), the brand acceptance dialog is shown, the
// outcome reported, the board's rows brought in line with the marketplace order and the board
// reloaded. One attempt at a time; a second one is answered at once as handled.
class APP_EXPORT LiveOrdersMarketplaceAcceptance : public QObject, public IncomingPromptMarketplaceGate
{
    Q_OBJECT
public:
    using OrderChanged = std::function<void(const AdminMarketplaceOrder &)>;
    using Unavailable = std::function<void()>;
    // Shows the brand acceptance dialog and waits: the acceptance, or nothing when it was
    // closed without one.
    using Presenter = std::function<QCoro::Task<std::optional<MarketplaceBrandAcceptance>>(
        AdminMarketplaceOrder, OrderChanged, Unavailable)>;

    // What the acceptance uses of the marketplace monitor and the brand acceptance dialog.
    struct Marketplace {
        std::function<QCoro::Task<AdminMarketplaceOrder>(QString)> details;
        std::function<QCoro::Task<bool>(bool refresh)> acceptanceEnabled;
        std::function<void()> invalidate;
        Presenter present;
    };
    // The monitor's calls, with the dialog opened over `dialogContext`'s window.
    static Marketplace defaultMarketplace(QWidget *dialogContext);

    // Neither is owned. `dialogContext` finds the window the dialog opens over (null: the root
    // navigator).
    LiveOrdersMarketplaceAcceptance(LiveOrdersBoardModel *board, LiveOrderActions *actions,
                                    QWidget *dialogContext = nullptr, QObject *parent = nullptr);
    ~LiveOrdersMarketplaceAcceptance() override;

    // Replaces the marketplace calls (tests); a member left empty keeps the default.
    void setMarketplace(Marketplace marketplace);
    // The prompt holds its search while an acceptance runs and never prompts the branch
    // orders handed to the dialog.
    void attachTo(LiveOrdersIncomingPrompt *prompt);

    bool isMarketplaceAcceptanceRunning() const override { return m_running; }
    // False: not a marketplace acceptance, the ordinary accept must run. True: handled here,
    // whatever the outcome.
    QCoro::Task<bool> tryAcceptMarketplaceOrder(bj::object order) override;
    // Brings the board's cached rows of this branch in line with the marketplace order's
    // fulfillment statuses (as local, never-sent status changes).
    void syncMarketplaceAcceptance(const AdminMarketplaceOrder &order, const bj::object &boardOrder);

    // "Accepted Grill, Pizza · 3 pickups updated." or the already-accepted text.
    static QString outcomeMessage(const MarketplaceBrandAcceptance &acceptance);

Q_SIGNALS:
    void runningChanged(bool running);
    // Branch orders of a marketplace order that reached the acceptance dialog.
    void ordersHandedOver(const QStringList &orderIds);

private:
    bool mounted() const;
    void setRunning(bool running);

    QPointer<LiveOrdersBoardModel> m_board;
    QPointer<LiveOrderActions> m_actions;
    QPointer<QWidget> m_dialogContext;
    Marketplace m_marketplace;
    bool m_running = false;
};

// The status actions' hooks with the marketplace hand-over added: rider checks go to `inner`
// (the board's own when null), accepts first to the marketplace acceptance.
class APP_EXPORT MarketplaceAcceptanceActionHooks : public LiveOrderActionHooks
{
public:
    explicit MarketplaceAcceptanceActionHooks(LiveOrdersMarketplaceAcceptance *acceptance,
                                              LiveOrderActionHooks *inner = nullptr);

    bool tracksRiderAssignment(const bj::object &cardSource) const override;
    QCoro::Task<std::optional<LiveOrderRiderAssignment>> checkRiderAssignment(bj::object cardSource) override;
    QCoro::Task<bool> tryAcceptMarketplaceOrder(bj::object cardSource) override;

private:
    QPointer<LiveOrdersMarketplaceAcceptance> m_acceptance;
    LiveOrderActionHooks *m_inner = nullptr;
};

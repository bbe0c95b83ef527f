#pragma once

#include "app_export.h"
#include "screens/live_orders/incoming_order_dialog.h"
#include "screens/live_orders/live_order_rider_neighbours.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "screens/live_orders/live_orders_marketplace_acceptance.h"

#include <memory>

// Everything the open board works with: the riders, the "New Order" prompt that runs while
// the board is open, the online payment review of a card, and the marketplace acceptance that
// takes over accepting a brand's part of a marketplace order (from a card, the prompt or a
// status action).
class APP_EXPORT LiveOrderScreenNeighbours : public LiveOrderRiderNeighbours
{
    Q_OBJECT
public:
    // None is owned; `board`, `actions` and `context` belong to the screen that owns this.
    LiveOrderScreenNeighbours(LiveOrdersBoardModel *board, LiveOrderActions *actions, QWidget *context,
                              QObject *parent = nullptr);
    ~LiveOrderScreenNeighbours() override;

    LiveOrdersIncomingPrompt *prompt() const { return m_prompt; }
    LiveOrdersMarketplaceAcceptance *acceptance() const { return m_acceptance; }

    void boardStarted() override;
    void boardBranchChanged() override;
    void boardClosing() override;
    LiveOrderActionHooks *actionHooks() override { return &m_hooks; }
    bool isMarketplaceAcceptanceRunning() const override;
    bool reviewOnlinePayment(const QString &orderId, const bj::object &source, const QString &status) override;

private:
    IncomingPromptWidgetUi m_promptUi;
    LiveOrdersMarketplaceAcceptance *m_acceptance;
    MarketplaceAcceptanceActionHooks m_hooks;
    LiveOrdersIncomingPrompt *m_prompt;
};

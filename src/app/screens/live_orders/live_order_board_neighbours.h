#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_card_rules.h"

#include <QObject>
#include <QString>

class LiveOrderActionHooks;
class QWidget;

// What the board takes from its neighbours: the rider of each delivery order with the
// active-rider probe, the assign and contact flows, the payment review, the marketplace
// acceptance, the incoming-order prompt and the customer history strip. This base answers as a
// board without them: it follows no rider (every order moves on with its plain status action),
// prompts for nothing, shows no customer strip and opens the order's details for a payment
// review. Subclasses supply the real answers; the screen redraws on `changed`.
class APP_EXPORT LiveOrderBoardNeighbours : public QObject
{
    Q_OBJECT
public:
    explicit LiveOrderBoardNeighbours(QObject *parent = nullptr);
    ~LiveOrderBoardNeighbours() override;

    // ---- the board's life ----
    // The board runs (once), follows another branch, and closes.
    virtual void boardStarted();
    virtual void boardBranchChanged();
    virtual void boardClosing();

    // ---- riders ----
    // The board follows this order's rider (a delivery order that is ready or dispatched,
    // seen by anyone but a rider).
    virtual bool tracksRiderAssignment(const bj::object &source) const;
    // The signed-in role assigns riders and this is a delivery order.
    virtual bool needsRiderCheck(const bj::object &source) const;
    virtual LiveOrderCardRiderState riderStateFor(const bj::object &source) const;
    // At least one active rider, none, or unknown for the current profile and branch.
    virtual std::optional<bool> activeRiders() const;
    virtual bool isCheckingActiveRiders() const;
    virtual bool lastRiderCheckForOtherScope() const;
    virtual QString assigningOrderId() const;
    virtual QString contactingOrderId() const;
    virtual void refreshActiveRiders();
    // Looks up the riders of these orders (cached answers are reused unless forced).
    virtual void refreshRiderAssignments(const QList<bj::object> &sources, bool force);
    virtual void assignReadyOrder(const QString &orderId, const bj::object &source);
    virtual void contactAssignedRider(const bj::object &source, const QString &riderId, bool whatsApp);
    // The rider check of a dispatch or delivery; null keeps the actions' own defaults.
    virtual LiveOrderActionHooks *actionHooks();

    // ---- payment review and marketplace acceptance ----
    virtual bool isMarketplaceAcceptanceRunning() const;
    // True when it took the press over; false lets the board open the order's details.
    virtual bool reviewOnlinePayment(const QString &orderId, const bj::object &source, const QString &status);

    // ---- customer history strip ----
    // The compact strip of a card, or null for none.
    virtual QWidget *customerStrip(const QString &orderId, const bj::object &source,
                                   const std::optional<QString> &marketplaceOrderId, bool compact);

Q_SIGNALS:
    // Something a card reads changed.
    void changed();
};

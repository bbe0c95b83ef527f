#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_actions.h"
#include "screens/live_orders/live_order_board_neighbours.h"
#include "screens/live_orders/live_order_rider_actions.h"
#include "screen_models/live_orders/live_order_rider_assignments.h"

#include <QPointer>

class AppTimer;
class LiveOrdersBoardModel;

// The board's neighbours with riders: the per-order assignment cache and the rider flows
// answer the cards, the 45 s rider tick follows the open stage's delivery orders, and a
// dispatch or delivery first checks the order's rider. The customer strip is the customer
// feature's.
class APP_EXPORT LiveOrderRiderNeighbours : public LiveOrderBoardNeighbours,
                                            public LiveOrderRiderBoard,
                                            public LiveOrderActionHooks
{
    Q_OBJECT
public:
    // None is owned; `board`, `actions` and `context` belong to the screen that owns this.
    LiveOrderRiderNeighbours(LiveOrdersBoardModel *board, LiveOrderActions *actions, QWidget *context,
                             QObject *parent = nullptr);
    ~LiveOrderRiderNeighbours() override;

    LiveOrderRiderAssignments *assignments() { return &m_assignments; }
    LiveOrderRiderActions *riders() { return &m_riders; }

    // ---- LiveOrderBoardNeighbours ----
    bool tracksRiderAssignment(const bj::object &source) const override;
    bool needsRiderCheck(const bj::object &source) const override;
    LiveOrderCardRiderState riderStateFor(const bj::object &source) const override;
    std::optional<bool> activeRiders() const override;
    bool isCheckingActiveRiders() const override;
    QString assigningOrderId() const override;
    QString contactingOrderId() const override;
    void refreshActiveRiders() override;
    void refreshRiderAssignments(const QList<bj::object> &sources, bool force) override;
    void assignReadyOrder(const QString &orderId, const bj::object &source) override;
    void contactAssignedRider(const bj::object &source, const QString &riderId, bool whatsApp) override;
    LiveOrderActionHooks *actionHooks() override { return this; }
    QWidget *customerStrip(const QString &orderId, const bj::object &source,
                           const std::optional<QString> &marketplaceOrderId, bool compact) override;

    // ---- LiveOrderRiderBoard ----
    bool boardExists() const override;
    std::optional<QString> marketplaceOrderIdOf(const bj::object &order) const override;
    void showMessage(const QString &text, AppToastType type, bool sensitive) override;
    QCoro::Task<void> handleStatusAction(QString action, QString currentStatus, QString orderId,
                                         bj::object row) override;
    void forgetOrderDetails(const QString &orderId) override;
    void refreshBucketCounts() override;
    QWidget *dialogContext() const override { return m_context; }

    // ---- LiveOrderActionHooks (tracksRiderAssignment is shared with the cards) ----
    QCoro::Task<std::optional<LiveOrderRiderAssignment>> checkRiderAssignment(bj::object cardSource) override;

private:
    LiveOrderRiderOrder orderOf(const bj::object &source) const;
    QList<LiveOrderRiderOrder> trackedOrders() const;

    QPointer<LiveOrdersBoardModel> m_board;
    QPointer<LiveOrderActions> m_actions;
    QPointer<QWidget> m_context;
    LiveOrderRiderAssignments m_assignments;
    LiveOrderRiderActions m_riders;
    AppTimer *m_ridersTimer = nullptr;
};

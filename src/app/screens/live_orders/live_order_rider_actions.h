#pragma once

// The board's rider gates, the active-rider probe, and the flows that assign a rider to a
// ready delivery order and call or message the assigned rider.
//
// Wiring on the board:
//   - implement LiveOrderRiderBoard and create one LiveOrderRiderActions with the board's
//     LiveOrderRiderAssignments; rebuild whenever `changed` fires;
//   - cards: the state from LiveOrderRiderAssignments::stateFor(LiveOrderRiderOrder::fromRow(
//     cardSource, marketplaceOrderId(cardSource))) when tracksRiderAssignment(status, orderType)
//     of the card source holds; needsRiderCheck(orderType); hasActiveRiders(),
//     isLoadingActiveRiders(), assigningOrderId(), contactingOrderId();
//   - a card's "DISPATCH" on an order that needs a rider check and has no rider: unknown
//     hasActiveRiders() → refreshActiveRiders(); true → assignReadyOrder(); false → the plain
//     dispatch;
//   - call refreshActiveRiders() when the board starts and on a branch change; every
//     ridersInterval call ridersTick() with the tracked card sources of the open stage's rows;
//   - after a stage snapshot that is not waiting and has no error, refresh the tracked card
//     sources of the shown rows without force after the frame, if isCurrentScope() of the scope
//     captured at that build still holds.
// Order types and statuses are passed trimmed and upper-cased, as the board's readers give them.

#include "app_export.h"
#include "widgets/eligible_rider_picker.h"
#include "models/admin_profile.h"
#include "screen_models/live_orders/live_order_rider_assignments.h"
#include "widgets/app_feedback.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What the rider flows need of the board.
class APP_EXPORT LiveOrderRiderBoard
{
public:
    virtual ~LiveOrderRiderBoard();

    // The board is still shown (not disposed).
    virtual bool boardExists() const = 0;
    // The marketplace order id of an order map, as the board's reader gives it.
    virtual std::optional<QString> marketplaceOrderIdOf(const bj::object &order) const = 0;
    // A passing message; `sensitive` texts are cleaned before they are shown.
    virtual void showMessage(const QString &text, AppToastType type, bool sensitive) = 0;
    // The status action path of the board's cards.
    virtual QCoro::Task<void> handleStatusAction(QString action, QString currentStatus, QString orderId,
                                                 bj::object row)
        = 0;
    virtual void forgetOrderDetails(const QString &orderId) = 0;
    virtual void refreshBucketCounts() = 0;
    // Where the picker opens; null: the root navigator.
    virtual QWidget *dialogContext() const { return nullptr; }
};

// The signed-in profile and the selected branch a step started under.
struct APP_EXPORT LiveOrderRiderScope {
    std::shared_ptr<const AdminProfile> profile;
    std::optional<QString> branchId;

    bool operator==(const LiveOrderRiderScope &) const = default;
    static LiveOrderRiderScope current();
};

struct APP_EXPORT RiderPickerRequest {
    QString orderLabel; // "#" + the order number, or empty
    std::optional<QString> subtitle;
    bool allowDispatchWithoutAssigning = false;
    EligibleRiderLoader loader;
};

class APP_EXPORT LiveOrderRiderActions : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds ridersInterval{45};
    using RiderPicker = std::function<QCoro::Task<std::optional<RiderPickerResult>>(RiderPickerRequest)>;

    // Neither is owned; `assignments` must outlive this object.
    LiveOrderRiderActions(LiveOrderRiderBoard *board, LiveOrderRiderAssignments *assignments,
                          QObject *parent = nullptr);
    ~LiveOrderRiderActions() override;

    // Replaces the eligible-rider picker (tests); null restores showEligibleRiderPicker.
    void setRiderPicker(RiderPicker picker);

    // ---- gates ----
    // Tenant owners and branch managers.
    static bool canAssignRiders(AdminRole role);
    bool canAssignRiders() const;
    // An empty type, "DELIVERY" and "HOME_DELIVERY".
    static bool isDeliveryOrderType(const QString &orderType);
    bool needsRiderCheck(const QString &orderType) const;
    // Not a rider, "READY" or "DISPATCHED", a delivery order.
    bool tracksRiderAssignment(const QString &status, const QString &orderType) const;
    bool isCurrentScope(const LiveOrderRiderScope &scope) const;

    // ---- state the cards read ----
    // Whether the tenant has an active rider; nothing when unknown or probed for another scope.
    std::optional<bool> hasActiveRiders() const;
    bool isLoadingActiveRiders() const { return m_loadingActiveRiders; }
    std::optional<QString> assigningOrderId() const { return m_assigningOrderId; }
    std::optional<QString> contactingOrderId() const { return m_contactingOrderId; }

    // ---- flows ----
    QCoro::Task<void> refreshActiveRiders();
    // The 45 s tick: the probe, then a forced check of the tracked orders.
    QCoro::Task<void> ridersTick(QList<LiveOrderRiderOrder> trackedOrders);
    // Ignored while another assignment runs.
    QCoro::Task<void> assignReadyOrder(QString orderId, bj::object row);
    // Ignored while another contact runs. `riderId` is the rider the card shows.
    QCoro::Task<void> contactAssignedRider(bj::object row, QString riderId, bool whatsapp);

Q_SIGNALS:
    // Something the cards draw changed: rebuild.
    void changed();

private:
    bool boardExists() const;
    LiveOrderRiderOrder orderOf(const bj::object &row) const;
    void showFailure(std::exception_ptr error, const LiveOrderRiderScope &scope, AppToastType type);
    QCoro::Task<std::optional<bj::object>> readyDetails(QString orderId);
    QCoro::Task<QList<EligibleRiderChoice>> loadEligibleRiders(LiveOrderRiderScope scope, QString branchId,
                                                               QString orderId,
                                                               std::optional<QString> marketplaceId);

    LiveOrderRiderBoard *m_board = nullptr;
    QPointer<LiveOrderRiderAssignments> m_assignments;
    RiderPicker m_picker;

    std::optional<bool> m_hasActiveRiders;
    bool m_loadingActiveRiders = false;
    std::optional<LiveOrderRiderScope> m_ridersScope;
    int m_ridersGeneration = 0;
    std::optional<QString> m_assigningOrderId;
    std::optional<QString> m_contactingOrderId;
};

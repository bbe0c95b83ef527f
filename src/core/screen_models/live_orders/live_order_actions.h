#pragma once

#include "app_export.h"
#include "models/admin_profile.h"
#include "screen_models/live_orders/live_order_rider_assignments.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class LiveOrdersBoardModel;

// Where the status actions hand over to rider assignment and marketplace acceptance. The
// defaults answer "not applicable": no order is tracked for a rider and no order is a
// marketplace acceptance, so every action goes straight to the server.
class APP_EXPORT LiveOrderActionHooks
{
public:
    virtual ~LiveOrderActionHooks();

    // A dispatch or delivery of this order first checks its rider.
    virtual bool tracksRiderAssignment(const bj::object &cardSource) const;
    // The order's current assignment; nothing when no answer came (the action then stops).
    virtual QCoro::Task<std::optional<LiveOrderRiderAssignment>> checkRiderAssignment(bj::object cardSource);
    // True when the marketplace acceptance took the order over.
    virtual QCoro::Task<bool> tryAcceptMarketplaceOrder(bj::object cardSource);
};

// The questions and pages the actions open. The screen supplies LiveOrdersWidgetUi; tests
// answer them directly.
class APP_EXPORT LiveOrdersUi
{
public:
    virtual ~LiveOrdersUi();

    // The chosen reason, or nothing when the user backs out.
    virtual QCoro::Task<std::optional<QString>> promptCancelReason() = 0;
    // True when the user confirms dispatching (or delivering) with the named rider.
    virtual QCoro::Task<bool> confirmDeliveryProgress(bool dispatch, QString riderName) = 0;
    virtual void openOrderDetails(QString orderId, std::optional<QString> marketplaceOrderId) = 0;
    virtual void openReceiptPrint(QString orderId, bj::object order) = 0;
};

// The status actions of the board's cards: accept, start cooking, mark ready, dispatch, mark
// delivered and cancel with a reason. The change shows at once on the board, is reconciled
// with the server afterwards, and every outcome is reported through the board's `message`.
// After an accept the receipt is printed on the automatic printers and the WhatsApp receipt
// sent when those are set up.
class APP_EXPORT LiveOrderActions : public QObject
{
    Q_OBJECT
public:
    // `board` and `ui` are not owned; `ui` may be null (no prompts: cancelling does nothing).
    LiveOrderActions(LiveOrdersBoardModel *board, LiveOrdersUi *ui, QObject *parent = nullptr);
    ~LiveOrderActions() override;

    // Not owned; null restores the "not applicable" answers.
    void setHooks(LiveOrderActionHooks *hooks);

    // Orders whose action runs; their card buttons are disabled.
    const QSet<QString> &actionOrderIds() const { return m_actionOrderIds; }

    // A card's action button: one action per order at a time, a second press is ignored.
    QCoro::Task<void> handleStatusAction(QString action, QString currentStatus, QString orderId, bj::object row);
    QCoro::Task<void> performStatusAction(QString action, QString currentStatus, QString orderId, bj::object row);
    QCoro::Task<std::optional<bj::object>> setAction(QString action, QString orderId,
                                                     std::optional<QString> cancelReason = std::nullopt);
    // Asks for a reason, then cancels; backing out of the question changes nothing.
    QCoro::Task<void> handleCancel(QString currentStatus, QString orderId, bj::object row);
    QCoro::Task<std::optional<QString>> promptCancelReason();
    QCoro::Task<void> maybeAutoprintAcceptedOrder(QString orderId, bj::object row,
                                                  std::optional<bj::object> response = std::nullopt);
    QCoro::Task<void> maybeSendWhatsAppReceiptForAcceptedOrder(QString orderId, bj::object row,
                                                               std::optional<bj::object> response = std::nullopt);
    void openOrderDetails(const QString &orderId, const bj::object &row);
    QCoro::Task<void> openReceiptForOrder(QString orderId, bj::object row);

Q_SIGNALS:
    void actionOrdersChanged();

private:
    struct Scope {
        std::shared_ptr<const AdminProfile> profile;
        std::optional<QString> branchId;
        bool operator==(const Scope &) const = default;
    };
    static Scope currentScope();

    bool boardExists() const;
    void refreshAlarmAndCounts();
    // The dispatch/delivery check: the row to go on with (overlaid by the server's details
    // when it checked them), or nothing when the action stops here.
    QCoro::Task<std::optional<bj::object>> riderCheckedRow(QString action, QString orderId, bj::object row);

    QPointer<LiveOrdersBoardModel> m_board;
    LiveOrdersUi *m_ui = nullptr;
    LiveOrderActionHooks m_defaultHooks;
    LiveOrderActionHooks *m_hooks = nullptr;
    QSet<QString> m_actionOrderIds;
};

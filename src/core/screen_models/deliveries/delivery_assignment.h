#pragma once

#include "app_export.h"
#include "screen_models/deliveries/cash_settlement.h"
#include "utils/app_toast_type.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

// What the deliveries screen's flows need drawn: for the queue the rider picker, the reason
// prompt, the marketplace order's page and the history sheet; for the riders the rider's day,
// the deactivation question and the rider form; for the cash the settlement dialog; and the
// feedback. The deliveries screen implements it with its pages and dialogs; tests script it.
// Each awaited call completes when the user has finished with what it opened.
class APP_EXPORT DeliveryAssignmentPort
{
public:
    using RowsLoader = std::function<QCoro::Task<QList<bj::object>>()>;

    // What the history sheet shows beside the events it loads itself.
    struct HistorySheet {
        QString orderLabel; // the order number, else the order id
        QString rowRiderId;
        QString rowRiderName;
        QList<bj::object> riderRows; // the riders tab's current page
        RowsLoader loader;
    };

    // The rider's day to open: performance first, or the route.
    struct RiderDay {
        QString riderId;
        std::optional<QString> branchId;
        QString range;
        bool openRoute = false;
    };

    // What the settlement dialog shows and how it reads and sends.
    struct CashSettlementSheet {
        QString riderName;
        QString branchLabel;
        CashSettlementModel::Loader loader;
        CashSettlementModel::Submit submit;
    };

    virtual ~DeliveryAssignmentPort() = default;

    // The chosen rider's id; none when the picker was closed. The loader gives the
    // eligible-rider rows of the order.
    virtual QCoro::Task<std::optional<QString>> pickRider(RowsLoader loader, QString orderLabel) = 0;
    // The entered reason, trimmed (possibly empty); none when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> promptReason(QString title) = 0;
    // Pushes the marketplace order's page and completes when the user has left it.
    virtual QCoro::Task<void> openMarketplaceOrder(QString marketplaceOrderId) = 0;
    virtual QCoro::Task<void> showHistory(HistorySheet sheet) = 0;
    // Pushes the rider's day and completes when the user has left it.
    virtual QCoro::Task<void> openRiderDay(RiderDay day) = 0;
    // True only when the user confirmed "Deactivate rider?" for the rider `text` names.
    virtual QCoro::Task<bool> confirmDeactivation(QString text) = 0;
    // The rider as saved by the rider form (for `rider`, or a new rider for `branchId`); none
    // when the form was left without saving.
    virtual QCoro::Task<std::optional<bj::object>> openRiderForm(std::optional<bj::object> rider,
                                                                 std::optional<QString> branchId)
        = 0;
    // True when a settlement was recorded; false for "Cancel".
    virtual QCoro::Task<bool> settleCash(CashSettlementSheet sheet) = 0;
    virtual void showToast(const QString &text, AppToastType type) = 0;
    // An error text shown as an error snack bar, cleaned for display.
    virtual void showSensitiveSnackBar(const QString &text) = 0;
};

// How the assignment history sheet reads its events.
namespace delivery::history {

enum class EventIcon { errorOutline,
                       personRemoved,
                       taskDone,
                       payments,
                       route,
                       personAdded,
                       history };

struct EventStyle {
    EventIcon icon = EventIcon::history;
    QRgb color = 0xFFFFC107;
};

// The first rule whose word the upper-cased event type contains; "UNASSIGN" before "ASSIGN".
APP_EXPORT EventStyle eventStyle(const QString &eventType);
// "eventType" upper-cased, "EVENT" when blank.
APP_EXPORT QString eventType(const bj::object &event);
// "n events", "1 event", "—" after a failure.
APP_EXPORT QString countText(qsizetype count, bool failed);
// The event's rider name, else the row's rider for the same id, else the riders page's name
// for the id, else the id, else "Not recorded".
APP_EXPORT QString riderLabel(const bj::object &event, const QString &rowRiderId, const QString &rowRiderName,
                              const QList<bj::object> &riderRows);
// "Ready to Assigned" when both statuses are set and differ, the new status alone otherwise;
// empty without either.
APP_EXPORT QString transitionText(const bj::object &event);
// "createdAt" as "d MMM yyyy, h:mm a" in local time, or "Time not recorded".
APP_EXPORT QString timeText(const bj::object &event);
// The pretty "actorRole", or "Unknown Actor".
APP_EXPORT QString actorText(const bj::object &event);
// The event drawn while the history loads.
APP_EXPORT bj::object placeholderEvent();

} // namespace delivery::history

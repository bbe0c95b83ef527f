#pragma once

#include "app_export.h"
#include "screen_models/page_polling.h"
#include "models/marketplace_delivery_assignment.h"
#include "utils/app_toast_type.h"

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

// What the rider dialog gives back: the chosen rider and the trimmed note (possibly empty).
struct MarketplaceRiderChoice {
    QString riderId;
    QString note;
};

// The whole-order delivery panel's questions and messages, answered by its dialogs (or a test).
struct MarketplaceDeliveryPanelPort {
    std::function<QCoro::Task<std::optional<MarketplaceRiderChoice>>(QList<MarketplaceEligibleRider> riders,
                                                                     std::optional<MarketplaceDeliveryAssignment> current)>
        chooseRider;
    // The trimmed reason (possibly empty), or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> withdrawalReason;
    std::function<void(const QString &text, AppToastType type)> message;
};

// The one rider of a whole marketplace order: the assignment with its figures and pickups, and
// assigning, changing or withdrawing the rider. Each action reads the assignment before and
// after its dialog, so a change made elsewhere meanwhile stops it before anything is sent.
class APP_EXPORT MarketplaceDeliveryPanelModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{45000};

    MarketplaceDeliveryPanelModel(QString orderId, QString orderStatus, MarketplaceDeliveryPanelPort port, QObject *parent = nullptr);
    ~MarketplaceDeliveryPanelModel() override;

    const QString &orderId() const { return m_orderId; }
    const QString &orderStatus() const { return m_orderStatus; }
    const std::optional<MarketplaceDeliveryAssignment> &assignment() const { return m_assignment; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }

    // "DELIVERED", "COMPLETED", "CANCELLED", "REJECTED" or "FAILED", exactly.
    bool orderFinished() const;
    // No assignment change once a pickup started or the order finished.
    bool locked() const;

    // A new order: the assignment is dropped and loaded again. A new status only relocks.
    void setOrderId(const QString &orderId);
    void setOrderStatus(const QString &status);

    void start();
    void close();

    // True when the panel now holds a fresh answer for the same signed-in account.
    QCoro::Task<bool> load();
    QCoro::Task<void> chooseRider();
    QCoro::Task<void> withdraw();

    // Minor units as "<currency> #,##0.00" without binary rounding: 125050 → "PKR 1,250.50".
    static QString money(const QString &currency, qint64 minor);
    // The assignment line and the state word of a pickup.
    static QString assignmentLine(const std::optional<MarketplaceDeliveryAssignment> &assignment);
    static QString pickupState(const MarketplaceDeliveryPickup &pickup);

Q_SIGNALS:
    void changed();

private:
    void reloadUnlessBusy(const char *context);
    void say(const QString &text, AppToastType type) const;
    // Both actions run alike: busy, the assignment reloaded first, `step` only when that load is
    // current; a failure reloads the assignment and is shown.
    QCoro::Task<void> runAction(std::function<QCoro::Task<void>(std::shared_ptr<const AdminProfile> profile)> step);
    // A choice made in a dialog is sent only when the reloaded order still allows it, for the same
    // user; the answer replaces the assignment.
    QCoro::Task<void> sendAfterRecheck(std::shared_ptr<const AdminProfile> profile, std::function<bool()> stillAllowed,
                                       std::function<QCoro::Task<MarketplaceDeliveryAssignment>()> send,
                                       QString doneText);

    QString m_orderId;
    QString m_orderStatus;
    MarketplaceDeliveryPanelPort m_port;
    std::optional<MarketplaceDeliveryAssignment> m_assignment;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_busy = false;
    quint64 m_generation = 0;
    bool m_open = true;
    bool m_started = false;
    PagePolling m_pagePolling;
};

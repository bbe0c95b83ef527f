#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/marketplace_orders/marketplace_delivery_panel_model.h"
#include "screens/marketplace_orders/order_history_loading.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class AppElevatedButton;

// Chooses the one rider of a whole order, with an optional note (at most 1000 UTF-16 units).
class APP_EXPORT MarketplaceRiderDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int noteLimit = 1000;
    MarketplaceRiderDialog(QList<MarketplaceEligibleRider> riders, const std::optional<MarketplaceDeliveryAssignment> &current,
                           QWidget *parent = nullptr);
    std::optional<QString> selectedRiderId() const { return m_selected; }
    void selectRider(const QString &riderId);
    QString note() const;
    std::optional<MarketplaceRiderChoice> choice() const;

private:
    QList<MarketplaceEligibleRider> m_riders;
    std::optional<QString> m_selected;
    QPlainTextEdit *m_note = nullptr;
    QButtonGroup *m_group = nullptr;
    AppElevatedButton *m_save = nullptr;
};

// Asks for an optional reason (at most 1000 UTF-16 units) before the rider is withdrawn.
class APP_EXPORT MarketplaceWithdrawalDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int reasonLimit = 1000;
    explicit MarketplaceWithdrawalDialog(QWidget *parent = nullptr);
    QString reason() const;

private:
    QLineEdit *m_reason = nullptr;
};

// "Whole-order delivery": the rider of a whole marketplace order, its figures and pickups, and
// the assign, change and withdraw actions (its model holds the state and flows).
class APP_EXPORT MarketplaceDeliveryPanel : public OrderHistoryCardSurface
{
    Q_OBJECT
public:
    using PortFactory = std::function<MarketplaceDeliveryPanelPort(QWidget *panel)>;

    MarketplaceDeliveryPanel(QString orderId, QString orderStatus, QWidget *parent = nullptr);
    ~MarketplaceDeliveryPanel() override;
    MarketplaceDeliveryPanelModel *model() const { return m_model; }
    // A new order id reloads; a new status only relocks.
    void setOrder(const QString &orderId, const QString &orderStatus);
    // Empty: the real dialogs and toasts.
    static void setPortFactoryForTesting(PortFactory factory);

private:
    static PortFactory &portFactory();
    void render();

    MarketplaceDeliveryPanelModel *m_model;
    bool m_renderQueued = false;
};

#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

class MarketplaceOrderMonitoringService;
class QCheckBox;
class QLabel;
class QVBoxLayout;
class AppElevatedButton;

// Accepts brands of a marketplace order on their behalf. A successful acceptance reports the
// accepted order through `onOrderChanged` and closes with the acceptance (value()). A refusal
// with 400 or 409 reloads the order and reports it (or `onUnavailable` when it can no longer
// be loaded as a "TENANT" order); 401, 403 and 404 report `onUnavailable` and close, and after
// 403 the marketplace capability is refreshed and a reloadable order reported as changed.
class APP_EXPORT MarketplaceBrandAcceptanceDialog : public AppDialog
{
    Q_OBJECT
public:
    using OrderChanged = std::function<void(const AdminMarketplaceOrder &)>;
    using Unavailable = std::function<void()>;

    MarketplaceBrandAcceptanceDialog(AdminMarketplaceOrder order, MarketplaceOrderMonitoringService *service,
                                     OrderChanged onOrderChanged, Unavailable onUnavailable,
                                     QWidget *parent = nullptr);

    // The brands ticked now.
    QStringList selectedBrandIds() const;
    std::optional<MarketplaceBrandAcceptance> acceptance() const { return m_acceptance; }
    QCoro::Task<void> acceptSelected();

    // Opens the dialog over `context`'s window (root navigator when null) and waits for it.
    static QCoro::Task<std::optional<MarketplaceBrandAcceptance>> present(QWidget *context, AdminMarketplaceOrder order,
                                                                          OrderChanged onOrderChanged,
                                                                          Unavailable onUnavailable);

private:
    void showOrder();
    QCoro::Task<std::optional<AdminMarketplaceOrder>> reloadTenantOrder();

    AdminMarketplaceOrder m_order;
    MarketplaceOrderMonitoringService *m_service = nullptr;
    OrderChanged m_onOrderChanged;
    Unavailable m_onUnavailable;
    std::optional<MarketplaceBrandAcceptance> m_acceptance;
    QVBoxLayout *m_brandsLayout = nullptr;
    QList<QCheckBox *> m_boxes;
    QLabel *m_error = nullptr;
    AppElevatedButton *m_accept = nullptr;
    bool m_saving = false;
};

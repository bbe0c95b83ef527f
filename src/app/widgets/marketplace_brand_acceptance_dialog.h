#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "navigation/app_dialog.h"
#include "screen_models/marketplace_orders/marketplace_brand_acceptance_model.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

class MarketplaceOrderMonitoringService;
class QScrollArea;
class QVBoxLayout;

// Accepts the waiting pickups of chosen brands of a marketplace order on their behalf: choose
// brands, review, confirm. The barrier never closes it and Escape does nothing while the
// request runs. It finishes Accepted with the acceptance (acceptance()) after a success, else
// Rejected; the opener learns of newer order states and lost access through the callbacks.
class APP_EXPORT MarketplaceBrandAcceptanceDialog : public AppDialog
{
    Q_OBJECT
public:
    using OrderChanged = MarketplaceBrandAcceptanceModel::OrderChanged;
    using Unavailable = MarketplaceBrandAcceptanceModel::Unavailable;

    MarketplaceBrandAcceptanceDialog(AdminMarketplaceOrder order, MarketplaceOrderMonitoringService *service,
                                     OrderChanged onOrderChanged, Unavailable onUnavailable, QWidget *parent = nullptr);

    MarketplaceBrandAcceptanceModel *model() const { return m_model; }
    std::optional<MarketplaceBrandAcceptance> acceptance() const { return *m_acceptance; }
    // The acceptance as a value that outlives the dialog: the navigator may delete a closed
    // dialog before the code awaiting it resumes, so take this before awaiting.
    std::shared_ptr<const std::optional<MarketplaceBrandAcceptance>> outcome() const { return m_acceptance; }

    // Opens the dialog over `context`'s window (root navigator when null) and waits for it.
    static QCoro::Task<std::optional<MarketplaceBrandAcceptance>> present(QWidget *context, AdminMarketplaceOrder order,
                                                                          OrderChanged onOrderChanged,
                                                                          Unavailable onUnavailable);

    void reject() override;

private:
    void render();
    QWidget *summary() const;
    QWidget *brandCard(const MarketplaceMonitoringBrand &brand);

    MarketplaceBrandAcceptanceModel *m_model;
    std::shared_ptr<std::optional<MarketplaceBrandAcceptance>> m_acceptance = std::make_shared<std::optional<MarketplaceBrandAcceptance>>();
    QVBoxLayout *m_noticeSlot = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_content;
    QWidget *m_close = nullptr;
    class AppTextButton *m_left = nullptr;
    class AppElevatedButton *m_right = nullptr;
    bool m_renderQueued = false;
};

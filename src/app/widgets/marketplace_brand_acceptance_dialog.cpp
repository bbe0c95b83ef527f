#include "widgets/marketplace_brand_acceptance_dialog.h"

#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_typography.h"
#include "api/admin_api_core.h"
#include "navigation/app_navigator.h"
#include "widgets/app_loading_buttons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

MarketplaceBrandAcceptanceDialog::MarketplaceBrandAcceptanceDialog(AdminMarketplaceOrder order,
                                                                   MarketplaceOrderMonitoringService *service,
                                                                   OrderChanged onOrderChanged,
                                                                   Unavailable onUnavailable, QWidget *parent)
    : AppDialog(parent), m_order(std::move(order)), m_service(service ? service : &MarketplaceOrderMonitoringService::instance()), m_onOrderChanged(std::move(onOrderChanged)), m_onUnavailable(std::move(onUnavailable))
{
    setObjectName(QStringLiteral("marketplace-brand-acceptance"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(10);
    auto *title = new QLabel(QStringLiteral("Accept for brands"), this);
    AppTypography::apply(title, 18, 900);
    layout->addWidget(title);
    m_brandsLayout = new QVBoxLayout;
    layout->addLayout(m_brandsLayout);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setObjectName(QStringLiteral("marketplace-brand-acceptance-error"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("marketplace-brand-acceptance-cancel"));
    cancel->setOnPressed([this] {
        if (!m_saving)
            reject();
    });
    actions->addWidget(cancel);
    m_accept = new AppElevatedButton(QStringLiteral("Accept"), this);
    m_accept->setObjectName(QStringLiteral("marketplace-brand-acceptance-accept"));
    m_accept->setOnPressedAsync([this]() -> QCoro::Task<void> { return acceptSelected(); });
    actions->addWidget(m_accept);
    layout->addLayout(actions);
    showOrder();
}

void MarketplaceBrandAcceptanceDialog::showOrder()
{
    for (QCheckBox *box : std::as_const(m_boxes))
        box->deleteLater();
    m_boxes.clear();
    for (const MarketplaceMonitoringBrand &brand : std::as_const(m_order.brands)) {
        auto *box = new QCheckBox(brand.brandName, this);
        box->setObjectName(QStringLiteral("marketplace-brand-") + brand.brandId);
        box->setProperty("brandId", brand.brandId);
        box->setChecked(true);
        m_brandsLayout->addWidget(box);
        m_boxes.append(box);
    }
}

QStringList MarketplaceBrandAcceptanceDialog::selectedBrandIds() const
{
    QStringList ids;
    for (QCheckBox *box : m_boxes) {
        if (box->isChecked())
            ids.append(box->property("brandId").toString());
    }
    return ids;
}

QCoro::Task<std::optional<AdminMarketplaceOrder>> MarketplaceBrandAcceptanceDialog::reloadTenantOrder()
{
    try {
        QCoro::Task<AdminMarketplaceOrder> loading = m_service->details(m_order.id);
        AdminMarketplaceOrder order = co_await std::move(loading);
        if (order.scope == u"TENANT")
            co_return order;
    } catch (...) {
        // Not reloadable: unavailable.
    }
    co_return std::nullopt;
}

QCoro::Task<void> MarketplaceBrandAcceptanceDialog::acceptSelected()
{
    if (m_saving)
        co_return;
    QPointer<MarketplaceBrandAcceptanceDialog> self(this);
    m_saving = true;
    setDismissible(false);
    m_error->hide();
    std::optional<int> refusedStatus;
    QString failure;
    try {
        // The service raises the change stream itself, whatever the outcome.
        QCoro::Task<MarketplaceBrandAcceptance> sending = m_service->acceptBrands(m_order.id, selectedBrandIds());
        MarketplaceBrandAcceptance answer = co_await std::move(sending);
        if (!self)
            co_return;
        m_acceptance = std::move(answer);
        if (m_onOrderChanged)
            m_onOrderChanged(m_acceptance->order);
        m_saving = false;
        accept();
        co_return;
    } catch (const AdminApiException &e) {
        refusedStatus = e.statusCode();
        failure = e.toString();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;

    const int status = refusedStatus.value_or(0);
    if (status == 400 || status == 409) {
        QCoro::Task<std::optional<AdminMarketplaceOrder>> reloading = reloadTenantOrder();
        const std::optional<AdminMarketplaceOrder> order = co_await std::move(reloading);
        if (!self)
            co_return;
        if (order) {
            m_order = *order;
            showOrder();
            if (m_onOrderChanged)
                m_onOrderChanged(*order);
        } else if (m_onUnavailable) {
            m_onUnavailable();
        }
    } else if (status == 401 || status == 403 || status == 404) {
        if (m_onUnavailable)
            m_onUnavailable();
        if (status == 403) {
            QCoro::Task<bool> refreshing = m_service->acceptanceEnabled(true);
            co_await std::move(refreshing);
            QCoro::Task<std::optional<AdminMarketplaceOrder>> reloading = reloadTenantOrder();
            const std::optional<AdminMarketplaceOrder> order = co_await std::move(reloading);
            if (order && m_onOrderChanged)
                m_onOrderChanged(*order);
        }
        if (self) {
            m_saving = false;
            setDismissible(true);
            reject();
        }
        co_return;
    }
    m_saving = false;
    setDismissible(true);
    m_error->setText(failure);
    m_error->show();
}

QCoro::Task<std::optional<MarketplaceBrandAcceptance>> MarketplaceBrandAcceptanceDialog::present(
    QWidget *context, AdminMarketplaceOrder order, OrderChanged onOrderChanged, Unavailable onUnavailable)
{
    auto *dialog = new MarketplaceBrandAcceptanceDialog(std::move(order), &MarketplaceOrderMonitoringService::instance(),
                                                        std::move(onOrderChanged), std::move(onUnavailable));
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<MarketplaceBrandAcceptanceDialog> guard(dialog);
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->acceptance();
}

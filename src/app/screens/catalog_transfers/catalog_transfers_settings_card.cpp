/*
 * Shows a settings card that opens the catalog transfer page, and hides it when the service does
 * not allow transfers. The button's async action builds a new screen, pushes it and awaits that
 * push. Visibility is worked out in one place, which the constructor, the session signal and the
 * show event all call.
 */
#include "screens/catalog_transfers/catalog_transfers_settings_card.h"

#include "screens/catalog_transfers_screen.h"
#include "services/admin_session.h"
#include "services/catalog_transfer_service.h"
#include "theme/app_theme.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/line_icons.h"
#include "widgets/onboarding_panel.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>

namespace {

QCoro::Task<void> transfersCardOpen(QWidget *context)
{
    // The coroutine stays suspended on this task, so the button's action counts as running for as
    // long as the push does.
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(context, new CatalogTransfersScreen);
    co_await std::move(push);
}

} // namespace

CatalogTransfersSettingsCard::CatalogTransfersSettingsCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-catalog-transfers"));
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 14);
    column->addWidget(new OnboardingHeading(LineIcon::fileMove, QStringLiteral("Catalog transfers"),
                                            QStringLiteral("Copy or move catalog content between brands, or copy item "
                                                           "settings between branches.")));
    m_button = new AppElevatedButton(QStringLiteral("Open transfers"));
    m_button->setObjectName(QStringLiteral("settings-open-transfers"));
    m_button->setIcon(LineIcons::icon(LineIcon::dispatch, QColor::fromRgba(AppColors::textDark), 18));
    // The button holds the page's action lock until the transfer page closes.
    m_button->setOnPressedAsync([this]() -> QCoro::Task<void> { return transfersCardOpen(this); });
    column->addWidget(m_button, 0, Qt::AlignRight);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OnboardingPanel(content));
    // The signal reports later changes only, so the direct call below sets the first state.
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &CatalogTransfersSettingsCard::followAccess);
    followAccess();
}

void CatalogTransfersSettingsCard::followAccess()
{
    setVisible(CatalogTransferService::allowed());
}

void CatalogTransfersSettingsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A permission that changed while the card was hidden without a session signal is picked up
    // here; setting the same visibility again does nothing.
    followAccess();
}

/*
 * Builds a fixed card, a heading above a notice inside a panel, with no model, no signals and
 * nothing to update after construction.
 */
#include "widgets/marketplace/marketplace_visibility_card.h"

#include "widgets/onboarding_panel.h"

#include <QBoxLayout>

MarketplaceVisibilityCard::MarketplaceVisibilityCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-visibility-card"));
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    // Zeroed here and on the outer layout, so neither adds space of its own around the content or
    // the panel.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new OnboardingHeading(LineIcon::storefront, QStringLiteral("Marketplace visibility"),
                                            QStringLiteral("How far customers see your branches.")));
    column->addWidget(new OnboardingNotice(QStringLiteral("These settings are not available in this build.")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingPanel(inner));
}

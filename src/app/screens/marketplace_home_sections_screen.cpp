#include "screens/marketplace_home_sections_screen.h"

MarketplaceHomeSectionsScreen::MarketplaceHomeSectionsScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Homepage sections"), parent)
{
    setObjectName(QStringLiteral("marketplace-home-sections-screen"));
}

#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// The marketplace homepage sections page. Not part of this build yet: the settings page's
// "Homepage sections" tile opens this notice so the entry already leads somewhere.
class APP_EXPORT MarketplaceHomeSectionsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit MarketplaceHomeSectionsScreen(QWidget *parent = nullptr);
};

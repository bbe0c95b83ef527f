#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// Not part of this build yet beyond the parts that are: the business profile & branches card,
// the cart value discount card (with a plain Save until the page has its save bar),
// the owner's "Brands & onboarding" tile and, for the owner and branch managers, the
// "Business types" tile, above a notice for the rest.
class APP_EXPORT SettingsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
};

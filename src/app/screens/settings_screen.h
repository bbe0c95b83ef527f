#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// Not part of this build yet beyond its entries to pages that are: the page frame with a
// notice and, for the owner and branch managers, the "Business types" tile.
class APP_EXPORT SettingsScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);
};

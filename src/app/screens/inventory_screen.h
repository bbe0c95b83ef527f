#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// Not part of this build yet: shows the page frame with a notice.
class APP_EXPORT InventoryScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget *parent = nullptr);
};

#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

#include <QCoroTask>

// Not part of this build yet: shows the page frame with a notice, and opens the category
// manager for the selected brand.
class APP_EXPORT EditMenuScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit EditMenuScreen(QWidget *parent = nullptr);

    // Loads the brand's categories and the scope's items, then pushes the category manager.
    QCoro::Task<void> openCategoryManager();
};

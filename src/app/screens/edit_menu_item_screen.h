#pragma once

#include "app_export.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "widgets/placeholder_screen.h"

#include <QCoroTask>

#include <optional>

// Not part of this build yet: the item editor's page frame with a notice.
class APP_EXPORT EditMenuItemScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    EditMenuItemScreen(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items, QList<MenuCategory> categories,
                       QWidget *parent = nullptr);

    // Pushes the editor; true after a save or a delete.
    static QCoro::Task<bool> open(QWidget *context, std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                  QList<MenuCategory> categories);
};

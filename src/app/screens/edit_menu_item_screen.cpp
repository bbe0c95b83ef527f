#include "screens/edit_menu_item_screen.h"

#include "widgets/app_nav.h"

EditMenuItemScreen::EditMenuItemScreen(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin>, QList<MenuCategory>,
                                       QWidget *parent)
    : PlaceholderScreen(item ? QStringLiteral("Edit Item") : QStringLiteral("Add Item"), parent)
{
    setObjectName(QStringLiteral("edit-menu-item-screen"));
}

QCoro::Task<bool> EditMenuItemScreen::open(QWidget *context, std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items,
                                           QList<MenuCategory> categories)
{
    auto *page = new EditMenuItemScreen(std::move(item), std::move(items), std::move(categories));
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    co_return result && result->toBool();
}

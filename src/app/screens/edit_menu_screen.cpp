#include "screens/edit_menu_screen.h"

EditMenuScreen::EditMenuScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Edit Menu"), DrawerDest::editMenu, parent)
{
    setObjectName(QStringLiteral("edit-menu-screen"));
}

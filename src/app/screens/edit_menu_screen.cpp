#include "screens/edit_menu_screen.h"

EditMenuScreen::EditMenuScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Edit Menu"), parent)
{
    setObjectName(QStringLiteral("edit-menu-screen"));
}

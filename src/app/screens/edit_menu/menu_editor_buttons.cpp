#include "screens/edit_menu/menu_editor_buttons.h"

#include "screens/manage_category_screen.h"
#include "theme/app_theme.h"

AppIconButton *menuEditorBinButton(const QString &tooltip, const QString &objectName, bool enabled, std::function<void()> action)
{
    auto *bin = new AppIconButton(menuTrashIcon(AppColors::of(AppColors::danger), 18), tooltip);
    bin->setObjectName(objectName);
    return menuEditorAction(bin, enabled, std::move(action));
}

AppOutlinedButton *menuEditorOutlinedButton(const QString &text, LineIcon icon, const QString &objectName, bool enabled,
                                            std::function<void()> action)
{
    auto *button = new AppOutlinedButton(text);
    button->setObjectName(objectName);
    button->setIcon(LineIcons::icon(icon, AppColors::of(AppColors::textDark), 18));
    return menuEditorAction(button, enabled, std::move(action));
}

/*
 * Makes the icons and wired buttons for the menu editors. The button functions take their icon
 * from a cache that paints each look on first use, then pass the action through menuEditorAction,
 * which attaches it only when the button is enabled.
 */
#include "screens/edit_menu/menu_editor_buttons.h"

#include "screens/manage_category_screen.h"
#include "theme/app_theme.h"

#include <QGuiApplication>
#include <QHash>

namespace {

template<class Paint>
QIcon menuEditorCachedIcon(int kind, const QColor &color, int size, Paint paint)
{
    // A static in a template belongs to one instantiation, and each caller's lambda is a type of
    // its own, so line icons and bins fill separate tables. Entries are not dropped.
    static QHash<QString, QIcon> icons;
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixel ratio is part of the key, so a change of ratio paints a new icon instead of
    // reusing one made for another.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(kind).arg(color.rgba()).arg(size).arg(dpr);
    auto found = icons.constFind(key);
    if (found == icons.cend())
        found = icons.insert(key, paint());
    return *found;
}

} // namespace

QIcon menuEditorIcon(LineIcon icon, const QColor &color, int size)
{
    return menuEditorCachedIcon(int(icon), color, size, [&] { return LineIcons::icon(icon, color, size); });
}

QIcon menuEditorTrashIcon(const QColor &color, int size)
{
    return menuEditorCachedIcon(-1, color, size, [&] { return menuTrashIcon(color, size); });
}

AppIconButton *menuEditorBinButton(const QString &tooltip, const QString &objectName, bool enabled, std::function<void()> action)
{
    auto *bin = new AppIconButton(menuEditorTrashIcon(AppColors::of(AppColors::danger), 18), tooltip);
    bin->setObjectName(objectName);
    return menuEditorAction(bin, enabled, std::move(action));
}

AppOutlinedButton *menuEditorOutlinedButton(const QString &text, LineIcon icon, const QString &objectName, bool enabled,
                                            std::function<void()> action)
{
    auto *button = new AppOutlinedButton(text);
    button->setObjectName(objectName);
    button->setIcon(menuEditorIcon(icon, AppColors::of(AppColors::textDark), 18));
    return menuEditorAction(button, enabled, std::move(action));
}

#include "widgets/kit/kit_accent_icon.h"

#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"

#include <QAbstractButton>
#include <QLabel>

namespace {
constexpr const char *kAccentIconProperty = "korvelinAccentIcon";
constexpr const char *kAccentIconSizeProperty = "korvelinAccentIconSize";
} // namespace

void kitFollowAppearance(QWidget *owner, std::function<void()> show)
{
    show();
    // Owned by `owner`: the connection ends with it.
    QObject::connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, owner, std::move(show));
}

void kitOnPaletteChange(QWidget *owner, std::function<void()> react)
{
    const auto colours = [] {
        const AdminAppearanceSettings settings = AdminAppearanceService::instance().settings();
        return std::pair{settings.primaryColorValue(), settings.accentColorValue()};
    };
    // A text-size drag tells of many changes: none of them calls for a page built anew.
    QObject::connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, owner,
                     [react = std::move(react), colours, built = colours()]() mutable {
                         if (colours() == built)
                             return;
                         built = colours();
                         react();
                     });
}

void kitAccentIcon(QAbstractButton *button, LineIcon icon, int size)
{
    // A button whose picture tells its mode is given a new icon at each change of mode: it keeps
    // one follower, which draws whichever icon it was given last.
    const bool following = button->property(kAccentIconProperty).isValid();
    button->setProperty(kAccentIconProperty, int(icon));
    button->setProperty(kAccentIconSizeProperty, size);
    const auto show = [button] {
        button->setIcon(LineIcons::icon(LineIcon(button->property(kAccentIconProperty).toInt()), AppColors::accent(),
                                        button->property(kAccentIconSizeProperty).toInt()));
    };
    if (following)
        show();
    else
        kitFollowAppearance(button, show);
}

LineIconView *kitAccentIconView(LineIcon icon, int size, QWidget *parent)
{
    auto *view = new LineIconView(icon, AppColors::accent(), size, parent);
    kitFollowAppearance(view, [view] { view->setColor(AppColors::accent()); });
    return view;
}

void kitAccentPixmap(QLabel *label, LineIcon icon, int size)
{
    kitFollowAppearance(label, [label, icon, size] {
        label->setPixmap(LineIcons::icon(icon, AppColors::accent(), size).pixmap(size, size));
    });
}

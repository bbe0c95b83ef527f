#include "widgets/kit/kit_accent_icon.h"

#include "services/admin_appearance_service.h"
#include "theme/app_theme.h"

#include <QAbstractButton>

void kitFollowAppearance(QWidget *owner, std::function<void()> show)
{
    show();
    // Owned by `owner`: the connection ends with it.
    QObject::connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, owner, std::move(show));
}

void kitAccentIcon(QAbstractButton *button, LineIcon icon, int size)
{
    kitFollowAppearance(button, [button, icon, size] { button->setIcon(LineIcons::icon(icon, AppColors::accent(), size)); });
}

LineIconView *kitAccentIconView(LineIcon icon, int size, QWidget *parent)
{
    auto *view = new LineIconView(icon, AppColors::accent(), size, parent);
    kitFollowAppearance(view, [view] { view->setColor(AppColors::accent()); });
    return view;
}

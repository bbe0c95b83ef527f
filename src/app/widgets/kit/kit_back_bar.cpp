/*
 * Assembles a pushed page's header bar and its icon buttons, adding the actions in list order;
 * both functions create their widget without passing a parent, so the caller has to place the
 * result.
 */
#include "widgets/kit/kit_back_bar.h"

#include "theme/app_theme.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"

AppHeaderBar *kitBackBar(const QString &title, std::initializer_list<QWidget *> actions)
{
    auto *bar = new AppHeaderBar(title);
    bar->setLeading(new AppBackButton);
    for (QWidget *action : actions)
        bar->addAction(action);
    return bar;
}

AppIconButton *kitBarIcon(LineIcon icon, const QString &tip, const QString &objectName)
{
    auto *button = new AppIconButton(LineIcons::icon(icon, QColor::fromRgba(AppColors::textDark), 22), tip);
    button->setObjectName(objectName);
    return button;
}

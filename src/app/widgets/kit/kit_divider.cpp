/*
 * Makes a fixed 1-pixel-high widget and shows the colour by filling its background from the
 * palette's Window role.
 */
#include "widgets/kit/kit_divider.h"

#include "theme/app_theme.h"

#include <QPalette>
#include <QWidget>

QWidget *kitDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, AppColors::of(AppColors::borderLight));
    line->setPalette(pal);
    return line;
}

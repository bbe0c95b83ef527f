/*
 * Creates a thin progress bar whose style sheet is rebuilt on each appearance change, since the
 * accent is written into it as text.
 */
#include "widgets/kit/kit_busy_bar.h"

#include "theme/app_theme.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QColor>
#include <QProgressBar>

QProgressBar *kitBusyBar(const QColor &track)
{
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 puts QProgressBar into its busy state.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    kitFollowAppearance(bar, [bar, track] {
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %2; border: none; border-radius: 2px; } "
                                          "QProgressBar::chunk { background: %1; border-radius: 2px; }")
                               .arg(AppColors::accent().name(), AppColors::css(track.rgba())));
    });
    return bar;
}

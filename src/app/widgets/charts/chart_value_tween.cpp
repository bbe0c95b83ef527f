/*
 * Moves a chart from old values to new ones by running a progress from 0 to 1 and repainting the
 * chart at each step, which then asks valuesNow for the mix.
 */
#include "widgets/charts/chart_value_tween.h"

#include "theme/app_motion.h"

#include <QWidget>

ChartValueTween::ChartValueTween(QWidget *chart)
{
    m_animation.setDuration(150);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    QObject::connect(&m_animation, &QVariantAnimation::valueChanged, chart, [this, chart](const QVariant &value) {
        m_progress = value.toDouble();
        chart->update();
    });
}

void ChartValueTween::retarget(const QList<double> &shown, const QList<double> &next, bool allowed)
{
    m_from = shown;
    if (allowed && AppMotion::animationsEnabled() && m_from.size() == next.size() && m_from != next) {
        m_progress = 0;
        m_animation.stop();
        m_animation.start();
    } else {
        m_progress = 1;
    }
}

QList<double> ChartValueTween::valuesNow(QList<double> target) const
{
    if (m_progress < 1 && m_from.size() == target.size()) {
        // Linear mix: from 10 to 20 at progress 0.25 gives 12.5. At progress 1 the target is
        // returned untouched.
        for (qsizetype i = 0; i < target.size(); ++i)
            target[i] = m_from[i] + (target[i] - m_from[i]) * m_progress;
    }
    return target;
}

#pragma once

#include "app_export.h"

#include <QList>
#include <QVariantAnimation>

class QWidget;

// Every chart eases from the values it showed to new ones the same way (150 ms), so the move
// lives here once instead of in each chart.
class APP_EXPORT ChartValueTween
{
public:
    // Repaints `chart` at each step; the chart owns the tween.
    explicit ChartValueTween(QWidget *chart);

    // New values replace `shown`: they ease in when `allowed`, animations are on and only the
    // values (not their count) changed; otherwise they show at once.
    void retarget(const QList<double> &shown, const QList<double> &next, bool allowed);
    // `target` as drawn at this moment of the move.
    QList<double> valuesNow(QList<double> target) const;

private:
    QList<double> m_from;
    double m_progress = 1;
    QVariantAnimation m_animation;
};

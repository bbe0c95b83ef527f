#pragma once

// Kit: the parts a form of paired fields is made of — a section heading over its note, and two
// fields side by side when there is room, else stacked — shared so every form reflows the same.

#include "app_export.h"

#include <QWidget>

class QBoxLayout;
class QResizeEvent;
class QString;

// A bold title over its explanatory line, a little space above.
APP_EXPORT QWidget *kitSectionHeading(const QString &title, const QString &note);

// Two fields side by side once the pair is 500 logical pixels wide and 14-point text is not
// scaled past `maxScaledPoints`, else one above the other.
class APP_EXPORT KitFieldPair : public QWidget
{
public:
    KitFieldPair(QWidget *first, QWidget *second, double maxScaledPoints);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_layout;
    double m_maxScaledPoints;
};

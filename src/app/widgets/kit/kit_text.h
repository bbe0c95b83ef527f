#pragma once

#include "app_export.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The label every screen builds: plain text (names and notes come from the server and must
// never render as markup), sized through the typography scale so it follows the appearance and
// the page density, and coloured through its palette.
struct KitTextStyle {
    double size;
    int weight;
    QColor color;
};

// One line of text; `size` and `weight` go to AppTypography::apply.
APP_EXPORT QLabel *kitText(const QString &text, double size, int weight, const QColor &color,
                           QWidget *parent = nullptr);
// The same, wrapping at the width it gets.
APP_EXPORT QLabel *kitWrappedText(const QString &text, double size, int weight, const QColor &color,
                                  QWidget *parent = nullptr);
APP_EXPORT QLabel *kitText(const QString &text, const KitTextStyle &style, QWidget *parent = nullptr);
// Text colour through the palette (WindowText), for a widget made elsewhere.
APP_EXPORT void kitSetTextColor(QWidget *widget, const QColor &color);

/*
 * The label builders all end in the first kitText, which fixes the text format, applies the
 * typography and leaves the colour to kitSetTextColor.
 */
#include "widgets/kit/kit_text.h"

#include "theme/app_typography.h"

#include <QLabel>
#include <QPalette>

QLabel *kitText(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    kitSetTextColor(label, color);
    return label;
}

QLabel *kitWrappedText(const QString &text, double size, int weight, const QColor &color, QWidget *parent)
{
    QLabel *label = kitText(text, size, weight, color, parent);
    label->setWordWrap(true);
    return label;
}

QLabel *kitText(const QString &text, const KitTextStyle &style, QWidget *parent)
{
    return kitText(text, style.size, style.weight, style.color, parent);
}

void kitSetTextColor(QWidget *widget, const QColor &color)
{
    // Edits a copy of the widget's current palette, so its other colour roles survive.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

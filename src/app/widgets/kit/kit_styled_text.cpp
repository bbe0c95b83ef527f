#include "widgets/kit/kit_styled_text.h"

#include "theme/app_typography.h"

#include <QColor>
#include <QLabel>

QLabel *kitSheetText(const QString &text, double size, int weight, QRgb color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    AppTypography::apply(label, size, weight);
    // The name drops the alpha: the sheet colour is always opaque.
    label->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(color).name()));
    return label;
}

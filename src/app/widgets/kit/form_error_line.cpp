/*
 * A label whose height depends on its font and line count, not on its text. The text is the only
 * error state, so an empty string and no error are the same to setError() and error().
 */
#include "widgets/kit/form_error_line.h"

#include "theme/app_typography.h"

#include <QEvent>

#include <algorithm>

FormErrorLine::FormErrorLine(int lines, double logicalSize, QWidget *parent)
    : QLabel(parent), m_lines(std::max(1, lines))
{
    setObjectName(QStringLiteral("form-error-line"));
    setTextFormat(Qt::PlainText);
    setWordWrap(m_lines > 1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(errorColor));
    setPalette(pal);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    AppTypography::apply(this, logicalSize, 600);
    // Runs after the font is applied, because the height is computed from its metrics.
    keepRoom();
}

void FormErrorLine::setError(const std::optional<QString> &error)
{
    const QString shown = error.value_or(QString());
    if (shown == text())
        return;
    setText(shown);
    setAccessibleName(shown);
    setToolTip(shown);
}

std::optional<QString> FormErrorLine::error() const
{
    if (!hasError())
        return std::nullopt;
    return text();
}

void FormErrorLine::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        keepRoom();
}

void FormErrorLine::keepRoom()
{
    // A line spacing of 16 and two lines give 16 * 2 + 2 = 34 px.
    setFixedHeight(fontMetrics().lineSpacing() * m_lines + 2);
}

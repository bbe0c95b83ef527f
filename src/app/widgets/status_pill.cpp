/*
 * Draws a rounded label whose size follows its text, tinted with one tone. Measuring and painting
 * take the font and the padding from the same two helpers, so a change to either moves both
 * together. The setters store the new value and ask for a repaint; of the two, only a new text
 * also asks the layout for a new size.
 */
#include "widgets/status_pill.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QFont pillFont(const QWidget *context, bool compact)
{
    return AppTypography::font(compact ? 11 : 12, 900, context);
}
} // namespace

StatusPill::StatusPill(const QString &text, const QColor &tone, bool compact, QWidget *parent)
    : QWidget(parent), m_text(text), m_tone(tone), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AppTypography::apply(this, compact ? 11 : 12, 900);
    setAccessibleName(text);
}

void StatusPill::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void StatusPill::setTone(const QColor &tone)
{
    m_tone = tone;
    update();
}

QMargins StatusPill::padding() const
{
    return m_compact ? QMargins(8, 3, 8, 3) : QMargins(10, 5, 10, 5);
}

QSize StatusPill::sizeHint() const
{
    const QFontMetrics fm(pillFont(this, m_compact));
    const QMargins p = padding();
    // A 60 px wide text in a 14 px high font gives the normal pill 60 + 2 + 20 = 82 by 14 + 10 =
    // 24. The two extra pixels leave paintEvent more room than the text needs, so nothing is
    // elided at this width.
    return {fm.horizontalAdvance(m_text) + 2 + p.left() + p.right(), fm.height() + p.top() + p.bottom()};
}

void StatusPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the 1 px border wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QColor fill = m_tone;
    fill.setAlphaF(0.12f);
    QColor border = m_tone;
    border.setAlphaF(0.25f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(QColor::fromRgba(AppColors::textSecondary));
    const QFont textFont = pillFont(this, m_compact);
    painter.setFont(textFont);
    const QString shown = QFontMetrics(textFont).elidedText(m_text, Qt::ElideRight, rect().marginsRemoved(padding()).width());
    painter.drawText(rect().marginsRemoved(padding()), Qt::AlignCenter, shown);
}

/*
 * Shows a track with three equal segments, All, Active and Inactive, whose values are none, true
 * and false. A click only passes the segment's value to the pick callback. The highlight moves
 * when setFilter is called, so the owner must call it after a pick, and also once at the start, as
 * no segment begins selected.
 */
#include "widgets/kit/kit_state_filter.h"

#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {

// One clickable label of the track, which paints its own highlight and keeps the filter value it
// stands for.
class StateFilterSegment : public QWidget
{
public:
    StateFilterSegment(const KitStateFilterLook &look, const QString &label, std::optional<bool> value,
                       std::function<void()> onTap)
        : m_look(look), m_label(label), m_value(value), m_onTap(std::move(onTap))
    {
        // A prefix of "state-" and the label "Active" give "state-active", so changing a label
        // also changes the object name.
        setObjectName(look.namePrefix + label.toLower());
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(look.segmentHeight);
    }
    std::optional<bool> value() const { return m_value; }
    void setSelected(bool selected)
    {
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = m_look.segmentRadius;
        if (m_selected) {
            p.setPen(Qt::NoPen);
            // Drawn before the yellow face and reaching 2 pixels lower, so the shadow shows as a
            // strip beneath it.
            if (m_look.raised) {
                p.setBrush(AppColors::of(ScreenShadowTones::cardShadow));
                p.drawRoundedRect(QRectF(rect()).adjusted(2, 3, -2, 0), r, r);
            }
            p.setBrush(AppColors::brandYellow());
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), r, r);
        }
        p.setFont(AppTypography::font(m_look.fontSize, 800, this));
        QColor text = m_selected ? QColor::fromRgba(AppColors::textDark) : QColor::fromRgba(AppColors::textSecondary);
        if (m_look.dimsWhenDisabled && !isEnabled())
            text.setAlphaF(0.5);
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the segment cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    KitStateFilterLook m_look;
    QString m_label;
    std::optional<bool> m_value;
    std::function<void()> m_onTap;
    bool m_selected = false;
};

} // namespace

KitStateFilterBar::KitStateFilterBar(const KitStateFilterLook &look, std::function<void(std::optional<bool>)> onPick)
    : KitFilledBox(AppColors::of(AppColors::placeholderFill), look.trackRadius)
{
    auto *row = new QHBoxLayout(this);
    const int pad = look.trackPadding;
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(4);
    const QList<QPair<QString, std::optional<bool>>> filters{
        {QStringLiteral("All"), std::nullopt}, {QStringLiteral("Active"), true}, {QStringLiteral("Inactive"), false}};
    for (const auto &filter : filters) {
        // Copied into the callback, which outlives this loop.
        const std::optional<bool> value = filter.second;
        auto *segment = new StateFilterSegment(look, filter.first, value, [onPick, value] { onPick(value); });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
}

void KitStateFilterBar::setFilter(std::optional<bool> filter)
{
    for (QWidget *w : std::as_const(m_segments)) {
        // The cast holds because the constructor puts only StateFilterSegment objects in the list.
        auto *segment = static_cast<StateFilterSegment *>(w);
        // Compares optionals: none matches only none, so "All" is not confused with false.
        segment->setSelected(segment->value() == filter);
    }
}

void KitStateFilterBar::setSegmentsEnabled(bool enabled)
{
    // Qt sends no mouse events to a disabled widget, so this blocks picking; the text fades only
    // if the look asks for it.
    for (QWidget *segment : std::as_const(m_segments))
        segment->setEnabled(enabled);
}

/*
 * Sets the vertical bar policy of a scroll area and widens the end margin of its content so that
 * the content keeps its distance from the bar. The margin always starts from a remembered base or
 * the caller's padding, which makes repeated calls give the same result.
 */
#include "theme/admin_scroll_behavior.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr const char *kBasePaddingProperty = "korvelinGutterBasePadding";
}

int AdminScrollbar::reservedEndSpace(int gutterWidth, int endPadding)
{
    if (gutterWidth == 0)
        return 0;
    // With gutter 8, an end padding of 4 leaves 14 to reserve; from 18 upward nothing is left.
    return std::max(0, gutterWidth + thickness + 2 - endPadding);
}

void AdminScrollbar::apply(QAbstractScrollArea *area, int gutterWidth, std::optional<QMargins> padding,
                           bool thumbAlwaysVisible)
{
    if (!area)
        return;
    area->setVerticalScrollBarPolicy(thumbAlwaysVisible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    auto *scrollArea = qobject_cast<QScrollArea *>(area);
    // Areas without a content layout get the bar policy alone.
    QLayout *layout = scrollArea && scrollArea->widget() ? scrollArea->widget()->layout() : nullptr;
    if (!layout)
        return;
    // The layout's own padding is remembered once, so applying again does not add up.
    QVariant stored = layout->property(kBasePaddingProperty);
    if (!stored.isValid()) {
        stored = QVariant::fromValue(layout->contentsMargins());
        layout->setProperty(kBasePaddingProperty, stored);
    }
    QMargins base = stored.value<QMargins>();
    const QMargins own = padding.value_or(base);
    // Qt already places the bar beside the viewport, so its thickness is taken.
    const int extra = std::max(0, reservedEndSpace(gutterWidth, own.right()) - thickness);
    QMargins result = padding.value_or(base);
    // With gutter 8 and an own end padding of 4, 14 is reserved, the bar takes 8, and the margin
    // becomes 4 + 6 = 10.
    result.setRight(own.right() + extra);
    layout->setContentsMargins(result);
}

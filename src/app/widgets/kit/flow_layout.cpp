/*
 * Packs items into runs that wrap at the available width. arrange() serves both measuring and
 * placing: it always returns the height used, and moves items only when `apply` is true, so the
 * two cannot disagree.
 */
#include "widgets/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(int hSpacing, int vSpacing, QWidget *parent)
    : KitItemLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
}

void FlowLayout::setRunAlignment(Qt::Alignment alignment)
{
    // Reduces the flags to a single horizontal one; right wins over centre, and anything else
    // means left.
    const Qt::Alignment horizontal = alignment & Qt::AlignRight ? Qt::AlignRight
        : alignment & Qt::AlignHCenter                          ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
    if (horizontal == m_runAlignment)
        return;
    m_runAlignment = horizontal;
    invalidate();
}

void FlowLayout::setCentresRuns(bool centred)
{
    if (centred == m_centred)
        return;
    m_centred = centred;
    invalidate();
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    struct Placed {
        QLayoutItem *item;
        QSize size;
    };
    const int available = std::max(1, rect.width());
    int y = rect.y();
    QList<Placed> run;
    int runWidth = 0;
    int runHeight = 0;
    // Items are placed only when their run is complete, since alignment needs the final width and
    // centring needs the tallest height.
    const auto flush = [&] {
        if (apply) {
            int x = rect.x();
            if (m_runAlignment == Qt::AlignRight)
                x += rect.width() - runWidth;
            else if (m_runAlignment == Qt::AlignHCenter)
                x += (rect.width() - runWidth) / 2;
            for (const Placed &placed : run) {
                const int top = m_centred ? y + (runHeight - placed.size.height()) / 2 : y;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + m_hSpacing;
            }
        }
        y += runHeight;
        run.clear();
        runWidth = 0;
        runHeight = 0;
    };
    bool first = true;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take neither room nor a gap. isHidden() is false for a widget merely
        // waiting for its parent to be shown, so that one still counts.
        if (item->widget() && item->widget()->isHidden())
            continue;
        QSize hint = item->sizeHint();
        hint.setWidth(std::min(hint.width(), available));
        // With width 100 and spacing 10, items of 40 and 40 fill 90; a third of 30 would need 130
        // and wraps. An empty run accepts its item regardless.
        if (!run.isEmpty() && runWidth + m_hSpacing + hint.width() > available) {
            flush();
            y += m_vSpacing;
        }
        first = false;
        runWidth += (run.isEmpty() ? 0 : m_hSpacing) + hint.width();
        runHeight = std::max(runHeight, hint.height());
        run.append({item, hint});
    }
    if (!run.isEmpty())
        flush();
    return first ? 0 : y - rect.y();
}

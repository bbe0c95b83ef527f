/*
 * Places items in rows from left to right and wraps when a row is full. One routine, arrange, both
 * measures and places, so the height promised by heightForWidth matches the geometry set later.
 */
#include "screens/live_orders/live_order_flow_layout.h"

#include <QWidget>

#include <algorithm>

LiveOrderFlowLayout::LiveOrderFlowLayout(int hSpacing, int vSpacing, QWidget *parent)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

LiveOrderFlowLayout::~LiveOrderFlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop. The layout owns its items,
    // not the widgets inside them.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void LiveOrderFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *LiveOrderFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void LiveOrderFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize LiveOrderFlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int LiveOrderFlowLayout::arrange(const QRect &rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int lineHeight = 0;
    const int right = rect.right();
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        QSize hint = item->sizeHint();
        // An item wider than the row is cut to the row's width, but never below 1.
        hint.setWidth(std::min(hint.width(), std::max(1, rect.width())));
        // The first item in a row never wraps. With width 100 and spacing 10, two 45-wide items
        // end at 44 and 99 and share a row; a third would start at 110 and wraps.
        if (x > rect.x() && x + hint.width() - 1 > right) {
            x = rect.x();
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_hSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

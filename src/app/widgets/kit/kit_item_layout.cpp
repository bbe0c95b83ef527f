/*
 * Stores the layout's items and leaves their placing to the subclass's arrange, called for real
 * from setGeometry.
 */
#include "widgets/kit/kit_item_layout.h"

KitItemLayout::KitItemLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

KitItemLayout::~KitItemLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KitItemLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *KitItemLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void KitItemLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize KitItemLayout::largestSizeHint() const
{
    // Width and height grow separately: 80x20 and 50x40 give 80x40. With no items the size stays
    // invalid.
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->sizeHint());
    return size;
}

QSize KitItemLayout::largestMinimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

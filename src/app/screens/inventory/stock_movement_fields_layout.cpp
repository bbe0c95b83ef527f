/*
 * Places a quantity block and an optional cost block in a single box layout whose direction
 * follows the width of the top-level window, not the width of this widget. An event filter on that
 * window calls arrange() again at each resize, and the filter moves along when this part lands in
 * another window.
 */
#include "screens/inventory/stock_movement_fields_layout.h"

#include <QBoxLayout>
#include <QEvent>

bool StockMovementFieldsLayout::sideBySide(int windowWidth)
{
    // The 80 is subtracted only from wider windows, so room never turns negative. A window of 640
    // leaves 560 and passes, while 639 leaves 559 and stacks.
    const int room = windowWidth > 80 ? windowWidth - 80 : windowWidth;
    return room >= wideWidth;
}

StockMovementFieldsLayout::StockMovementFieldsLayout(QWidget *quantity, QWidget *cost, QWidget *parent)
    : QWidget(parent), m_quantity(quantity), m_cost(cost), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this))
{
    setObjectName(QStringLiteral("stock-movement-fields"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    m_layout->addWidget(quantity, 1);
    if (cost)
        m_layout->addWidget(cost, 1);
    arrange();
}

void StockMovementFieldsLayout::arrange()
{
    // Without a cost block the answer stays false at any width.
    const bool wide = m_cost && sideBySide(window()->width());
    m_sideBySide = wide;
    const QBoxLayout::Direction direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() != direction)
        m_layout->setDirection(direction);
}

bool StockMovementFieldsLayout::event(QEvent *event)
{
    // The window decides, so follow it whenever this part is shown or moved to another one.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        if (m_window != window()) {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = window();
            if (m_window != this)
                m_window->installEventFilter(this);
        }
        arrange();
    }
    return QWidget::event(event);
}

bool StockMovementFieldsLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

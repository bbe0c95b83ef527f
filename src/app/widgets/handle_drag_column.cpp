/*
 * Reorders rows by watching the mouse events of their handles through an event filter. A press
 * stores the row in m_from, moves turn the pointer position into a gap number in m_dropRow, and
 * paintEvent() marks that gap with a line. The release clears both and reports the move. The rows
 * themselves stay in place until setRows() is called with a new order.
 */
#include "widgets/handle_drag_column.h"

#include "theme/app_theme.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

HandleDragColumn::HandleDragColumn(int spacing, QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

void HandleDragColumn::setRows(const QList<QWidget *> &rows, const QList<QWidget *> &handles)
{
    for (QWidget *row : std::as_const(m_rows)) {
        // deleteLater() leaves the old row alive until control returns to the event loop; hiding
        // it keeps it from taking room beside the new rows meanwhile.
        row->hide();
        row->deleteLater();
    }
    m_rows = rows;
    m_handles.clear();
    // Both indices refer to the old list, so a drag in progress ends here.
    m_from = -1;
    m_dropRow = -1;
    for (QWidget *row : rows)
        m_layout->addWidget(row);
    for (QWidget *handle : handles) {
        m_handles.append(handle);
        handle->installEventFilter(this);
    }
}

// Returns the gap nearest to `y`, from 0 to the row count. With row centres at 20, 70 and 120, y =
// 60 gives 1 (before the second row) and y = 130 gives 3 (after the last).
int HandleDragColumn::dropRowAt(int y) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (y < m_rows.at(i)->geometry().center().y())
            return i;
    }
    return int(m_rows.size());
}

bool HandleDragColumn::eventFilter(QObject *watched, QEvent *event)
{
    auto *handle = qobject_cast<QWidget *>(watched);
    const int index = handle ? int(m_handles.indexOf(handle)) : -1;
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    // Mouse positions are relative to the handle, while row geometry is relative to the column.
    // Call this for mouse events only, as the cast is unchecked.
    const auto yOf = [this, handle](QEvent *e) { return handle->mapTo(this, static_cast<QMouseEvent *>(e)->position().toPoint()).y(); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (m_dragEnabled && handle->isEnabled() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_from = index;
            m_dropRow = index;
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_from >= 0) {
            m_dropRow = dropRowAt(yOf(event));
            update();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_from >= 0) {
            const int from = m_from;
            const int dropRow = dropRowAt(yOf(event));
            m_from = -1;
            m_dropRow = -1;
            update();
            // The gaps `from` and `from + 1` both touch the dragged row, so a drop there changes
            // nothing. For row 1, gaps 1 and 2 are ignored, 0 moves it up and 3 moves it below row
            // 2.
            if (m_onDrop && dropRow != from && dropRow != from + 1) {
                QPointer<HandleDragColumn> self(this);
                QTimer::singleShot(0, this, [self, from, dropRow] {
                    if (self && self->m_onDrop)
                        self->m_onDrop(from, dropRow);
                });
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void HandleDragColumn::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_from < 0 || m_dropRow < 0 || m_rows.isEmpty())
        return;
    const int spacing = m_layout->spacing();
    // The line sits half the spacing above the target row, or below the last row for the final
    // gap: with spacing 10 and a row top at 50, it is drawn at 45.
    const int y = m_dropRow < m_rows.size() ? m_rows.at(m_dropRow)->geometry().top() - spacing / 2
                                            : m_rows.last()->geometry().bottom() + spacing / 2;
    QPainter p(this);
    p.setPen(QPen(AppColors::accent(), 3));
    p.drawLine(4, y, width() - 4, y);
}

DragHandle::DragHandle(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::OpenHandCursor);
    setFixedSize(40, 40);
}

void DragHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isEnabled() ? AppColors::of(AppColors::textMuted) : AppColors::of(AppColors::borderStrong));
    const QPointF c = QRectF(rect()).center();
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 3; ++row)
            p.drawEllipse(QPointF(c.x() - 3.5 + column * 7, c.y() - 7 + row * 7), 2, 2);
    }
}

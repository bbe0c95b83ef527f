/*
 * Reorders rows by drag or context menu without moving a widget itself: both gestures end in index
 * calls on the model's callbacks, made from a zero timer bound to the model. A press marks the
 * drag as begun, and the release counts the rows above the pointer to find the landing place. The
 * page helpers build a scroller in two halves, so a caller can put its own widgets into the column
 * between menuListPage and endMenuListPage. pushMenuListPage then shows such a page and waits for
 * its result.
 */
#include "screens/menu_categories/menu_reorder_list.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

MenuReorderRow::MenuReorderRow(MenuReorderMoves moves, int index, const QString &objectName)
    : KitPanel(14), m_moves(std::move(moves)), m_index(index)
{
    // A handle finds the rows by this name, so it must equal the rowName given to the handles.
    setObjectName(objectName);
}

void MenuReorderRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_moves.model || !m_moves.canMove())
        return;
    QMenu menu(this);
    QAction *up = menu.addAction(QStringLiteral("Move up"));
    QAction *down = menu.addAction(QStringLiteral("Move down"));
    // The ends of the list have one way to go: of 3 rows, index 2 gets no "Move down" because 2 +
    // 1 is not below 3.
    up->setEnabled(m_index > 0);
    down->setEnabled(m_index + 1 < m_moves.count());
    QAction *chosen = menu.exec(event->globalPos());
    // exec runs its own event loop while the menu is open, so the model can go away meanwhile and
    // is checked again.
    if (!chosen || !m_moves.model)
        return;
    // Copies, because the row may already be gone when the timer fires.
    const std::function<void(int, int)> moveBy = m_moves.moveBy;
    const int index = m_index;
    const int delta = chosen == up ? -1 : 1;
    QTimer::singleShot(0, m_moves.model, [moveBy, index, delta] { moveBy(index, delta); });
}

MenuReorderHandle::MenuReorderHandle(MenuReorderMoves moves, QWidget *list, QString rowName, int index, bool enabled,
                                     Look look, bool endsLostDrags)
    : m_moves(std::move(moves)),
      m_list(list),
      m_rowName(std::move(rowName)),
      m_index(index),
      m_look(std::move(look)),
      m_endsLostDrags(endsLostDrags)
{
    setFixedSize(36, 40);
    setEnabled(enabled);
    setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // A move without the button held tells that the release went elsewhere.
    if (endsLostDrags)
        setMouseTracking(true);
}

MenuReorderHandle::~MenuReorderHandle()
{
    abandon();
}

void MenuReorderHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_look.saving && m_moves.model && m_look.saving()) {
        p.setBrush(AppColors::accent());
        p.drawEllipse(QPointF(width() / 2.0, height() / 2.0), 4, 4);
        return;
    }
    p.setBrush(m_look.gripColor(isEnabled()));
    // Dot centres fall at x 14 and 22 and y 12, 20 and 28, which centres the grip in the fixed 36
    // by 40 handle.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col)
            p.drawEllipse(QPointF(14 + col * 8, 12 + row * 8), 2, 2);
    }
}

void MenuReorderHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_moves.model) {
        m_pressed = true;
        m_moves.setDragging(true);
    }
}

void MenuReorderHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_endsLostDrags) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_pressed && !(event->buttons() & Qt::LeftButton))
        abandon();
}

void MenuReorderHandle::hideEvent(QHideEvent *)
{
    abandon();
}

void MenuReorderHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || !m_moves.model || !m_list) {
        abandon();
        return;
    }
    // Cleared first, so hiding or destroying the handle before the timer fires does not queue a
    // second setDragging(false).
    m_pressed = false;
    const QPoint at = m_list->mapFromGlobal(event->globalPosition().toPoint());
    int row = 0;
    const QList<QWidget *> rows = m_list->findChildren<QWidget *>(m_rowName, Qt::FindDirectChildrenOnly);
    // With row centres at 30, 90 and 150, a release at 100 gives row 2; above them all gives 0,
    // below them all gives 3.
    for (QWidget *card : rows)
        row += card->geometry().center().y() < at.y() ? 1 : 0;
    const MenuReorderMoves moves = m_moves;
    const int from = m_index;
    // The list is rebuilt by the drop: not from inside this handle's own event.
    QTimer::singleShot(0, m_moves.model, [moves, from, row] {
        moves.setDragging(false);
        moves.drop(from, row);
    });
}

void MenuReorderHandle::abandon()
{
    // Runs on every hide and destruction, so it must do nothing when no drag is on.
    if (!m_pressed || !m_endsLostDrags)
        return;
    m_pressed = false;
    if (m_moves.model) {
        const std::function<void(bool)> setDragging = m_moves.setDragging;
        QTimer::singleShot(0, m_moves.model, [setDragging] { setDragging(false); });
    }
}

MenuListPage menuListPage(const QString &scrollName)
{
    auto *scroll = new QScrollArea;
    if (!scrollName.isEmpty())
        scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(12);
    return {scroll, content, column};
}

QVBoxLayout *endMenuListPage(const MenuListPage &page, QWidget *list, const QString &listName)
{
    list->setObjectName(listName);
    auto *rows = kitColumnLayout(list, 8);
    page.column->addWidget(list);
    page.column->addStretch(1);
    page.scroll->setWidget(page.content);
    // setWidget turns the content's fill on: the page background shows through instead.
    page.content->setAutoFillBackground(false);
    page.scroll->viewport()->setAutoFillBackground(false);
    return rows;
}

QCoro::Task<bool> pushMenuListPage(QWidget *context, QWidget *page, std::function<void()> leave)
{
    QPointer<QWidget> guard(page);
    // Started before it is awaited, because the route must exist to be given its pop guard.
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    if (guard) {
        if (AppRoute *route = AppRoute::of(guard)) {
            // While the page lives the pop is refused and leave is queued instead; once the page
            // is gone the pop goes through.
            route->setPopGuard([guard, leave] {
                if (guard)
                    QTimer::singleShot(0, guard, leave);
                return !guard;
            });
        }
    }
    const std::optional<QVariant> result = co_await std::move(pushing);
    co_return result && result->toBool();
}

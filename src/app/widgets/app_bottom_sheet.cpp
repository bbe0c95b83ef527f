/*
 * Docks a dialog panel to the bottom of its overlay and lets the user pull it down or press Escape
 * to reject it. The mouse handlers share a start position and an offset; dockedGeometry adds the
 * offset to the resting place, so a drag moves the sheet by recomputing that geometry. Escape is
 * caught by an application-wide event filter, which is installed when the sheet is shown and
 * removed when it hides or is destroyed.
 */
#include "widgets/app_bottom_sheet.h"
#include "navigation/app_navigator.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int bottomSheetRadius = 20;

} // namespace

AppBottomSheet::AppBottomSheet(double heightFactor, QWidget *parent)
    : AppDialog(parent), m_heightFactor(std::clamp(heightFactor, 0.2, 1.0))
{
    setObjectName(QStringLiteral("app-bottom-sheet"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, handleAreaHeight, 0, 0);
    m_layout->setSpacing(0);
}

AppBottomSheet::~AppBottomSheet()
{
    // The base destructors can no longer reach this class's hideEvent, so a sheet destroyed while
    // shown takes its filter off here.
    watchKeys(false);
}

void AppBottomSheet::watchKeys(bool watch)
{
    if (watch == m_watchingKeys)
        return;
    m_watchingKeys = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void AppBottomSheet::showEvent(QShowEvent *event)
{
    watchKeys(true);
    AppDialog::showEvent(event);
}

void AppBottomSheet::hideEvent(QHideEvent *event)
{
    watchKeys(false);
    AppDialog::hideEvent(event);
}

bool AppBottomSheet::isTopmost() const
{
    const AppRoute *route = this->route();
    if (!route)
        return false;
    // Climbs from the sheet's route to the route holding its navigator, and so on outwards; a
    // covered route at any level means the sheet is not on top.
    while (route) {
        if (!route->isCurrent())
            return false;
        const AppNavigator *navigator = route->navigator();
        route = navigator ? AppRoute::of(navigator) : nullptr;
    }
    return true;
}

bool AppBottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before any control of the window: a press of a kit button drops the focus (the key
    // then goes to the window), and a field may keep Escape for itself. Other windows, popups
    // of the sheet's own fields among them, keep their keys.
    if (event->type() != QEvent::KeyPress || watched == this || !isVisible())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is masked out so that it does not count as a modifier; Escape with Shift,
    // Ctrl or Alt passes through.
    if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target->window() != window() || !isDismissible() || !isTopmost())
        return false;
    event->accept();
    reject();
    // Returning true ends the delivery, so the focused control does not act on the same key.
    return true;
}

void AppBottomSheet::setContent(QWidget *content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

std::optional<QRect> AppBottomSheet::dockedGeometry(const QRect &overlay) const
{
    const int height = std::max(1, int(overlay.height() * m_heightFactor));
    // QRect::bottom() is y + height - 1, hence the + 1. In an overlay 800 high at y 0, a factor of
    // 0.9 gives a height of 720 and a top of 80; a drag of 50 moves the top to 130 and keeps the
    // height.
    return QRect(overlay.x(), overlay.bottom() + 1 - height + m_dragOffset, overlay.width(), height);
}

void AppBottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const QRectF box = rect();
    // The shape reaches one radius past the bottom edge, so its lower rounded corners are clipped
    // and the sheet meets the edge squarely.
    shape.addRoundedRect(box.adjusted(0, 0, 0, bottomSheetRadius), bottomSheetRadius, bottomSheetRadius);
    painter.fillPath(shape, AppColors::of(AppColors::surfaceSubtle));
    const QRectF handle(box.center().x() - 22, 9, 44, 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::of(AppColors::borderStrong));
    painter.drawRoundedRect(handle, 2.5, 2.5);
}

void AppBottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < handleAreaHeight) {
        m_dragStartY = int(event->globalPosition().y());
        event->accept();
        return;
    }
    AppDialog::mousePressEvent(event);
}

void AppBottomSheet::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragStartY) {
        AppDialog::mouseMoveEvent(event);
        return;
    }
    // Upward movement counts as 0, so the sheet cannot be pulled above its docked place.
    m_dragOffset = std::max(0, int(event->globalPosition().y()) - *m_dragStartY);
    if (QWidget *overlay = parentWidget()) {
        if (const std::optional<QRect> docked = dockedGeometry(overlay->rect()))
            setGeometry(*docked);
    }
    event->accept();
}

void AppBottomSheet::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragStartY) {
        AppDialog::mouseReleaseEvent(event);
        return;
    }
    // Must be read before the offset is cleared. For a sheet 720 high the limit is 180: a pull of
    // 180 goes back to the docked place, 181 rejects.
    const bool dismiss = m_dragOffset > height() / 4 && isDismissible();
    m_dragStartY.reset();
    m_dragOffset = 0;
    event->accept();
    if (dismiss) {
        reject();
        return;
    }
    if (QWidget *overlay = parentWidget()) {
        if (const std::optional<QRect> docked = dockedGeometry(overlay->rect()))
            setGeometry(*docked);
    }
}

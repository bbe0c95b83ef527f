/*
 * Shows a row of chips that is centred while it fits and scrolls sideways, without visible scroll
 * bars, when it does not. Wheel turns and drags both end in the horizontal scroll bar's value.
 * With a storage key, each change of that value is remembered in a map shared by all strips, and a
 * later strip with the same key takes it up once its row overflows.
 */
#include "widgets/centered_tab_strip.h"

#include <QBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {
QHash<QString, int> &storedOffsets()
{
    // Lives as long as the process, so an offset outlasts the strip that stored it.
    static QHash<QString, int> offsets;
    return offsets;
}
// A wheel notch (120 eighths of a degree) moves this many pixels.
constexpr double pixelsPerNotch = 60;
// Movement before a press becomes a drag, so a click on a chip still clicks it.
constexpr int dragSlop = 4;
} // namespace

CenteredTabStrip::CenteredTabStrip(const QList<QWidget *> &chips, const QString &storageKey, QWidget *parent)
    : QScrollArea(parent), m_storageKey(storageKey), m_row(new QWidget), m_layout(new QHBoxLayout(m_row))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row grows to the viewport's width, which gives the stretches around the chips space to
    // centre them.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    viewport()->setAutoFillBackground(false);
    setWidget(m_row);
    // setWidget turns the row's background fill on; the strip shows what lies behind it.
    m_row->setAutoFillBackground(false);
    // Lets a drag start in the gaps between chips as well.
    m_row->installEventFilter(this);
    setChips(chips);
    if (!m_storageKey.isEmpty()) {
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
                [this](int value) { storedOffsets().insert(m_storageKey, value); });
        // The scroll range is not known until the chips are laid out, so restoring waits for it.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restoreOffset(); });
    }
}

CenteredTabStrip::~CenteredTabStrip() = default;

void CenteredTabStrip::setChips(const QList<QWidget *> &chips)
{
    // Chips present in both lists are kept. The others are deleted later, not at once, so a chip's
    // own click handler may replace the list.
    for (QWidget *old : std::as_const(m_chips)) {
        if (!chips.contains(old))
            old->deleteLater();
    }
    // Removes the layout items, stretches included, but not the chip widgets they refer to.
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    m_chips = chips;
    m_layout->addStretch(1);
    for (QWidget *chip : chips) {
        chip->installEventFilter(this);
        m_layout->addWidget(chip);
    }
    m_layout->addStretch(1);
    int h = 0;
    for (QWidget *chip : chips)
        h = std::max(h, chip->sizeHint().height());
    setFixedHeight(h);
}

double CenteredTabStrip::offset() const
{
    return horizontalScrollBar()->value();
}

void CenteredTabStrip::restoreOffset()
{
    const auto it = storedOffsets().constFind(m_storageKey);
    // While the row fits, the range is empty and the bar could not hold the stored value.
    if (it != storedOffsets().constEnd() && horizontalScrollBar()->maximum() > 0)
        horizontalScrollBar()->setValue(*it);
}

std::optional<double> CenteredTabStrip::wheelTarget(double offset, double minOffset, double maxOffset, QPointF delta)
{
    if (!(maxOffset > minOffset))
        return std::nullopt;
    // The larger movement wins, so a plain vertical wheel scrolls the strip too; a tie goes to the
    // vertical one.
    const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    if (d == 0)
        return std::nullopt;
    const double target = std::clamp(offset + d, minOffset, maxOffset);
    // No target at the end of the range lets the wheel turn pass on to the page. From 90 in a
    // range up to 100, a delta of 60 gives 100; the next one gives none.
    if (std::abs(target - offset) < 0.01)
        return std::nullopt;
    return target;
}

QPointF CenteredTabStrip::scrollDelta(const QWheelEvent *event)
{
    // Qt reports content motion (positive = towards the start); scrolling runs the other way.
    if (!event->pixelDelta().isNull())
        return -QPointF(event->pixelDelta());
    return -QPointF(event->angleDelta()) / 120.0 * pixelsPerNotch;
}

void CenteredTabStrip::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    const auto target = wheelTarget(bar->value(), bar->minimum(), bar->maximum(), scrollDelta(event));
    if (!target) {
        event->ignore();
        return;
    }
    bar->setValue(int(std::lround(*target)));
    event->accept();
}

bool CenteredTabStrip::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        // An ignored turn has to be reported as unhandled, or it would stop here instead of
        // reaching the parent.
        return event->isAccepted();
    }
    return QScrollArea::viewportEvent(event);
}

bool CenteredTabStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Presses on chips start a drag too; the chip keeps its click unless the pointer moved.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        // Global, because the chip itself moves under the pointer while the strip scrolls and its
        // local coordinates shift with it.
        m_dragStart = me->globalPosition();
        m_dragStartOffset = horizontalScrollBar()->value();
        m_dragging = false;
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_dragStart && (me->buttons() & Qt::LeftButton)) {
            const double dx = me->globalPosition().x() - m_dragStart->x();
            if (!m_dragging && std::abs(dx) >= dragSlop && horizontalScrollBar()->maximum() > 0)
                m_dragging = true;
            if (m_dragging) {
                // The content follows the pointer: starting at offset 50, a drag 30 to the left
                // gives 50 + 30 = 80.
                horizontalScrollBar()->setValue(m_dragStartOffset - int(std::lround(dx)));
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const bool wasDragging = m_dragging;
        m_dragStart.reset();
        m_dragging = false;
        if (wasDragging) {
            // Swallow the release so the chip under the pointer is not clicked by a drag.
            if (auto *w = qobject_cast<QWidget *>(watched))
                w->setAttribute(Qt::WA_UnderMouse, false);
            return true;
        }
        break;
    }
    case QEvent::Wheel:
        // Chips never consume wheel turns; the strip decides.
        return false;
    default:
        break;
    }
    // The base class watches the row through this same filter to update the scroll range when the
    // row is resized.
    return QScrollArea::eventFilter(watched, event);
}

void CenteredTabStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
}

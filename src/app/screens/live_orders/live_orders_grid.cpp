#include "screens/live_orders/live_orders_grid.h"

#include "screen_models/live_orders/live_order_card_rules.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <limits>
#include <utility>

LiveOrdersGrid::LiveOrdersGrid(LiveOrderCard::Handler handler, LiveOrderCard::StripFactory stripFactory,
                               QWidget *parent)
    : QWidget(parent), m_handler(std::move(handler)), m_stripFactory(std::move(stripFactory))
{
    setObjectName(QStringLiteral("live-orders-grid"));
    // Draws nothing itself and grows downwards while its cards are built: a taller grid
    // repaints only what it adds.
    setAttribute(Qt::WA_StaticContents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    connect(&m_pendingTimer, &QTimer::timeout, this, &LiveOrdersGrid::buildPending);
    m_settle.setSingleShot(true);
    m_settle.setInterval(150);
    connect(&m_settle, &QTimer::timeout, this, &LiveOrdersGrid::settleControls);
}

void LiveOrdersGrid::setPhone(bool phone)
{
    if (m_phone == phone)
        return;
    m_phone = phone;
    relayout();
}

void LiveOrdersGrid::setGap(int gap)
{
    if (m_gap == gap)
        return;
    m_gap = gap;
    relayout();
}

LiveOrderCard *LiveOrdersGrid::newCard(bool live)
{
    auto *card = new LiveOrderCard(m_handler, m_stripFactory, this);
    card->installEventFilter(this);
    if (!live)
        card->setControlsLive(false);
    // At its column's width from the start, so its parts are arranged once.
    card->resize(std::max(1, int(LiveOrderCardRules::cardWidth(width(), columns(), m_gap))), 10);
    return card;
}

std::pair<int, int> LiveOrdersGrid::viewWindow() const
{
    // A hidden grid (no window yet, a test's bare grid) builds everything at once.
    if (!isVisible())
        return {0, std::numeric_limits<int>::max()};
    QWidget *view = m_area ? m_area->viewport() : window();
    const int top = mapTo(view, QPoint(0, 0)).y();
    return {std::max(0, -top), view->height() - top};
}

int LiveOrdersGrid::setEntries(const QList<Entry> &entries)
{
    int built = 0;
    // Rows are walked from the top with their real heights where cards exist (the estimate
    // where not yet), and a row gets its cards now only when it reaches into the view.
    const auto [viewFrom, viewTo] = viewWindow();
    const int perRow = std::max(1, columns());
    int rowTop = 0;
    int rowHeight = 0;
    QHash<QString, qsizetype> oldSlots;
    for (qsizetype i = 0; i < m_slots.size(); ++i)
        oldSlots.insert(m_slots.at(i).key, i);
    QList<Slot> slots;
    slots.reserve(entries.size());
    QSet<QString> taken;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        QString key = LiveOrderMaps::orderId(*entry.row);
        // Rows without an id still show; they keep their card by position only.
        if (key.isEmpty() || taken.contains(key))
            key = QStringLiteral("\x01row-%1").arg(i);
        taken.insert(key);
        Slot slot;
        slot.key = key;
        if (i > 0 && i % perRow == 0) {
            rowTop += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (const auto old = oldSlots.constFind(key); old != oldSlots.constEnd())
            slot.card = std::exchange(m_slots[*old].card, nullptr);
        const bool inView = rowTop < viewTo && rowTop + std::max(rowHeight, m_estimate) > viewFrom;
        if (!slot.card && inView)
            slot.card = newCard(true);
        if (slot.card) {
            if (slot.card->update(*entry.row, entry.source(), entry.context)) {
                m_measured.remove(slot.card);
                ++built;
            }
            rowHeight = std::max(rowHeight, cardHeight(slot.card, columnWidth(i)));
        } else {
            rowHeight = std::max(rowHeight, m_estimate);
            slot.row = *entry.row;
            slot.merged = entry.merged;
            slot.context = entry.context;
        }
        slots.append(std::move(slot));
    }
    bool removed = false;
    for (Slot &gone : m_slots) {
        if (gone.card) {
            removed = true;
            m_measured.remove(gone.card);
            gone.card->hide();
            gone.card->deleteLater();
        }
    }
    const QList<LiveOrderCard *> before = m_order;
    m_slots = std::move(slots);
    refreshOrder();
    // Unchanged cards in the same order keep their places: nothing to measure again.
    if (built > 0 || removed || m_order != before || m_pending > 0)
        relayout();
    showPlacedCards();
    if (m_pending > 0)
        schedulePending();
    if (isVisible())
        m_settle.start();
    return built;
}

void LiveOrdersGrid::refreshOrder()
{
    m_order.clear();
    m_cards.clear();
    m_pending = 0;
    for (const Slot &slot : std::as_const(m_slots)) {
        if (slot.card) {
            m_order.append(slot.card);
            m_cards.insert(slot.key, slot.card);
        } else {
            ++m_pending;
        }
    }
}

void LiveOrdersGrid::showPlacedCards()
{
    for (LiveOrderCard *card : std::as_const(m_order)) {
        if (card->isHidden())
            card->show();
    }
}

void LiveOrdersGrid::buildSlot(Slot &slot, bool live)
{
    slot.card = newCard(live);
    slot.card->update(slot.row, slot.merged ? *slot.merged : slot.row, slot.context);
    slot.row = {};
    slot.merged.reset();
}

void LiveOrdersGrid::schedulePending()
{
    // A timer rather than a posted call: posted calls run back to back in one pass of the
    // event loop, and input would wait for all the turns; the timer lets a pass go by first.
    if (!m_pendingTimer.isActive())
        m_pendingTimer.start();
}

void LiveOrdersGrid::buildPending()
{
    // Building stops for the turn once this much time went into it: on a slow or busy machine
    // fewer cards a turn, never a long wait for the input queued meanwhile.
    constexpr qint64 turnBudgetNs = 8'000'000;
    QElapsedTimer spent;
    spent.start();
    int builtNow = 0;
    // Built beyond the first screenful, so drawn until the grid settles which are near.
    const bool live = !isVisible();
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        if (slot.card)
            continue;
        buildSlot(slot, live);
        // Measured, sized and shown here, inside the turn's budget: a card's first layout
        // costs as much as building it. It stands below the screen until the grid places it,
        // and then only moves.
        const int w = columnWidth(int(i));
        slot.card->resize(w, cardHeight(slot.card, w));
        slot.card->show();
        ++builtNow;
        if (spent.nsecsElapsed() >= turnBudgetNs)
            break;
    }
    if (builtNow == 0)
        return;
    refreshOrder();
    relayout();
    showPlacedCards();
    if (m_pending > 0)
        schedulePending();
    else if (isVisible())
        m_settle.start();
}

void LiveOrdersGrid::settleControls()
{
    if (!isVisible())
        return;
    QWidget *win = window();
    // Half a window above and below the screen: a card scrolled in slowly is real already.
    const int margin = win->height() / 2;
    const QRect near = win->rect().adjusted(0, -margin, 0, margin);
    QWidget *focus = QApplication::focusWidget();
    for (LiveOrderCard *card : std::as_const(m_order)) {
        const QRect at(card->mapTo(win, QPoint(0, 0)), card->size());
        const bool live = (card->isVisible() && at.intersects(near)) || card->underMouse()
            || (focus && (focus == card || card->isAncestorOf(focus)));
        if (live != card->controlsLive())
            card->setControlsLive(live);
    }
}

LiveOrderCard *LiveOrdersGrid::card(const QString &orderId) const
{
    if (LiveOrderCard *built = m_cards.value(orderId))
        return built;
    auto *self = const_cast<LiveOrdersGrid *>(this);
    for (Slot &slot : self->m_slots) {
        if (slot.key == orderId && !slot.card) {
            self->buildSlot(slot);
            self->refreshOrder();
            self->relayout();
            slot.card->show();
            return slot.card;
        }
    }
    return nullptr;
}

int LiveOrdersGrid::columns() const
{
    return m_phone ? 1 : LiveOrderCardRules::columnsForWidth(width());
}

void LiveOrdersGrid::refreshAges()
{
    for (LiveOrderCard *card : std::as_const(m_order))
        card->refreshAge();
}

int LiveOrdersGrid::arrange(int width, bool apply) const
{
    if (m_slots.isEmpty() || width <= 0)
        return 0;
    const int columns = m_phone ? 1 : LiveOrderCardRules::columnsForWidth(width);
    const double cardWidth = LiveOrderCardRules::cardWidth(width, columns, m_gap);
    const qsizetype count = m_slots.size();
    int y = 0;
    int lastBuiltHeight = 0;
    for (qsizetype start = 0; start < count; start += columns) {
        int rowHeight = 0;
        const qsizetype end = std::min<qsizetype>(start + columns, count);
        int xs[4] = {};
        int ws[4] = {};
        for (qsizetype i = start; i < end; ++i) {
            const qsizetype col = i - start;
            const int x = int(std::lround(col * (cardWidth + m_gap)));
            const int right = int(std::lround(col * (cardWidth + m_gap) + cardWidth));
            xs[col] = x;
            ws[col] = right - x;
            const LiveOrderCard *card = m_slots.at(i).card;
            const int h = card ? cardHeight(card, right - x) : m_estimate;
            if (card)
                lastBuiltHeight = h;
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (qsizetype i = start; i < end; ++i) {
                if (LiveOrderCard *card = m_slots.at(i).card)
                    card->setGeometry(xs[i - start], y, ws[i - start], rowHeight);
            }
        }
        y += rowHeight;
        if (end < count || m_phone)
            y += m_gap;
    }
    if (apply && lastBuiltHeight > 0)
        const_cast<LiveOrdersGrid *>(this)->m_estimate = lastBuiltHeight;
    return y;
}

int LiveOrdersGrid::columnWidth(int index) const
{
    // As arrange() places it: column edges rounded one by one.
    const int perRow = std::max(1, columns());
    const double cardWidth = LiveOrderCardRules::cardWidth(width(), perRow, m_gap);
    const int col = index % perRow;
    const int x = int(std::lround(col * (cardWidth + m_gap)));
    return std::max(1, int(std::lround(col * (cardWidth + m_gap) + cardWidth)) - x);
}

int LiveOrdersGrid::cardHeight(const LiveOrderCard *card, int width) const
{
    Measure &measure = m_measured[card];
    if (measure.width != width) {
        measure.height = card->heightForWidth(width);
        measure.width = width;
    }
    return measure.height;
}

bool LiveOrdersGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A card's layout changed (its customer strip filled in, its controls became real): its
    // height is measured again at the next arrangement, which the change also asks for.
    if (event->type() == QEvent::LayoutRequest)
        m_measured.remove(static_cast<const LiveOrderCard *>(watched));
    return QWidget::eventFilter(watched, event);
}

void LiveOrdersGrid::relayout()
{
    const int h = arrange(width(), true);
    if (h != m_height) {
        m_height = h;
        updateGeometry();
    }
}

int LiveOrdersGrid::heightForWidth(int width) const
{
    return arrange(width, false);
}

QSize LiveOrdersGrid::sizeHint() const
{
    return {width() > 0 ? width() : 400, m_height};
}

void LiveOrdersGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
    if (isVisible())
        m_settle.start();
}

void LiveOrdersGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_area) {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
                m_area = area;
                // Settled once scrolling pauses: no card makes widgets while it moves.
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, &m_settle,
                        qOverload<>(&QTimer::start));
                break;
            }
        }
    }
    m_settle.start();
}

bool LiveOrdersGrid::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

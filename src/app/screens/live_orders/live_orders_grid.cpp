#include "screens/live_orders/live_orders_grid.h"

#include "screen_models/live_orders/live_order_card_rules.h"

#include <QEvent>
#include <QSet>

LiveOrdersGrid::LiveOrdersGrid(LiveOrderCard::Handler handler, LiveOrderCard::StripFactory stripFactory,
                               QWidget *parent)
    : QWidget(parent), m_handler(std::move(handler)), m_stripFactory(std::move(stripFactory))
{
    setObjectName(QStringLiteral("live-orders-grid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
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

int LiveOrdersGrid::setEntries(const QList<Entry> &entries)
{
    int built = 0;
    QList<LiveOrderCard *> order;
    QHash<QString, LiveOrderCard *> cards;
    order.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        QString key = LiveOrderMaps::orderId(*entry.row);
        // Rows without an id still show; they keep their card by position only.
        if (key.isEmpty() || cards.contains(key))
            key = QStringLiteral("\x01row-%1").arg(i);
        LiveOrderCard *card = m_cards.take(key);
        if (!card) {
            card = new LiveOrderCard(m_handler, m_stripFactory, this);
            // At its column's width from the start, so its parts are arranged once.
            card->resize(std::max(1, int(LiveOrderCardRules::cardWidth(width(), columns(), m_gap))), 10);
        }
        if (card->update(*entry.row, entry.source(), entry.context))
            ++built;
        cards.insert(key, card);
        order.append(card);
    }
    const bool removed = !m_cards.isEmpty();
    for (LiveOrderCard *gone : std::as_const(m_cards)) {
        gone->hide();
        gone->deleteLater();
    }
    m_cards = cards;
    // Unchanged cards in the same order keep their places: nothing to measure again.
    const bool moved = order != m_order;
    m_order = order;
    if (built > 0 || removed || moved)
        relayout();
    for (LiveOrderCard *card : std::as_const(m_order)) {
        if (card->isHidden())
            card->show();
    }
    return built;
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
    if (m_order.isEmpty() || width <= 0)
        return 0;
    const int columns = m_phone ? 1 : LiveOrderCardRules::columnsForWidth(width);
    const double cardWidth = LiveOrderCardRules::cardWidth(width, columns, m_gap);
    int y = 0;
    for (int start = 0; start < m_order.size(); start += columns) {
        int rowHeight = 0;
        const int end = std::min<int>(start + columns, m_order.size());
        QList<int> xs;
        QList<int> ws;
        for (int i = start; i < end; ++i) {
            const int col = i - start;
            const int x = int(std::lround(col * (cardWidth + m_gap)));
            const int right = int(std::lround(col * (cardWidth + m_gap) + cardWidth));
            xs.append(x);
            ws.append(right - x);
            rowHeight = std::max(rowHeight, m_order.at(i)->heightForWidth(right - x));
        }
        if (apply) {
            for (int i = start; i < end; ++i)
                m_order.at(i)->setGeometry(xs.at(i - start), y, ws.at(i - start), rowHeight);
        }
        y += rowHeight;
        if (end < m_order.size() || m_phone)
            y += m_gap;
    }
    return y;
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
}

bool LiveOrdersGrid::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

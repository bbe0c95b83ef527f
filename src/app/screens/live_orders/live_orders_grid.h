#pragma once

#include "app_export.h"
#include "screens/live_orders/live_order_card.h"

#include <QHash>
#include <QList>
#include <QWidget>

// The board's cards in rows of equal-width columns (4, 3, 2 or 1 by the width it gets), or one
// full-width column on phones. It keeps one card per order id across listings: a new listing
// reorders the cards and rebuilds only those whose order or board state changed.
class APP_EXPORT LiveOrdersGrid : public QWidget
{
    Q_OBJECT
public:
    struct Entry {
        // The board's row, which outlives the call; the card source only when it differs from
        // the row (cached details merged in), so a listing costs no copy per order.
        const bj::object *row = nullptr;
        std::optional<bj::object> merged;
        LiveOrderCardContext context;

        const bj::object &source() const { return merged ? *merged : *row; }
    };

    LiveOrdersGrid(LiveOrderCard::Handler handler, LiveOrderCard::StripFactory stripFactory,
                   QWidget *parent = nullptr);

    // Phones: one column with a gap below each card.
    void setPhone(bool phone);
    void setGap(int gap);
    int gap() const { return m_gap; }
    // Shows these orders in this order; answers how many cards were built or rebuilt.
    int setEntries(const QList<Entry> &entries);
    int columns() const;
    QList<LiveOrderCard *> cards() const { return m_order; }
    LiveOrderCard *card(const QString &orderId) const { return m_cards.value(orderId); }
    // Updates every card's age line.
    void refreshAges();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    int arrange(int width, bool apply) const;
    void relayout();

    LiveOrderCard::Handler m_handler;
    LiveOrderCard::StripFactory m_stripFactory;
    QHash<QString, LiveOrderCard *> m_cards;
    QList<LiveOrderCard *> m_order;
    bool m_phone = false;
    int m_gap = 10;
    int m_height = 0;
};

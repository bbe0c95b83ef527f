#pragma once

#include "app_export.h"
#include "screens/live_orders/live_order_card.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>

class QAbstractScrollArea;

// The board's cards in rows of equal-width columns (4, 3, 2 or 1 by the width it gets), or one
// full-width column on phones. It keeps one card per order id across listings: a new listing
// reorders the cards and updates only those whose order or board state changed. Only the new
// cards the screen shows are built with the listing; the rest follow in the turns after it, a
// few milliseconds of building a turn, so the first rows show at once, input never waits long,
// and the rest are ready before anyone scrolls to them. Only cards near
// the screen (and the one under the pointer or holding the focus) keep real buttons and labels;
// the others draw them, and the grid settles which is which once scrolling pauses.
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
    // The cards built so far, in order.
    QList<LiveOrderCard *> cards() const { return m_order; }
    // That order's card, built now if it was still waiting.
    LiveOrderCard *card(const QString &orderId) const;
    // Orders whose cards are still to be built.
    int pendingCards() const { return m_pending; }
    // Updates every card's age line.
    void refreshAges();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Makes the controls of the cards near the screen real and lets the others draw them.
    void settleControls();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One place in the grid: its card, or the order a card is still to be built for.
    struct Slot {
        QString key;
        LiveOrderCard *card = nullptr;
        bj::object row;
        std::optional<bj::object> merged;
        LiveOrderCardContext context;
    };

    int arrange(int width, bool apply) const;
    // A card's height at a width, measured once until the card's content or layout changes:
    // the grid is arranged again with every card built, and most cards stay as they were.
    int cardHeight(const LiveOrderCard *card, int width) const;
    // The width of the place at `index`.
    int columnWidth(int index) const;
    struct Measure {
        int width = -1;
        int height = 0;
    };
    mutable QHash<const LiveOrderCard *, Measure> m_measured;
    void relayout();
    LiveOrderCard *newCard(bool live);
    void buildSlot(Slot &slot, bool live = true);
    void buildPending();
    void schedulePending();
    // The part of the grid the screen shows now, [top, bottom) in the grid's coordinates: the
    // cards that fall in it are built at once.
    std::pair<int, int> viewWindow() const;
    void refreshOrder();
    // Shows every card that has its place and is not shown yet.
    void showPlacedCards();

    LiveOrderCard::Handler m_handler;
    LiveOrderCard::StripFactory m_stripFactory;
    QList<Slot> m_slots;
    QHash<QString, LiveOrderCard *> m_cards;
    QList<LiveOrderCard *> m_order;
    int m_pending = 0;
    QTimer m_pendingTimer;
    // Height given to a card not built yet: the last built card's.
    int m_estimate = 320;
    bool m_phone = false;
    int m_gap = 10;
    int m_height = 0;
    QTimer m_settle;
    QPointer<QAbstractScrollArea> m_area;
};

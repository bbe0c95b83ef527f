#pragma once

#include "app_export.h"
#include "screens/live_orders/live_order_card.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// The board's cards in rows of equal-width columns (4, 3, 2 or 1 by the width it gets), or one
// full-width column on phones. It keeps one card per order id across listings: a new listing
// reorders the cards and updates only those whose order or board state changed. New cards
// beyond the first screenful are built a few at a time in the turns after the listing, so the
// first rows show at once and the rest are ready before anyone scrolls to them. Only cards near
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
    void relayout();
    LiveOrderCard *newCard(bool live);
    void buildSlot(Slot &slot, bool live = true);
    void buildPending();
    void schedulePending();
    // How many cards the window can show from the top: those are built at once.
    int eagerCount() const;
    void refreshOrder();

    LiveOrderCard::Handler m_handler;
    LiveOrderCard::StripFactory m_stripFactory;
    QList<Slot> m_slots;
    QHash<QString, LiveOrderCard *> m_cards;
    QList<LiveOrderCard *> m_order;
    int m_pending = 0;
    bool m_pendingScheduled = false;
    // Height given to a card not built yet: the last built card's.
    int m_estimate = 320;
    bool m_phone = false;
    int m_gap = 10;
    int m_height = 0;
    QTimer m_settle;
    QPointer<QObject> m_scrollBar;
};

/*
 * Shows one page of delivery orders as cards, under a header of filters and above an optional page
 * bar. The tab takes its whole state through setInputs, compares it with the state it already
 * holds, and rebuilds the header, the body or neither. The body is one of four things: skeleton
 * cards while loading, an error with a retry button, an empty notice, or the real cards. Real
 * cards are kept between pages and given new rows where they fit. The grid places them again when
 * the list of cards or the column count changes.
 */
#include "screens/deliveries/delivery_queue_tab.h"

#include "platform/clock.h"
#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_rows.h"
#include "theme/app_theme.h"
#include "utils/order_json_readers.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/status_pill.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

using namespace delivery;

// The filter strip offers these values, and the code below compares the current view with the same
// strings to choose buttons, captions and fallbacks. Renaming one here means renaming it in those
// comparisons too.
const QStringList DeliveryQueueTab::views{QStringLiteral("UNASSIGNED"), QStringLiteral("ASSIGNED"),
                                          QStringLiteral("COMPLETED"), QStringLiteral("CANCELLED")};
// Offered only for the COMPLETED and CANCELLED views; rebuildHeader leaves the period strip out of
// the others.
const QStringList DeliveryQueueTab::periods{QStringLiteral("TODAY"), QStringLiteral("YESTERDAY"),
                                            QStringLiteral("THIS_WEEK"), QStringLiteral("THIS_MONTH"),
                                            QStringLiteral("ALL")};

namespace {

// "Customer: name" on one line cut with an ellipsis; `value` receives the name's label.
QWidget *queuePartyLine(LineIcon icon, const QString &label, QLabel **value, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = kitRowLayout(line, 6);
    auto *iconLabel = new QLabel(line);
    iconLabel->setPixmap(deliveryIcon(icon, AppColors::textMuted, 16).pixmap(16, 16));
    layout->addWidget(iconLabel);
    layout->addWidget(kitText(label + QStringLiteral(": "), 13, 800, AppColors::of(AppColors::textDark), line));
    auto *valueLabel = kitText(QString(), 13, 600, AppColors::of(AppColors::textSecondary), line);
    valueLabel->setObjectName(QStringLiteral("queue-party-") + label.toLower());
    valueLabel->setMinimumWidth(20);
    // Ignored drops the label's own text width from the layout, so a long name cannot widen the
    // card. The stretch of 1 below then gives it whatever room the row has left.
    valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(valueLabel, 1);
    *value = valueLabel;
    return line;
}

// Calling an empty std::function throws, and a button's handler must return a task whatever
// happens. This one finishes at once and stands in for an absent action.
QCoro::Task<void> queueNoAction()
{
    co_return;
}

// Compares what the header shows plus the loading and error state. Rows and page figures are left
// to setInputs, which needs them for the body alone. Callbacks take no part, since std::function
// has no equality between two functions; a new callback by itself therefore causes no rebuild.
bool queueSameInputs(const DeliveryQueueInputs &a, const DeliveryQueueInputs &b)
{
    return a.view == b.view && a.period == b.period && a.loading == b.loading && a.error == b.error
        && a.selectedRiderId == b.selectedRiderId && a.compact == b.compact && std::ranges::equal(a.riderRows, b.riderRows);
}

} // namespace

// ---- Order card ----------------------------------------------------------------------------

QueueOrderCard::QueueOrderCard(const bj::object &row, const QString &view, bool compact,
                               const QueueCardActions &actions, QWidget *parent)
    : DeliveryCardFrame(parent), m_row(row), m_view(view), m_compact(compact),
      m_marketplace(marketplaceOrderId(row).has_value()), m_actions(actions)
{
    // The widgets are made once with empty texts, and fill() at the end writes the row's values
    // into them. View, compact and the marketplace flag shape the padding and the buttons, so they
    // stay fixed for the card's life, and canShow turns away rows that would need others.
    auto *layout = new QVBoxLayout(this);
    const int pad = compact ? 12 : 16;
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(compact ? 8 : 10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(deliveryIcon(LineIcon::receipt, AppColors::textDark, 20).pixmap(20, 20));
    header->addWidget(icon);
    m_title = kitText(QString(), compact ? 15 : 16, 900, AppColors::of(AppColors::textDark), this);
    m_title->setObjectName(QStringLiteral("queue-order-title"));
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_pill = new StatusPill(QString(), QColor(), compact, this);
    m_pill->setObjectName(QStringLiteral("queue-order-status"));
    header->addWidget(m_pill);
    layout->addLayout(header);

    layout->addWidget(queuePartyLine(LineIcon::user, QStringLiteral("Customer"), &m_customer, this));
    layout->addWidget(queuePartyLine(LineIcon::truck, QStringLiteral("Rider"), &m_rider, this));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    m_amount = new DeliveryInfoChip(deliveryIcon(LineIcon::tag, AppColors::textMuted, 14), QString(), this);
    chips->addWidget(m_amount);
    m_payment = new DeliveryInfoChip(deliveryIcon(LineIcon::receipt, AppColors::textMuted, 14), QString(), this);
    chips->addWidget(m_payment);
    m_time = new DeliveryInfoChip(deliveryIcon(LineIcon::clock, AppColors::textMuted, 14), QString(), this);
    chips->addWidget(m_time);
    chips->addStretch(1);
    layout->addLayout(chips);

    // The action is held as a pointer to a member of QueueCardActions, not as a copy of the
    // function. It names a slot, so a press finds whatever showRow last stored in that slot.
    struct CardButton {
        QString label;
        QString name;
        LineIcon icon;
        QueueCardActions::Action QueueCardActions::*action;
    };
    QList<CardButton> buttons;
    // The marketplace test comes first and overrides the view: such an order gets the whole-order
    // button, which runs the assign action, in each view. Other orders get Assign when UNASSIGNED,
    // Reassign and Unassign when ASSIGNED, and no assignment button in the closed views. History
    // is added to all of them.
    if (m_marketplace)
        buttons.append({QStringLiteral("Whole-order delivery"), QStringLiteral("queue-whole-order"), LineIcon::storefront,
                        &QueueCardActions::assign});
    else if (view == u"UNASSIGNED")
        buttons.append({QStringLiteral("Assign"), QStringLiteral("queue-assign"), LineIcon::user, &QueueCardActions::assign});
    else if (view == u"ASSIGNED")
        buttons << CardButton{QStringLiteral("Reassign"), QStringLiteral("queue-reassign"), LineIcon::repeat,
                              &QueueCardActions::reassign}
                << CardButton{QStringLiteral("Unassign"), QStringLiteral("queue-unassign"), LineIcon::close,
                              &QueueCardActions::unassign};
    buttons.append({QStringLiteral("History"), QStringLiteral("queue-history"), LineIcon::history, &QueueCardActions::history});
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    for (const CardButton &button : std::as_const(buttons)) {
        // The row and the action are read when pressed: the card may show another row by then.
        const auto which = button.action;
        auto *small = new DeliverySmallAction(
            button.label, deliveryIcon(button.icon, AppColors::textDark, 16),
            [this, which]() -> QCoro::Task<void> {
                // The lambda is not a coroutine itself; it hands back the action's own task. The
                // row goes in by value, so a flow under way keeps the order it was started with.
                const QueueCardActions::Action &action = m_actions.*which;
                return action ? action(m_row) : queueNoAction();
            },
            this);
        small->setObjectName(QStringLiteral("queue-action"));
        small->button()->setObjectName(button.name);
        m_buttons.append(small);
        buttonRow->addWidget(small);
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    fill();
}

// Writes every text that depends on the row, and nothing that depends on the layout. It runs from
// the constructor and again from showRow, so each value must be set on both paths: anything set
// only for some rows would linger from the previous order.
void QueueOrderCard::fill()
{
    // Named per order: a page holds many cards with the same buttons.
    setObjectName(QStringLiteral("queue-order-card-") + rows::text(m_row, {"orderId", "id"}));
    // Read once, so the pill's colour and the time label are worked out for the same moment.
    const QDateTime now = Clock::instance().nowDateTime();
    m_title->setText(rows::orderTitle(m_row));
    m_pill->setText(rows::pretty(rows::text(m_row, {"status", "customerState"}, QStringLiteral("ORDER"))));
    m_pill->setTone(QColor::fromRgba(rows::queueStatusColor(m_row, now)));
    m_customer->setText(rows::text(m_row, {"customerName"}, QStringLiteral("Not provided")));
    // Outside the UNASSIGNED view a missing name does not mean that nobody was assigned, so the
    // text only says that it was not recorded.
    const QString riderFallback = m_view == u"UNASSIGNED" ? QStringLiteral("Unassigned") : QStringLiteral("Not recorded");
    m_rider->setText(rows::text(m_row, {"riderName"}, riderFallback));
    m_amount->setText(rows::moneyFromRow(m_row));
    m_payment->setText(rows::pretty(rows::text(m_row, {"paymentMethod"}, QStringLiteral("ORDER"))));
    const QString time = rows::queueTimeLabel(m_row, m_view, now);
    m_time->setText(time);
    // Sets the state both ways: a card that hid the chip for one order shows it again when the
    // next order has a time.
    m_time->setHidden(time.isEmpty());
}

bool QueueOrderCard::canShow(const bj::object &row, const QString &view, bool compact) const
{
    if (view != m_view || compact != m_compact)
        return false;
    // An equal row is accepted before the busy check, so a card whose action is still running
    // keeps its place when a reload brings the same order.
    if (row == m_row)
        return true;
    // The constructor chose the buttons from this flag and fill() does not change them. A row of
    // the other kind would end up under the wrong buttons.
    if (marketplaceOrderId(row).has_value() != m_marketplace)
        return false;
    // Changing the row under a running action would show one order's progress on another order's
    // card.
    return std::none_of(m_buttons.cbegin(), m_buttons.cend(), [](const DeliverySmallAction *b) { return b->isBusy(); });
}

void QueueOrderCard::showRow(const bj::object &row, const QueueCardActions &actions)
{
    // Stored even when the row is equal, so that later presses use the newest callbacks. Only the
    // refilling of the labels is skipped.
    m_actions = actions;
    if (row == m_row)
        return;
    m_row = row;
    fill();
}

DeliverySmallAction *QueueOrderCard::actionButton(const QString &label) const
{
    return deliveryActionLabelled(m_buttons, label);
}

// ---- Tab -----------------------------------------------------------------------------------

DeliveryQueueTab::DeliveryQueueTab(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    // There is no header or body yet. The first setInputs finds m_header null and builds both.
    setObjectName(QStringLiteral("delivery-queue-tab"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
}

void DeliveryQueueTab::setInputs(DeliveryQueueInputs inputs)
{
    // Both comparisons must come before m_inputs is replaced. bodySame includes headerSame, so a
    // header rebuild is always followed by a body rebuild, while a new page with the same filters
    // leaves the header, and any open state in it, alone.
    const bool headerSame = m_header && queueSameInputs(m_inputs, inputs);
    const bool bodySame = headerSame && std::ranges::equal(m_inputs.rows, inputs.rows) && m_inputs.page == inputs.page
        && m_inputs.pageCount == inputs.pageCount && m_inputs.total == inputs.total;
    m_inputs = std::move(inputs);
    if (!headerSame)
        rebuildHeader();
    if (!bodySame)
        rebuildBody();
}

void DeliveryQueueTab::rebuildHeader()
{
    kitRetire(m_layout, m_header);
    const bool compact = m_inputs.compact;
    m_header = new QWidget(this);
    auto *layout = kitColumnLayout(m_header, compact ? 8 : 10);
    layout->addWidget(new DeliveryFilterStrip(views, m_inputs.view, m_inputs.onView, compact, {}, m_header));
    const bool closedView = m_inputs.view == u"COMPLETED" || m_inputs.view == u"CANCELLED";
    if (closedView)
        layout->addWidget(new DeliveryFilterStrip(periods, m_inputs.period, m_inputs.onPeriod, compact,
                                                  QStringLiteral("Analytics period"), m_header));
    auto *row = new QHBoxLayout;
    auto *caption = kitText(closedView ? QStringLiteral("By order placement date \u00B7 Newest first")
                                       : QStringLiteral("Newest first"),
                            12.5, 700, AppColors::of(AppColors::textMuted), m_header);
    caption->setObjectName(QStringLiteral("queue-caption"));
    row->addWidget(caption, 1);
    auto *filter = new QueueRiderFilter(m_inputs.riderRows, m_inputs.selectedRiderId, compact, m_inputs.onRider,
                                        m_header);
    // The width is 0 or a default before the first layout; 0 falls through to the fixed sizes. A
    // tab 320 wide gives the filter a minimum of 320, a compact one 800 wide fixes it at 214, and
    // a wide layout uses 220, or 246 from 1100 up.
    const int w = width();
    if (w > 0 && w <= 360)
        filter->setMinimumWidth(w);
    else
        filter->setFixedWidth(compact ? 214 : (w >= 1100 ? 246 : 220));
    m_riderFilter = filter;
    row->addWidget(filter);
    layout->addLayout(row);
    // Inserted at index 0 because the body and page bar may already be in the layout.
    m_layout->insertWidget(0, m_header);
}

void DeliveryQueueTab::rebuildBody()
{
    // Taken out first, because a new body is appended to the layout: an old page bar left there
    // would end up above it.
    kitRetire(m_layout, m_pagination);
    m_pagination = nullptr;
    const bool compact = m_inputs.compact;
    // Loading wins over an error, and an error over the rows, so rows left in the inputs are not
    // shown beside either.
    const bool withCards = !m_inputs.loading && !m_inputs.error && !m_inputs.rows.isEmpty();
    if (withCards) {
        showCards();
    } else {
        // The cards go with their area.
        kitRetire(m_layout, m_body);
        // These pointers belong to children of the area just retired. With m_cardArea null as
        // well, layoutCards returns early and the next showCards starts a new area.
        m_cards.clear();
        m_cardArea = nullptr;
        if (m_inputs.loading) {
            const QString view = m_inputs.view;
            // The placeholder is a real order card filled with loading data, so it has the same
            // shape as the cards that replace it. Its actions are empty. View and compact are
            // captured by value, which keeps the builder independent of m_inputs.
            m_body = new DeliverySkeletonCardGrid(compact, compact ? 3 : 4, [view, compact](int) -> QWidget * {
                return new DeliverySkeleton(
                    new QueueOrderCard(DeliveryLoadingData::order(view), view, compact, QueueCardActions()));
            });
        } else if (m_inputs.error) {
            m_body = new QWidget;
            auto *layout = new QVBoxLayout(m_body);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new DeliveryEmptyCard(*m_inputs.error, compact));
            auto *retry = new AppTextButton(QStringLiteral("Retry queue"));
            retry->setObjectName(QStringLiteral("queue-retry"));
            kitAccentIcon(retry, LineIcon::refresh, 18);
            // A copy, so the callback stays valid if retrying leads to setInputs and m_inputs is
            // replaced during the call.
            const std::function<void()> onRetry = m_inputs.retry;
            retry->setOnPressed([onRetry] {
                if (onRetry)
                    onRetry();
            });
            layout->addWidget(retry, 0, Qt::AlignHCenter);
        } else {
            const bool closedView = m_inputs.view == u"COMPLETED" || m_inputs.view == u"CANCELLED";
            m_body = new DeliveryEmptyCard(closedView ? QStringLiteral("No orders in this queue for the selected period.")
                                                      : QStringLiteral("No orders in this queue."),
                                           compact);
        }
        m_body->setParent(this);
        m_layout->addWidget(m_body);
    }
    // Does not ask for rows: an empty page among several still gets the bar, which leaves a way to
    // the other pages.
    if (!m_inputs.loading && !m_inputs.error && m_inputs.pageCount > 1) {
        m_pagination = new DeliveryPaginationBar(m_inputs.page, m_inputs.pageCount, m_inputs.total, compact,
                                                 m_inputs.onPage, this);
        m_layout->addWidget(m_pagination);
    }
    layoutCards();
    // Widgets added under a parent that is already visible start hidden, so the cards and the body
    // are shown explicitly.
    for (QueueOrderCard *card : std::as_const(m_cards))
        card->show();
    m_body->show();
}

// One card per row, in order. A card already showing its row stays; the other cards take the
// remaining rows in place; only what is still missing is made.
void DeliveryQueueTab::showCards()
{
    // Coming from a skeleton, error or empty body there is no area to reuse. The new one has no
    // grid yet, so the remembered column count is dropped too.
    if (!m_cardArea || m_body != m_cardArea) {
        kitRetire(m_layout, m_body);
        m_cards.clear();
        m_cardArea = new QWidget(this);
        // As tall as its cards: extra height of the page stays below them.
        m_cardArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        m_body = m_cardArea;
        m_layout->addWidget(m_body);
        m_gridColumns = -1;
    }
    const QString &view = m_inputs.view;
    const bool compact = m_inputs.compact;
    QList<QueueOrderCard *> spare = m_cards;
    QList<QueueOrderCard *> cards(m_inputs.rows.size(), nullptr);
    // Exact matches are claimed for all rows before any card is given a new one. With cards A, B,
    // C and rows C, D, A, this pass keeps cards C and A, and the next gives card B the row D. A
    // single pass could hand D a card that a later row still needs. Claimed cards leave spare, so
    // duplicate rows never share a card.
    for (qsizetype i = 0; i < m_inputs.rows.size(); ++i) {
        const bj::object &row = m_inputs.rows.at(i);
        const auto same = std::find_if(spare.begin(), spare.end(), [&](const QueueOrderCard *card) {
            return card->row() == row && card->canShow(row, view, compact);
        });
        if (same != spare.end()) {
            cards[i] = *same;
            spare.erase(same);
        }
    }
    for (qsizetype i = 0; i < m_inputs.rows.size(); ++i) {
        const bj::object &row = m_inputs.rows.at(i);
        if (cards.at(i)) {
            cards.at(i)->showRow(row, m_inputs.actions);
            continue;
        }
        const auto fits = std::find_if(spare.begin(), spare.end(),
                                       [&](const QueueOrderCard *card) { return card->canShow(row, view, compact); });
        if (fits != spare.end()) {
            cards[i] = *fits;
            spare.erase(fits);
            cards.at(i)->showRow(row, m_inputs.actions);
        } else {
            cards[i] = new QueueOrderCard(row, view, compact, m_inputs.actions, m_cardArea);
        }
    }
    // Cards no row could use, for instance after a shorter page. Deletion waits for the event
    // loop, so they leave the grid and hide now to avoid holding a place until then.
    for (QueueOrderCard *card : std::as_const(spare)) {
        if (QLayout *grid = m_cardArea->layout())
            grid->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    // Compares the card pointers in order, not their rows. If each card only changed its row in
    // place, the grid is still right; a new, missing or moved card resets the count and forces
    // layoutCards to place them again.
    if (cards != m_cards)
        m_gridColumns = -1;
    m_cards = cards;
}

void DeliveryQueueTab::layoutCards()
{
    if (!m_cardArea || m_cards.isEmpty())
        return;
    const int columns = deliveryGridColumns(width(), m_inputs.compact);
    auto *grid = qobject_cast<QGridLayout *>(m_cardArea->layout());
    // Most resizes keep the column count, and then the grid is left untouched.
    if (grid && columns == m_gridColumns)
        return;
    m_gridColumns = columns;
    if (!grid) {
        grid = new QGridLayout(m_cardArea);
        grid->setContentsMargins(0, 0, 0, 0);
    }
    deliveryPlaceCards(grid, QList<QWidget *>(m_cards.cbegin(), m_cards.cend()), columns, m_inputs.compact);
}

void DeliveryQueueTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width may change the number of columns; the cards themselves are not rebuilt.
    layoutCards();
}

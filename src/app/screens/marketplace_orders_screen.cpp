/*
 * Builds two screens: a paged order history list and the page of one order. Each screen owns a
 * model and redraws from it: the model's changed signal queues one render, which reads the model's
 * state and builds widgets whose buttons start model coroutines through runDetached. The list
 * keeps cards that still show the same order and makes the others in steps, driven by scrolling
 * and a low-priority event it posts to itself. Opening an order pushes the detail page, and the
 * list loads again once that push ends. Code that resumes after an await checks a QPointer to its
 * screen before touching it.
 */
#include "screens/marketplace_orders_screen.h"

#include "screens/marketplace_orders/marketplace_order_card.h"
#include "services/marketplace_order_monitoring_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/date_range_picker.h"
#include "widgets/delivery_progress_confirmation_dialog.h"
#include "widgets/kit/kit_scroll.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/marketplace_brand_acceptance_dialog.h"
#include "screens/marketplace_orders/marketplace_delivery_panel.h"
#include "widgets/app_feedback.h"
#include "navigation/app_navigator.h"
#include "widgets/onboarding_panel.h"
#include "screens/marketplace_orders/order_history_loading.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Spacing between rows and cards on both pages. The height sums in renderCards and cardsWanted add
// it once per card, so the layout's spacing and those sums must keep using the same value.
constexpr int kOrderHistoryGap = 12;

} // namespace

// The order matters: the model and the scroll area's widgets must exist before the first render,
// which reads both, and that render comes before start() so that the rows are in place when the
// first load reports its changes.
MarketplaceOrdersScreen::MarketplaceOrdersScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("marketplace-orders-screen"));
    setShowBranchSwitcher(true);
    setMaxContentWidths(1080, 1220);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::marketplaceOrders, asPanel);
    });
    m_model = new MarketplaceOrdersModel(this);

    auto *bar = new AppHeaderBar(QStringLiteral("Order History"));
    bar->setObjectName(QStringLiteral("marketplace-orders-bar"));
    m_refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                  QStringLiteral("Refresh order history"));
    m_refresh->setObjectName(QStringLiteral("marketplace-orders-refresh"));
    bar->addAction(m_refresh);
    setAppBar(bar);
    // Both shortcuts belong to this screen, which is their parent and their connection's context,
    // so they go when it goes.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { runDetached(m_model->load(), "order history: refresh"); });
    }

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("marketplace-orders-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(12, 12, 12, 24);
    m_column->setSpacing(kOrderHistoryGap);
    m_cards = new QWidget(content);
    m_cards->setObjectName(QStringLiteral("marketplace-orders-cards"));
    kitColumnLayout(m_cards, kOrderHistoryGap);
    m_column->addWidget(m_cards);
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    // QScrollArea::setWidget turns the background fill of its widget on, so it has to be turned
    // off again after that call; the earlier call alone would not last.
    content->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    setBody(m_scroll);

    // Several changes in one turn of the event loop lead to one render: the flag drops the later
    // signals until render clears it. The queued call also means that a button's handler which
    // changes the model returns before render replaces that button.
    connect(m_model, &MarketplaceOrdersModel::changed, this, [this] {
        if (m_renderQueued)
            return;
        m_renderQueued = true;
        QMetaObject::invokeMethod(this, &MarketplaceOrdersScreen::render, Qt::QueuedConnection);
    });
    // Cards are made as the view comes near them: a scroll, or a taller view, may want more.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MarketplaceOrdersScreen::scheduleCardWork);
    // The range changes when the content or the viewport changes height, so this catches a taller
    // window as well as a card that was just added.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MarketplaceOrdersScreen::scheduleCardWork);
    render();
    m_model->start();
}

// The model is closed here, while it still exists: it was made with this screen as its parent, and
// QObject deletes children only later, in the base destructor.
MarketplaceOrdersScreen::~MarketplaceOrdersScreen()
{
    m_model->close();
}

// No range reads "All dates". The locale is fixed to US English, so the label does not follow the
// system's language: 3 January to 1 February 2024 gives "Jan 3, 2024 – Feb 1, 2024".
QString MarketplaceOrdersScreen::rangeLabel(const std::optional<MarketplaceOrdersRange> &range)
{
    if (!range)
        return QStringLiteral("All dates");
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(range->first, QStringLiteral("MMM d, yyyy")) + QStringLiteral(" – ")
        + english.toString(range->last, QStringLiteral("MMM d, yyyy"));
}

// The width a card gets inside the column's margins, never below 320. With margins of 12 on both
// sides, a viewport of 1000 gives 976, and one of 300 gives 320 instead of 276. It is used before
// cards are laid out, so it must not depend on a card's own width.
int MarketplaceOrdersScreen::cardWidth() const
{
    const QMargins m = m_column->contentsMargins();
    return std::max(320, m_scroll->viewport()->width() - m.left() - m.right());
}

// Brings the column in line with the model. The order from top to bottom is header, error,
// placeholder, empty notice, cards, pager and the stretch; the cards' widget stays in the column
// for good and the rows are inserted around it.
void MarketplaceOrdersScreen::render()
{
    m_renderQueued = false;
    // A change the rows do not show (the load that starts right after the screen is made, with
    // the same placeholder) would only make them again and repaint the whole list.
    RenderedState state{m_model->loading(), m_model->page(), m_model->error(), m_model->range(), m_model->pageIndex(),
                        cardWidth() >= 650};
    // m_rendered is empty before the first call, so that one gets through. The page is compared as
    // a pointer, which means a reload that delivers a new page object counts as a change even if
    // its orders are equal. The last field flips only when the width crosses 650, where the header
    // changes its arrangement.
    if (m_rendered && *m_rendered == state)
        return;
    m_rendered = std::move(state);
    const bool loading = m_model->loading();
    // A loading button is enabled exactly while it has an action.
    if (loading)
        m_refresh->setOnPressed(nullptr);
    else
        m_refresh->setOnPressed([this] { runDetached(m_model->load(), "order history: refresh"); });
    const MarketplaceOrdersModel::PagePtr &page = m_model->page();

    // The rows above and below the cards are small: they are made again at each change. The
    // list placeholder is not (it is three order skeletons) and stays while the first load runs.
    const bool placeholder = loading && !page;
    // Old rows leave the layout and are hidden at once, because deleteLater frees them only when
    // control is back in the event loop and they would otherwise still be visible beside the new
    // ones. Each pointer is then cleared, so a row that is not made again below stays null. A
    // placeholder that is still needed skips all of this.
    for (QPointer<QWidget> *row : {&m_header, &m_notice, &m_placeholder, &m_empty, &m_pager}) {
        if (row == &m_placeholder && placeholder)
            continue;
        if (*row) {
            m_column->removeWidget(*row);
            (*row)->hide();
            (*row)->deleteLater();
        }
        *row = nullptr;
    }
    // The column index of the next row. It must move past each row that is present, kept ones
    // included, or later rows would land in the wrong place: with a header and an error, the
    // placeholder is at 2 and the cards at 3.
    int at = 0;
    m_header = headerPanel();
    m_column->insertWidget(at++, m_header);

    // An error does not take the page away: if the model still holds one, its cards are shown
    // below this notice.
    if (const std::optional<QString> &error = m_model->error()) {
        auto *notice = new QWidget;
        notice->setObjectName(QStringLiteral("marketplace-orders-error"));
        auto *row = kitColumnLayout(notice, 6);
        auto *text = new OnboardingNotice(*error, true);
        text->setObjectName(QStringLiteral("marketplace-orders-error-text"));
        row->addWidget(text);
        auto *retry = new AppTextButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("marketplace-orders-retry"));
        retry->setOnPressed([this] { runDetached(m_model->load(), "order history: retry"); });
        row->addWidget(retry, 0, Qt::AlignLeft);
        m_notice = notice;
        m_column->insertWidget(at++, notice);
    }
    if (placeholder) {
        // A kept placeholder already follows the rows inserted above it, so it is not inserted
        // again, only counted.
        if (!m_placeholder) {
            m_placeholder = new OrderHistoryLoading(nullptr, cardWidth());
            m_column->insertWidget(at, m_placeholder);
        }
        ++at;
    }
    // Needs a page that arrived with no orders. While there is no page at all, the placeholder or
    // the error speaks instead.
    if (page && page->orders.isEmpty()) {
        auto *empty = new OnboardingPanel(kitWrappedText(QStringLiteral("No orders in this date range."), 14, 700, AppColors::of(AppColors::textSecondary)));
        empty->setObjectName(QStringLiteral("marketplace-orders-empty"));
        m_empty = empty;
        m_column->insertWidget(at++, empty);
    }
    renderCards();
    ++at; // the cards
    // A single page gets no pager. The page index counts from zero, so index 0 of 3 pages reads
    // "Page 1 of 3".
    if (page && page->totalPages > 1) {
        auto *pager = new QWidget;
        pager->setObjectName(QStringLiteral("marketplace-orders-pager"));
        auto *row = new QHBoxLayout(pager);
        row->setContentsMargins(0, 4, 0, 0);
        row->addStretch(1);
        auto *previous = new AppIconButton(LineIcons::icon(LineIcon::chevronRight, QColor::fromRgba(AppColors::textDark), 22)
                                               .pixmap(22, 22)
                                               .transformed(QTransform().rotate(180)),
                                           QStringLiteral("Previous page"));
        previous->setObjectName(QStringLiteral("marketplace-orders-previous"));
        // Without an action the button stays disabled, which is how the first page blocks going
        // back and the last one blocks going forward.
        if (m_model->canGoBack())
            previous->setOnPressed([this] { runDetached(m_model->previousPage(), "order history: previous page"); });
        QLabel *label = kitText(QStringLiteral("Page ") + QString::number(m_model->pageIndex() + 1) + QStringLiteral(" of ")
                                    + QString::number(page->totalPages),
                                14, 700, AppColors::of(AppColors::textDark));
        label->setObjectName(QStringLiteral("marketplace-orders-page-label"));
        auto *next = new AppIconButton(LineIcons::icon(LineIcon::chevronRight, QColor::fromRgba(AppColors::textDark), 22),
                                       QStringLiteral("Next page"));
        next->setObjectName(QStringLiteral("marketplace-orders-next"));
        if (m_model->canGoForward())
            next->setOnPressed([this] { runDetached(m_model->nextPage(), "order history: next page"); });
        row->addWidget(previous);
        row->addWidget(label);
        row->addWidget(next);
        row->addStretch(1);
        m_pager = pager;
        m_column->insertWidget(at++, pager);
    }
}

// Cards are made only for a new page; a change of flags alone keeps them.
void MarketplaceOrdersScreen::renderCards()
{
    const MarketplaceOrdersModel::PagePtr &page = m_model->page();
    // Compares pointers, not orders. Cards still to be made for this same page are left to the
    // posted events, so nothing is lost by returning here.
    if (page == m_cardsPage)
        return;
    m_cardsPage = page;
    // Painting is held back while cards are moved, added and hidden, so no half-changed list
    // shows. It has to be turned on again at the end, so a return added in between must do that
    // too.
    m_cards->setUpdatesEnabled(false);
    auto *layout = static_cast<QVBoxLayout *>(m_cards->layout());
    const int width = cardWidth();
    // Asks each card for its height at the given width, since a new card has no real geometry yet.
    // A 300 high card counts as 312 with the gap.
    const auto heightOf = [width](const QWidget *card) {
        return std::max(card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height(), 1) + kOrderHistoryGap;
    };
    // A card of a full order takes several milliseconds to make and lay out, and twenty of them
    // made before the first frame kept the page blank for most of that time. The cards down to the
    // bottom of what the list shows now (the scroll position included, so a reload keeps its
    // place) are made at once; those of the next screen follow one per turn of the event loop, and
    // the rest as the view comes near them. A reload mostly brings orders the list already shows,
    // some moved down by a new one: their cards stay as they are.
    const int reach = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height();
    // Height of the cards placed so far. The rows above the cards are not counted, so the loop
    // makes rather more than the view needs, not less. With the view 800 high at the top and cards
    // of 312 with their gap, it makes three (312, 624, 936) and stops.
    int covered = 0;
    // m_built starts empty and fills in the order of the page. From here on its size is the index
    // of the next order to show, and the card at position i shows order i; appendCard and
    // cardsWanted rely on this.
    QList<MarketplaceMonitoringOrderCard *> previous = std::exchange(m_built, {});
    while (page && m_built.size() < page->orders.size()) {
        const AdminMarketplaceOrder &order = page->orders.at(m_built.size());
        // Looks for an old card by what it shows, not by id alone, so an order whose shown content
        // changed gets a new card. The search comes before the height check: a matching card is
        // kept even below the view, as it costs nothing to make.
        const auto same = std::find_if(previous.begin(), previous.end(), [&order](const MarketplaceMonitoringOrderCard *card) {
            return MarketplaceMonitoringOrderCard::showsSame(card->order(), order);
        });
        QWidget *card = nullptr;
        if (same != previous.end()) {
            MarketplaceMonitoringOrderCard *kept = *same;
            // Taken out of the list so that it cannot be matched twice and is not retired below.
            previous.erase(same);
            // Moved only when its place differs. If one new order comes first, its card is
            // inserted at 0 and the old cards shift to 1, 2 and so on by themselves, so they need
            // no move.
            if (layout->indexOf(kept) != m_built.size()) {
                layout->removeWidget(kept);
                layout->insertWidget(int(m_built.size()), kept);
            }
            m_built.append(kept);
            card = kept;
        } else if (covered < reach) {
            card = appendCard();
        } else {
            break;
        }
        covered += heightOf(card);
    }
    // What is left matched no order reached by the loop. These cards leave the layout now, so the
    // positions of the new ones stay right, and are hidden until their turn to be deleted.
    for (MarketplaceMonitoringOrderCard *old : std::as_const(previous)) {
        layout->removeWidget(old);
        old->hide();
        // Twenty full cards take a frame's time to delete: they go after the new page shows.
        m_retiredCards.append(old);
    }
    scheduleCardWork();
    m_cards->setUpdatesEnabled(true);
}

// Makes the card for the first order that has none and puts it right after the built ones. The
// caller must have checked that there is a page and that it has such an order; there is no check
// here.
QWidget *MarketplaceOrdersScreen::appendCard()
{
    const AdminMarketplaceOrder &order = m_cardsPage->orders.at(m_built.size());
    QPointer<MarketplaceOrdersScreen> self(this);
    // The callback keeps its own copy of the id, as the order belongs to a page that may be
    // replaced while the card still exists.
    const QString id = order.id;
    auto open = [self, id] {
        if (self)
            runDetached(self->openOrder(id), "order history: open order");
    };
    auto *card = new MarketplaceMonitoringOrderCard(order, false, true, open, m_cards, cardWidth());
    // After the cards made so far; cards of a replaced page may still follow them.
    static_cast<QVBoxLayout *>(m_cards->layout())->insertWidget(int(m_built.size()), card);
    m_built.append(card);
    return card;
}

// True while the page has orders without a card and the built cards end less than one view height
// below the visible part. With cards that start at 200 and take 312 each, a view of 800 at the top
// wants cards until they pass 1600: five of them end at 1760.
bool MarketplaceOrdersScreen::cardsWanted() const
{
    if (!m_cardsPage || m_built.size() >= m_cardsPage->orders.size())
        return false;
    const int width = cardWidth();
    // Starts from the top of the cards' widget, so here the rows above the cards do count, unlike
    // in renderCards.
    int bottom = m_cards->y();
    for (const MarketplaceMonitoringOrderCard *card : m_built)
        bottom += std::max(card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height(), 1) + kOrderHistoryGap;
    const int view = m_scroll->viewport()->height();
    return bottom < m_scroll->verticalScrollBar()->value() + 2 * view;
}

namespace {

// Taken once from Qt at start-up, so the number does not clash with other registered event types
// in the process.
const QEvent::Type kOrderHistoryCardWork = QEvent::Type(QEvent::registerEventType());

} // namespace

// One step a turn, posted behind the window's frame and any input that waits: a card the view
// comes near, else a card of a replaced page to delete.
void MarketplaceOrdersScreen::scheduleCardWork()
{
    // At most one event is waiting at a time, so many scroll signals in a row do not pile up work.
    // With nothing to make or delete none is posted, which ends the chain.
    if (m_cardWorkPosted || (m_retiredCards.isEmpty() && !cardsWanted()))
        return;
    m_cardWorkPosted = true;
    // Qt owns the posted event and deletes it. The low priority puts it behind normal posted
    // events.
    QCoreApplication::postEvent(this, new QEvent(kOrderHistoryCardWork), Qt::LowEventPriority);
}

// Does a single step and then asks for the next, so input and painting get their turn between two
// cards. Events of other types go on to the base class.
void MarketplaceOrdersScreen::customEvent(QEvent *event)
{
    if (event->type() != kOrderHistoryCardWork) {
        AdaptiveAdminScaffold::customEvent(event);
        return;
    }
    // Cleared before the work, or the call to scheduleCardWork at the end would see the flag and
    // the chain would stop after one step.
    m_cardWorkPosted = false;
    // Making a card that is wanted goes before deleting, so retired cards wait until the view has
    // what it needs. An entry that is already null is just dropped from the list.
    if (cardsWanted()) {
        appendCard();
    } else if (!m_retiredCards.isEmpty()) {
        if (QWidget *retired = m_retiredCards.takeFirst())
            retired->deleteLater();
    }
    scheduleCardWork();
}

// Returns a new panel for the current state; render owns the decision to replace the old one.
// Buttons made while loading get no action and so stay disabled, and they come alive with the
// render that follows the load.
QWidget *MarketplaceOrdersScreen::headerPanel()
{
    const bool loading = m_model->loading();
    const MarketplaceOrdersModel::PagePtr &page = m_model->page();
    auto *inner = new QWidget;
    auto *column = kitColumnLayout(inner, 10);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(kitText(QStringLiteral("Customer orders"), 18, 900, AppColors::of(AppColors::textDark)));
    // A known total is shown even during a reload. The count's placeholder appears only when a
    // load runs and there is no page; after a failed first load neither is there.
    if (page) {
        auto *count = new MonitoringBadge(QString::number(page->totalElements) + QStringLiteral(" orders"));
        count->setObjectName(QStringLiteral("marketplace-orders-count"));
        titleRow->addWidget(count);
    } else if (loading) {
        titleRow->addWidget(new OrderHistoryCountLoading);
    }
    titleRow->addStretch(1);
    titleBlock->addLayout(titleRow);
    titleBlock->addWidget(kitWrappedText(QStringLiteral("Open an order to accept brands or manage delivery"), 13, 600, AppColors::of(AppColors::textMuted)));

    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    auto *range = new AppOutlinedButton(rangeLabel(m_model->range()));
    range->setObjectName(QStringLiteral("marketplace-orders-range"));
    kitAccentIcon(range, LineIcon::event, 18);
    if (!loading)
        range->setOnPressed([this] { runDetached(chooseDates(), "order history: choose dates"); });
    controls->addWidget(range);
    // The clear button exists only while a range is set, and clearing passes nullopt, the value
    // that rangeLabel shows as "All dates".
    if (m_model->range()) {
        auto *clear = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20),
                                        QStringLiteral("Clear dates"));
        clear->setObjectName(QStringLiteral("marketplace-orders-clear"));
        if (!loading)
            clear->setOnPressed([this] { runDetached(m_model->setRange(std::nullopt), "order history: clear dates"); });
        controls->addWidget(clear);
    }

    // From 650 the title and the controls share a row, below that the controls go underneath. The
    // same limit is part of the state render compares, so the two must change together.
    if (cardWidth() >= 650) {
        auto *row = new QHBoxLayout;
        row->addLayout(titleBlock, 1);
        row->addLayout(controls);
        column->addLayout(row);
    } else {
        column->addLayout(titleBlock);
        controls->addStretch(1);
        column->addLayout(controls);
    }
    if (m_model->showsPartialOrders()) {
        auto *meta = new MonitoringMeta(LineIcon::lock,
                                        QStringLiteral("Only assigned brands and branches are shown. Visible totals are not the full customer charge."));
        meta->setObjectName(QStringLiteral("marketplace-orders-partial-notice"));
        column->addWidget(meta);
    }
    auto *panel = new MonitoringPanel(inner);
    panel->setObjectName(QStringLiteral("marketplace-orders-header"));
    return panel;
}

// Asks for dates and then sets them as the model's range. The picker allows 1 January 2020 up to
// today, and today is read once so that both the last day and the current day agree.
QCoro::Task<void> MarketplaceOrdersScreen::chooseDates()
{
    QPointer<MarketplaceOrdersScreen> self(this);
    const QDate today = MarketplaceOrdersModel::today();
    DateRangePickerRequest request;
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = today;
    request.currentDate = today;
    // Without a start range from the model, the picker opens with no range chosen.
    if (const std::optional<MarketplaceOrdersRange> start = MarketplaceOrdersModel::pickerStart(m_model->range(), today))
        request.initialRange = std::pair{start->first, start->last};
    request.helpText = QStringLiteral("Select date range");
    request.saveText = QStringLiteral("Apply range");
    request.confirmText = QStringLiteral("Apply range");
    QCoro::Task<std::optional<std::pair<QDate, QDate>>> picking = showDateRangePicker(this, request);
    const std::optional<std::pair<QDate, QDate>> chosen = co_await std::move(picking);
    // The screen may be gone once the picker closes, and then m_model must not be touched, so self
    // is tested first. No choice leaves the current range as it is and starts no load.
    if (!self || !chosen)
        co_return;
    QCoro::Task<void> loading = m_model->setRange(MarketplaceOrdersRange{chosen->first, chosen->second});
    co_await std::move(loading);
}

// The id is taken by value, so it lives in the coroutine's own frame and not in the card that was
// clicked, which a new page may have removed by the time the coroutine resumes.
QCoro::Task<void> MarketplaceOrdersScreen::openOrder(QString orderId)
{
    QPointer<MarketplaceOrdersScreen> self(this);
    auto *detail = new MarketplaceMonitoringDetailScreen(orderId, MarketplaceOrderMonitoringService::instance());
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(this, detail);
    co_await std::move(pushing);
    // After the detail page the list loads again, because an order may have been accepted or moved
    // on there. This is skipped if the screen is gone or its model is no longer open; the screen
    // has to be tested first, as it owns the model.
    if (!self || !m_model->isOpen())
        co_return;
    QCoro::Task<void> loading = m_model->load();
    co_await std::move(loading);
}

// ---- Detail page ------------------------------------------------------------------------------

namespace {

// Free coroutines: their arguments live in their own frames, whatever happens to the page and
// its model while a dialog is open.
QCoro::Task<std::optional<MarketplaceBrandAcceptance>> marketplaceDetailAccept(QPointer<QWidget> page, MarketplaceOrderMonitoringService *service,
                                                                               AdminMarketplaceOrder order,
                                                                               MarketplaceDetailPort::OrderChanged onOrderChanged,
                                                                               MarketplaceDetailPort::Unavailable onUnavailable)
{
    auto *dialog = new MarketplaceBrandAcceptanceDialog(std::move(order), service, std::move(onOrderChanged), std::move(onUnavailable));
    AppNavigator *navigator = page ? AppNavigator::of(page) : nullptr;
    // A dialog that did not open will not finish either, so it is deleted here and the caller gets
    // nullopt, the same answer as for a dialog that was not accepted.
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    // Fetched before the wait: the shared pointer keeps the result alive on its own, so reading it
    // afterwards does not need the dialog to exist still.
    const std::shared_ptr<const std::optional<MarketplaceBrandAcceptance>> outcome = dialog->outcome();
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted)
        co_return std::nullopt;
    co_return *outcome;
}

QCoro::Task<bool> marketplaceDetailConfirm(QPointer<QWidget> page, bool isDispatch)
{
    return kitRunDialog(new DeliveryProgressConfirmationDialog(isDispatch, QString(), true), page);
}

// Connects the detail model to real dialogs and messages, so that the model needs no widgets of
// its own. The callbacks hold the page through a QPointer and may be called after it is gone; a
// message is then dropped. The service is a plain pointer and must outlive the port.
MarketplaceDetailPort marketplaceDetailPortFor(QWidget *screen, MarketplaceOrderMonitoringService *service)
{
    QPointer<QWidget> page(screen);
    MarketplaceDetailPort port;
    port.acceptBrands = [page, service](AdminMarketplaceOrder order, MarketplaceDetailPort::OrderChanged onOrderChanged,
                                        MarketplaceDetailPort::Unavailable onUnavailable) {
        return marketplaceDetailAccept(page, service, std::move(order), std::move(onOrderChanged), std::move(onUnavailable));
    };
    port.confirmProgress = [page](bool isDispatch) { return marketplaceDetailConfirm(page, isDispatch); };
    port.message = [page](const QString &text) {
        if (page)
            AppFeedback::showSnackBar(page, text);
    };
    return port;
}

} // namespace

// One factory for the whole process, made on first use and empty until one is set. While it is
// empty, the constructor below takes the port with the real dialogs.
MarketplaceDetailPortFactory &MarketplaceMonitoringDetailScreen::portFactory()
{
    static MarketplaceDetailPortFactory factory;
    return factory;
}

// The port is made first because the model takes it over. The service is kept by address, so it
// must outlive the page. As on the list, the first render runs before start().
MarketplaceMonitoringDetailScreen::MarketplaceMonitoringDetailScreen(QString orderId, MarketplaceOrderMonitoringService &service,
                                                                     QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("marketplace-order-detail-screen"));
    setShowBranchSwitcher(false);
    MarketplaceDetailPort port = portFactory() ? portFactory()(this) : marketplaceDetailPortFor(this, &service);
    m_model = new MarketplaceMonitoringDetailModel(std::move(orderId), &service, std::move(port), this);

    auto *bar = new AppHeaderBar(QStringLiteral("Marketplace Order"));
    bar->setObjectName(QStringLiteral("marketplace-order-detail-bar"));
    bar->setLeading(new AppBackButton);
    m_refresh = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                  QStringLiteral("Refresh order"));
    m_refresh->setObjectName(QStringLiteral("marketplace-order-refresh"));
    bar->addAction(m_refresh);
    setAppBar(bar);
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] { runDetached(m_model->load(), "marketplace order: refresh"); });
    }

    m_scroll = kitPageScroll(QStringLiteral("marketplace-order-detail-list"));
    setBody(m_scroll);
    // Joins several changes into one later render, so that a button whose handler changes the
    // model is not replaced while that handler still runs.
    connect(m_model, &MarketplaceMonitoringDetailModel::changed, this, [this] {
        if (m_renderQueued)
            return;
        m_renderQueued = true;
        QMetaObject::invokeMethod(this, &MarketplaceMonitoringDetailScreen::render, Qt::QueuedConnection);
    });
    render();
    m_model->start();
}

MarketplaceMonitoringDetailScreen::~MarketplaceMonitoringDetailScreen()
{
    m_model->close();
}

const QString &MarketplaceMonitoringDetailScreen::orderId() const
{
    return m_model->orderId();
}

// Applies to pages made after this call, as the constructor reads the factory once. It stays in
// force for later pages until it is set again, and an empty factory brings the real dialogs back.
void MarketplaceMonitoringDetailScreen::setPortFactoryForTesting(MarketplaceDetailPortFactory factory)
{
    portFactory() = std::move(factory);
}

// Builds the whole content anew at each change and swaps it into the scroll area; only the
// delivery panel moves over from the old content. Buttons get an action only while the model is
// neither busy nor loading, so a second action cannot be started from them meanwhile.
void MarketplaceMonitoringDetailScreen::render()
{
    m_renderQueued = false;
    const bool idle = !m_model->busy() && !m_model->loading();
    if (idle)
        m_refresh->setOnPressed([this] { runDetached(m_model->load(), "marketplace order: refresh"); });
    else
        m_refresh->setOnPressed(nullptr);
    // Read before the swap, since changing the widget resets the scroll range, and set again as
    // the last step.
    const int scroll = m_scroll->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 24);
    column->setSpacing(kOrderHistoryGap);

    const std::optional<AdminMarketplaceOrder> &order = m_model->order();
    // Error and order are independent: after a failed reload the notice stands above the order
    // that is still held. The skeleton shows only when there is neither.
    if (const std::optional<QString> &error = m_model->error()) {
        auto *text = new OnboardingNotice(*error, true);
        text->setObjectName(QStringLiteral("marketplace-order-error"));
        column->addWidget(text);
        auto *retry = new AppTextButton(QStringLiteral("Retry"));
        retry->setObjectName(QStringLiteral("marketplace-order-retry"));
        retry->setOnPressed([this] { runDetached(m_model->load(), "marketplace order: retry"); });
        column->addWidget(retry, 0, Qt::AlignLeft);
    } else if (!order) {
        auto *skeleton = new OnboardingSkeleton;
        skeleton->setObjectName(QStringLiteral("marketplace-order-loading"));
        column->addWidget(skeleton);
    }
    if (order && m_model->showsAcceptPanel()) {
        auto *inner = new QWidget;
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(kitWrappedText(QStringLiteral("Accept pending items for selected brands."), 14, 700, AppColors::of(AppColors::textDark)), 1);
        auto *accept = new AppElevatedButton(QStringLiteral("Accept on behalf"));
        accept->setObjectName(QStringLiteral("marketplace-accept-brands"));
        accept->setIcon(LineIcons::icon(LineIcon::checkCircle, QColor::fromRgba(AppColors::textDark), 18));
        if (idle)
            accept->setOnPressed([this] { runDetached(m_model->acceptBrands(), "marketplace order: accept"); });
        row->addWidget(accept);
        auto *panel = new MonitoringPanel(inner);
        panel->setObjectName(QStringLiteral("marketplace-accept-panel"));
        column->addWidget(panel);
    }
    if (order) {
        auto *card = new MarketplaceMonitoringOrderCard(*order, true, true);
        // The card is fitted to its width before it is shown. The 24 is the left and right margin
        // of 12 each, so a viewport of 1000 gives 976, with 320 as the least.
        card->prepareForWidth(std::max(320, m_scroll->viewport()->width() - 24));
        column->addWidget(card);
    }
    if (order && m_model->canManage()) {
        auto *inner = new QWidget;
        auto *panelColumn = kitColumnLayout(inner, 8);
        panelColumn->addWidget(kitWrappedText(QStringLiteral("Whole-order status"), 16, 900, AppColors::of(AppColors::textDark)));
        QLabel *line = kitWrappedText(MarketplaceMonitoringDetailModel::progressionText(*order), 13, 600, AppColors::of(AppColors::textSecondary));
        line->setObjectName(QStringLiteral("marketplace-status-line"));
        panelColumn->addWidget(line);
        // No next action means no button, only the status line. "DISPATCH" picks the dispatch
        // label and the truck; whatever else comes back gets the delivered label, while the model
        // receives the action's own text.
        if (const std::optional<QString> action = order->nextDeliveryAction()) {
            const bool dispatch = *action == u"DISPATCH";
            auto *button = new AppElevatedButton(dispatch ? QStringLiteral("Dispatch whole order") : QStringLiteral("Mark whole order delivered"));
            button->setObjectName(QStringLiteral("marketplace-status-action"));
            button->setIcon(LineIcons::icon(dispatch ? LineIcon::truck : LineIcon::checkCircle, QColor::fromRgba(AppColors::textDark), 18));
            // The callback takes a copy of the action, because the optional above ends with this
            // block and the button lives on.
            const QString chosen = *action;
            if (idle)
                button->setOnPressed([this, chosen] { runDetached(m_model->progress(chosen), "marketplace order: whole-order status"); });
            panelColumn->addWidget(button, 0, Qt::AlignLeft);
        }
        auto *panel = new MonitoringPanel(inner);
        panel->setObjectName(QStringLiteral("marketplace-progression-panel"));
        column->addWidget(panel);
        // One delivery panel for the page's life: it keeps its own state across these rebuilds.
        if (m_deliveryPanel)
            m_deliveryPanel->setOrder(order->id, order->status);
        else
            m_deliveryPanel = new MarketplaceDeliveryPanel(order->id, order->status);
        // Adding the panel to this layout makes the new content its parent. That must happen
        // before the old content is deleted, or the panel would be deleted with it.
        column->addWidget(m_deliveryPanel);
    } else if (m_deliveryPanel) {
        // The panel goes as soon as there is no order to manage. The QPointer turns null by
        // itself, so a later render that needs a panel makes a new one.
        delete m_deliveryPanel.data();
    }
    column->addStretch(1);
    // takeWidget hands the old content back to this code. Left in place, it would be deleted at
    // once by setWidget; this way it is hidden and deleted later from the event loop.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on: keep the page colour
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // The scroll bar limits the value to its range, so shorter content ends up at its lowest
    // position.
    m_scroll->verticalScrollBar()->setValue(scroll);
}

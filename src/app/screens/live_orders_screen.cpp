/*
 * Runs the live orders page: a strip of stage tabs, a row of time filters for delivered and
 * cancelled orders, and below them a skeleton, a message or the order cards. The board model holds
 * the rows, counts, paging and errors, and its signals call the refresh methods, which read the
 * model again instead of keeping a copy of the rows. Card buttons come back through onCardCommand,
 * which hands them to the order actions or to the neighbours object for rider, payment and
 * customer work. refreshContent settles the content state first, and refreshCards then fills the
 * grid from it. The body must be built before any refresh, and a changed stage is faded in through
 * a still picture laid over the hidden live content.
 */
#include "screens/live_orders_screen.h"
#include "screens/live_orders/live_order_glyphs.h"

#include "screen_models/live_orders/live_order_actions.h"
#include "screens/live_orders/live_order_board_neighbours.h"
#include "screens/live_orders/live_order_screen_neighbours.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders/live_orders_widget_ui.h"
#include "services/admin_appearance_service.h"
#include "services/admin_session.h"
#include "widgets/app_feedback.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_skeleton.h"
#include "widgets/centered_tab_strip.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_scroll.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Room left beside a tab scrolled into view, so its neighbour shows there is more.
constexpr int stageTabMargin = 8;

// Writes the colour as #AARRGGBB, alpha first, a form that Qt style sheets read, so a translucent
// theme colour keeps its alpha.
QString hex(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

// A missing value and a blank one both come out empty, so the branch comparisons below treat "no
// branch" as one case.
QString screenTrimmed(const std::optional<QString> &value)
{
    return value ? value->trimmed() : QString();
}

bool isPhoneAt(const QWidget *context)
{
    return !AdaptiveAdminScaffold::isTablet(context);
}

// A small ring under the rows while a further page loads.
class LoadingRing : public QWidget
{
public:
    explicit LoadingRing(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        // The ring is 20 px across, so a height of 36 leaves 8 px above and below it.
        setFixedHeight(36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::textMuted), 2.4, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 90 and running for 270 degrees leaves the upper right quarter open.
        p.drawArc(ring, 90 * 16, 270 * 16);
    }
};

// The stage content's picture fading in over the content while it slides up from 1.8 % of the
// height shown.
class StageFadePicture : public QWidget
{
public:
    StageFadePicture(const QPixmap &picture, QWidget *parent)
        : QWidget(parent), m_picture(picture)
    {
        // The picture lies over the live cards, so clicks and wheel turns must pass through it to
        // the content underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setProgress(double t)
    {
        m_progress = t;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_progress);
        // The shift shrinks as the opacity grows. With a height of 500 px the picture starts 9 px
        // low, is 4.5 px low at half progress and sits exactly on the content's place at 1.
        p.drawPixmap(QPointF(0, (1.0 - m_progress) * 0.018 * height()), m_picture);
    }

private:
    QPixmap m_picture;
    // Starts at 0, so a paint that comes before the first animation step shows nothing instead of
    // a flash of the whole picture.
    double m_progress = 0;
};

// Returned without a parent: the layout that the caller adds it to takes it over. The same holds
// for the list of placeholder cards below.
QWidget *headerCardSkeleton()
{
    auto *panel = new KitPanel;
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    h->addWidget(new AppSkeleton(40, 40, AppSkeleton::Shape::rectangle, 12));
    h->addWidget(new AppSkeleton(std::nullopt, 16, AppSkeleton::Shape::rectangle, 8), 1);
    h->addWidget(new AppSkeleton(72, 28, AppSkeleton::Shape::rectangle, 14));
    return panel;
}

QWidget *ordersListSkeleton(int cards)
{
    auto *w = new QWidget;
    auto *v = kitColumnLayout(w, 10);
    for (int i = 0; i < cards; ++i) {
        auto *card = new KitPanel;
        // refreshContent finds the cards by this name and counts them to decide whether the
        // skeleton still fits the form factor, so the name must be the same in both places.
        card->setObjectName(QStringLiteral("live-orders-skeleton-card"));
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(14, 14, 14, 14);
        c->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->addWidget(new AppSkeleton(std::nullopt, 18, AppSkeleton::Shape::rectangle, 8), 1);
        top->addWidget(new AppSkeleton(84, 24, AppSkeleton::Shape::rectangle, 12));
        c->addLayout(top);
        c->addWidget(AppSkeleton::lines(3, 12, 0.55, 8));
        auto *line = new QFrame;
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background:%1;").arg(hex(QColor::fromRgba(AppColors::divider))));
        c->addWidget(line);
        auto *bottom = new QHBoxLayout;
        bottom->addWidget(new AppSkeleton(std::nullopt, 40, AppSkeleton::Shape::rectangle, 12), 1);
        bottom->addWidget(new AppSkeleton(84, 40, AppSkeleton::Shape::rectangle, 20));
        c->addLayout(bottom);
        v->addWidget(card);
    }
    return w;
}

QString filterName(DeliveredFilter filter)
{
    switch (filter) {
    case DeliveredFilter::today: return QStringLiteral("today");
    case DeliveredFilter::week: return QStringLiteral("week");
    case DeliveredFilter::all: return QStringLiteral("all");
    }
    // Reached just for a value outside the three enumerators. The switch has no default, which
    // lets a compiler warn when a new filter is added without a name.
    return {};
}

} // namespace

LiveOrdersScreen::LiveOrdersScreen(QWidget *parent, LiveOrderBoardNeighbours *neighbours)
    : AdaptiveAdminScaffold(parent), m_board(new LiveOrdersBoardModel(this)), m_ui(std::make_unique<LiveOrdersWidgetUi>(this)), m_actions(new LiveOrderActions(m_board, m_ui.get(), this))
{
    setObjectName(QStringLiteral("live-orders-screen"));
    // A caller may supply the neighbours, otherwise the screen builds its own. Later code goes
    // through m_neighbours and tests it for null each time, so the page keeps working without
    // rider and customer features.
    if (!neighbours) {
        m_ownNeighbours = new LiveOrderScreenNeighbours(m_board, m_actions, this, this);
        neighbours = m_ownNeighbours;
    }
    m_neighbours = neighbours;
    m_actions->setHooks(neighbours->actionHooks());

    auto *bar = new AppHeaderBar;
    bar->titleLabel()->hide();
    // The custom title takes the index of the hidden label and stretches over the free width. If
    // the bar had another kind of layout, buildTitle would not run and the subtitle label would
    // not be set, which is why refreshTitle tests it.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), buildTitle(), 1);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::liveOrders, asPanel);
    });
    // The header's branch switcher comes with the page frame.
    setShowBranchSwitcher(true);
    setMaxContentWidths(tabletContentWidth, desktopContentWidth);
    // Must come before the connections and refreshes below: refreshStageTabs and refreshFilters
    // use the strip and the filter row without testing them for null.
    buildBody();

    connect(m_board, &LiveOrdersBoardModel::stageChanged, this, [this] {
        refreshStageTabs();
        refreshFilters();
    });
    // New rows also refresh the tabs, because the open stage's count falls back to the number of
    // its loaded rows when the board has no stored count for it.
    connect(m_board, &LiveOrdersBoardModel::stageRowsChanged, this, [this] {
        refreshStageTabs();
        refreshContent();
    });
    // From here on a signal redraws just the part that depends on it: a count touches the tabs,
    // paging touches the stage content, and order details or running actions touch the cards.
    connect(m_board, &LiveOrdersBoardModel::countsChanged, this, &LiveOrdersScreen::refreshStageTabs);
    connect(m_board, &LiveOrdersBoardModel::pagingChanged, this, &LiveOrdersScreen::refreshContent);
    connect(m_board, &LiveOrdersBoardModel::orderDetailsChanged, this, &LiveOrdersScreen::refreshCards);
    connect(m_board, &LiveOrdersBoardModel::branchChanged, this, &LiveOrdersScreen::refreshTitle);
    connect(m_board, &LiveOrdersBoardModel::message, this, [this](const LiveOrderMessage &message) {
        AppFeedback::Options options;
        options.sensitive = message.sensitive;
        options.type = message.type;
        AppFeedback::showSnackBar(this, message.text, options);
    });
    connect(m_actions, &LiveOrderActions::actionOrdersChanged, this, &LiveOrdersScreen::refreshCards);
    connect(neighbours, &LiveOrderBoardNeighbours::changed, this, &LiveOrdersScreen::refreshCards);
    connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, this, [this] {
        refreshStageTabs();
        refreshFilters();
        refreshCards();
    });

    // The board starts after its signals are connected, so anything it emits while starting
    // already reaches the screen. The neighbours hear of the start once the board is running.
    m_board->start();
    neighbours->boardStarted();
    neighbours->refreshActiveRiders();

    BranchService &branches = BranchService::instance();
    connect(&branches, &BranchService::branchesPublished, this, [this](const QList<Branch> &list) {
        // Remembers that a list has really arrived. Without it followBranch could not tell an
        // empty answer ("No Branch") from an answer still awaited ("Loading...").
        m_branchesDelivered = true;
        followBranch(list, true);
    });
    connect(&branches, &BranchService::selectionChanges, this,
            [this] { followBranch(BranchService::instance().branches(), m_branchesDelivered); });
    connect(&branches, &BranchService::loadFailed, this,
            [this] { followBranch(BranchService::instance().branches(), m_branchesDelivered); });
    // Uses whatever list the service already holds, so a page opened later shows its branch at
    // once. The stream is asked for afterwards, when the handlers above are in place.
    followBranch(branches.branches(), false);
    branches.branchesStream();

    refreshStageTabs();
    refreshFilters();
    refreshContent();
}

LiveOrdersScreen::~LiveOrdersScreen()
{
    // The neighbours are told first, while the board is still usable, and the board is shut down
    // after that. Turning the two round would let them close down against a disposed board.
    if (m_neighbours)
        m_neighbours->boardClosing();
    m_board->dispose();
}

QWidget *LiveOrdersScreen::buildTitle()
{
    auto *title = kitText(QStringLiteral("Live Orders"), 20, 900, AppColors::of(AppColors::textDark));
    title->setObjectName(QStringLiteral("live-orders-title"));
    m_subtitleLabel = kitText(QStringLiteral("Loading..."), 13, 700, AppColors::of(AppColors::textMuted));
    m_subtitleLabel->setObjectName(QStringLiteral("live-orders-subtitle"));
    return kitPageTitle(title, m_subtitleLabel);
}

void LiveOrdersScreen::buildBody()
{
    // Builds each part once. The refresh methods later show, hide or fill these widgets instead of
    // building the page again, so the order of the layout calls here is the order on the page.
    m_scroll = kitPageScroll(QStringLiteral("live-orders-scroll"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    // The page's containers draw nothing of their own and only grow downwards as cards come:
    // growing repaints just the new part, not every card in view again.
    content->setAttribute(Qt::WA_StaticContents);
    auto *v = new QVBoxLayout(content);
    v->setSpacing(0);

    m_stagePanel = new KitPanel;
    m_stagePanel->setObjectName(QStringLiteral("live-orders-stage-panel"));
    auto *panelLayout = new QVBoxLayout(m_stagePanel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    // The strip starts without chips. refreshStageTabs adds them, since the stages depend on the
    // current role.
    m_strip = new CenteredTabStrip({}, stageTabsStorageKey);
    m_strip->setObjectName(QStringLiteral("live-orders-stage-tabs"));
    m_strip->setFrameShape(QFrame::NoFrame);
    if (m_strip->widget())
        m_strip->widget()->setAutoFillBackground(false);
    // Whatever moves the strip's range (its first layout, a resize, a count that grew wider, an
    // offset kept from an earlier board) must not leave the selected tab out of sight.
    connect(m_strip->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { keepSelectedStageInView(); });
    panelLayout->addWidget(m_strip);
    v->addWidget(m_stagePanel);

    m_filters = new QWidget;
    m_filters->setObjectName(QStringLiteral("live-orders-filters"));
    auto *f = new QHBoxLayout(m_filters);
    f->setContentsMargins(0, 10, 0, 0);
    f->setSpacing(8);
    f->addStretch(1);
    // refreshFilters matches pills to filters by position, so this order and the list there must
    // change together.
    const QList<std::pair<DeliveredFilter, QString>> pills = {
        {DeliveredFilter::today, QStringLiteral("Today")},
        {DeliveredFilter::week, QStringLiteral("Week")},
        {DeliveredFilter::all, QStringLiteral("All")}};
    for (const auto &[filter, text] : pills) {
        auto *pill = new QPushButton(text);
        pill->setObjectName(QStringLiteral("live-orders-filter-") + filterName(filter));
        pill->setCheckable(true);
        pill->setCursor(Qt::PointingHandCursor);
        pill->setMinimumHeight(34);
        AppTypography::apply(pill, 13, 800);
        // A plain copy for the lambda: before C++20 a structured binding such as `filter` may not
        // be captured.
        const DeliveredFilter chosen = filter;
        connect(pill, &QPushButton::clicked, this, [this, chosen] {
            // Tapping the selected pill changes nothing.
            if (m_board->filterFor(m_board->selectedBucket()) == chosen) {
                // A click on a checkable button flips its checked state by itself, so a tap on the
                // selected pill has just unchecked it. The refresh checks it again.
                refreshFilters();
                return;
            }
            m_board->selectFilter(chosen);
            refreshFilters();
        });
        m_filterPills.append(pill);
        f->addWidget(pill);
    }
    f->addStretch(1);
    v->addWidget(m_filters);
    v->addSpacing(12);

    // The stage content: one of skeleton, message and rows, with the paging controls.
    m_stageContent = new QWidget;
    m_stageContent->setObjectName(QStringLiteral("live-orders-stage-content"));
    m_stageContent->setAttribute(Qt::WA_StaticContents);
    // `v` is reused for the inner column from here on, and `outer` keeps hold of the page's own
    // column for the stage content and the closing stretch.
    auto *outer = v;
    v = kitColumnLayout(m_stageContent, 10);
    outer->addWidget(m_stageContent);

    // The scope gets an empty layout. The placeholder cards are put in by refreshContent when the
    // board first waits, as their number depends on the form factor.
    auto *skeletonScope = new AppSkeletonScope;
    auto *sk = new QVBoxLayout(skeletonScope);
    sk->setContentsMargins(0, 0, 0, 0);
    m_skeleton = skeletonScope;
    m_skeleton->setObjectName(QStringLiteral("live-orders-skeleton"));
    v->addWidget(m_skeleton);

    m_messageBox = new QLabel;
    m_messageBox->setTextFormat(Qt::PlainText);
    m_messageBox->setObjectName(QStringLiteral("live-orders-message"));
    m_messageBox->setWordWrap(true);
    m_messageBox->setAlignment(Qt::AlignCenter);
    m_messageBox->setMinimumHeight(64);
    AppTypography::apply(m_messageBox, 14, 700);
    m_messageBox->setStyleSheet(QStringLiteral("QLabel{background:white;border:1px solid %1;border-radius:16px;color:%2;padding:16px;}")
                                    .arg(hex(QColor::fromRgba(AppColors::borderLight)),
                                         hex(QColor::fromRgba(AppColors::textSecondary))));
    v->addWidget(m_messageBox);

    // The grid gets two callbacks: one carries button presses to onCardCommand, the other makes
    // the customer strip of a card on request. The second tests the neighbours at each call
    // because cards can be built at any time during the page's life.
    m_grid = new LiveOrdersGrid(
        [this](LiveOrderCardCommand command, const LiveOrderCardData &data) { onCardCommand(command, data); },
        [this](const LiveOrderCardData &data, bool compact) -> QWidget * {
            if (!m_neighbours)
                return nullptr;
            return m_neighbours->customerStrip(data.orderId, data.source, data.marketplaceOrderId, compact);
        });
    v->addWidget(m_grid);

    m_loadingMore = new LoadingRing;
    m_loadingMore->setObjectName(QStringLiteral("live-orders-loading-more"));
    v->addWidget(m_loadingMore);
    m_retryMore = new QPushButton(QStringLiteral("Retry loading more"));
    m_retryMore->setObjectName(QStringLiteral("live-orders-retry-more"));
    m_retryMore->setIcon(LiveOrderGlyphs::icon(LiveOrderGlyph::redo, QColor::fromRgba(AppColors::textDark), 18));
    m_retryMore->setFlat(true);
    m_retryMore->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(m_retryMore, 14, 800);
    connect(m_retryMore, &QPushButton::clicked, this,
            [this] { runDetached(m_board->loadMoreTerminalOrders(), "live orders: more orders"); });
    v->addWidget(m_retryMore, 0, Qt::AlignHCenter);
    // Goes into the page column, not the stage column, so a short stage stays at the top and the
    // spare height collects below it.
    outer->addStretch(1);
    m_scroll->setWidget(content);
    // The scroll area fills its widget with the window colour; the page shows through instead.
    content->setAutoFillBackground(false);
    setBody(m_scroll);

    // Paging: near the end of the list the next delivered or cancelled page loads.
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // True within 180 px of the end, and also when the list is too short to scroll. With a maximum
    // of 1000, an offset of 820 leaves 180 and counts as near, while 819 leaves 181 and does not.
    auto nearEnd = [bar] { return bar->maximum() <= 0 || bar->maximum() - bar->value() <= 180; };
    connect(bar, &QScrollBar::valueChanged, this, [this, nearEnd] {
        // The fading picture would stand still while the content moves under it.
        endStageFade();
        if (isTerminalBucket(m_board->selectedBucket()) && nearEnd())
            runDetached(m_board->loadMoreTerminalOrders(), "live orders: more orders");
    });
    // Lets the board ask for itself whether more rows are wanted. A list that fits the window
    // never emits valueChanged, so the scroll handler above could not start its next page. The
    // probe holds the scroll bar by a plain pointer and must not be called once the scroll area is
    // gone.
    m_board->setListNeedsMoreProbe(nearEnd);
    refreshForm();
}

void LiveOrdersScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // The fading picture was taken at the old size and would no longer match the content under it.
    endStageFade();
    refreshForm();
}

void LiveOrdersScreen::refreshForm()
{
    // The grid is made after the scroll area and the strip, so its absence means the body is not
    // built yet and there is nothing to adjust.
    if (!m_grid)
        return;
    const bool phone = isPhoneAt(this);
    const QMargins padding = dashboardMatchedContentPadding(this);
    if (auto *layout = m_scroll->widget() ? m_scroll->widget()->layout() : nullptr)
        layout->setContentsMargins(padding);
    m_grid->setPhone(phone);
    m_grid->setGap(isDesktop(this) ? 10 : 9);
    // Chips are roomy just in the phone form with a window of at least 768 px: 800 px wide gives
    // full chips, 400 px compact ones, and the tablet form compact ones at any width.
    // refreshStageTabs applies the same rule to new chips, so both must be changed together.
    const bool chipsCompact = !(phone && FormFactorRules::windowSize(this).width() >= 768);
    for (QWidget *chip : m_strip->chips()) {
        if (auto *c = qobject_cast<LiveOrderStageChip *>(chip))
            c->setCompact(chipsCompact);
    }
    // Most resizes stay within one form factor and need just the padding and gaps above. The
    // content is worked out again when the form itself flips.
    if (m_builtPhone != phone) {
        m_builtPhone = phone;
        // Skeleton placeholders and card densities follow the form factor.
        refreshContent();
        refreshCards();
    }
}

// ---- branch ------------------------------------------------------------------------------

void LiveOrdersScreen::followBranch(const QList<Branch> &branches, bool delivered)
{
    // Brings the board in line with the console's branch in two steps: it adopts the console's
    // selection if that differs, then checks that the board's branch is in the list. With an empty
    // list the second step changes nothing, so the board keeps its branch while the list loads or
    // fails.
    BranchService &service = BranchService::instance();
    const QString wanted = screenTrimmed(service.selectedBranchIdForApi());
    if (!wanted.isEmpty() && wanted != screenTrimmed(m_board->branchId())) {
        m_board->adoptBranch(wanted, true);
        startBoardWork();
    }
    std::optional<Branch> branch;
    // Read again after the adoption above, so the search below looks for the branch just taken and
    // not for the earlier one.
    const QString boardId = screenTrimmed(m_board->branchId());
    if (!boardId.isEmpty()) {
        for (const Branch &b : branches) {
            if (b.id() == boardId) {
                branch = b;
                break;
            }
        }
    }
    if (!branch && !branches.isEmpty()) {
        // The board's branch is gone from the list (or it never had one): take the first and
        // make it the console's selection too.
        const Branch &first = branches.first();
        if (boardId.isEmpty() || !branch) {
            branch = first;
            service.setSelectedBranchId(first.id());
            service.setSelectedBranchIdForApi(first.id());
            m_board->adoptBranch(first.id(), false);
            startBoardWork();
        }
    }
    // The failure is tested before the empty answer: an empty list reads "Branches unavailable"
    // after a failed load, "No Branch" once a list was delivered, and "Loading..." before that.
    if (branch)
        m_subtitle = branch->name();
    else if (branches.isEmpty() && service.hasLoadFailed())
        m_subtitle = QStringLiteral("Branches unavailable");
    else if (branches.isEmpty())
        m_subtitle = delivered ? QStringLiteral("No Branch") : QStringLiteral("Loading...");
    else
        m_subtitle = QStringLiteral("Loading...");
    refreshTitle();
}

void LiveOrdersScreen::startBoardWork()
{
    if (!m_neighbours)
        return;
    // Both callers run this after adoptBranch, so the neighbours find the new branch on the board
    // when they start their work for it.
    m_neighbours->refreshActiveRiders();
    m_neighbours->boardBranchChanged();
}

void LiveOrdersScreen::refreshTitle()
{
    // An unchanged name returns here, so repeated branch signals do not restart the fade.
    if (!m_subtitleLabel || m_subtitleLabel->text() == m_subtitle)
        return;
    m_subtitleLabel->setText(m_subtitle);
    if (!AppMotion::animationsEnabled())
        return;
    // The new branch name fades in, sliding in from 2 % of its width to the right. The
    // label's indent moves rather than the label, which its layout places.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_subtitleLabel->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_subtitleLabel);
        m_subtitleLabel->setGraphicsEffect(effect);
    }
    const QString motionName = QStringLiteral("subtitle-motion");
    // A motion still running from an earlier change is removed first. Two of them would set the
    // opacity and indent of the same label in turn.
    delete m_subtitleLabel->findChild<QVariantAnimation *>(motionName, Qt::FindDirectChildrenOnly);
    auto *motion = new QVariantAnimation(m_subtitleLabel);
    motion->setObjectName(motionName);
    motion->setDuration(220);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    const QPointer<QLabel> label(m_subtitleLabel);
    const QPointer<QGraphicsOpacityEffect> fade(effect);
    // The slide is 2 % of the text width but at least one pixel: a name 150 px wide starts 3 px to
    // the right, while one of 20 px would round to 0 and gets 1.
    const int offset = std::max(1, int(std::lround(QFontMetrics(m_subtitleLabel->font()).horizontalAdvance(m_subtitle) * 0.02)));
    connect(motion, &QVariantAnimation::valueChanged, m_subtitleLabel, [label, fade, offset](const QVariant &value) {
        const double t = value.toDouble();
        if (fade)
            fade->setOpacity(t);
        if (label)
            label->setIndent(int(std::lround(offset * (1.0 - t))));
    });
    connect(motion, &QAbstractAnimation::finished, m_subtitleLabel, [label] {
        // An indent of -1 is QLabel's default and gives the placing of the text back to the label.
        // Leaving the last animated value would fix it at 0.
        if (label)
            label->setIndent(-1);
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- stage tabs and filters --------------------------------------------------------------

int LiveOrdersScreen::chipCount(AdminOrderBucket bucket, AdminOrderBucket selected, std::optional<int> stored,
                                int selectedCount)
{
    // Stages that are not open show their stored count, or 0 without one. For an open delivered or
    // cancelled stage the stored count wins, because its rows come in pages: with 240 stored and
    // 50 loaded the chip says 240.
    if (bucket != selected)
        return stored.value_or(0);
    if (isTerminalBucket(bucket) && stored)
        return *stored;
    return selectedCount;
}

void LiveOrdersScreen::refreshStageTabs()
{
    const QList<AdminOrderBucket> buckets = LiveOrdersBoardModel::bucketsForCurrentRole();
    const bool compact = !(isPhoneAt(this) && FormFactorRules::windowSize(this).width() >= 768);
    // Chips are made anew just when the role's stages differ from those shown. Otherwise the same
    // widgets are kept and updated, so a poll does not disturb the strip.
    if (buckets != m_chipBuckets) {
        m_chipBuckets = buckets;
        QList<QWidget *> chips;
        for (AdminOrderBucket bucket : buckets) {
            auto *chip = new LiveOrderStageChip(bucket, compact);
            connect(chip, &QAbstractButton::clicked, this, [this, bucket] { selectStage(bucket); });
            chips.append(chip);
        }
        m_strip->setChips(chips);
    }
    const AdminOrderBucket selected = m_board->selectedBucket();
    // The open stage: its stored count, else the rows stored under its key, else 0.
    int selectedCount = 0;
    if (const std::optional<int> stored = m_board->countFor(selected))
        selectedCount = *stored;
    else if (m_board->hasRowsForStreamKey(m_board->streamKey()))
        selectedCount = int(m_board->rowsForStreamKey(m_board->streamKey()).size());
    for (QWidget *w : m_strip->chips()) {
        auto *chip = qobject_cast<LiveOrderStageChip *>(w);
        if (!chip)
            continue;
        chip->setSelected(chip->bucket() == selected);
        // The chip repaints itself when its count or selection changes: a poll that changes
        // neither repaints nothing.
        chip->setCount(chipCount(chip->bucket(), selected, m_board->countFor(chip->bucket()), selectedCount));
    }
    // Scrolls to the selected tab just when the stage changes, so a count update does not pull the
    // strip away from where the user moved it. It has to follow the loop above, since
    // keepSelectedStageInView looks for the chip marked as selected.
    if (m_stageInView != selected) {
        m_stageInView = selected;
        keepSelectedStageInView();
    }
}

void LiveOrdersScreen::keepSelectedStageInView()
{
    for (QWidget *w : m_strip->chips()) {
        auto *chip = qobject_cast<LiveOrderStageChip *>(w);
        if (chip && chip->isSelected()) {
            m_strip->ensureWidgetVisible(chip, stageTabMargin, 0);
            return;
        }
    }
}

void LiveOrdersScreen::selectStage(AdminOrderBucket bucket)
{
    // The offset is saved before the board changes stage, because the refreshes below can change
    // chip widths and so the strip's range. It is put back on the next turn of the event loop,
    // when the pending layout work has had its chance to run.
    m_rememberedStripOffset = m_strip->offset();
    m_board->selectBucket(bucket);
    refreshStageTabs();
    refreshFilters();
    refreshContent();
    QPointer<LiveOrdersScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->restoreStageTabsOffset();
    });
}

void LiveOrdersScreen::restoreStageTabsOffset()
{
    QScrollBar *bar = m_strip->horizontalScrollBar();
    // The range may have shrunk since the offset was saved: 300 remembered against a maximum of
    // 220 gives 220. A difference under half a pixel is left alone below.
    const double target = std::clamp(m_rememberedStripOffset, 0.0, double(bar->maximum()));
    if (std::abs(m_strip->offset() - target) >= 0.5)
        bar->setValue(int(std::lround(target)));
    // The tapped tab may have been half under the strip's edge.
    keepSelectedStageInView();
}

void LiveOrdersScreen::refreshFilters()
{
    const AdminOrderBucket selected = m_board->selectedBucket();
    const bool shown = isTerminalBucket(selected);
    m_filters->setVisible(shown);
    // The row fades in when it appears or swaps between the delivered and cancelled windows.
    const std::optional<AdminOrderBucket> filtersFor = shown ? std::optional(selected) : std::nullopt;
    // Comparing with the stage last shown keeps a plain refresh from fading the row again. Hiding
    // the row stores no stage, so its next appearance fades in once more.
    if (filtersFor != m_filtersShownFor) {
        m_filtersShownFor = filtersFor;
        if (shown)
            fadeIn(m_filters, 220);
    }
    const DeliveredFilter current = m_board->filterFor(selected);
    const QColor primary = AdminAppearanceService::instance().settings().primaryColor();
    const QList<DeliveredFilter> order = {DeliveredFilter::today, DeliveredFilter::week, DeliveredFilter::all};
    for (int i = 0; i < m_filterPills.size(); ++i) {
        QPushButton *pill = m_filterPills.at(i);
        const bool on = order.at(i) == current;
        pill->setChecked(on);
        // The sheet has no rule for the checked state, so the look of the selected pill is set
        // here and must be renewed when the selection or the primary colour changes. The radius of
        // 17 is half the minimum height of 34, which rounds the ends fully.
        pill->setStyleSheet(
            QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:17px;padding:0 18px;}")
                .arg(on ? hex(primary) : hex(QColor(Qt::white)), hex(QColor::fromRgba(AppColors::textDark)),
                     on ? hex(primary) : hex(QColor::fromRgba(AppColors::borderLight))));
    }
}

// ---- stage content -----------------------------------------------------------------------

LiveOrdersContentState LiveOrdersScreen::contentStateFor(AdminOrderBucket bucket, bool waiting,
                                                         std::exception_ptr error, bool hasRows, bool loadingMore,
                                                         bool canRetryLoadMore)
{
    LiveOrdersContentState s;
    // Waiting wins over everything: an error, old rows and the paging flags are ignored, and just
    // the skeleton shows.
    if (waiting) {
        s.waiting = true;
        return s;
    }
    const bool terminal = isTerminalBucket(bucket);
    if (error) {
        // Old rows stay on screen for a passing error alone. A lost connection with 12 rows loaded
        // shows the message above those 12, while a lasting error, or a passing one with no rows,
        // leaves the message by itself.
        const bool transient = LiveOrdersBoardModel::isTransientError(error);
        if (transient && hasRows) {
            s.message = QStringLiteral("Connection interrupted. Showing last loaded orders; retrying automatically.");
            s.showRows = true;
        } else {
            s.message = QStringLiteral("Unable to load orders. Retrying automatically.");
        }
    } else if (!hasRows) {
        if (bucket == AdminOrderBucket::delivered)
            s.message = QStringLiteral("No delivered orders for this filter.");
        else if (bucket == AdminOrderBucket::cancelled)
            s.message = QStringLiteral("No cancelled orders for this filter.");
        else
            s.message = QStringLiteral("No orders in this stage right now.");
    } else {
        s.showRows = true;
    }
    // The other stages never show the ring or the retry button, whatever is passed in. For
    // delivered and cancelled orders both can also stand beside an error message.
    if (terminal) {
        s.loadingMore = loadingMore;
        s.retryLoadMore = canRetryLoadMore;
    }
    return s;
}

void LiveOrdersScreen::refreshContent()
{
    if (!m_grid)
        return;
    const AdminOrderBucket bucket = m_board->selectedBucket();
    const std::exception_ptr error = m_board->stageError();
    const bool waiting = m_board->isWaiting();
    // Worked out and stored before anything is shown, because refreshCards reads showRows from it
    // to decide whether the grid gets any entries.
    m_contentState = contentStateFor(bucket, waiting, error, !m_board->stageRows().isEmpty(),
                                     m_board->isLoadingMoreTerminal(), m_board->canRetryLoadMore());

    const bool phone = isPhoneAt(this);
    if (m_contentState.waiting) {
        // Rebuilt only when the placeholder count must change.
        const int wanted = phone ? 4 : 6;
        if (m_skeleton->findChildren<QWidget *>(QStringLiteral("live-orders-skeleton-card")).size() != wanted) {
            QLayout *layout = m_skeleton->layout();
            // takeAt hands the layout item to the caller, so it is deleted here. The widget in it
            // is a separate object and goes later, through the event loop.
            while (QLayoutItem *item = layout->takeAt(0)) {
                if (item->widget())
                    item->widget()->deleteLater();
                delete item;
            }
            auto *inner = new QWidget;
            auto *v = kitColumnLayout(inner, 12);
            v->addWidget(headerCardSkeleton());
            v->addWidget(ordersListSkeleton(wanted));
            layout->addWidget(inner);
        }
    }
    m_skeleton->setVisible(m_contentState.waiting);
    m_messageBox->setVisible(!m_contentState.message.isEmpty());
    m_messageBox->setText(m_contentState.message);
    m_grid->setVisible(m_contentState.showRows);
    m_loadingMore->setVisible(m_contentState.loadingMore);
    m_retryMore->setVisible(m_contentState.retryLoadMore);
    // Must stay between the new content state and the test further down: it reads showRows and
    // sets m_lastCardBuilds, which decides whether a running fade is cut short.
    refreshCards();

    // Names the stream and its condition. Going from waiting to ready, or to another stream,
    // changes the key and starts a fade. A poll that brings new rows in the same condition leaves
    // it alone.
    const QString key = QStringLiteral("stage-") + m_board->streamKey() + u'-'
        + (waiting ? QStringLiteral("waiting") : error ? QStringLiteral("error")
                                                       : QStringLiteral("ready"));
    if (key != m_contentKey) {
        // The first content of the page appears without a fade, as there is nothing before it to
        // change from.
        const bool first = m_contentKey.isEmpty();
        m_contentKey = key;
        if (!first)
            fadeInStageContent();
    } else if (m_lastCardBuilds > 0) {
        // The stage's own rows arrived while it faded in: they show at once, not its old picture.
        endStageFade();
    }

    // Exception pointers are equal when they refer to the same exception object, so one error
    // opens the dialog once however often the content refreshes. The call is put off to the event
    // loop, so the dialog does not open in the middle of this refresh.
    if (error && !LiveOrdersBoardModel::isTransientError(error) && error != m_reportedError) {
        m_reportedError = error;
        QPointer<LiveOrdersScreen> self(this);
        QTimer::singleShot(0, this, [self, error] {
            if (!self)
                return;
            runDetached(AppFeedback::maybeShowServiceUnavailableDialog(self, error), "live orders: service dialog");
        });
    }
    if (!waiting && !error)
        scheduleRiderRefresh();
}

void LiveOrdersScreen::fadeInStageContent()
{
    // Clears the picture and effect of a fade still running, so that quick stage changes do not
    // stack up pictures over the viewport.
    endStageFade();
    if (!AppMotion::animationsEnabled())
        return;
    // The content stays in place but draws nothing (an opacity effect at 0 skips its children)
    // until its picture is taken, once laid out: the frames of the fade then move that picture
    // alone. An opacity effect fading the live content drew every card in view again for each
    // frame, the first of them 140 ms with a stage of 200 orders.
    auto *hidden = new QGraphicsOpacityEffect(m_stageContent);
    hidden->setOpacity(0.0);
    m_stageContent->setGraphicsEffect(hidden);
    QPointer<LiveOrdersScreen> self(this);
    QTimer::singleShot(0, this, [self, hidden] {
        // In between, a scroll, a resize or a newer fade may have removed or replaced this effect.
        // The fade then no longer belongs to this call and is dropped.
        if (self && self->m_stageContent->graphicsEffect() == hidden)
            self->runStageFade();
    });
}

void LiveOrdersScreen::runStageFade()
{
    QWidget *viewport = m_scroll->viewport();
    // The visible part of the content in viewport coordinates. Content 3000 px high that starts at
    // 120 in a viewport 700 px high gives a strip from 120 with a height of 580, so the picture's
    // size is bound by the window and not by the number of orders.
    const QRect inView = QRect(m_stageContent->mapTo(viewport, QPoint(0, 0)), m_stageContent->size()) & viewport->rect();
    if (inView.isEmpty()) {
        endStageFade();
        return;
    }
    // The picture is taken without the effect, which would draw nothing into it.
    m_stageContent->setGraphicsEffect(nullptr);
    // The same rectangle seen from the content: when the content has scrolled up to -180, the
    // visible part starts at 180 inside it.
    const QPixmap picture = m_stageContent->grab(QRect(m_stageContent->mapFrom(viewport, inView.topLeft()), inView.size()));
    // A new effect is needed, because setting none above deleted the earlier one. It hides the
    // live content again while its picture moves over it.
    auto *hidden = new QGraphicsOpacityEffect(m_stageContent);
    hidden->setOpacity(0.0);
    m_stageContent->setGraphicsEffect(hidden);

    auto *fade = new StageFadePicture(picture, viewport);
    fade->setObjectName(QStringLiteral("live-orders-stage-fade"));
    fade->setGeometry(inView);
    fade->show();
    fade->raise();
    m_stageFade = fade;
    // The motion is a child of the picture and goes away with it, so ending the fade early needs
    // no separate clean-up. When it runs to its end, endStageFade removes the picture and lets the
    // live content show.
    auto *motion = new QVariantAnimation(fade);
    motion->setDuration(260);
    motion->setStartValue(0.0);
    motion->setEndValue(1.0);
    motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(motion, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant &value) { fade->setProgress(value.toDouble()); });
    QPointer<LiveOrdersScreen> self(this);
    connect(motion, &QAbstractAnimation::finished, this, [self] {
        if (self)
            self->endStageFade();
    });
    motion->start();
}

void LiveOrdersScreen::endStageFade()
{
    // May be called at any time, also with no fade running. Removing the effect below also calls
    // off a fade whose picture has not been taken yet, since its timer then finds the effect gone.
    if (m_stageFade) {
        m_stageFade->hide();
        // Later: this may run inside the finished signal of the fade's own animation.
        m_stageFade->deleteLater();
        m_stageFade = nullptr;
    }
    if (m_stageContent && qobject_cast<QGraphicsOpacityEffect *>(m_stageContent->graphicsEffect()))
        m_stageContent->setGraphicsEffect(nullptr);
}

void LiveOrdersScreen::fadeIn(QWidget *widget, int durationMs)
{
    if (!widget || !AppMotion::animationsEnabled())
        return;
    // Only for the fade: a lasting effect would render every child through an off-screen copy.
    auto *effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    // The fade belongs to the widget, not to the effect that its end removes: the effect goes
    // while the fade is still inside its own finished signal.
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(durationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> faded(widget);
    // The effect is removed just if it is still the one this fade installed. A newer fade puts its
    // own in place, and the end of the older one must not take that away.
    connect(fade, &QAbstractAnimation::finished, widget, [faded, effect] {
        if (faded && faded->graphicsEffect() == effect)
            faded->setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

LiveOrderCardContext LiveOrdersScreen::contextFor(const bj::object &source) const
{
    LiveOrderCardContext c;
    c.selectedBucket = m_board->selectedBucket();
    c.compact = !isPhoneAt(this);
    const QString id = LiveOrderMaps::orderId(source);
    // An order without an id never counts as running, so it cannot match an entry in the set of
    // running actions by accident.
    c.actionRunning = !id.isEmpty() && m_actions->actionOrderIds().contains(id);
    LiveOrderBoardNeighbours *n = m_neighbours;
    // Without neighbours the rider and marketplace fields keep their defaults, and the card still
    // knows its stage, density and running action.
    if (!n)
        return c;
    c.marketplaceAcceptanceRunning = n->isMarketplaceAcceptanceRunning();
    if (n->tracksRiderAssignment(source))
        c.riderState = n->riderStateFor(source);
    c.needsRiderCheck = n->needsRiderCheck(source);
    c.activeRiders = n->activeRiders();
    c.riderCheckRunning = n->isCheckingActiveRiders();
    c.riderCheckForOtherScope = n->lastRiderCheckForOtherScope();
    const QString assigning = n->assigningOrderId();
    // Two flags, so a card can tell its own assignment from another's. While order 15 is being
    // assigned, its card gets both, and the card of order 16 gets just the "any" flag.
    c.anyRiderAssignment = !assigning.isEmpty();
    c.assigningThisOrder = !assigning.isEmpty() && assigning == id;
    const QString contacting = n->contactingOrderId();
    c.anyRiderContact = !contacting.isEmpty();
    c.contactingThisOrder = !contacting.isEmpty() && contacting == id;
    // Board state this card never reads is left out, so that its changes (the rider check
    // running every 45 s, another order's rider call) leave the card alone: the rider check
    // only words the button that dispatches a ready order, the contact state only the contact
    // buttons of a followed rider.
    if (!c.needsRiderCheck || isTerminalBucket(c.selectedBucket) || LiveOrderMaps::status(source) != u"READY") {
        c.activeRiders.reset();
        c.riderCheckRunning = false;
        c.riderCheckForOtherScope = false;
    }
    if (!c.riderState) {
        c.anyRiderContact = false;
        c.contactingThisOrder = false;
    }
    return c;
}

void LiveOrdersScreen::refreshCards()
{
    if (!m_grid)
        return;
    // When rows are not to be shown the grid receives an empty list, so it is told to hold no
    // entries as well as being hidden.
    QList<LiveOrdersGrid::Entry> entries;
    if (m_contentState.showRows) {
        const QList<bj::object> &rows = m_board->stageRows();
        const QHash<QString, bj::object> &details = m_board->orderDetailsById();
        entries.reserve(rows.size());
        for (const bj::object &row : rows) {
            LiveOrdersGrid::Entry entry;
            // The entry points at the board's own row instead of copying it, so the rows must not
            // change while these entries are in use.
            entry.row = &row;
            if (!details.isEmpty() && details.contains(LiveOrderMaps::orderId(row)))
                entry.merged = m_board->orderCardSource(row);
            // Comes after the merged details are set, since source() is what the entry offers as
            // its order data and the context must be worked out from the same data the card shows.
            entry.context = contextFor(entry.source());
            entries.append(std::move(entry));
        }
    }
    m_lastCardBuilds = m_grid->setEntries(entries);
}

void LiveOrdersScreen::scheduleRiderRefresh()
{
    if (!m_neighbours)
        return;
    // Gathers copies of the orders to follow, with details merged in where the board has them. The
    // work runs later from a timer, when the board's own rows may already have been replaced.
    QList<bj::object> tracked;
    const QHash<QString, bj::object> &details = m_board->orderDetailsById();
    for (const bj::object &row : m_board->stageRows()) {
        if (!details.isEmpty() && details.contains(LiveOrderMaps::orderId(row))) {
            bj::object source = m_board->orderCardSource(row);
            if (m_neighbours->tracksRiderAssignment(source))
                tracked.append(std::move(source));
        } else if (m_neighbours->tracksRiderAssignment(row)) {
            tracked.append(row);
        }
    }
    if (tracked.isEmpty())
        return;
    QPointer<LiveOrdersScreen> self(this);
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    const std::optional<QString> branch = BranchService::instance().selectedBranchIdForApi();
    QTimer::singleShot(0, this, [self, tracked, profile, branch] {
        if (!self || !self->m_neighbours)
            return;
        // The request is dropped if the profile or the selected branch changed since it was
        // scheduled, as the gathered orders belong to the earlier one. Profiles are compared by
        // pointer, so a newly published profile object counts as a change.
        if (AdminSession::instance().profile() != profile || BranchService::instance().selectedBranchIdForApi() != branch)
            return;
        self->m_neighbours->refreshRiderAssignments(tracked, false);
    });
}

// ---- card commands -----------------------------------------------------------------------

void LiveOrdersScreen::onCardCommand(LiveOrderCardCommand command, const LiveOrderCardData &data)
{
    const QString id = data.orderId;
    // Most commands finish inside this switch. The primary button alone leaves it and is resolved
    // by the second switch, because what it does depends on the state of the order.
    switch (command) {
    case LiveOrderCardCommand::details:
        m_actions->openOrderDetails(id, data.source);
        return;
    case LiveOrderCardCommand::print:
        runDetached(m_actions->openReceiptForOrder(id, data.source), "live orders: receipt");
        return;
    case LiveOrderCardCommand::cancel:
        runDetached(m_actions->handleCancel(data.status, id, data.source), "live orders: cancel");
        return;
    case LiveOrderCardCommand::retryRider:
        if (m_neighbours)
            m_neighbours->refreshRiderAssignments({data.source}, true);
        return;
    case LiveOrderCardCommand::callRider:
    case LiveOrderCardCommand::whatsappRider:
        // Calling and messaging share one path, and the last argument tells them apart. Without a
        // rider state that holds an assignment there is nobody to contact, and the command does
        // nothing.
        if (m_neighbours && data.riderState && data.riderState->assignment)
            m_neighbours->contactAssignedRider(data.source, data.riderState->assignment->riderId,
                                               command == LiveOrderCardCommand::whatsappRider);
        return;
    case LiveOrderCardCommand::primary:
        break;
    }
    // Judged by the data that came with the command: a primary button marked as hidden or disabled
    // starts nothing.
    if (!data.primary.shown || !data.primary.enabled)
        return;
    switch (data.primary.kind) {
    case LiveOrderPrimaryKind::refreshRiders:
        if (m_neighbours)
            m_neighbours->refreshActiveRiders();
        // Redraws the cards at once, so a rider check that is now running shows on the buttons
        // without waiting for the neighbours' next change signal.
        refreshCards();
        return;
    case LiveOrderPrimaryKind::assignRider:
        if (m_neighbours)
            m_neighbours->assignReadyOrder(id, data.source);
        return;
    case LiveOrderPrimaryKind::reviewPayment:
        // If the neighbours are gone or answer false for the payment review, the order's details
        // open instead, so the button still leads somewhere.
        if (!m_neighbours || !m_neighbours->reviewOnlinePayment(id, data.source, data.status))
            m_actions->openOrderDetails(id, data.source);
        return;
    case LiveOrderPrimaryKind::statusAction:
        // The next step is optional. It is tested before it is read, and without one the button
        // does nothing.
        if (data.nextAction)
            runDetached(m_actions->handleStatusAction(*data.nextAction, data.status, id, data.source),
                        "live orders: status action");
        return;
    }
}

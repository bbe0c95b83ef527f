/*
 * Builds the walk-in ordering page and keeps it in step with its order model. Taps, typing and
 * shortcuts call into the model; its changed signal comes back to refreshCatalog, which redraws
 * menu, chips and placeholders, and composerChanged comes back to refreshBar, which redraws the
 * cart bar and the count of added items. Size changes take another path: resizeEvent runs
 * relayout, which picks the arrangement and the column count. The catalog is not drawn until that
 * count is known, so the first relayout triggers the first real fill. Branch changes arrive from
 * BranchService, queued, and make the model switch and then load. The small widget classes at the
 * top do their own painting and serve this page alone.
 */
#include "screens/walk_in_order_screen.h"

#include "screens/walk_in/item_configurator.h"
#include "screens/walk_in/walk_in_cart_panel.h"
#include "screens/walk_in/walk_in_menu_list.h"
#include "screens/walk_in/walk_in_text.h"
#include "services/branch_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_bottom_sheet.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/connectivity_service.h"
#include "widgets/line_icons.h"
#include "widgets/menu_category_loading_skeleton.h"
#include "widgets/app_skeleton.h"
#include "widgets/centered_tab_strip.h"
#include "theme/app_motion.h"
#include "screens/walk_in/walk_in_order_history.h"
#include "widgets/kit/kit_styled_box.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QVariantAnimation>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>

using namespace walkin;

namespace {

// Keeps its whole text (for readers and tests) but paints it on one line, cut with an ellipsis.
class WalkInElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A minimum width of zero lets a layout squeeze the label below the width of its text; the
    // height stays QLabel's, so the line is not cut vertically.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Replaces QLabel's painting completely: text() keeps the full string while the elided copy
    // exists for this one draw. Label settings such as alignment or word wrap therefore have no
    // effect on what is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// A menu card's frame holding grey placeholders where its image, name, description, pills and
// add marker will sit.
class WalkInCardSkeleton : public QWidget
{
public:
    // The sizes follow the two card styles: compact gets a 68 pixel image and one pill, the full
    // card a 76 pixel image and two pills. The stretches before and after the lines centre them
    // vertically beside the image.
    explicit WalkInCardSkeleton(bool compact)
    {
        setObjectName(QStringLiteral("walk-in-card-skeleton"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(12);
        const int edge = compact ? 68 : 76;
        auto *image = new AppSkeleton(double(edge), edge, AppSkeleton::Shape::rectangle, 12);
        image->setFixedSize(edge, edge);
        row->addWidget(image);
        auto *text = new QVBoxLayout;
        text->setSpacing(6);
        text->addStretch(1);
        // With no width of their own the name and description bars take a share of the text
        // column, so in a 200 pixel column the factors 0.7 and 0.9 stand for about 140 and 180
        // pixels.
        auto *name = new AppSkeleton(std::nullopt, 14, AppSkeleton::Shape::rectangle, 7);
        name->setWidthFactor(0.7);
        text->addWidget(name);
        auto *description = new AppSkeleton(std::nullopt, 10, AppSkeleton::Shape::rectangle, 5);
        description->setWidthFactor(0.9);
        text->addWidget(description);
        auto *pills = new QHBoxLayout;
        pills->setSpacing(6);
        for (int i = 0; i < (compact ? 1 : 2); ++i) {
            auto *pill = new AppSkeleton(56.0, 22, AppSkeleton::Shape::rectangle, 11);
            pill->setFixedSize(56, 22);
            pills->addWidget(pill);
        }
        pills->addStretch(1);
        text->addLayout(pills);
        text->addStretch(1);
        row->addLayout(text, 1);
        auto *marker = new AppSkeleton(30.0, 30, AppSkeleton::Shape::rectangle, 9);
        marker->setFixedSize(30, 30);
        row->addWidget(marker);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half pixel inset centres the one pixel outline on whole pixels, so it is drawn crisp
        // and is not clipped at the widget's edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(shape, Qt::white);
        painter.setPen(AppColors::of(AppColors::borderLight));
        painter.drawPath(shape);
    }
};

// A category chip: the label and the count in a small dark circle; the fill moves between
// grey and the primary colour over 160 ms when the selection changes.
class WalkInCategoryChip : public QAbstractButton
{
public:
    explicit WalkInCategoryChip(const QString &label)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        m_fade.setDuration(160);
        // Each animation step stores the fill, between 0 for grey and 1 for the primary colour,
        // and repaints; paintEvent blends the background and the text colour from that one value.
        QObject::connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_fill = value.toDouble();
            update();
        });
    }
    void setCount(int count)
    {
        // A new chip already holds the count 0, so an equal count alone is no reason to leave: the
        // first setCount(0) still has to set the accessible name.
        if (count == m_count && !accessibleName().isEmpty())
            return;
        m_count = count;
        setAccessibleName(QStringLiteral("%1, %2 items").arg(text()).arg(count));
        updateGeometry();
        update();
    }
    // Leaves early when nothing changes, because refreshChips calls this for each chip on every
    // refresh and a running fade must not be restarted by that.
    void setSelectedChip(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        const double target = selected ? 1.0 : 0.0;
        // A hidden chip, or one with animations switched off, jumps straight to its end colour.
        // The fade is stopped first so that a late step cannot overwrite the fill.
        if (!AppMotion::animationsEnabled() || !isVisible()) {
            m_fade.stop();
            m_fill = target;
            update();
            return;
        }
        m_fade.stop();
        // The fade starts from the fill reached so far, not from the opposite end. A chip
        // deselected at 0.4 goes from 0.4 down to 0 without a jump in colour.
        m_fade.setStartValue(m_fill);
        m_fade.setEndValue(target);
        m_fade.start();
    }
    bool isSelectedChip() const { return m_selected; }
    int count() const { return m_count; }
    // The width is the label plus 14 on the left, 8 before the badge, 20 for the badge and 12 on
    // the right: a 60 pixel label gives 114. paintEvent subtracts the same numbers, so both must
    // change together.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        return {metrics.horizontalAdvance(text()) + 14 + 8 + badgeEdge() + 12, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The corner radius used below is half the height of this box, which gives the chip its
        // fully round ends at whatever height it has.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::lerp(QColor::fromRgba(AppColors::placeholderFill), AppColors::brandYellow(), m_fill));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setFont(labelFont());
        painter.setPen(AppColors::lerp(QColor::fromRgba(AppColors::textMuted), QColor::fromRgba(AppColors::textDark), m_fill));
        const QRect textBox(14, 0, width() - 14 - 8 - badgeEdge() - 12, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text());
        // The badge is placed from the right edge and centred vertically: in a chip of 114 by 34
        // it starts at x 82 and y 7.
        const QRectF badge(width() - 12 - badgeEdge(), (height() - badgeEdge()) / 2.0, badgeEdge(), badgeEdge());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AppColors::textDark));
        painter.drawEllipse(badge);
        // White digits scaled down until they fit the circle.
        QFont digits = labelFont();
        digits.setPixelSize(AppTypography::font(11, AppTypography::bodyWeight, this).pixelSize());
        const QString number = QString::number(m_count);
        // The digits get the circle's 20 pixels less 5, so a long number shrinks to 15 pixels and
        // stays clear of the curved edge.
        digits = AppTypography::shrunkToFit(digits, number, badge.width() - 5);
        painter.setFont(digits);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, number);
    }

private:
    // Used for measuring in sizeHint as well as for painting, so both work with the same weight
    // for the current selection state.
    QFont labelFont() const
    {
        QFont f = font();
        f.setWeight(m_selected ? QFont::Bold : QFont::DemiBold);
        return f;
    }
    static int badgeEdge() { return 20; }

    QVariantAnimation m_fade;
    double m_fill = 0.0;
    int m_count = 0;
    bool m_selected = false;
};

// A white rounded card with a light border and a soft shadow.
class WalkInChipCard : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The bottom is inset by 3 rather than 1 to leave room for the shadow. In a card 60 high
        // the white box runs from 1 to 57 and the shadow, moved down by 2, from 3 to 59.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::of(WalkInTones::barShadow));
        // Painted before the card, which then covers all of the shadow except the strip showing
        // below it.
        painter.drawRoundedRect(box.translated(0, 2), 14, 14);
        painter.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(box, 14, 14);
    }
};

} // namespace

// The model is a child of the screen and is held through a QPointer, so handlers can test whether
// it still exists. The widgets come first, then the model's callbacks and connections, then
// start(), and last the refreshes that bring the widgets up to the model's state.
WalkInOrderScreen::WalkInOrderScreen(std::shared_ptr<WalkInCatalogSource> source, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new WalkInOrderModel(std::move(source), this))
{
    setObjectName(QStringLiteral("walk-in-order-screen"));
    setShowBranchSwitcher(true);
    auto *bar = new AppHeaderBar;
    // The header's own title label is hidden but stays in the layout, because its index tells
    // where the two-line title has to go.
    bar->titleLabel()->hide();
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), buildTitle(), 1);
    auto *history = new AppIconButton(LineIcons::icon(LineIcon::history, QColor::fromRgba(AppColors::textDark), 22),
                                      QStringLiteral("Walk-in history"));
    history->setObjectName(QStringLiteral("walk-in-history-button"));
    // The button handlers are coroutines that hold the screen through this guarded pointer instead
    // of a raw this, and test it before they touch a member.
    QPointer<WalkInOrderScreen> self(this);
    history->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> showing = self->showHistory();
        co_await std::move(showing);
    });
    bar->addAction(history);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh menu"));
    refreshButton->setObjectName(QStringLiteral("walk-in-refresh"));
    // The button stays busy until the menu has loaded again.
    refreshButton->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        WalkInOrderModel::LoadOptions options;
        options.forceRefresh = true;
        options.silent = true;
        QCoro::Task<void> loading = self->m_model->loadData(options);
        co_await std::move(loading);
    });
    bar->addAction(refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::walkInOrder, asPanel);
    });

    m_body = new QWidget;
    auto *outer = kitColumnLayout(m_body, 10);
    m_row = new QHBoxLayout;
    m_row->setSpacing(14);
    auto *catalog = new QVBoxLayout;
    catalog->setSpacing(10);
    auto *toolbar = new QHBoxLayout;
    m_toolbar = toolbar;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("walk-in-search"));
    m_search->setPlaceholderText(QStringLiteral("Search menu items..."));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18),
                        QLineEdit::LeadingPosition);
    m_search->setMinimumHeight(46);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: 14px; padding: 0 10px; }").arg(AppColors::css(AppColors::borderLight)));
    // Typing goes to the model with each change of the text. The menu is not filtered here;
    // refreshCatalog rebuilds it when the model reports a change.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_model)
            m_model->setSearchText(text);
    });
    toolbar->addWidget(m_search, 1);
    // A delta of -1 point makes the text 4/3 pixel smaller than the body size. The label starts
    // empty; refreshBar fills it and shows it once something is in the basket.
    m_addedPill = walkInLabel(QString(), -1, true, AppColors::successInk);
    m_addedPill->setObjectName(QStringLiteral("walk-in-added"));
    m_addedPill->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; padding: 6px 12px;").arg(AppColors::css(AppColors::successTint)));
    toolbar->addWidget(m_addedPill);
    catalog->addLayout(toolbar);
    auto *chipCard = new WalkInChipCard;
    chipCard->setObjectName(QStringLiteral("walk-in-categories"));
    auto *chipColumn = new QVBoxLayout(chipCard);
    chipColumn->setContentsMargins(8, 8, 8, 10);
    // The strip starts without chips; refreshChips fills it when the categories are known.
    m_chipStrip = new CenteredTabStrip({}, QStringLiteral("walk-in-categories"));
    m_chipStrip->setObjectName(QStringLiteral("walk-in-category-strip"));
    chipColumn->addWidget(m_chipStrip);
    catalog->addWidget(chipCard);
    m_chipScroll = chipCard;
    // Sits directly below the chip card in the same column. showMenuSkeleton shows one and hides
    // the other, so the placeholder appears where the chips will be.
    m_chipSkeletonHolder = new QWidget;
    auto *chipSkeletonLayout = new QVBoxLayout(m_chipSkeletonHolder);
    chipSkeletonLayout->setContentsMargins(0, 0, 0, 0);
    m_chipSkeletonHolder->hide();
    catalog->addWidget(m_chipSkeletonHolder);
    auto *stackHolder = new QWidget;
    // Holds three pages in one place: the menu, the empty state and the loading cards.
    // refreshCatalog decides which is current.
    auto *stack = new QStackedLayout(stackHolder);
    m_menu = new WalkInMenuView;
    connect(m_menu, &WalkInMenuView::itemTapped, this, [this](const WalkInMenuItem &item) {
        if (m_model)
            runDetached(m_model->openItemBuilder(item), "walk-in: open item");
    });
    stack->addWidget(m_menu);
    m_empty = new WalkInEmptyState(LineIcon::cutlery, QStringLiteral("No menu items"),
                                   QStringLiteral("Try another category or refresh the menu."));
    m_empty->setObjectName(QStringLiteral("walk-in-menu-empty"));
    stack->addWidget(m_empty);
    // Placeholder cards for the first load; made only while shown (see refreshCatalog).
    auto *loadingScroll = new QScrollArea;
    loadingScroll->setWidgetResizable(true);
    loadingScroll->setFrameShape(QFrame::NoFrame);
    loadingScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadingScroll->setWidget(new QWidget);
    // The page shows through, as behind the menu list.
    loadingScroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget switches background filling on for its widget, so switching it off
    // has to come after that call.
    loadingScroll->widget()->setAutoFillBackground(false);
    auto *loadingColumn = new QVBoxLayout(loadingScroll->widget());
    loadingColumn->setContentsMargins(0, WalkInMenuDelegate::gap / 2, 0, 0);
    // The stretch keeps the cards at the top. showMenuSkeleton inserts them at index 0, before it,
    // and the stretch survives when the cards are deleted.
    loadingColumn->addStretch(1);
    m_loadingCards = loadingScroll->widget();
    m_loading = new AppSkeletonScope(loadingScroll);
    m_loading->setObjectName(QStringLiteral("walk-in-menu-loading"));
    m_loading->setAccessibleName(QStringLiteral("Loading menu"));
    stack->addWidget(m_loading);
    catalog->addWidget(stackHolder, 1);
    m_row->addLayout(catalog, 1);
    // This panel and the one in the summary sheet work on the same model and so show the same
    // basket; both send their edit requests to editCartLine.
    m_cart = new WalkInCartPanel(m_model, false);
    connect(m_cart, &WalkInCartPanel::editLineRequested, this, &WalkInOrderScreen::editCartLine);
    m_row->addWidget(m_cart);
    outer->addLayout(m_row, 1);

    m_bar = kitStyledBox(QStringLiteral("walk-in-cart-bar"),
                         QStringLiteral("background: white; border: 1px solid %1; border-radius: 16px;")
                             .arg(AppColors::css(AppColors::borderLight)));
    auto *barColumn = new QVBoxLayout(m_bar);
    barColumn->setContentsMargins(12, 10, 12, 10);
    auto *barTop = new QHBoxLayout;
    auto *bagTile = new QLabel;
    bagTile->setFixedSize(42, 42);
    bagTile->setAlignment(Qt::AlignCenter);
    bagTile->setPixmap(LineIcons::icon(LineIcon::bag, QColor::fromRgba(AppColors::textDark), 20).pixmap(20, 20));
    kitFollowAppearance(bagTile, [bagTile] {
        bagTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                   .arg(AppColors::over(AppColors::brandYellow(), 0.35).name()));
    });
    barTop->addWidget(bagTile);
    auto *barTexts = new QVBoxLayout;
    barTexts->setSpacing(0);
    m_barCount = new WalkInElidedLabel;
    m_barCount->setObjectName(QStringLiteral("walk-in-bar-count"));
    AppTypography::apply(m_barCount, 14, 800);
    m_barTotal = new WalkInElidedLabel;
    AppTypography::apply(m_barTotal, 12, 600);
    // WalkInElidedLabel takes its pen from the palette's WindowText, so the muted colour is set
    // there.
    QPalette totalPalette = m_barTotal->palette();
    totalPalette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_barTotal->setPalette(totalPalette);
    barTexts->addWidget(m_barCount);
    barTexts->addWidget(m_barTotal);
    barTop->addLayout(barTexts, 1);
    barColumn->addLayout(barTop);
    auto *barButtons = new QHBoxLayout;
    auto *review = new AppOutlinedButton(QStringLiteral("Review"));
    review->setObjectName(QStringLiteral("walk-in-bar-review"));
    review->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> showing = self->showSummarySheet();
        co_await std::move(showing);
    });
    // One button serves new and edited orders: refreshBar changes its text to Save while an order
    // is being edited, and disables it for an empty basket or a running submission.
    m_barCreate = new AppElevatedButton(QStringLiteral("Create"));
    m_barCreate->setObjectName(QStringLiteral("walk-in-bar-create"));
    m_barCreate->setOnPressedAsync([self]() -> QCoro::Task<void> {
        if (!self || !self->m_model)
            co_return;
        QCoro::Task<void> creating = self->m_model->createOrder();
        co_await std::move(creating);
    });
    barButtons->addWidget(review, 1);
    barButtons->addWidget(m_barCreate, 1);
    barColumn->addLayout(barButtons);
    outer->addWidget(m_bar);
    setBody(m_body);

    auto *refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    auto *refreshToo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // Both shortcuts ask for the same forced, silent load as the refresh button, but run it
    // detached, so the button does not turn busy for them.
    const auto reload = [this] {
        if (m_model)
            runDetached(m_model->loadData({.forceRefresh = true, .silent = true}), "walk-in: refresh");
    };
    connect(refresh, &QShortcut::activated, this, reload);
    connect(refreshToo, &QShortcut::activated, this, reload);

    // The callbacks and the connections after them are in place before start(), so nothing the
    // model asks for or announces from there on is missed.
    m_model->connectivityCheck = [] { return ConnectivityService::ensureConnected(); };
    m_model->itemPresenter = [self](WalkInMenuItem item, std::optional<WalkInCartLine> line) {
        return ItemConfigurator::present(self, std::move(item), std::move(line));
    };
    connect(m_model, &WalkInOrderModel::changed, this, &WalkInOrderScreen::refreshCatalog);
    connect(m_model, &WalkInOrderModel::composerChanged, this, &WalkInOrderScreen::refreshBar);
    connect(m_model, &WalkInOrderModel::errorMessage, this,
            [this](const QString &text, std::chrono::milliseconds duration) {
                AppFeedback::showToast(this, text, duration, AppToastType::error);
            });
    connect(m_model, &WalkInOrderModel::infoMessage, this, [this](const QString &text) { AppFeedback::showSnackBar(this, text); });
    connect(m_model, &WalkInOrderModel::warningMessage, this, [this](const QString &text) {
        AppFeedback::showToast(this, text, std::nullopt, AppToastType::warning);
    });
    // Queued: the branch service announces from inside its own changes.
    connect(&BranchService::instance(), &BranchService::selectionChanges, this,
            &WalkInOrderScreen::followSelectedBranch, Qt::QueuedConnection);
    connect(
        &BranchService::instance(), &BranchService::branchesPublished, this,
        [this] {
            // Set before the call that follows, because refreshBranchLine reads it to tell an
            // empty list that was delivered from one still on its way.
            m_branchesDelivered = true;
            followSelectedBranch();
        },
        Qt::QueuedConnection);
    connect(&BranchService::instance(), &BranchService::loadFailed, this, &WalkInOrderScreen::refreshBranchLine);
    m_model->start();
    // A list that failed before this page opened is not announced again until the next attempt.
    refreshBranchLine();
    // While no resize has set the column count this returns at once, and the first relayout does
    // the work instead.
    refreshCatalog();
    refreshBar();
}

// Child objects are destroyed later, in the base class destructor, so the model is closed here
// while the screen's members still exist. The test covers a model that has already been deleted.
WalkInOrderScreen::~WalkInOrderScreen()
{
    if (m_model)
        m_model->close();
}

// Returns a widget without a parent; inserting it into the header bar's layout gives it one. It
// also creates m_branchLine, which refreshBranchLine writes to, so it must run before the first
// refresh.
QWidget *WalkInOrderScreen::buildTitle()
{
    auto *w = new QWidget;
    auto *v = kitColumnLayout(w, 0);
    auto *title = new QLabel(QStringLiteral("Walk-in Order"));
    title->setObjectName(QStringLiteral("walk-in-title"));
    title->setTextFormat(Qt::PlainText);
    AppTypography::apply(title, 20, 900);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textDark));
    title->setPalette(titlePalette);
    m_branchLine = new WalkInElidedLabel(QStringLiteral("Loading branch..."));
    m_branchLine->setObjectName(QStringLiteral("walk-in-branch-line"));
    m_branchLine->setTextFormat(Qt::PlainText);
    AppTypography::apply(m_branchLine, 13, 700);
    QPalette linePalette = m_branchLine->palette();
    linePalette.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_branchLine->setPalette(linePalette);
    // With its size hint ignored, a long branch name cannot widen the header; the label takes the
    // width that is left and shortens the name with an ellipsis.
    m_branchLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addStretch(1);
    v->addWidget(title);
    v->addWidget(m_branchLine);
    v->addStretch(1);
    return w;
}

void WalkInOrderScreen::followSelectedBranch()
{
    if (!m_model)
        return;
    const QString selected = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    const QString current = m_model->branchId().value_or(QString()).trimmed();
    // An empty selection keeps the current branch. An equal one is skipped because this also runs
    // whenever the branch list is published, and switching then would empty the basket for no
    // reason: a current b1 and a selected b1 with stray spaces compare equal after trimming.
    if (!selected.isEmpty() && selected != current) {
        // The switch comes before the load, so that the load works for the new branch.
        m_model->switchBranch(selected);
        runDetached(m_model->loadData({.silent = true}), "walk-in: branch change");
    }
    // Runs even without a switch, since a newly delivered list may now hold the name of the branch
    // already in use.
    refreshBranchLine();
}

void WalkInOrderScreen::refreshBranchLine()
{
    if (!m_model)
        return;
    const BranchService &service = BranchService::instance();
    QString line;
    for (const Branch &branch : service.branches()) {
        if (branch.id() == m_model->branchId().value_or(QString()))
            line = branch.name();
    }
    // No name was found, so the line tells why. An empty list gives Branches unavailable after a
    // failed load, No branch selected once a list was delivered, and Loading branch... before
    // that. A list that has entries but no name for the model's branch gives Loading...
    if (line.isEmpty()) {
        if (service.branches().isEmpty() && service.hasLoadFailed())
            line = QStringLiteral("Branches unavailable");
        else if (service.branches().isEmpty())
            line = m_branchesDelivered ? QStringLiteral("No branch selected") : QStringLiteral("Loading branch...");
        else
            line = QStringLiteral("Loading...");
    }
    m_branchLine->setText(line);
}

// relayout measures m_body instead of using the event's size, because the body is just one part of
// the page; the base class handles the event first.
void WalkInOrderScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    relayout();
}

// Works in two steps: the arrangement decides which parts show and how large they are, then the
// menu's width decides the columns. Each step acts only on a change, so dragging a window edge
// does not rebuild the menu at every pixel.
void WalkInOrderScreen::relayout()
{
    const WalkInArrangement next = walkInArrangement(m_body->size());
    // The flag forces the first pass through even if the computed arrangement happens to equal the
    // default one, as the visibility has not been applied yet.
    if (!m_arranged || next != m_arrangement) {
        m_arranged = true;
        m_arrangement = next;
        if (next.wide)
            m_cart->setFixedWidth(next.cartWidth);
        m_search->setFixedHeight(next.compact ? 46 : 50);
        applyVisibility();
    }
    const int columns = m_arrangement.compact ? 1 : walkInMenuColumns(m_menu->viewport()->width());
    // m_columns starts at 0, so the first real column count differs from it and starts the first
    // refreshCatalog.
    if (columns != m_columns) {
        m_columns = columns;
        refreshCatalog();
    }
}

// Runs in two parts: the chips are made anew if the list of keys differs, then counts and
// selection are set on whichever chips are there. Keys, labels and buttons share one index, with
// All at 0.
void WalkInOrderScreen::refreshChips()
{
    QStringList keys{WalkInCatalog::allKey};
    QStringList labels{QStringLiteral("All")};
    for (const WalkInCategory &category : m_model->catalog().categoriesWithItems()) {
        keys.append(category.key);
        labels.append(category.label);
    }
    // The key for All is compared and passed on as it stands; another selection goes through
    // categoryKey so that it has the form of the keys in the strip.
    const QString selectedKey = m_model->selectedCategoryKey() == WalkInCatalog::allKey
        ? WalkInCatalog::allKey
        : categoryKey(m_model->selectedCategoryKey());
    if (keys != m_chipKeys) {
        // Made again only when the categories change; a keystroke changes counts only.
        m_chipButtons.clear();
        m_chipKeys = keys;
        QList<QWidget *> chips;
        for (int i = 0; i < keys.size(); ++i) {
            auto *chip = new WalkInCategoryChip(labels.at(i));
            const QString key = keys.at(i);
            chip->setObjectName(QStringLiteral("walk-in-category-") + key);
            // The handler keeps its own copy of the key, so it does not depend on the loop or on a
            // later change of m_chipKeys.
            connect(chip, &QAbstractButton::clicked, this, [this, key] {
                if (m_model)
                    m_model->selectCategory(key);
            });
            m_chipButtons.append(chip);
            chips.append(chip);
        }
        m_chipStrip->setChips(chips);
    }
    const QHash<QString, int> counts = m_model->categoryCounts();
    for (int i = 0; i < m_chipKeys.size(); ++i) {
        // The cast holds because this list is filled just above, with WalkInCategoryChip objects
        // alone. The header names the base class since the chip class is local to this file.
        auto *chip = static_cast<WalkInCategoryChip *>(m_chipButtons.at(i));
        // A category missing from the counts gets 0, the default value of the hash lookup.
        chip->setCount(counts.value(m_chipKeys.at(i)));
        chip->setSelectedChip(m_chipKeys.at(i) == selectedKey);
    }
    m_chipSelected = selectedKey;
}

void WalkInOrderScreen::applyVisibility()
{
    const bool wide = m_arrangement.wide;
    m_search->setVisible(!m_placeholders);
    m_cart->setVisible(wide && !m_placeholders);
    m_bar->setVisible(!wide && !m_placeholders);
    // refreshBar applies the same condition when the quantity changes, so the two must be kept
    // alike.
    m_addedPill->setVisible(!m_placeholders && !m_arrangement.compact && m_model && m_model->cartQty() > 0);
    if (m_searchSkeleton)
        m_searchSkeleton->setVisible(m_placeholders);
    if (m_cartSkeleton) {
        m_cartSkeleton->setVisible(m_placeholders && wide);
        m_cartSkeleton->setFixedWidth(m_arrangement.cartWidth);
    }
    if (m_barSkeleton)
        m_barSkeleton->setVisible(m_placeholders && !wide);
}

// Switches between real parts and placeholders. m_placeholders is set before each applyVisibility
// call, which reads it.
void WalkInOrderScreen::showMenuSkeleton(bool shown)
{
    m_chipScroll->setVisible(!shown);
    m_chipSkeletonHolder->setVisible(shown);
    m_placeholders = shown;
    // The key describes the layout the placeholders were made for: three columns, not compact,
    // wide gives 3/0/1. Equal keys keep the existing widgets; the empty key means that none exist,
    // which is also the starting state.
    const QString key = shown ? QStringLiteral("%1/%2/%3").arg(m_columns).arg(m_arrangement.compact).arg(m_arrangement.wide)
                              : QString();
    if (key == m_skeletonKey) {
        applyVisibility();
        return;
    }
    m_skeletonKey = key;
    // Nothing of the placeholders outlives the first load.
    qDeleteAll(m_chipSkeletonHolder->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // Direct children only: deleting a widget also deletes what is inside it, so a recursive list
    // would hold pointers to widgets already gone. The layouts are not widgets and stay for the
    // next use.
    qDeleteAll(m_loadingCards->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // These are guarded pointers, so they turn null after the delete and applyVisibility skips
    // them; deleting a null one does nothing.
    delete m_searchSkeleton;
    delete m_cartSkeleton;
    delete m_barSkeleton;
    if (!shown) {
        applyVisibility();
        return;
    }
    const bool compact = m_arrangement.compact;
    m_searchSkeleton = buildWalkInSearchSkeleton(compact);
    m_toolbar->insertWidget(0, m_searchSkeleton, 1);
    m_cartSkeleton = buildWalkInCartPanelSkeleton(m_arrangement.compactCart);
    m_row->addWidget(m_cartSkeleton);
    m_barSkeleton = buildWalkInCartBarSkeleton(compact);
    static_cast<QBoxLayout *>(m_body->layout())->addWidget(m_barSkeleton);
    applyVisibility();
    const bool phone = formFactor() == FormFactor::phone;
    m_chipSkeletonHolder->layout()->addWidget(
        new MenuCategoryLoadingSkeleton(compact, phone ? std::optional<double>(42) : std::nullopt));
    auto *cards = new QWidget;
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(WalkInMenuDelegate::gap);
    // Not zero here, since refreshCatalog, the caller, returns before this while the column count
    // is 0; the division for the grid position relies on that.
    const int columns = compact ? 1 : m_columns;
    // Compact shows seven cards in one column. Otherwise it is five rows when wide and four when
    // not: three wide columns give 15 cards, two narrow ones give 8.
    const int count = compact ? 7 : columns * (m_arrangement.wide ? 5 : 4);
    const int height = compact ? WalkInMenuDelegate::compactCardHeight : walkInMenuCardHeight(columns);
    for (int i = 0; i < count; ++i) {
        auto *card = new WalkInCardSkeleton(compact);
        card->setFixedHeight(height);
        // Fills row by row: with three columns, card 7 lands in row 2, column 1, both counted from
        // 0.
        grid->addWidget(card, i / columns, i % columns);
    }
    // Equal stretch gives the columns equal widths.
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    static_cast<QBoxLayout *>(m_loadingCards->layout())->insertWidget(0, cards);
}

// Rebuilds the menu rows first, because the item count that picks the page is read from them
// afterwards.
void WalkInOrderScreen::refreshCatalog()
{
    if (!m_model || m_columns == 0)
        return;
    m_menu->menuModel()->rebuild(*m_model, m_columns, m_arrangement.compact);
    refreshChips();
    // The stack is not kept as a member; it is reached as the layout of the widget that holds the
    // menu.
    auto *stack = static_cast<QStackedLayout *>(m_menu->parentWidget()->layout());
    // Placeholders are for a load with nothing to show yet. A reload while the catalog still has
    // items leaves the menu on screen.
    const bool placeholders = m_model->loading() && m_model->catalog().items().isEmpty();
    showMenuSkeleton(placeholders);
    // Loading is tested before the item count, as an empty menu during the first load would
    // otherwise read as No menu items.
    if (placeholders)
        stack->setCurrentWidget(m_loading);
    else if (m_menu->menuModel()->itemCount() == 0)
        stack->setCurrentWidget(m_empty);
    else
        stack->setCurrentWidget(m_menu);
}

void WalkInOrderScreen::refreshBar()
{
    if (!m_model)
        return;
    const WalkInComposer &c = m_model->composer();
    const qint64 qty = m_model->cartQty();
    m_barCount->setText(qty > 0 ? QStringLiteral("%1 items").arg(qty) : QStringLiteral("No items"));
    m_barTotal->setText(walkInMoney(m_model->cartTotal()));
    m_barCreate->setText(c.editingOrderId ? QStringLiteral("Save") : QStringLiteral("Create"));
    // Staying disabled during a submission keeps a second press from sending the order again.
    m_barCreate->setEnabled(!c.cartLines.isEmpty() && !c.submitting);
    m_addedPill->setText(QStringLiteral("%1 added").arg(qty));
    m_addedPill->setVisible(!m_placeholders && !m_arrangement.compact && qty > 0);
}

// Needs a branch before it can open: without one the model reports an error and nothing is shown.
// A branch that is not empty also proves that the model exists, which the code after the check
// relies on.
QCoro::Task<void> WalkInOrderScreen::showHistory()
{
    const QString branch = m_model ? m_model->branchId().value_or(QString()).trimmed() : QString();
    if (branch.isEmpty()) {
        if (m_model)
            m_model->showWalkInError(QStringLiteral("Select a branch first."));
        co_return;
    }
    QPointer<WalkInOrderScreen> self(this);
    // The limit applies to the whole window, not to this page: 699 pixels is compact, 700 is not.
    const bool compact = window()->width() < 700;
    const QString type = orderTypeInfo(m_model->composer().orderType).apiValue;
    QCoro::Task<std::optional<QString>> presenting = WalkInOrderHistoryPanel::present(this, branch, compact, type);
    const std::optional<QString> chosen = co_await std::move(presenting);
    // The screen can be destroyed while the history is open, so self is tested before m_model,
    // which is itself a member. An empty answer means no order was chosen, and the basket stays as
    // it is.
    if (!self || !m_model || !chosen)
        co_return;
    QCoro::Task<void> loading = m_model->loadOrderForEditing(*chosen);
    co_await std::move(loading);
}

// Looks the line up by key at the moment of the request, so a key whose line is no longer in the
// basket simply does nothing.
void WalkInOrderScreen::editCartLine(const QString &key)
{
    if (!m_model)
        return;
    for (const WalkInCartLine &line : m_model->composer().cartLines) {
        if (line.key == key) {
            runDetached(m_model->editCartLine(line), "walk-in: edit line");
            // Leaves at the first match, so the loop does not go on over a list that the edit may
            // have changed.
            return;
        }
    }
}

QCoro::Task<void> WalkInOrderScreen::showSummarySheet()
{
    auto *sheet = new AppBottomSheet(0.84);
    sheet->setObjectName(QStringLiteral("walk-in-summary-sheet"));
    auto *panel = new WalkInCartPanel(m_model, true);
    connect(panel, &WalkInCartPanel::editLineRequested, this, &WalkInOrderScreen::editCartLine);
    sheet->setContent(panel);
    // A sheet that could not open is deleted here and the task ends, as there would be nothing to
    // wait for. After a successful open the task lasts until the sheet is finished, which keeps
    // the Review button's handler running that long.
    if (!sheet->open()) {
        delete sheet;
        co_return;
    }
    QCoro::Task<int> waiting = sheet->awaitFinished();
    co_await std::move(waiting);
}

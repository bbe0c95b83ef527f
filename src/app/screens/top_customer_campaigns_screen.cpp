/*
 * Shows the pages for customer reward campaigns: a paged and filtered list, the details of one
 * campaign with its recipients, and an editor that creates a new one. Each page owns a model,
 * starts its loads as detached coroutines and connects the model's changed signal to its
 * refresh(), which reads the model again and sets the widgets from it. User input goes to the
 * model first and comes back to the widgets through refresh(). Parts that depend on loaded data
 * are rebuilt when that data differs from the copy kept at the last build. The list waits for the
 * page it pushed to end and then reloads, while the editor can replace itself with the details
 * page.
 */
#include "screens/top_customer_campaigns_screen.h"

#include "models/marketing/top_customer_campaign.h"
#include "screen_models/top_customer_campaigns/top_customer_campaigns_model.h"
#include "screens/top_customer_campaigns/campaign_parts.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "navigation/app_navigator.h"
#include "utils/helper/local_time.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_feedback.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_filled_box.h"
#include "widgets/kit/kit_plain_edit.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/kit/kit_state_filter.h"
#include "widgets/kit/kit_text.h"
#include "widgets/marketing/marketing_select_field.h"
#include "widgets/onboarding_panel.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "widgets/app_back_button.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_loading.h"
#include "widgets/marketing/marketing_ui.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

using namespace CampaignParts;

namespace {

// The object names of the editor's fields.
QString campaignFieldKey(CampaignTextField field)
{
    // There is no default label, so a compiler that warns about unhandled enum values can point at
    // a field added without a key. A value outside the enum ends at the empty string below.
    switch (field) {
    case CampaignTextField::name: return QStringLiteral("campaign-field-name");
    case CampaignTextField::description: return QStringLiteral("campaign-field-description");
    case CampaignTextField::topN: return QStringLiteral("campaign-field-top-customers");
    case CampaignTextField::benefitValue: return QStringLiteral("campaign-field-benefit-value");
    case CampaignTextField::minSubtotal: return QStringLiteral("campaign-field-min-subtotal");
    case CampaignTextField::maxDiscount: return QStringLiteral("campaign-field-max-discount");
    case CampaignTextField::priority: return QStringLiteral("campaign-field-priority");
    case CampaignTextField::codePrefix: return QStringLiteral("campaign-field-code-prefix");
    }
    return QString();
}

// These are only the tails of object names. dateField() puts them behind three prefixes, so
// rankingFrom gives "campaign-date-orders-from" for the box, "campaign-date-pick-orders-from" for
// the main button and "campaign-date-clear-orders-from" for the clear button.
QString campaignDateKey(CampaignDateField field)
{
    switch (field) {
    case CampaignDateField::rankingFrom: return QStringLiteral("orders-from");
    case CampaignDateField::rankingTo: return QStringLiteral("orders-before");
    case CampaignDateField::validFrom: return QStringLiteral("valid-from");
    case CampaignDateField::validUntil: return QStringLiteral("valid-until");
    }
    return QString();
}

QIcon campaignChevron(bool left)
{
    return paintedIcon(20, [left](QPainter &p, const QRectF &box) {
        p.setPen(QPen(QColor::fromRgba(AppColors::textDark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double cx = box.center().x();
        const double cy = box.center().y();
        // d mirrors the arrow around the centre. With 1 the ends lie at cx + 3 and the tip at cx -
        // 3, so it points left; with -1 the ends lie at cx - 3 and the tip at cx + 3, so it points
        // right.
        const double d = left ? 1 : -1;
        p.drawPolyline(QPolygonF({QPointF(cx + 3 * d, cy - 6), QPointF(cx - 3 * d, cy), QPointF(cx + 3 * d, cy + 6)}));
    });
}

// The button comes without an action. The page sets one, and its refresh() then takes it away and
// gives it back through campaignEnable().
AppIconButton *campaignRefreshButton(const QString &objectName)
{
    auto *button = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                     QStringLiteral("Refresh"));
    button->setObjectName(objectName);
    return button;
}

QScrollArea *campaignScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, which lets text wrap and lets the split
    // layouts choose between row and stack. With the horizontal bar off, content that needed more
    // width could not be scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rule names QScrollArea so that the transparent background does not spread to the labels,
    // buttons and fields inside, as a style sheet without a selector would.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    kitSetScrollContent(scroll, content);
    return scroll;
}

// The kit's buttons are enabled exactly while they have an action.
void campaignEnable(AppLoadingButton *button, bool enabled, const std::function<void()> &action)
{
    if (enabled)
        button->setOnPressed(action);
    else
        button->clearAction();
}

} // namespace

// ---- List ----------------------------------------------------------------------------------

TopCustomerCampaignsScreen::TopCustomerCampaignsScreen(std::optional<QString> campaignId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_campaignId(std::move(campaignId)), m_model(new TopCustomerCampaignsModel(this))
{
    setObjectName(QStringLiteral("top-customer-campaigns-screen"));
    m_refreshButton = campaignRefreshButton(QStringLiteral("campaigns-refresh"));
    m_refreshButton->setOnPressed([this] { reload(); });
    setUpPage(this, QStringLiteral("Top customer rewards"), {m_refreshButton});
    kitAddRefreshShortcuts(this, [this] { reload(); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // The margins are left, top, right and bottom, so a page that is no tablet gets 16 at the
    // sides, 14 above and 28 below. They are worked out once, while the page is being built.
    column->setContentsMargins(isTablet(this) ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28));
    column->setSpacing(12);

    auto *createButton = new AppElevatedButton(QStringLiteral("Create campaign"));
    createButton->setObjectName(QStringLiteral("campaigns-create"));
    createButton->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    createButton->setOnPressed([this] { runDetached(create(), "campaigns: create"); });
    column->addWidget(new MarketingHeader(QStringLiteral("Top customer rewards"),
                                          QStringLiteral("Personal, single-use codes for your best customers."),
                                          LineIcon::star, {createButton}));

    const bool compact = isTablet(this);
    const KitStateFilterLook filterLook{.namePrefix = QStringLiteral("campaign-filter-"),
                                        .segmentHeight = compact ? 32 : 36,
                                        .segmentRadius = 11,
                                        .trackRadius = 13,
                                        .trackPadding = compact ? 3 : 4,
                                        .fontSize = 13,
                                        .dimsWhenDisabled = true};
    // The value is empty for all campaigns, true for active ones and false for inactive ones. The
    // bar only reports the choice; refresh() sets its shown segment from the model's filter.
    m_filterBar = new KitStateFilterBar(filterLook, [this](std::optional<bool> value) { m_model->setFilter(value); });
    column->addWidget(m_filterBar);

    // Loading and failure each have two widgets. This progress bar and the update error below go
    // with a list that has been loaded before and stays on screen; the skeleton and the first
    // error stand in for a list that has never arrived. refresh() picks between them by
    // hasLoaded().
    m_progress = new MarketingRefreshProgress(QStringLiteral("Updating campaigns"));
    column->addWidget(m_progress);
    m_updateError = new MarketingLoadError(QStringLiteral("Could not update campaigns"), QString(), [this] { reload(); });
    m_updateError->setObjectName(QStringLiteral("campaigns-update-error"));
    column->addWidget(m_updateError);

    m_loading = new MarketingLoading(QStringLiteral("Loading customer campaigns"), new MarketingCampaignListSkeleton);
    column->addWidget(m_loading);
    m_firstError = new MarketingLoadError(QStringLiteral("Unable to load campaigns"), QString(), [this] { reload(); });
    m_firstError->setObjectName(QStringLiteral("campaigns-load-error"));
    column->addWidget(m_firstError);

    m_listArea = new QWidget;
    auto *listColumn = kitColumnLayout(m_listArea, 12);
    m_grid = new MarketingCampaignGrid;
    listColumn->addWidget(m_grid);
    auto *pager = new QHBoxLayout;
    pager->setSpacing(12);
    m_previous = new AppIconButton(campaignChevron(true), QStringLiteral("Previous page"));
    m_previous->setObjectName(QStringLiteral("campaigns-previous"));
    m_previous->setAccessibleName(QStringLiteral("Previous page"));
    m_previous->setOnPressed([this] { m_model->previousPage(); });
    m_pageText = kitWrappedText(QString(), 13, 700, AppColors::of(AppColors::textSecondary));
    m_pageText->setObjectName(QStringLiteral("campaigns-page"));
    // Between two stretches a wrapping label could be squeezed into several lines. Without
    // wrapping, "Page 1 of 3" keeps to one line between the arrows.
    m_pageText->setWordWrap(false);
    m_next = new AppIconButton(campaignChevron(false), QStringLiteral("Next page"));
    m_next->setObjectName(QStringLiteral("campaigns-next"));
    m_next->setAccessibleName(QStringLiteral("Next page"));
    m_next->setOnPressed([this] { m_model->nextPage(); });
    pager->addStretch(1);
    pager->addWidget(m_previous);
    pager->addWidget(m_pageText);
    pager->addWidget(m_next);
    pager->addStretch(1);
    listColumn->addLayout(pager);
    column->addWidget(m_listArea);

    // This empty layout holds the place for the panel that refresh() creates later. Without it the
    // panel would land below the stretch at the end of the column.
    m_emptySlot = new QVBoxLayout;
    m_emptySlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_emptySlot);
    column->addStretch(1);
    setBody(campaignScrollArea(content));

    // The signal is connected before the load starts, so that a change reported straight away is
    // not missed. The refresh() after it gives the widgets their first visibility whether or not
    // the load has reported anything yet.
    connect(m_model, &TopCustomerCampaignsModel::changed, this, &TopCustomerCampaignsScreen::refresh);
    reload();
    refresh();
}

// Returns at once; the result arrives through the model's changed signal. create() asks for a page
// reset, while open() passes false so that the user comes back to the page of the list they left.
void TopCustomerCampaignsScreen::reload(bool resetPage)
{
    runDetached(m_model->load(resetPage), "campaigns: load");
}

void TopCustomerCampaignsScreen::showEvent(QShowEvent *event)
{
    AdaptiveAdminScaffold::showEvent(event);
    // A widget gets a show event each time it is shown, so the flag limits the opening to the
    // first one. It is set before the timer is started, so that a second show event arriving
    // before the timer fires does not push the details twice. The timer has the page as its
    // context and is dropped if the page goes first.
    if (m_openedFirst || !m_campaignId)
        return;
    m_openedFirst = true;
    // After the first frame, while the list's own first load runs.
    QTimer::singleShot(0, this, [this] { runDetached(open(*m_campaignId, false), "campaigns: open"); });
}

QCoro::Task<void> TopCustomerCampaignsScreen::open(QString campaignId, bool guarded)
{
    // The coroutine sleeps for as long as the details page is open, and this page may be destroyed
    // meanwhile. The guarded pointer turns null in that case and the reload is skipped. The id is
    // taken by value, so it lives in the coroutine itself and not with the caller.
    QPointer<TopCustomerCampaignsScreen> self(this);
    QCoro::Task<void> push = pushAndWait(this, new TopCustomerCampaignDetailScreen(campaignId), guarded);
    co_await std::move(push);
    // The list is loaded again even if the user only looked, because the details page has a switch
    // that can change the campaign's state.
    if (self)
        reload(false);
}

QCoro::Task<void> TopCustomerCampaignsScreen::create()
{
    QPointer<TopCustomerCampaignsScreen> self(this);
    QCoro::Task<void> push = pushAndWait(this, new TopCustomerCampaignEditor);
    co_await std::move(push);
    // Unlike open(), this asks for a page reset, because a new campaign may shift the rows among
    // the pages.
    if (self)
        reload(true);
}

// Sets the page from the model, and is safe to repeat because it holds no state beyond the rows
// and the empty panel it last built. On a failed first load only the first error shows; a retry
// sets loading, which hides that error and brings the skeleton. The update error does not look at
// loading, so it stays during a retry for as long as the model keeps the error.
void TopCustomerCampaignsScreen::refresh()
{
    const bool loading = m_model->isLoading();
    const bool loaded = m_model->hasLoaded();
    const bool failed = m_model->error().has_value();
    campaignEnable(m_refreshButton, !loading, [this] { reload(); });
    m_filterBar->setFilter(m_model->filter());
    m_filterBar->setSegmentsEnabled(!loading);
    m_progress->setActive(loading && loaded);
    m_updateError->setVisible(failed && loaded);

    const QList<bj::object> visible = m_model->visible();
    const bool hasRows = loaded && !visible.isEmpty();
    m_loading->setVisible(loading && !loaded);
    m_firstError->setVisible(!loading && failed && !loaded);
    m_listArea->setVisible(hasRows);
    if (hasRows) {
        // The changed signal also comes for mere loading flags, and rebuilding the cards each time
        // would throw away widgets in use. The comparison takes both ends, so 8 rows against 10
        // differ as well. m_shownRows must match the cards in the grid: it is kept while the list
        // is hidden, so the same rows return without a rebuild.
        if (!std::equal(visible.begin(), visible.end(), m_shownRows.begin(), m_shownRows.end())) {
            m_shownRows = visible;
            QList<QWidget *> cards;
            const QList<RestaurantBrand> brands = RestaurantBrandService::instance().brands();
            QPointer<TopCustomerCampaignsScreen> self(this);
            for (const bj::object &row : visible) {
                // The card keeps this function and may call it at any later time, so it holds a
                // guarded pointer to the page. The opening runs detached because a click handler
                // cannot wait for a coroutine.
                cards.append(new CampaignCard(row, brands, [self](QString id) {
                    if (self)
                        runDetached(self->open(id), "campaigns: open");
                }));
            }
            m_grid->setChildren(cards);
        }
        const int pages = m_model->pages();
        // The model counts pages from 0 and the label from 1. With 3 pages, page() 0 reads "Page 1
        // of 3" and has no way back, pages 0 and 1 can go on, and page 2 cannot, since 2 + 1 is
        // not below 3.
        m_pageText->setText(QStringLiteral("Page %1 of %2").arg(m_model->page() + 1).arg(pages));
        campaignEnable(m_previous, !loading && m_model->page() > 0, [this] { m_model->previousPage(); });
        campaignEnable(m_next, !loading && m_model->page() + 1 < pages, [this] { m_model->nextPage(); });
    }

    const bool showEmpty = loaded && visible.isEmpty();
    // The panel is built again only when the filter differs from the one it was built for. An
    // empty m_emptyFor already means "all campaigns", so it cannot also mean "not built yet";
    // m_emptyBuilt tells the two apart.
    if (showEmpty && (!m_emptyBuilt || m_emptyFor != m_model->filter())) {
        delete m_empty;
        m_emptyFor = m_model->filter();
        m_emptyBuilt = true;
        // The first test asks whether there is a filter at all, the second reads its value. An
        // optional that holds false counts as set, so the inactive filter gets its own title and
        // not "No campaigns yet".
        const QString title = !m_emptyFor ? QStringLiteral("No campaigns yet")
            : *m_emptyFor                 ? QStringLiteral("No active campaigns")
                                          : QStringLiteral("No inactive campaigns");
        QWidget *child = nullptr;
        if (!m_emptyFor) {
            child = kitWrappedText(QStringLiteral("Create your first customer reward campaign."), 13, 600, AppColors::of(AppColors::textMuted));
        } else {
            auto *showAll = new AppTextButton(QStringLiteral("Show all campaigns"));
            showAll->setObjectName(QStringLiteral("campaigns-show-all"));
            showAll->setOnPressed([this] { m_model->setFilter(std::nullopt); });
            child = showAll;
        }
        m_empty = new Panel(title, LineIcon::star, QString(), child);
        m_empty->setObjectName(QStringLiteral("campaigns-empty"));
        m_emptySlot->addWidget(m_empty);
    }
    if (m_empty) {
        m_empty->setVisible(showEmpty);
        // The button is looked up by name because it exists only in a panel built for a filter.
        // For the unfiltered panel the search gives null and nothing is done.
        if (auto *showAll = m_empty->findChild<AppTextButton *>(QStringLiteral("campaigns-show-all")))
            campaignEnable(showAll, !loading, [this] { m_model->setFilter(std::nullopt); });
    }
}

// ---- Detail --------------------------------------------------------------------------------

TopCustomerCampaignDetailScreen::TopCustomerCampaignDetailScreen(QString campaignId, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new TopCustomerCampaignDetailModel(std::move(campaignId), this))
{
    setObjectName(QStringLiteral("top-customer-campaign-detail"));
    m_refreshButton = campaignRefreshButton(QStringLiteral("campaign-refresh"));
    m_refreshButton->setOnPressed([this] { reload(); });
    setUpPage(this, QStringLiteral("Campaign details"), {m_refreshButton});
    kitAddRefreshShortcuts(this, [this] { reload(); });
    const QMargins padding = isTablet(this) ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28);

    // The stack holds two siblings: m_before for the time without a campaign and m_scroll for the
    // loaded page. refresh() shows one or the other, so a reload of a loaded campaign leaves its
    // content in view.
    auto *stack = new QWidget;
    auto *stackColumn = new QVBoxLayout(stack);
    stackColumn->setContentsMargins(0, 0, 0, 0);

    // Before any campaign has loaded.
    m_before = new QWidget;
    auto *beforeColumn = new QVBoxLayout(m_before);
    beforeColumn->setContentsMargins(padding);
    auto *placeholder = new QWidget;
    auto *placeholderColumn = kitColumnLayout(placeholder, 12);
    placeholderColumn->addWidget(new MarketingCardSkeleton(true));
    placeholderColumn->addWidget(new MarketingHeaderSkeleton);
    placeholderColumn->addWidget(new MarketingRecipientsSkeleton);
    m_beforeLoading = new MarketingLoading(QStringLiteral("Loading campaign details and redemptions"), placeholder);
    beforeColumn->addWidget(m_beforeLoading);
    m_beforeError = new MarketingLoadError(QStringLiteral("Could not load campaign"), QString(), [this] { reload(); });
    m_beforeError->setObjectName(QStringLiteral("campaign-load-error"));
    beforeColumn->addWidget(m_beforeError);
    beforeColumn->addStretch(1);
    stackColumn->addWidget(m_before);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding);
    column->setSpacing(10);
    m_progress = new MarketingRefreshProgress(QStringLiteral("Updating redemptions"));
    column->addWidget(m_progress);
    m_updateError = new MarketingLoadError(QStringLiteral("Could not update campaign"), QString(), [this] { reload(); });
    m_updateError->setObjectName(QStringLiteral("campaign-update-error"));
    column->addWidget(m_updateError);
    // The campaign panel is deleted and made again for new data. This slot keeps its place between
    // the update error and the recipient filters.
    m_campaignSlot = new QVBoxLayout;
    m_campaignSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_campaignSlot);

    // Recipient filters.
    auto *filters = new QWidget;
    // Search field and button share a row from 600 of width, unless the text is set large; at 599
    // they are stacked. The gap between them is 12 in the row and 10 in the stack.
    auto *split = new MarketingSplitLayout(
        [](int width) { return width >= 600 && !MarketingKit::isLargeText(AppTypography::textScaleFactor()); },
        {.inRow = 12, .stacked = 10}, 180);
    split->setContentsMargins(0, 0, 0, 0);
    filters->setLayout(split);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("campaign-search"));
    m_search->setPlaceholderText(QStringLiteral("Search customer or code"));
    m_search->setAccessibleName(QStringLiteral("Search customer or code"));
    m_search->setMinimumHeight(42);
    m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18),
                        QLineEdit::LeadingPosition);
    QAction *clear = m_search->addAction(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textMuted), 18),
                                         QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setObjectName(QStringLiteral("campaign-search-clear"));
    clear->setVisible(false);
    connect(clear, &QAction::triggered, m_search, &QLineEdit::clear);
    // textChanged also fires when the text is cleared by code, which textEdited would not do. So
    // the clear action empties the field, resets the model's search and hides itself through this
    // one connection.
    connect(m_search, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        m_model->setSearch(text);
    });
    split->addWidget(m_search);
    m_redeemedOnly = new AppOutlinedButton(QStringLiteral("Redeemed only"));
    m_redeemedOnly->setObjectName(QStringLiteral("campaign-redeemed-only"));
    m_redeemedOnly->setCheckable(true);
    // A checkable button flips its own tick on a click. The model's value is the one that counts,
    // and refresh() sets the tick from it afterwards.
    m_redeemedOnly->setOnPressed([this] { m_model->setRedeemedOnly(!m_model->redeemedOnly()); });
    split->addWidget(m_redeemedOnly);
    // Beside the search field the button may grow to fill its share of the row. Stacked, the
    // Maximum policy says that its size hint is the most it should take, so that it need not
    // stretch over the whole width.
    split->arranged = [this](bool sideBySide) {
        m_redeemedOnly->setSizePolicy(sideBySide ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    };
    column->addWidget(new Panel(QStringLiteral("Recipients & redemptions"), LineIcon::user,
                                QStringLiteral("Ranking is saved when generated. Usage updates when you refresh."), filters));

    m_noMatch = kitWrappedText(QStringLiteral("No matching recipients."), 13, 600, AppColors::of(AppColors::textMuted));
    m_noMatch->setObjectName(QStringLiteral("campaign-no-match"));
    column->addWidget(m_noMatch);
    // The view reads the model's own recipient rows, so new rows reach the tiles without the page
    // building the list again. The true turns on the status in the tiles, which the editor's
    // preview leaves off.
    m_list = new RecipientListView(m_model->recipients(), true);
    column->addWidget(m_list);
    column->addStretch(1);
    m_scroll = campaignScrollArea(content);
    stackColumn->addWidget(m_scroll, 1);
    setBody(stack);

    connect(m_model, &TopCustomerCampaignDetailModel::changed, this, &TopCustomerCampaignDetailScreen::refresh);
    // The panel is made again only for another campaign: forgetting it makes it anew.
    kitOnPaletteChange(this, [this] {
        m_panelFor.reset();
        refresh();
    });
    // A failure sent through this signal becomes a passing toast. The error the model keeps in
    // error() is shown inside the page by refresh() instead, with a way to retry.
    connect(m_model, &TopCustomerCampaignDetailModel::failed, this,
            [this](const QString &text) { CampaignParts::error(this, text); });
    reload();
    refresh();
}

void TopCustomerCampaignDetailScreen::reload()
{
    runDetached(m_model->load(), "campaign: load");
}

void TopCustomerCampaignDetailScreen::refresh()
{
    const bool loading = m_model->isLoading();
    const bool toggling = m_model->isToggling();
    const bool has = m_model->campaign().has_value();
    campaignEnable(m_refreshButton, !loading && !toggling, [this] { reload(); });
    m_before->setVisible(!has);
    m_scroll->setVisible(has);
    m_beforeLoading->setVisible(!has && loading);
    m_beforeError->setVisible(!has && !loading && m_model->error().has_value());
    // Everything below needs a campaign: the pill and the state label do not exist until
    // rebuildCampaignPanel() has run for the first time.
    if (!has)
        return;
    m_progress->setActive(loading);
    m_updateError->setVisible(!loading && m_model->error().has_value());
    // The whole campaign object is compared, so the panel stays as it is while only loading or
    // switching flags change. This must come before the lines below, because a rebuild replaces
    // the pill and the state label that they set.
    if (!m_panelFor || *m_panelFor != m_model->campaign()->campaign())
        rebuildCampaignPanel();
    const bool active = m_model->campaign()->isActive();
    m_pill->setValue(active);
    m_pill->setLoading(toggling);
    // The switch and the refresh button are off under the same two conditions, so a tap on this
    // page cannot start a load during a switch or a switch during a load.
    m_pill->setTapEnabled(!loading && !toggling);
    m_stateText->setText(active ? QStringLiteral("Active") : QStringLiteral("Inactive"));

    const bool redeemedOnly = m_model->redeemedOnly();
    m_redeemedOnly->setChecked(redeemedOnly);
    // The tick belongs to the filter being on; off, the mark is an empty ring.
    m_redeemedOnly->setIcon(LineIcons::icon(redeemedOnly ? LineIcon::checkCircle : LineIcon::circle,
                                            redeemedOnly ? AppColors::accentInk() : QColor::fromRgba(AppColors::textDark), 18));
    // The three arguments are background, text and border. An empty style sheet gives the button
    // back its normal look when the filter is off.
    m_redeemedOnly->setStyleSheet(redeemedOnly ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; }")
                                                     .arg(AppColors::feedbackIconBg().name(), AppColors::accentInk().name(),
                                                          AppColors::accent().name())
                                               : QString());
    // Only the number of rows is looked at, so a campaign without recipients shows the same line
    // as a search that finds nobody.
    const bool none = m_model->recipients()->rowCount() == 0;
    m_noMatch->setVisible(none);
    m_list->setVisible(!none);
}

// Builds the panel for the model's present campaign, which must exist. The copy in m_panelFor is
// what refresh() compares with next time. Deleting the old panel also destroys its pill and state
// label and takes it out of the slot, so both pointers are set anew below before refresh() uses
// them.
void TopCustomerCampaignDetailScreen::rebuildCampaignPanel()
{
    const TopCustomerCampaign &value = *m_model->campaign();
    const bj::object &campaign = value.campaign();
    m_panelFor = campaign;
    delete m_campaignPanel;

    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);
    auto *stateRow = new QHBoxLayout;
    stateRow->setSpacing(10);
    auto *benefit = kitWrappedText(campaignBenefit(campaign), 15, 900, AppColors::of(AppColors::textDark));
    benefit->setObjectName(QStringLiteral("campaign-benefit"));
    QPalette pal = benefit->palette();
    // The accent colour is read here once and would stay the same after a change of theme. That is
    // why the page forgets m_panelFor on a palette change.
    pal.setColor(QPalette::WindowText, AppColors::accentInk());
    benefit->setPalette(pal);
    stateRow->addWidget(benefit, 1);
    m_stateText = kitWrappedText(QString(), 13, 700, AppColors::of(AppColors::textSecondary));
    m_stateText->setObjectName(QStringLiteral("campaign-state"));
    m_stateText->setWordWrap(false);
    stateRow->addWidget(m_stateText, 0, Qt::AlignVCenter);
    ActiveTogglePill::Style style;
    style.width = 62;
    style.height = 30;
    style.activeFillOpacity = 0.18;
    QPointer<TopCustomerCampaignDetailModel> model(m_model);
    // A tap only starts the switch in the model; refresh() then sets the pill's value, its busy
    // look and the text beside it. The guarded pointer makes a tap do nothing once the model is
    // gone.
    m_pill = new ActiveTogglePill(
        value.isActive(), [model] {
            if (model)
                runDetached(model->toggle(), "campaign: switch");
        },
        style);
    m_pill->setObjectName(QStringLiteral("campaign-active"));
    m_pill->setAccessibleName(QStringLiteral("Campaign active"));
    stateRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->addLayout(stateRow);

    // Trimming first means that a description of blanks adds no empty line to the panel.
    const QString description = jsonread::text(campaign.if_contains("description")).trimmed();
    if (!description.isEmpty())
        column->addWidget(kitWrappedText(description, 13, 600, AppColors::of(AppColors::textSecondary)));
    column->addWidget(new MarketingMetrics(metricItems(campaign)));
    // A campaign for all branches with a minimum of 12345 minor units reads "All tenant branches ·
    // Minimum PKR 123.45".
    auto *scopeLine = kitWrappedText(scope(campaignMap(campaign.if_contains("selection")), RestaurantBrandService::instance().brands())
                                         + QStringLiteral(" · Minimum ") + money(campaign.if_contains("minSubtotalMinor")),
                                     13, 600, AppColors::of(AppColors::textSecondary));
    scopeLine->setObjectName(QStringLiteral("campaign-scope"));
    column->addWidget(scopeLine);
    // A missing key and a JSON null both mean that there is no cap, and then the line is left out.
    if (const bj::value *cap = campaign.if_contains("maxDiscountMinor"); cap && !cap->is_null())
        column->addWidget(kitWrappedText(QStringLiteral("Maximum saving ") + money(cap), 13, 600, AppColors::of(AppColors::textSecondary)));
    const bj::value *starts = campaign.if_contains("startsAt");
    const bj::value *ends = campaign.if_contains("endsAt");
    // The short text is used only when both ends are missing or null. With just an end date the
    // label has two lines, "Starts: No limit" and then the end, because date() writes "No limit"
    // for an absent value.
    const bool noDates = (!starts || starts->is_null()) && (!ends || ends->is_null());
    auto *validity = kitWrappedText(noDates ? QStringLiteral("No expiry date")
                                            : QStringLiteral("Starts: ") + date(starts) + u'\n' + QStringLiteral("Ends: ") + date(ends),
                                    13, 600, AppColors::of(AppColors::textSecondary));
    validity->setObjectName(QStringLiteral("campaign-validity"));
    column->addWidget(validity);
    column->addWidget(kitWrappedText(QStringLiteral("One use per customer. Reactivating keeps existing usage and expiry."), 12, 600, AppColors::of(AppColors::textMuted)));
    auto *panel = new Panel(value.name(), LineIcon::star, QString(), body);
    panel->setObjectName(QStringLiteral("campaign-panel"));
    m_campaignSlot->addWidget(panel);
    m_campaignPanel = panel;
}

// ---- Editor --------------------------------------------------------------------------------

TopCustomerCampaignEditor::TopCustomerCampaignEditor(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new TopCustomerCampaignEditorModel(this, this)),
      m_previewRows(new CampaignRecipientListModel(this))
{
    setObjectName(QStringLiteral("top-customer-campaign-editor"));
    setUpPage(this, QStringLiteral("Create customer rewards"));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    QMargins padding = isTablet(this) ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28);
    // The action bar is fixed at the bottom, so the content gets its height as extra space and the
    // last fields can be scrolled clear of it. The cast drops the fraction: a bottom margin of 28
    // and an inset of 90.5 give 118.
    padding.setBottom(padding.bottom() + int(fixedActionBottomInset(this)));
    column->setContentsMargins(padding);
    // No spacing is needed here because each Panel brings its own space below it.
    column->setSpacing(0);

    m_loading = new MarketingLoading(QStringLiteral("Loading campaign settings"), new MarketingFormSkeleton);
    column->addWidget(m_loading);
    m_loadError = new MarketingLoadError(QStringLiteral("Could not load settings"), QString(), [this] {
        runDetached(m_model->initialize(), "campaign editor: settings");
    });
    m_loadError->setObjectName(QStringLiteral("campaign-editor-load-error"));
    column->addWidget(m_loadError);
    // The slots fix the order on the page: pending request, form, then preview. Their panels come
    // and go at different times, and each still lands in its own place.
    m_pendingSlot = new QVBoxLayout;
    column->addLayout(m_pendingSlot);
    m_formSlot = new QVBoxLayout;
    column->addLayout(m_formSlot);
    m_previewLoading = new MarketingLoading(QStringLiteral("Finding eligible customers"), new MarketingRecipientsSkeleton);
    column->addWidget(m_previewLoading);
    m_previewProgress = new MarketingRefreshProgress(QStringLiteral("Updating customer preview"));
    column->addWidget(m_previewProgress);
    m_previewSlot = new QVBoxLayout;
    column->addLayout(m_previewSlot);
    column->addStretch(1);
    setBody(campaignScrollArea(content));

    // The bar starts with an empty configuration; refresh() gives it its texts, icon and action.
    m_actionBar = new AdminEditorActionBar(AdminEditorActionBar::Config{});
    m_actionBar->setObjectName(QStringLiteral("campaign-editor-action-bar"));
    setBottomNavigationBar(fixedBottomActionBar(this, m_actionBar));

    connect(m_model, &TopCustomerCampaignEditorModel::changed, this, &TopCustomerCampaignEditor::refresh);
    refresh();
    runDetached(m_model->initialize(), "campaign editor: settings");
}

TopCustomerCampaignEditor::~TopCustomerCampaignEditor()
{
    // The model is a child of the page, so it would be deleted only in the QObject destructor,
    // after the editor's own members are gone. Calling dispose() here reaches the model while the
    // page is still whole.
    m_model->dispose();
}

void TopCustomerCampaignEditor::showError(const QString &text)
{
    CampaignParts::error(this, text);
}

// Shows the text just as it is given, while showError() goes through the shared failure toast that
// cleans it first. Both look like errors.
void TopCustomerCampaignEditor::showToast(const QString &text)
{
    AppFeedback::Options options;
    options.type = AppToastType::error;
    AppFeedback::showSnackBar(this, text, options);
}

// Waits for the date dialog and hands on its answer unchanged, an empty one included. The
// arguments are taken by value because they must outlive the suspension.
QCoro::Task<std::optional<QDate>> TopCustomerCampaignEditor::pickDay(QDate first, QDate initial, QDate last, QString subtitle)
{
    RiderDatePickerRequest request;
    request.firstDate = first;
    request.initialDate = initial;
    request.lastDate = last;
    request.title = QStringLiteral("Select date");
    request.subtitle = subtitle;
    QCoro::Task<std::optional<QDate>> picker = showRiderDatePicker(this, request);
    co_return co_await std::move(picker);
}

QCoro::Task<std::optional<QTime>> TopCustomerCampaignEditor::pickTime(QTime initial)
{
    QCoro::Task<std::optional<QTime>> picker = showScheduleTimePicker(this, QStringLiteral("Select time"), initial);
    co_return co_await std::move(picker);
}

void TopCustomerCampaignEditor::openCampaign(const QString &campaignId)
{
    // The details page takes the editor's place, so going back from it leads to the page below the
    // editor and not to the form already sent. Without a navigator nothing happens.
    if (AppNavigator *navigator = AppNavigator::of(this))
        navigator->pushReplacement(new TopCustomerCampaignDetailScreen(campaignId));
}

QWidget *TopCustomerCampaignEditor::pair(QWidget *first, QWidget *second)
{
    auto *box = new QWidget;
    // Two fields stand side by side from 480 of width and one above the other below that, with a
    // gap of 12 either way.
    auto *split = new MarketingSplitLayout([](int width) { return width >= 480; }, {.inRow = 12, .stacked = 12});
    split->setContentsMargins(0, 0, 0, 0);
    box->setLayout(split);
    split->addWidget(first);
    split->addWidget(second);
    return box;
}

// Makes one text field and ties it to the model in both directions: typing calls setText(), and a
// function added to m_syncers writes the model's text back during syncForm(). A maxLength of 0
// leaves a single-line field unlimited. The editor and its frame are kept under the field's
// number, which refresh() uses to enable them and syncForm() to show errors.
QWidget *TopCustomerCampaignEditor::field(CampaignTextField which, const QString &label, int maxLength, bool number, int lines)
{
    OnboardingInputDecoration decoration = onboardingInputDecoration(label, std::nullopt);
    QWidget *editor = nullptr;
    if (lines > 1) {
        auto *edit = new KitPlainEdit;
        edit->maxLength = maxLength;
        edit->setFrameShape(QFrame::NoFrame);
        edit->viewport()->setAutoFillBackground(false);
        // The height is fixed to the wanted number of lines plus 16 of room: with a line spacing
        // of 18, two lines give 18 * 2 + 16 = 52.
        edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * lines + 16);
        edit->setPlainText(m_model->text(which));
        edit->onEdited = [this, which](const QString &text) { m_model->setText(which, text); };
        // The function holds a plain pointer, so the editor has to live as long as m_syncers. It
        // does because the form is built once and then only hidden, and syncForm() keeps the
        // editor when it changes a label.
        m_syncers.append([this, edit, which] {
            // setPlainText() moves the cursor to the start and clears the undo history, so it is
            // called only when the texts really differ. The applying flag is up just around that
            // call, to mark the text as coming from the model and not from typing.
            if (edit->toPlainText() != m_model->text(which)) {
                edit->applying = true;
                edit->setPlainText(m_model->text(which));
                edit->applying = false;
            }
        });
        editor = edit;
    } else {
        auto *edit = new QLineEdit(m_model->text(which));
        edit->setFrame(false);
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        // The hint only asks an on-screen keyboard for number keys; letters can still be typed or
        // pasted. What is wrong with a value comes from the model's fieldError(), shown by
        // syncForm().
        if (number)
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // textEdited is not sent for setText(), so the write-back below cannot call the model
        // again. While the user types "15" the model already holds "15", the texts are equal and
        // the cursor stays where it is.
        connect(edit, &QLineEdit::textEdited, this, [this, which](const QString &text) { m_model->setText(which, text); });
        m_syncers.append([this, edit, which] {
            if (edit->text() != m_model->text(which))
                edit->setText(m_model->text(which));
        });
        editor = edit;
    }
    editor->setObjectName(campaignFieldKey(which));
    editor->setAccessibleName(label);
    auto *wrapped = new OnboardingField(decoration, editor);
    m_textEditors.insert(int(which), editor);
    m_textFields.insert(int(which), wrapped);
    return wrapped;
}

// Takes functions for the value and the options, not the values themselves, because both can
// change after the field is made. They are called once here and again at each sync, so they must
// be valid for as long as the page lives.
QWidget *TopCustomerCampaignEditor::select(const QString &objectName, const QString &label, std::function<QString()> value,
                                           std::function<QList<QPair<QString, QString>>()> options,
                                           std::function<void(QString)> onChange)
{
    auto *field = new MarketingSelectField(value(), options(), nullptr, onboardingInputDecoration(label, std::nullopt), onChange);
    field->setObjectName(objectName);
    QPointer<MarketingSelectField> guard(field);
    m_syncers.append([this, guard, value, options, onChange] {
        if (!guard)
            return;
        // The options go in before the value, so that a value that has only just become possible
        // is already listed. While the model is busy the field gets an empty action, and the real
        // one returns with the first sync after that.
        guard->setOptions(options());
        guard->setValue(value());
        guard->setOnChanged(m_model->isBusy() ? MarketingSelectField::ChangeAction() : MarketingSelectField::ChangeAction(onChange));
    });
    return field;
}

QWidget *TopCustomerCampaignEditor::dateField(CampaignDateField which, const QString &label)
{
    // The grey rounded box of a date field.
    auto *box = new KitFilledBox(AppColors::of(AppColors::placeholderFill), 12);
    box->setObjectName(QStringLiteral("campaign-date-") + campaignDateKey(which));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 6, 4);
    auto *main = new QPushButton;
    main->setObjectName(QStringLiteral("campaign-date-pick-") + campaignDateKey(which));
    main->setFlat(true);
    main->setCursor(Qt::PointingHandCursor);
    kitAccentIcon(main, LineIcon::event, 20);
    main->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; border: none; color: %1; }").arg(AppColors::css(AppColors::textDark)));
    AppTypography::apply(main, 13, 700);
    // The button asks the model to pick, not the dialog directly. A new date comes back through
    // the model and the sync function below, as does the clearing of one.
    connect(main, &QPushButton::clicked, this, [this, which] { runDetached(m_model->pick(which), "campaign editor: pick"); });
    row->addWidget(main, 1);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("campaign-date-clear-") + campaignDateKey(which));
    clear->setAutoRaise(true);
    clear->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textMuted), 18));
    clear->setToolTip(QStringLiteral("Clear ") + label);
    clear->setAccessibleName(QStringLiteral("Clear ") + label);
    connect(clear, &QToolButton::clicked, this, [this, which] { m_model->setDate(which, std::nullopt); });
    row->addWidget(clear);
    m_syncers.append([this, main, clear, which, label] {
        const std::optional<QDateTime> value = m_model->date(which);
        // The date is turned into a JSON value so that date() can format it in the same way as a
        // loaded campaign. Without a date the value is null, and the button reads for example
        // "Valid until" with "No limit" on the line below.
        const bj::value iso = value ? jval(LocalTime::toIso8601Utc(*value)) : bj::value(nullptr);
        main->setText(label + u'\n' + date(&iso));
        main->setAccessibleName(label);
        clear->setVisible(value.has_value());
    });
    return box;
}

// Builds all form sections and fills m_syncers, m_textEditors and m_textFields on the way. It runs
// once, when the model is first ready with no request pending: the select fields ask for their
// values and options right here, and a second run would add every sync function twice.
QWidget *TopCustomerCampaignEditor::buildForm()
{
    using F = CampaignTextField;
    auto *form = new QWidget;
    auto *column = kitColumnLayout(form, 0);

    auto *campaign = new QWidget;
    auto *campaignColumn = kitColumnLayout(campaign, 12);
    campaignColumn->addWidget(field(F::name, QStringLiteral("Campaign name"), 120));
    campaignColumn->addWidget(field(F::description, QStringLiteral("Description (optional)"), 500, false, 2));
    column->addWidget(new Panel(QStringLiteral("Campaign"), LineIcon::star,
                                QStringLiteral("Single-use codes are created active. Notifications are sent separately."), campaign));

    auto *customers = new QWidget;
    auto *customersColumn = kitColumnLayout(customers, 12);
    customersColumn->addWidget(pair(
        field(F::topN, QStringLiteral("Top customers (1–1000)"), 0, true),
        select(
            QStringLiteral("campaign-rank-by"), QStringLiteral("Rank by"), [this] { return m_model->rankingMetric(); },
            [] {
                // The first of each pair is the code given to the model, the second the label on
                // screen.
                return QList<QPair<QString, QString>>{{QStringLiteral("TOTAL_SPEND"), QStringLiteral("Total spend")},
                                                      {QStringLiteral("ORDER_COUNT"), QStringLiteral("Order count")}};
            },
            [this](QString v) { m_model->setRankingMetric(v); })));
    customersColumn->addWidget(select(
        QStringLiteral("campaign-applies-to"), QStringLiteral("Applies to"), [this] { return m_model->scopeCode(); },
        [this] { return m_model->scopeOptions(); }, [this](QString v) { m_model->setScopeCode(v); }));
    m_branchBox = new QWidget;
    auto *branchColumn = kitColumnLayout(m_branchBox, 4);
    m_noBranches = kitWrappedText(QStringLiteral("No accessible branches. Select a brand with branches first."), 13, 600, AppColors::of(AppColors::textMuted));
    branchColumn->addWidget(m_noBranches);
    m_branchList = new QVBoxLayout;
    m_branchList->setSpacing(2);
    branchColumn->addLayout(m_branchList);
    customersColumn->addWidget(m_branchBox);
    customersColumn->addWidget(pair(dateField(CampaignDateField::rankingFrom, QStringLiteral("Orders from")),
                                    dateField(CampaignDateField::rankingTo, QStringLiteral("Orders before"))));
    column->addWidget(new Panel(QStringLiteral("Choose customers"), LineIcon::user,
                                QStringLiteral("Rank delivered orders. The selected branches also apply to redemption."), customers));

    auto *reward = new QWidget;
    auto *rewardColumn = kitColumnLayout(reward, 12);
    rewardColumn->addWidget(select(
        QStringLiteral("campaign-benefit"), QStringLiteral("Benefit"), [this] { return m_model->benefitType(); },
        [] {
            // syncForm() compares the model's type with FREE_DELIVERY and FIXED_MINOR, so a change
            // to these codes has to be made there too.
            return QList<QPair<QString, QString>>{{QStringLiteral("PERCENT"), QStringLiteral("Percentage")},
                                                  {QStringLiteral("FIXED_MINOR"), QStringLiteral("Fixed amount")},
                                                  {QStringLiteral("FREE_DELIVERY"), QStringLiteral("Free delivery")}};
        },
        [this](QString v) { m_model->setBenefitType(v); }));
    // The benefit field sits in a box of its own so that its label can change (see syncForm).
    m_benefitHolder = new QWidget;
    auto *holder = new QVBoxLayout(m_benefitHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    // The field starts with the percent label whatever the model holds; the syncForm() that
    // follows in refresh() changes it if the benefit is a fixed amount.
    holder->addWidget(field(F::benefitValue, QStringLiteral("Discount (%)"), 0, true));
    m_benefitPair = pair(m_benefitHolder, field(F::maxDiscount, QStringLiteral("Maximum discount (optional, PKR)"), 0, true));
    // field() has just stored the frame in m_textFields, so this has to come after the call above.
    // syncForm() needs the pointer in order to replace the frame.
    m_benefitField = m_textFields.value(int(F::benefitValue));
    rewardColumn->addWidget(m_benefitPair);
    rewardColumn->addWidget(pair(field(F::minSubtotal, QStringLiteral("Minimum subtotal (PKR)"), 0, true),
                                 field(F::codePrefix, QStringLiteral("Code prefix"), 12)));
    m_freeDeliveryNote = kitWrappedText(QStringLiteral("Delivery orders only. One delivery fee is waived per checkout."), 13, 600, AppColors::of(AppColors::textSecondary));
    rewardColumn->addWidget(m_freeDeliveryNote);
    column->addWidget(new Panel(QStringLiteral("Reward"), LineIcon::tag, QString(), reward));

    auto *validity = new QWidget;
    auto *validityColumn = kitColumnLayout(validity, 12);
    validityColumn->addWidget(pair(dateField(CampaignDateField::validFrom, QStringLiteral("Valid from")),
                                   dateField(CampaignDateField::validUntil, QStringLiteral("Valid until"))));
    validityColumn->addWidget(field(F::priority, QStringLiteral("Priority"), 0, true));
    column->addWidget(new Panel(QStringLiteral("Validity & priority"), LineIcon::clock,
                                QStringLiteral("Choose when customers can use their reward."), validity));
    return form;
}

void TopCustomerCampaignEditor::rebuildBranches()
{
    // The signature joins the ids and names of all branches, so the boxes are made again only when
    // the list really changes. The separators keep entries apart: without them id "1" with name
    // "2a" and id "12" with name "a" would both give "12a".
    QString signature;
    for (const Branch &branch : m_model->branches())
        signature += branch.id() + u'\x1f' + branch.name() + u'\x1e';
    if (signature != m_branchSignature) {
        m_branchSignature = signature;
        // takeAt() only takes the item out of the layout. The checkbox and the item that held it
        // both have to be deleted by hand.
        while (QLayoutItem *item = m_branchList->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Branch &branch : m_model->branches()) {
            auto *box = new QCheckBox(branch.name());
            box->setObjectName(QStringLiteral("campaign-branch-") + branch.id());
            const QString id = branch.id();
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) { m_model->setBranchSelected(id, on); });
            m_branchList->addWidget(box);
        }
    }
    // The ticks are set on every call, also for boxes that were kept and while the branch scope is
    // hidden, so they follow the model's selection and not the last click.
    for (int i = 0; i < m_branchList->count(); ++i) {
        if (auto *box = qobject_cast<QCheckBox *>(m_branchList->itemAt(i)->widget())) {
            // The id is read back from the object name, so the prefix has to be the same as above:
            // "campaign-branch-b7" without its first 16 characters gives "b7".
            const QString id = box->objectName().mid(int(qstrlen("campaign-branch-")));
            const QSignalBlocker blocker(box);
            box->setChecked(m_model->selectedBranchIds().contains(id));
        }
    }
    const bool branchScope = m_model->scopeCode() == u"BRANCHES";
    m_branchBox->setVisible(branchScope);
    m_noBranches->setVisible(m_model->branches().isEmpty());
}

// Brings the built form in line with the model: first the fields, then what is shown for the
// benefit type, then the errors, then the branches. It uses widgets made in buildForm(), so
// refresh() calls it only when the form exists.
void TopCustomerCampaignEditor::syncForm()
{
    for (const auto &sync : std::as_const(m_syncers))
        sync();
    const QString type = m_model->benefitType();
    // Free delivery has no amount, so the pair with the value and the maximum discount goes as a
    // whole and the delivery note takes its place.
    m_benefitPair->setVisible(type != u"FREE_DELIVERY");
    m_freeDeliveryNote->setVisible(type == u"FREE_DELIVERY");
    if (m_benefitField) {
        OnboardingInputDecoration decoration = m_benefitField->decoration();
        // Only a fixed amount is labelled in PKR. Going from PERCENT to FIXED_MINOR changes the
        // label, while FREE_DELIVERY keeps or restores the percent label out of sight.
        const QString label = type == u"FIXED_MINOR" ? QStringLiteral("Discount (PKR)") : QStringLiteral("Discount (%)");
        if (decoration.label != label) {
            // The same text field under the other label.
            QWidget *editor = m_benefitField->editor();
            decoration.label = label;
            // The new frame has to take over the editor before the old frame is deleted, or the
            // editor could be destroyed with it. Keeping the same editor also keeps its text and
            // its entries in m_textEditors and m_syncers.
            auto *replacement = new OnboardingField(decoration, editor);
            // replaceWidget() returns the layout item of the old widget and leaves it to the
            // caller, hence the delete. The old frame itself is not deleted by that and follows on
            // the next line.
            delete m_benefitHolder->layout()->replaceWidget(m_benefitField, replacement);
            delete m_benefitField;
            m_benefitField = replacement;
            // The map must point to the new frame before the loop below, which would otherwise use
            // the deleted one.
            m_textFields.insert(int(CampaignTextField::benefitValue), replacement);
            editor->setAccessibleName(label);
        }
    }
    // Goes through all the text fields, not just those with an error, so that a message that no
    // longer applies is taken away as well.
    for (auto it = m_textFields.constBegin(); it != m_textFields.constEnd(); ++it)
        it.value()->setErrorText(m_model->fieldError(CampaignTextField(it.key())));
    rebuildBranches();
}

// Needs a pending request in the model. The name and benefit are read from that request and not
// from the form, which is hidden meanwhile and may not have been built at all.
void TopCustomerCampaignEditor::rebuildPending()
{
    delete m_pendingPanel;
    const bj::object &request = *m_model->pendingRequest();
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 8);
    auto *name = kitWrappedText(jsonread::text(request.if_contains("name")), 15, 900, AppColors::of(AppColors::textDark));
    name->setObjectName(QStringLiteral("campaign-pending-name"));
    column->addWidget(name);
    column->addWidget(kitWrappedText(campaignBenefit(request), 13, 800, AppColors::of(AppColors::textSecondary)));
    column->addWidget(kitWrappedText(QStringLiteral("Retry the saved request to retrieve or create this campaign without duplicate "
                                                    "codes. Its settings are locked until confirmed."),
                                     13, 600, AppColors::of(AppColors::textMuted)));
    auto *panel = new Panel(QStringLiteral("Campaign submission pending"), LineIcon::info, QString(), body);
    panel->setObjectName(QStringLiteral("campaign-pending"));
    m_pendingSlot->addWidget(panel);
    m_pendingPanel = panel;
}

// Needs a preview in the model. It keeps a copy in m_previewFor, which refresh() compares with
// later previews to decide whether to build again.
void TopCustomerCampaignEditor::rebuildPreview()
{
    delete m_previewPanel;
    const bj::object &preview = *m_model->preview();
    m_previewFor = preview;
    const qint64 selected = campaignInt(preview.if_contains("selectedCount"));
    auto *body = new QWidget;
    auto *column = kitColumnLayout(body, 10);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(pill(QString::number(selected) + QStringLiteral(" selected")));
    pills->addWidget(pill(QString::number(campaignInt(preview.if_contains("eligibleCustomerCount"))) + QStringLiteral(" eligible")));
    pills->addStretch(1);
    column->addLayout(pills);
    // The note depends on the number selected, not on the number eligible: with 0 selected it
    // tells the user to adjust the scope or period, whatever the second pill says.
    auto *note = kitWrappedText(selected != 0 ? QStringLiteral("Ranked at ") + date(preview.if_contains("asOf"))
                                        + QStringLiteral(". Generation refreshes the ranking, so recipients may change.")
                                              : QStringLiteral("No customers qualify. Adjust the scope or ranking period."),
                                13, 600, AppColors::of(AppColors::textSecondary));
    note->setObjectName(QStringLiteral("campaign-preview-note"));
    column->addWidget(note);
    // The button gets no action here. refresh() finds it by its object name right after the build
    // and sets or removes the action according to whether the model is busy.
    auto *refreshPreview = new AppTextButton(QStringLiteral("Refresh preview"));
    refreshPreview->setObjectName(QStringLiteral("campaign-preview-refresh"));
    refreshPreview->setIcon(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 18));
    column->addWidget(refreshPreview, 0, Qt::AlignLeft);
    // The rows model belongs to the page and is filled again, while the view on it is new for each
    // panel. The old view went with the old panel at the top of this method, so it does not see
    // the change.
    m_previewRows->setRows(campaignRows(preview.if_contains("customers")));
    auto *list = new RecipientListView(m_previewRows, false);
    column->addWidget(list);
    auto *panel = new Panel(QStringLiteral("Recipient preview"), LineIcon::table, QString(), body);
    panel->setObjectName(QStringLiteral("campaign-preview"));
    m_previewSlot->addWidget(panel);
    m_previewPanel = panel;
}

// Chooses what the editor shows from three facts: whether the settings are ready, whether the
// model is busy and whether a request is pending. Not ready shows the skeleton or the load error,
// ready with a pending request shows the pending panel, and ready without one shows the form and
// any preview.
void TopCustomerCampaignEditor::refresh()
{
    const bool busy = m_model->isBusy();
    const bool ready = m_model->isReady();
    const bool pending = m_model->pendingRequest().has_value();
    m_loading->setVisible(!ready && busy);
    m_loadError->setVisible(!ready && !busy);
    if (m_model->loadError())
        m_loadError->setDetail(*m_model->loadError());

    if (ready && pending && !m_pendingPanel)
        rebuildPending();
    if (m_pendingPanel)
        m_pendingPanel->setVisible(ready && pending);
    // The panel is deleted, not hidden, once the request is settled. rebuildPending() runs only
    // when there is no panel, so a leftover one would show the old name for the next request.
    if (!pending && m_pendingPanel)
        delete m_pendingPanel;

    const bool showForm = ready && !pending;
    // The form is built late because its select fields need the loaded settings. After that it is
    // only hidden, so the sync functions keep valid widgets while a request is pending.
    if (showForm && !m_form) {
        m_form = buildForm();
        m_formSlot->addWidget(m_form);
    }
    if (m_form) {
        m_form->setVisible(showForm);
        // While the model is busy the mouse passes the whole form by, which covers the date
        // buttons and branch boxes that are not disabled one by one.
        m_form->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
        // Disabled, not only read-only: a read-only field looks as if it took typing.
        for (QWidget *editor : std::as_const(m_textEditors))
            editor->setEnabled(!busy);
        syncForm();
    }

    const std::optional<bj::object> &preview = m_model->preview();
    // The first search for customers shows a skeleton. Later ones leave the old preview in place
    // and show only the progress bar above it.
    m_previewLoading->setVisible(m_model->isPreviewing() && !preview);
    m_previewProgress->setActive(m_model->isPreviewing() && preview.has_value());
    m_previewProgress->setVisible(preview.has_value() && !pending);
    if (preview && !pending) {
        // Compares the content, so a change of the busy state alone does not rebuild the panel and
        // its list.
        if (!m_previewPanel || m_previewFor != preview)
            rebuildPreview();
        if (auto *button = m_previewPanel->findChild<AppTextButton *>(QStringLiteral("campaign-preview-refresh")))
            campaignEnable(button, !busy, [this] { runDetached(m_model->previewCustomers(), "campaign editor: preview"); });
    } else if (m_previewPanel) {
        delete m_previewPanel;
        m_previewFor.reset();
    }

    const CampaignEditorActionBar bar = m_model->actionBar();
    AdminEditorActionBar::Config config;
    config.title = bar.title;
    config.subtitle = bar.subtitle;
    config.primaryLabel = bar.label;
    config.primaryIcon = LineIcons::icon(bar.giftIcon ? LineIcon::star : LineIcon::user, QColor::fromRgba(AppColors::textDark), 18);
    config.primaryBusy = bar.busy;
    // The configuration is made new each time, so with no action onPrimary stays empty and nothing
    // is left over from the state before. The handler does not keep the action: runAction() works
    // from the model's state at the moment of the press.
    if (bar.action != CampaignEditorActionBar::Action::none)
        config.onPrimary = [this] { m_model->runAction(); };
    m_actionBar->setConfig(config);
}

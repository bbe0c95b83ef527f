/*
 * Shows a list of promotional offers with summary figures, a filter and per-card actions, and
 * hosts the dialogs and pages opened from it. The widgets are built once; from then on the model
 * holds the state, and each changed signal makes refresh copy that state into them. User input
 * goes the other way: buttons, filter and card hits call the model or open a dialog, and do not
 * alter the displayed list themselves. Network work runs as coroutines, either handed to a button
 * or detached. The widgets must exist before the first refresh, which uses them without null
 * checks.
 */
#include "screens/promotional_offers_screen.h"

#include "api/admin_api_core.h"
#include "navigation/app_dialog.h"
#include "navigation/app_navigator.h"
#include "screens/promotional_offers/offer_card_delegate.h"
#include "screens/promotional_offers/offer_usage_dialog.h"
#include "screens/top_customer_campaigns_screen.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/app_skeleton.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_panel.h"
#include "widgets/kit/kit_state_filter.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_loading.h"
#include "widgets/kit/kit_dialog.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

namespace {

// Asks before an offer is removed. Cancel rejects and Remove accepts, and confirmRemove passes
// that outcome to its caller as a bool; the dialog itself changes no data.
class OffersRemoveDialog : public AppDialog
{
public:
    explicit OffersRemoveDialog(const QString &name)
    {
        setObjectName(QStringLiteral("offer-remove-dialog"));
        setWidthOptions({.phoneMaxWidth = 460, .tabletMaxWidth = 480, .desktopMaxWidth = 500});
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(22, 20, 22, 20);
        column->setSpacing(12);
        column->addWidget(new LineIconView(LineIcon::error, AppColors::of(AppColors::danger), 30), 0, Qt::AlignLeft);
        auto *title = new QLabel(QStringLiteral("Remove promotional offer?"));
        AppTypography::apply(title, 17, 900);
        column->addWidget(title);
        auto *text = new QLabel;
        // The text contains the offer's name, so it is shown as plain text: a name holding markup
        // such as <b> appears literally instead of being rendered as rich text by QLabel's
        // automatic detection.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setText(QStringLiteral("“") + name
                      + QStringLiteral("” will be disabled and hidden. Its redemption history will remain available."));
        AppTypography::apply(text, 13.5, 600);
        kitSetTextColor(text, AppColors::of(AppColors::textSecondary));
        column->addWidget(text);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new AppOutlinedButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("offer-remove-cancel"));
        cancel->setOnPressed([this] { reject(); });
        auto *remove = new AppElevatedButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("offer-remove-confirm"));
        remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(AppColors::css(AppColors::danger)));
        remove->setOnPressed([this] { accept(); });
        buttons->addWidget(cancel, 1);
        buttons->addWidget(remove, 1);
        column->addLayout(buttons);
    }
};

} // namespace

// ---- Page ---------------------------------------------------------------------------------

PromotionalOffersScreen::PromotionalOffersScreen(QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(new PromotionalOffersModel(this, this)), m_offers(new OfferListModel(this))
{
    setObjectName(QStringLiteral("promotional-offers-screen"));
    auto *bar = new AppHeaderBar(QStringLiteral("Promotional Offers"));
    bar->setLeading(new AppBackButton);
    setAppBar(bar);
    setShowBranchSwitcher(false);
    setMaxContentWidths(1080, 1220);
    // Must come before the connection and start below: refresh dereferences the pages, labels and
    // buttons and indexes m_metrics from 0 to 2, so a changed signal arriving earlier would hit
    // null pointers or an empty list.
    buildBody();
    connect(m_model, &PromotionalOffersModel::changed, this, &PromotionalOffersScreen::refresh);
    m_model->start();
    // Brings the widgets in line with the model at once, so the first page shown does not depend
    // on start having emitted changed.
    refresh();
}

PromotionalOffersScreen::~PromotionalOffersScreen()
{
    // Runs while this class's members still exist. QObject children are deleted only later, in the
    // base class destructors, when the screen's own part is already gone.
    m_model->dispose();
}

QString PromotionalOffersScreen::errorText() const
{
    // Falls back to the general sentence in two cases: the model has no error, or safeMessage
    // returns nothing for the raw text. Callers therefore get a text to show in either case.
    const std::optional<QString> raw = m_model->errorMessage();
    const std::optional<QString> cleaned = raw ? AppFeedback::safeMessage(*raw, true) : std::nullopt;
    return cleaned.value_or(QStringLiteral("Unable to load promotional offers."));
}

void PromotionalOffersScreen::buildBody()
{
    // Read once, for the page margins only. The cards ask isTablet again whenever stateFor runs,
    // so the two can differ if the answer changes while the screen is open.
    const bool compact = isTablet(this);
    m_pages = new QStackedWidget;

    // Full-page loading.
    m_loadingPage = new QWidget;
    auto *loadingColumn = new QVBoxLayout(m_loadingPage);
    // Same margins as the content page below, so the skeleton starts at the same inset as the
    // content that replaces it.
    loadingColumn->setContentsMargins(compact ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28));
    auto *placeholder = new QWidget;
    auto *placeholderColumn = kitColumnLayout(placeholder, 14);
    placeholderColumn->addWidget(marketingHeaderSkeleton());
    placeholderColumn->addWidget(new AppSkeleton(std::nullopt, 46));
    placeholderColumn->addWidget(marketingOfferGridSkeleton());
    loadingColumn->addWidget(new MarketingLoading(QStringLiteral("Loading promotional offers"), placeholder));
    loadingColumn->addStretch(1);
    m_pages->addWidget(m_loadingPage);

    // Full-page error.
    m_errorPage = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorPage);
    errorColumn->setContentsMargins(16, 32, 16, 16);
    auto *errorCard = new KitPanel;
    errorCard->setObjectName(QStringLiteral("offers-error"));
    auto *errorCardColumn = new QVBoxLayout(errorCard);
    errorCardColumn->setContentsMargins(22, 22, 22, 22);
    errorCardColumn->setSpacing(10);
    errorCardColumn->addWidget(new LineIconView(LineIcon::error, AppColors::of(AppColors::danger), 34), 0, Qt::AlignHCenter);
    auto *errorTitle = new QLabel(QStringLiteral("Could not load offers"));
    errorTitle->setAlignment(Qt::AlignCenter);
    AppTypography::apply(errorTitle, 17, 900);
    errorCardColumn->addWidget(errorTitle);
    m_errorPageText = new QLabel;
    m_errorPageText->setObjectName(QStringLiteral("offers-error-text"));
    m_errorPageText->setTextFormat(Qt::PlainText);
    m_errorPageText->setWordWrap(true);
    m_errorPageText->setAlignment(Qt::AlignCenter);
    AppTypography::apply(m_errorPageText, 13.5, 600);
    kitSetTextColor(m_errorPageText, AppColors::of(AppColors::textSecondary));
    errorCardColumn->addWidget(m_errorPageText);
    auto *tryAgain = new AppElevatedButton(QStringLiteral("Try Again"));
    tryAgain->setObjectName(QStringLiteral("offers-try-again"));
    // The button receives the task itself, whereas the inline error's retry and the keyboard
    // shortcut start the same load detached.
    tryAgain->setOnPressedAsync([this] { return m_model->load(); });
    errorCardColumn->addWidget(tryAgain, 0, Qt::AlignHCenter);
    errorColumn->addWidget(errorCard);
    errorColumn->addStretch(1);
    m_pages->addWidget(m_errorPage);

    // Content.
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off there is no scrolling
    // sideways, so the layouts have to fit the width they get; the summary does so by stacking.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(compact ? dashboardMatchedContentPadding(this) : QMargins(16, 14, 16, 28));
    column->setSpacing(14);

    auto *summary = new KitPanel;
    summary->setObjectName(QStringLiteral("offers-summary"));
    // Starts as a row, but the direction is not final: eventFilter switches it through
    // m_summaryLayout each time the viewport is resized.
    auto *summaryLayout = new QBoxLayout(QBoxLayout::LeftToRight, summary);
    m_summaryLayout = summaryLayout;
    summaryLayout->setContentsMargins(18, 16, 18, 16);
    summaryLayout->setSpacing(16);
    auto *titleBlock = new QHBoxLayout;
    titleBlock->setSpacing(12);
    titleBlock->addWidget(kitAccentIconView(LineIcon::tag, 34), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Promotional Offers"));
    AppTypography::apply(title, 18, 900);
    auto *subtitle = new QLabel(QStringLiteral("Create promo codes and automatic discounts."));
    subtitle->setWordWrap(true);
    AppTypography::apply(subtitle, 13, 600);
    kitSetTextColor(subtitle, AppColors::of(AppColors::textMuted));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titleBlock->addLayout(titles, 1);
    summaryLayout->addLayout(titleBlock, 1);
    auto *metrics = new QHBoxLayout;
    // The order of these labels fixes the indexes in m_metrics: 0 is Total, 1 is Active, 2 is Live
    // now. refresh writes by index, so a reordering here has to be repeated there.
    for (const QString &label : {QStringLiteral("Total"), QStringLiteral("Active"), QStringLiteral("Live now")}) {
        auto *metric = new QVBoxLayout;
        auto *number = new QLabel(QStringLiteral("0"));
        // The object name is derived from the caption, e.g. "Live now" gives
        // "offers-metric-live-now". Changing a caption therefore also changes the name by which
        // the label can be found.
        number->setObjectName(QStringLiteral("offers-metric-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        AppTypography::apply(number, 20, 900);
        auto *caption = new QLabel(label);
        AppTypography::apply(caption, 12, 700);
        kitSetTextColor(caption, AppColors::of(AppColors::textMuted));
        metric->addWidget(number, 0, Qt::AlignHCenter);
        metric->addWidget(caption, 0, Qt::AlignHCenter);
        metrics->addLayout(metric, 1);
        m_metrics.append(number);
    }
    summaryLayout->addLayout(metrics, 1);
    auto *buttons = new QVBoxLayout;
    auto *create = new AppElevatedButton(QStringLiteral("Create Offer"));
    create->setObjectName(QStringLiteral("offers-create"));
    create->setIcon(LineIcons::icon(LineIcon::add, QColor::fromRgba(AppColors::textDark), 18));
    // No offer means a new one; the edit action on a card passes the existing offer to the same
    // call. refresh keeps this button disabled until metadata has arrived, which the editor's
    // constructor requires.
    create->setOnPressedAsync([this] { return m_model->openEditor(std::nullopt); });
    auto *rewards = new AppOutlinedButton(QStringLiteral("Customer rewards"));
    rewards->setObjectName(QStringLiteral("offers-rewards"));
    rewards->setIcon(LineIcons::icon(LineIcon::star, QColor::fromRgba(AppColors::textDark), 18));
    rewards->setOnPressedAsync([this] { return m_model->openCampaigns(std::nullopt); });
    buttons->addWidget(create);
    buttons->addWidget(rewards);
    summaryLayout->addLayout(buttons, 1);
    m_createButton = create;
    m_rewardsButton = rewards;
    column->addWidget(summary);

    const KitStateFilterLook filterLook{.namePrefix = QStringLiteral("offers-filter-"),
                                        .segmentHeight = 38,
                                        .segmentRadius = 12,
                                        .trackRadius = 14,
                                        .trackPadding = 4,
                                        .fontSize = 13.5,
                                        .raised = true};
    // The bar only reports the choice. The model keeps it, and refresh writes the model's value
    // back, so the bar also follows a reset made by "Show all offers". No value means no filter.
    m_filterBar = new KitStateFilterBar(filterLook, [this](std::optional<bool> value) { m_model->setFilter(value); });
    column->addWidget(m_filterBar);

    // Three separate signs of activity or trouble share the content page: this bar runs during any
    // load while the offers stay in view, the error panel offers a retry, and the skeleton below
    // takes the grid's place while a filter is loading.
    m_progress = new MarketingRefreshProgress(QStringLiteral("Updating offers"));
    column->addWidget(m_progress);
    m_updateError = new MarketingLoadError(QStringLiteral("Could not update offers"), QString(),
                                           [this] { runDetached(m_model->load(), "promotional offers"); });
    column->addWidget(m_updateError);
    m_filterLoading = new MarketingLoading(QStringLiteral("Loading filtered offers"), marketingOfferGridSkeleton());
    column->addWidget(m_filterLoading);

    m_grid = new OfferGridView(m_offers);
    // Computes what a card needs beyond the offer itself, from the model's present state. During a
    // load, an offer that is not being changed has busy false but its toggle is still disabled; an
    // offer being changed is busy and has its toggle disabled too.
    m_grid->stateFor = [this](const PromotionalOffer &offer) {
        OfferCardState state;
        state.scopeLabel = PromotionalOffersModel::scopeLabel(offer, RestaurantBrandService::instance().brands());
        state.busy = m_model->isChanging(offer.id);
        state.toggleEnabled = !m_model->isLoading() && !state.busy;
        state.compact = isTablet(this);
        return state;
    };
    // Turns a hit on a card into the matching model call. These calls return tasks nobody awaits
    // here, so they are detached; usage is the exception, as it opens its dialog directly.
    m_grid->onAction = [this](const PromotionalOffer &offer, OfferCardDelegate::Hit hit) {
        switch (hit) {
        case OfferCardDelegate::Hit::toggle:
            // Requests the opposite of the state in the offer passed in. The card is not altered
            // here; a new state reaches it through the model and refresh.
            runDetached(m_model->setActive(offer, !offer.isActive), "promotional offers: toggle");
            return;
        case OfferCardDelegate::Hit::usage: showUsage(offer); return;
        case OfferCardDelegate::Hit::edit:
            runDetached(m_model->openEditor(offer), "promotional offers: edit");
            return;
        case OfferCardDelegate::Hit::remove:
            runDetached(m_model->remove(offer), "promotional offers: remove");
            return;
        case OfferCardDelegate::Hit::campaign:
            runDetached(m_model->openCampaigns(offer.campaignId), "promotional offers: campaign");
            return;
        // Listed explicitly instead of using a default branch, so a compiler that checks enum
        // switches can point out a Hit value added later.
        case OfferCardDelegate::Hit::none: return;
        }
    };
    column->addWidget(m_grid);

    auto *empty = new KitPanel;
    empty->setObjectName(QStringLiteral("offers-empty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(22, 26, 22, 26);
    emptyColumn->setSpacing(8);
    emptyColumn->addWidget(new LineIconView(LineIcon::tag, QColor::fromRgba(AppColors::textMuted), 34), 0,
                           Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(QStringLiteral("No promotional offers yet"));
    emptyTitle->setAlignment(Qt::AlignCenter);
    AppTypography::apply(emptyTitle, 16, 900);
    emptyColumn->addWidget(emptyTitle);
    // Left without text here because the wording depends on the filter; refresh sets it together
    // with the visibility of the button below.
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("offers-empty-text"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    AppTypography::apply(m_emptyText, 13, 600);
    kitSetTextColor(m_emptyText, AppColors::of(AppColors::textMuted));
    emptyColumn->addWidget(m_emptyText);
    auto *showAll = new AppOutlinedButton(QStringLiteral("Show all offers"));
    showAll->setObjectName(QStringLiteral("offers-show-all"));
    showAll->setOnPressed([this] { m_model->setFilter(std::nullopt); });
    emptyColumn->addWidget(showAll, 0, Qt::AlignHCenter);
    m_showAll = showAll;
    m_empty = empty;
    column->addWidget(empty);
    column->addStretch(1);
    m_scroll->setWidget(content);
    // Has to follow setWidget, because QScrollArea::setWidget turns on the widget's background
    // filling. Set earlier, it would be undone and the content would paint over the transparent
    // background.
    content->setAutoFillBackground(false);
    // Watches the viewport rather than the screen, because its width is what the content really
    // gets, without the vertical scroll bar. Without this filter the summary would stay a row at
    // every width.
    m_scroll->viewport()->installEventFilter(this);
    m_pages->addWidget(m_scroll);
    setBody(m_pages);
}

// Picks one of three pages, then fills the content page. Metadata decides: until it is there,
// loading or an error takes the full page; afterwards both are shown inline and the offers stay
// reachable. The early returns leave the content widgets as they were, and the next refresh that
// reaches the content page updates them.
void PromotionalOffersScreen::refresh()
{
    const bool hasMetadata = m_model->metadata().has_value();
    // Checked before the error, so a retry shows the loading page even if the previous error is
    // still set. With no metadata, no load and no error, the content page appears with Create
    // Offer disabled.
    if (!hasMetadata && m_model->isLoading()) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    if (!hasMetadata && m_model->errorMessage()) {
        m_errorPageText->setText(errorText());
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    m_pages->setCurrentWidget(m_scroll);
    // Total is the size of the same list that the grid gets below, not a separately held figure.
    m_metrics[0]->setText(QString::number(m_model->offers().size()));
    m_metrics[1]->setText(QString::number(m_model->activeCount()));
    m_metrics[2]->setText(QString::number(m_model->liveCount()));
    m_createButton->setEnabled(hasMetadata);
    m_rewardsButton->setEnabled(!m_model->isLoading());
    m_filterBar->setFilter(m_model->filter());
    m_progress->setActive(m_model->isLoading());
    m_updateError->setVisible(m_model->errorMessage().has_value());
    if (m_model->errorMessage())
        m_updateError->setDetail(errorText());
    const bool filterLoading = m_model->isLoadingFilter();
    m_filterLoading->setVisible(filterLoading);
    m_offers->setOffers(m_model->offers());
    // The grid and the empty panel exclude each other, and both give way to the filter skeleton.
    // With 3 offers the grid shows, with 0 the panel shows, and while a filter loads neither does,
    // so "no offers" is not claimed too early.
    m_grid->setVisible(!filterLoading && !m_model->offers().isEmpty());
    m_empty->setVisible(!filterLoading && m_model->offers().isEmpty());
    const bool filtered = m_model->filter().has_value();
    m_emptyText->setText(filtered ? QStringLiteral("No offers match the selected filter.")
                                  : QStringLiteral("Create a promo code or an automatic discount to get started."));
    m_showAll->setVisible(filtered);
    // Busy marks and toggle locks come from the model through stateFor, not from the offers, so
    // the cards need refreshing even when the list is the same as before.
    m_grid->refreshCards();
}

bool PromotionalOffersScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The summary's three groups share a row from 720 px; narrower, they stack.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_summaryLayout) {
        // The limit belongs to the row: 720 gives a row, 719 gives a stack.
        const bool wide = m_scroll->viewport()->width() >= 720;
        m_summaryLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    }
    // The resize is only observed, so it goes on to the base class like any other event.
    return AdaptiveAdminScaffold::eventFilter(watched, event);
}

// Extra modifiers do not matter: Ctrl+Shift+R reloads as well, and so does F5 with any modifier. A
// plain R goes to the base class, while a handled key does not.
void PromotionalOffersScreen::keyPressEvent(QKeyEvent *event)
{
    // Pull-to-refresh on a desktop: F5 or Ctrl+R.
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        runDetached(m_model->load(), "promotional offers");
        return;
    }
    AdaptiveAdminScaffold::keyPressEvent(event);
}

// Errors are marked sensitive and keep the default toast type; other messages are shown as a
// success.
void PromotionalOffersScreen::showMessage(const QString &text, bool error)
{
    if (error) {
        AppFeedback::Options options;
        options.sensitive = true;
        AppFeedback::showSnackBar(this, text, options);
        return;
    }
    AppFeedback::Options options;
    options.type = AppToastType::success;
    AppFeedback::showSnackBar(this, text, options);
}

// Not a coroutine itself: it returns the dialog's task. The name is copied into the dialog's label
// before this returns, so the offer need not outlive the call.
QCoro::Task<bool> PromotionalOffersScreen::confirmRemove(PromotionalOffer offer)
{
    return kitRunDialog(new OffersRemoveDialog(offer.name), this);
}

// Opens the editor and waits until it closes. The result is true only if the page returned a value
// that converts to true, as it does after a save; leaving by the back button returns no value and
// gives false. Nothing after the wait uses the screen's members.
QCoro::Task<bool> PromotionalOffersScreen::openEditor(std::optional<PromotionalOffer> offer,
                                                      PromotionalOfferMetadata metadata, QList<Branch> branches)
{
    auto *page = new PromotionalOfferEditor(std::move(offer), std::move(metadata), std::move(branches));
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(this, page);
    const std::optional<QVariant> result = co_await std::move(push);
    co_return result && result->toBool();
}

// Finishes when the campaigns page closes and ignores any result. The header button passes no id,
// while a card passes its offer's campaign id.
QCoro::Task<void> PromotionalOffersScreen::openCampaigns(std::optional<QString> campaignId)
{
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(this, new TopCustomerCampaignsScreen(std::move(campaignId)));
    co_await std::move(push);
}

void PromotionalOffersScreen::showUsage(const PromotionalOffer &offer)
{
    // The loader may be called after this function has returned, even after the screen is gone. It
    // therefore holds a QPointer, which turns null when the model is destroyed, and its own copy
    // of the id instead of the offer reference.
    QPointer<PromotionalOffersModel> model(m_model);
    const QString offerId = offer.id;
    // The lambda is an ordinary function that returns a task, so with the model gone the exception
    // is thrown by the call itself, not when the task is awaited.
    OfferUsageBody::Loader loader = [model, offerId]() -> QCoro::Task<bj::object> {
        if (!model)
            throw AdminApiException(QStringLiteral("Session expired. Please login again."));
        return model->loadUsage(offerId);
    };
    auto *dialog = new OfferUsageDialog(offer.name, loader);
    // If opening fails, the dialog still belongs to this function, so it is deleted here and the
    // user is told. After a successful open it must not be deleted here.
    if (!dialog->open(AppNavigator::of(this))) {
        delete dialog;
        showMessage(QStringLiteral("Could not open the usage dialog."), true);
    }
}

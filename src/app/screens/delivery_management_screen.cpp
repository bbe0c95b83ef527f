/*
 * Draws the deliveries page from a DeliveryManagementModel and sends the user's choices back into
 * it. The frame is built once; after that the model's changed signal runs refresh, which updates
 * the title, replaces the tab strip and then either swaps the content widget or feeds the present
 * one new inputs. The strip sits at index 0 of the body layout, the content at index 1 and a
 * stretch behind them, so the strip has to go in before the content. Callbacks given to the tabs
 * hold the model through a QPointer and do nothing once it is gone. A resize that crosses the
 * compact width runs the same refresh.
 */
#include "screens/delivery_management_screen.h"

#include "screen_models/deliveries/delivery_loading_data.h"
#include "screen_models/deliveries/delivery_management_model.h"
#include "screens/deliveries/cash_tab.h"
#include "screens/deliveries/delivery_assignment_dialogs.h"
#include "screens/deliveries/delivery_loading_panel.h"
#include "screens/deliveries/delivery_overview_tab.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "screens/deliveries/rider_fleet_tab.h"
#include "services/branch_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/admin_drawer.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/delivery_skeleton.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/kit_refresh.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_clear.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

using Tab = DeliveryManagementModel::Tab;

// The position in this list is converted to and from Tab by plain casts, so the order has to match
// the enumerators: "RIDERS" is at index 2 and becomes Tab(2). A new tab needs its entry at the
// matching place.
const QStringList kDeliveryTabValues{QStringLiteral("OVERVIEW"), QStringLiteral("QUEUE"), QStringLiteral("RIDERS"),
                                     QStringLiteral("CASH")};

QWidget *deliveryNotice(const QString &text)
{
    auto *label = kitText(text, 15, 700, AppColors::of(AppColors::textMuted));
    label->setObjectName(QStringLiteral("delivery-tab-notice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(16, 32, 16, 16);
    return label;
}

// Gives callbacks that must return a task one that finishes without doing anything, for when the
// model is gone.
QCoro::Task<void> deliveryNoWork()
{
    co_return;
}

// A tab's callback into the model: `select` while the model is there, else nothing.
template<typename... Args>
std::function<void(Args...)> whileModel(QPointer<DeliveryManagementModel> model,
                                        void (DeliveryManagementModel::*select)(Args...))
{
    // The QPointer is captured by value and turns null when the model is destroyed, so a tab that
    // outlives the model can still call this. The argument types are deduced from the selector
    // passed in.
    return [model, select](Args... args) {
        if (model)
            (model.data()->*select)(args...);
    };
}

// A card's action into the model: the model's `flow` for the row while the model is there.
std::function<QCoro::Task<void>(bj::object)> rowFlow(QPointer<DeliveryManagementModel> model,
                                                     QCoro::Task<void> (DeliveryManagementModel::*flow)(bj::object))
{
    // This lambda is a plain function that returns the model's task, not a coroutine itself, so
    // the task does not depend on the lambda's captures. The model is checked once, when the
    // action is called, and `row` is moved only if the flow really starts.
    return [model, flow](bj::object row) -> QCoro::Task<void> {
        return model ? (model.data()->*flow)(std::move(row)) : deliveryNoWork();
    };
}

} // namespace

DeliveryManagementScreen::DeliveryManagementScreen(QWidget *parent)
    : DeliveryManagementScreen(nullptr, parent)
{
}

// A model made here is a child of the screen and is started at the end. A model passed in is used
// as it stands: it is not started and not reparented, and it must outlive the screen, because the
// destructor still calls it.
DeliveryManagementScreen::DeliveryManagementScreen(DeliveryManagementModel *model, QWidget *parent)
    : AdaptiveAdminScaffold(parent), m_model(model ? model : new DeliveryManagementModel(this))
{
    setObjectName(QStringLiteral("delivery-management-screen"));
    // build comes first because refresh writes to the label, scroll area and body layout created
    // there.
    build();
    // The port and both connections are in place before start runs, so a change or toast sent
    // during the start already reaches the screen.
    m_model->setAssignmentPort(std::make_shared<DeliveryScreenAssignmentPort>(this));
    connect(m_model, &DeliveryManagementModel::changed, this, &DeliveryManagementScreen::refresh);
    connect(m_model, &DeliveryManagementModel::toast, this,
            [this](const QString &text) { AppFeedback::showToast(this, text, std::nullopt, AppToastType::error); });
    // Draws the state the model already has; a model that was passed in may be loaded and have
    // nothing new to signal.
    refresh();
    if (!model)
        runDetached(m_model->start(), "deliveries: start");
}

DeliveryManagementScreen::~DeliveryManagementScreen()
{
    // This runs for a passed model as well as an own one, so a caller that supplies a model must
    // expect it to be disposed with the screen. An own model is still alive here, since QObject
    // deletes children after this body.
    m_model->dispose();
}

// Null until the tab is first built, and null again once its widget is destroyed, because the
// member is a QPointer. The placeholder tab made by loadingContent is not recorded here. The other
// three getters follow the same QPointer rule.
DeliveryOverviewTab *DeliveryManagementScreen::overviewTab() const
{
    return m_overviewTab.data();
}

DeliveryQueueTab *DeliveryManagementScreen::queueTab() const
{
    return m_queueTab.data();
}

RidersTab *DeliveryManagementScreen::ridersTab() const
{
    return m_ridersTab.data();
}

CashTab *DeliveryManagementScreen::cashTab() const
{
    return m_cashTab.data();
}

bool DeliveryManagementScreen::isCompact() const
{
    // The viewport is measured rather than the screen, so width taken by anything beside the page
    // or by a scroll bar does not count. The limit is exclusive: 619 is compact, 620 is not.
    const int w = m_scroll ? m_scroll->viewport()->width() : width();
    return w < compactBelowWidth;
}

QString DeliveryManagementScreen::branchLine() const
{
    // This is the text on display, so it can also be the loading text or the prompt to select a
    // branch.
    return m_branchLabel ? m_branchLabel->text() : QString();
}

void DeliveryManagementScreen::build()
{
    auto *bar = new AppHeaderBar;
    // The bar's own title is hidden, not removed, because its index marks where the two-line title
    // is inserted further down.
    bar->titleLabel()->hide();
    auto *title = new QWidget;
    auto *column = kitColumnLayout(title, 0);
    column->addStretch(1);
    auto *heading = kitText(QStringLiteral("Deliveries"), 20, 900, AppColors::of(AppColors::textDark));
    heading->setObjectName(QStringLiteral("deliveries-title"));
    column->addWidget(heading);
    m_branchLabel = kitText(QStringLiteral("Branch name"), 13, 700, AppColors::of(AppColors::textMuted));
    m_branchLabel->setObjectName(QStringLiteral("deliveries-branch"));
    auto *branchSkeleton = new DeliverySkeleton(m_branchLabel, true);
    // Stored as a plain QWidget; refreshTitle casts it back without a check, so this member must
    // hold nothing but a DeliverySkeleton.
    m_branchSkeleton = branchSkeleton;
    column->addWidget(branchSkeleton, 0, Qt::AlignLeft);
    column->addStretch(1);
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(row->indexOf(bar->titleLabel()), title, 1);
    auto *refreshButton = new AppIconButton(LineIcons::icon(LineIcon::refresh, QColor::fromRgba(AppColors::textDark), 22),
                                            QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("deliveries-refresh"));
    // The press handler cannot await the load, so the task is run detached. The refresh shortcuts
    // and the overview's retry button start the same full load.
    refreshButton->setOnPressed([this] { runDetached(m_model->loadAll(), "deliveries: full load"); });
    bar->addAction(refreshButton);
    setAppBar(bar);
    setNavigationBuilder([](QWidget *context, bool asPanel) -> QWidget * {
        return AppDrawer::forPage(context, DrawerDest::deliveries, asPanel);
    });
    setShowBranchSwitcher(true);
    kitAddRefreshShortcuts(this, [this] { runDetached(m_model->loadAll(), "deliveries: full load"); });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("deliveries-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("deliveries-page"));
    // A plain QWidget paints its palette's Window colour only when auto fill is on, so this goes
    // together with the palette set below.
    page->setAutoFillBackground(true);
    QPalette pagePalette = page->palette();
    pagePalette.setColor(QPalette::Window, QColor::fromRgba(AppColors::pageBackground));
    page->setPalette(pagePalette);
    m_bodyLayout = new QVBoxLayout(page);
    m_bodyLayout->setSpacing(12);
    // The stretch stays last and takes the spare height, which keeps the strip and content at the
    // top of a tall window.
    m_bodyLayout->addStretch(1);
    m_scroll->setWidget(page);
    setBody(m_scroll);
}

void DeliveryManagementScreen::refresh()
{
    // Another branch starts at the top of the page.
    if (m_model->loadedBranchId() != m_shownBranchId) {
        // The scroll position is reset only when the branch differs, so an ordinary refresh leaves
        // the reader where they were.
        m_shownBranchId = m_model->loadedBranchId();
        m_scroll->verticalScrollBar()->setValue(0);
    }
    refreshTitle();
    // On the first refresh the body holds only its stretch. The strip goes in at 0 and pushes the
    // stretch to 1, then the content goes in at 1, ahead of it. In the reverse order the content
    // would land behind the stretch.
    refreshTabs();
    refreshContent();
}

// Shows one of three states: the loaded branch's name, a placeholder while no branches are known
// and the list has not arrived, or a prompt to select one. The prompt also appears when branches
// are known but none is loaded.
void DeliveryManagementScreen::refreshTitle()
{
    const std::optional<Branch> branch = m_model->loadedBranch();
    auto *skeleton = static_cast<DeliverySkeleton *>(m_branchSkeleton);
    if (branch) {
        m_branchLabel->setText(branch->name());
        skeleton->setPlaceholder(false);
    } else if (!m_model->branchesArrived() && m_model->branches().isEmpty()) {
        m_branchLabel->setText(QStringLiteral("Branch name"));
        skeleton->setPlaceholder(true);
    } else {
        m_branchLabel->setText(QStringLiteral("Select a branch in Settings"));
        skeleton->setPlaceholder(false);
    }
}

// The strip gets its selection and compact form through its constructor, so it is replaced on each
// refresh instead of updated.
void DeliveryManagementScreen::refreshTabs()
{
    kitRetire(m_bodyLayout, m_tabs);
    // The width class is only read here. m_lastCompact is left alone, because refreshContent still
    // has to compare against the old value.
    const bool compact = isCompact();
    QPointer<DeliveryManagementModel> model(m_model);
    auto *strip = new DeliveryFilterStrip(
        kDeliveryTabValues, kDeliveryTabValues.at(int(m_model->tab())),
        [model](const QString &value) {
            if (model)
                model->selectTab(Tab(kDeliveryTabValues.indexOf(value)));
        },
        compact);
    strip->setObjectName(QStringLiteral("deliveries-tabs"));
    m_tabs = strip;
    m_bodyLayout->insertWidget(0, m_tabs);
    const QMargins insets = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this);
    m_bodyLayout->setContentsMargins(insets);
    m_bodyLayout->setSpacing(compact ? 10 : 12);
}

QWidget *DeliveryManagementScreen::loadingContent()
{
    const bool compact = isCompact();
    switch (m_model->tab()) {
    case Tab::overview: {
        // Kept in a local rather than in m_overviewTab, so overviewTab() does not hand out the
        // placeholder.
        auto *tab = new DeliveryOverviewTab;
        DeliveryOverviewInputs inputs;
        inputs.compact = compact;
        inputs.bottomPadding = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this).bottom();
        tab->setInputs(std::move(inputs));
        return new DeliverySkeleton(tab, true, true);
    }
    case Tab::queue:
    case Tab::riders:
    case Tab::cash:
        break;
    }
    DeliveryLoadingPanelInputs inputs;
    inputs.tab = m_model->tab();
    inputs.compact = compact;
    inputs.queueView = m_model->queueView();
    inputs.queueRange = m_model->effectiveQueueRange();
    inputs.riderFilter = m_model->riderStatusFilter();
    inputs.cashStatus = m_model->cashStatus();
    inputs.cashRange = m_model->cashRange();
    inputs.branches = m_model->branches();
    return new DeliveryLoadingPanel(inputs);
}

// Works in two steps: first decide whether the content widget has to be replaced, then pass the
// model's current state to the tab on show. A newly built tab gets its first inputs from that
// second step too.
void DeliveryManagementScreen::refreshContent()
{
    const bool compact = isCompact();
    // 0 loading, 1 overview, 2 overview unavailable, 3 queue, 5 riders, 6 cash.
    int kind = 1;
    const Tab tab = m_model->tab();
    // Loading is tested first, so it hides whichever tab is selected, including one that still has
    // data.
    if (m_model->loading())
        kind = 0;
    else if (tab == Tab::overview)
        kind = m_model->overview() ? 1 : 2;
    else if (tab == Tab::queue)
        kind = 3;
    else if (tab == Tab::riders)
        kind = 5;
    else if (tab == Tab::cash)
        kind = 6;
    // The key joins state and tab in one number: the queue, tab 1, gives 1 while loading and 31
    // once loaded, and the overview gives 10 with data and 20 without. This works as long as tab
    // values stay below 10. m_contentKind starts at -1, which no key equals, so the first refresh
    // always builds.
    const int key = kind * 10 + int(tab);
    // With the same key and width class the widget is kept, so turning a queue page only feeds it
    // new inputs. Loading content is the exception: it takes its inputs when built and has no
    // update step below, so it is rebuilt each time.
    if (key != m_contentKind || compact != m_lastCompact || kind == 0) {
        kitRetire(m_bodyLayout, m_content);
        m_content = nullptr;
        m_contentKind = key;
        m_lastCompact = compact;
        switch (kind) {
        case 0:
            m_content = loadingContent();
            break;
        // This card is complete once built and gets no inputs below; it stays until the key or the
        // width class changes.
        case 2: {
            m_content = new QWidget;
            auto *layout = new QVBoxLayout(m_content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new DeliveryEmptyCard(overviewUnavailableText, compact));
            auto *retry = new AppTextButton(QStringLiteral("Retry overview"));
            retry->setObjectName(QStringLiteral("deliveries-retry-overview"));
            kitAccentIcon(retry, LineIcon::refresh, 18);
            retry->setOnPressed([this] { runDetached(m_model->loadAll(), "deliveries: full load"); });
            layout->addWidget(retry, 0, Qt::AlignHCenter);
            break;
        }
        case 1:
            m_overviewTab = new DeliveryOverviewTab;
            m_content = m_overviewTab;
            break;
        case 3:
            m_queueTab = new DeliveryQueueTab;
            m_content = m_queueTab;
            break;
        case 5:
            m_ridersTab = new RidersTab;
            m_content = m_ridersTab;
            break;
        case 6:
            m_cashTab = new CashTab;
            m_content = m_cashTab;
            break;
        default:
            m_content = deliveryNotice(unavailableTabNotice);
            break;
        }
        // Index 1 is directly behind the strip that refreshTabs has just inserted, and ahead of
        // the stretch.
        m_bodyLayout->insertWidget(1, m_content);
    }
    QPointer<DeliveryManagementModel> model(m_model);
    // The kind check skips a tab left over from an earlier state, and the pointer check skips one
    // already destroyed. The queue, riders and cash blocks use the same pair of checks.
    if (kind == 1 && m_overviewTab) {
        DeliveryOverviewInputs inputs;
        inputs.snapshot = m_model->overview();
        inputs.liveRows = m_model->liveRows();
        inputs.branch = m_model->loadedBranch();
        inputs.compact = compact;
        inputs.bottomPadding = AdaptiveAdminScaffold::dashboardMatchedContentPadding(this).bottom();
        inputs.route = rowFlow(model, &DeliveryManagementModel::showRoute);
        m_overviewTab->setInputs(std::move(inputs));
    }
    if (kind == 3 && m_queueTab) {
        DeliveryQueueInputs inputs;
        inputs.view = m_model->queueView();
        inputs.period = m_model->effectiveQueueRange();
        inputs.loading = m_model->queueLoading();
        inputs.error = m_model->queueError();
        inputs.rows = m_model->queueRows();
        inputs.riderRows = m_model->riderRows();
        inputs.selectedRiderId = m_model->queueRiderId();
        inputs.page = m_model->queuePage();
        inputs.pageCount = m_model->queueTotalPages();
        inputs.total = m_model->queueTotal();
        inputs.compact = compact;
        // reloadQueue returns a task while retry is a plain callback, so whileModel does not fit;
        // the model is checked by hand and the task run detached. The riders and cash retries do
        // the same.
        inputs.retry = [model] {
            if (model)
                runDetached(model->reloadQueue(), "deliveries: queue reload");
        };
        // Choices are not applied to the tab here. They go to the model, and the tab shows them
        // when a later refresh passes the new values back in.
        inputs.onView = whileModel(model, &DeliveryManagementModel::selectQueueView);
        inputs.onPeriod = whileModel(model, &DeliveryManagementModel::selectQueuePeriod);
        inputs.onRider = whileModel(model, &DeliveryManagementModel::selectQueueRider);
        inputs.onPage = whileModel(model, &DeliveryManagementModel::selectQueuePage);
        // These actions return the model's task to the tab instead of detaching it, so the caller
        // can await the end of the flow.
        inputs.actions.assign = rowFlow(model, &DeliveryManagementModel::assignOrder);
        inputs.actions.reassign = rowFlow(model, &DeliveryManagementModel::reassignOrder);
        inputs.actions.unassign = rowFlow(model, &DeliveryManagementModel::unassignOrder);
        inputs.actions.history = rowFlow(model, &DeliveryManagementModel::showHistory);
        m_queueTab->setInputs(std::move(inputs));
    }
    if (kind == 5 && m_ridersTab) {
        RidersTabInputs inputs;
        inputs.rows = m_model->fleetRows();
        inputs.branches = m_model->branches();
        inputs.filter = m_model->riderStatusFilter();
        inputs.page = m_model->ridersPage();
        inputs.pageCount = m_model->ridersTotalPages();
        inputs.total = m_model->ridersTotal();
        inputs.compact = compact;
        inputs.loading = m_model->ridersLoading();
        inputs.failed = m_model->ridersFailed();
        inputs.retry = [model] {
            if (model)
                runDetached(model->reloadRiders(), "deliveries: riders reload");
        };
        inputs.onFilter = whileModel(model, &DeliveryManagementModel::selectRiderStatusFilter);
        inputs.onPage = whileModel(model, &DeliveryManagementModel::selectRidersPage);
        // Adding and editing share one model flow: no row means a new rider, a row means that
        // rider is edited. rowFlow cannot wrap it, because the flow takes an optional row rather
        // than a plain one.
        inputs.onAdd = [model]() -> QCoro::Task<void> {
            return model ? model->showRiderForm(std::nullopt) : deliveryNoWork();
        };
        inputs.actions.edit = [model](bj::object row) -> QCoro::Task<void> {
            return model ? model->showRiderForm(std::move(row)) : deliveryNoWork();
        };
        inputs.actions.deactivate = rowFlow(model, &DeliveryManagementModel::deactivateRider);
        inputs.actions.reactivate = rowFlow(model, &DeliveryManagementModel::reactivateRider);
        inputs.actions.route = rowFlow(model, &DeliveryManagementModel::showRoute);
        inputs.actions.details = rowFlow(model, &DeliveryManagementModel::showRiderDetails);
        m_ridersTab->setInputs(std::move(inputs));
    }
    if (kind == 6 && m_cashTab) {
        CashTabInputs inputs;
        inputs.rows = m_model->cashRows();
        // The rider rows and the chosen rider id go in together, as they do for the queue; the
        // riders tab is fed from fleetRows instead.
        inputs.riderRows = m_model->riderRows();
        inputs.status = m_model->cashStatus();
        inputs.period = m_model->cashRange();
        inputs.riderId = m_model->cashRiderId();
        inputs.page = m_model->cashPage();
        inputs.pageCount = m_model->cashTotalPages();
        inputs.total = m_model->cashTotal();
        inputs.compact = compact;
        inputs.loading = m_model->cashLoading();
        inputs.failed = m_model->cashFailed();
        inputs.retry = [model] {
            if (model)
                runDetached(model->reloadCash(), "deliveries: cash reload");
        };
        inputs.onStatus = whileModel(model, &DeliveryManagementModel::selectCashStatus);
        inputs.onPeriod = whileModel(model, &DeliveryManagementModel::selectCashRange);
        inputs.onRider = whileModel(model, &DeliveryManagementModel::selectCashRider);
        inputs.onPage = whileModel(model, &DeliveryManagementModel::selectCashPage);
        inputs.settle = rowFlow(model, &DeliveryManagementModel::settleCashCollection);
        m_cashTab->setInputs(std::move(inputs));
    }
}

QCoro::Task<void> DeliveryManagementScreen::showRiderForm(std::optional<bj::object> rider)
{
    // Unlike the tab callbacks this uses m_model directly, so the model must still exist when it
    // is called.
    return m_model->showRiderForm(std::move(rider));
}

void DeliveryManagementScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // Only a change of width class needs a refresh: going from 700 to 650 does nothing, from 650
    // to 600 rebuilds. refreshContent then records the new class in m_lastCompact, so further
    // resizes on the same side stay cheap.
    if (isCompact() != m_lastCompact)
        refresh();
}

/*
 * Builds the application's root widget, which turns route names into pages and ties the window to
 * the application-wide services. A navigation request passes from the navigator to generateRoute,
 * through resolveRoute, which applies the access rules, and on to buildPage, which creates the
 * widget. The constructor's order matters: the route factory, file choosers and theme are in place
 * before the sign-in gate is pushed. Later changes of appearance or restaurant name come back
 * through rebuild. Window events feed AppLifecycle, and the first expose starts the tasks that
 * were held back from start-up.
 */
#include "app/tolvane_admin_app.h"
#include "platform/app_lifecycle.h"

#include "platform/error_recorder.h"
#include "screens/admin_auth_gate.h"
#include "screens/advanced_analytics_screen.h"
#include "screens/branch_select_screen.h"
#include "screens/dashboard_screen.h"
#include "screens/delivery_management_screen.h"
#include "screens/dispatch_screen.h"
#include "screens/edit_menu_screen.h"
#include "screens/feedback_screen.h"
#include "screens/inventory_screen.h"
#include "screens/live_orders_screen.h"
#include "screens/marketplace_orders_screen.h"
#include "screens/settings_screen.h"
#include "screens/walk_in_order_screen.h"
#include "services/admin_appearance_service.h"
#include "services/desktop_window_title_service.h"
#include "services/restaurant_info.h"
#include "services/update_service.h"
#include "theme/app_theme.h"
#include "utils/async/detached.h"
#include "widgets/connectivity_guard.h"
#include "widgets/customer_insights_strip.h"
#include "widgets/file_picker_dialog.h"
#include "widgets/marketing/customer_analysis_dialog.h"
#include "widgets/save_panel_dialog.h"
#include "widgets/new_order_sticky_notice.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {
const QString kDashboard = QStringLiteral("/dashboard");
const QString kSelectBranch = QStringLiteral("/select-branch");

// No crash-reporting service is configured on this build: the start-up answers false and
// nothing is ever sent anywhere.
QCoro::Task<bool> initializeCrashReportingForStartup()
{
    co_return false;
}

QCoro::Task<void> bootstrapNonBlockingServices()
{
    // The bare co_return is what makes this function a coroutine; without it the body would have
    // to return a Task itself.
    co_return;
}

QCoro::Task<void> finishCrashReportingStartup()
{
    // The answer is read but does not steer anything: the bootstrap step runs after it for true
    // and false alike.
    const bool enabled = co_await initializeCrashReportingForStartup();
    Q_UNUSED(enabled);
    co_await bootstrapNonBlockingServices();
}

// Shared by the whole process rather than kept per widget, so a second TolvaneAdminApp does not
// run the start-up tasks again.
bool g_postFrameTasksStarted = false;

// Gives every screen's constructor the same plain function-pointer type, since the address of a
// constructor cannot be taken. That lets the table below be constexpr.
template<typename Screen>
QWidget *newPage()
{
    return new Screen;
}

// The page each destination's route opens; its route, label and audience are in the
// destination's own row. "/menu-stock" opens the menu editor too.
struct DestinationPage {
    DrawerDest dest;
    // Returns a new page without a parent, so the caller becomes responsible for it.
    QWidget *(*make)();
};

// Rows are found by destination, so their order is free. The branch picker has no row because its
// constructor takes an argument; buildPage handles it separately.
constexpr DestinationPage kDestinationPages[] = {
    {DrawerDest::dashboard, &newPage<DashboardScreen>},
    {DrawerDest::advancedAnalytics, &newPage<AdvancedAnalyticsScreen>},
    {DrawerDest::liveOrders, &newPage<LiveOrdersScreen>},
    {DrawerDest::marketplaceOrders, &newPage<MarketplaceOrdersScreen>},
    {DrawerDest::walkInOrder, &newPage<WalkInOrderScreen>},
    {DrawerDest::feedback, &newPage<FeedbackScreen>},
    {DrawerDest::deliveries, &newPage<DeliveryManagementScreen>},
    {DrawerDest::menuStock, &newPage<EditMenuScreen>},
    {DrawerDest::inventory, &newPage<InventoryScreen>},
    {DrawerDest::editMenu, &newPage<EditMenuScreen>},
    {DrawerDest::dispatch, &newPage<DispatchScreen>},
    {DrawerDest::settings, &newPage<SettingsScreen>},
};
} // namespace

const QStringList &TolvaneAdminApp::routeNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (DrawerDest dest : allDrawerDests())
            list.append(drawerDestRoute(dest));
        // Not a drawer destination, so it is added by hand; without it resolveRoute would treat
        // the name as unknown and guard it as the dashboard.
        list.append(kSelectBranch);
        return list;
    }();
    return names;
}

QString TolvaneAdminApp::routeForName(const QString &name)
{
    // "/menu-stock" comes back unchanged, while "/select-branch", "/Menu-Stock" and an empty name
    // all become "/dashboard".
    if (name == kSelectBranch || !routeNames().contains(name))
        return kDashboard;
    return name;
}

TolvaneAdminApp::RouteTarget TolvaneAdminApp::resolveRoute(const RouteSettings &settings,
                                                           const AdminAccess::Context &access)
{
    const QString &name = settings.name;
    const bool known = routeNames().contains(name);
    // The access check has to be made on the page that will really be built, so an unknown name is
    // replaced before the check and not after it.
    const QString guarded = known ? name : kDashboard;
    if (!AdminAccess::canAccessRoute(guarded, access))
        return RouteTarget{routeForName(AdminAccess::initialRoute(access)), std::nullopt, true};
    if (name == kSelectBranch) {
        std::optional<QString> branchId;
        // Only a real string counts as a branch. toString alone would turn a number 7 into "7" and
        // a missing argument into an empty string, where no selection is meant.
        if (settings.argument.typeId() == QMetaType::QString)
            branchId = settings.argument.toString();
        return RouteTarget{kSelectBranch, branchId, false};
    }
    return RouteTarget{guarded, std::nullopt, false};
}

QWidget *TolvaneAdminApp::buildPage(const RouteTarget &target)
{
    if (target.page == kSelectBranch)
        return new BranchSelectScreen(target.selectedBranchId);
    const DrawerDest dest = drawerDestForRoute(target.page).value_or(DrawerDest::dashboard);
    for (const DestinationPage &page : kDestinationPages) {
        if (page.dest == dest)
            return page.make();
    }
    // Reached only when a destination has no row in the table.
    return new DashboardScreen;
}

TolvaneAdminApp::TolvaneAdminApp(QWidget *parent)
    : QWidget(parent), m_navigator(new AppNavigator), m_accessContext([] { return AdminAccess::currentContext(); })
{
    setObjectName(QStringLiteral("tolvane-admin-app"));

    rootNavigatorKey().attach(m_navigator);
    // The update check shows its offer in this window and ends with it.
    UpdateService::instance().setPresenter(&UpdateDialog::present, this);
    // The history strips on order views open the customer analysis from their button.
    CustomerInsightsStrip::setAnalysisOpener(&CustomerAnalysisDialog::openFor);
    // Forms that ask for a file (brand logos) get the desktop's chooser.
    static DialogFilePicker filePicker;
    // The picker is handed over by pointer, so it is a function-level static: it outlives this
    // widget, and a second instance would register the same object.
    FilePicker::setInstance(&filePicker);
    // "Save a copy…" of a receipt gets the desktop's save dialog.
    static DialogSavePanel savePanel;
    SavePanel::setInstance(&savePanel);
    // The factory calls generateRoute on this object, so the navigator must not ask for a named
    // route once this object is gone.
    m_navigator->setRouteFactory([this](const RouteSettings &settings) { return generateRoute(settings); });
    m_navigator->addObserver(&m_keyboardDismiss);
    // Themed before the first page exists: every widget is then polished once, with the
    // console's style sheet, instead of again when the sheet arrives.
    rebuild();

    // Wrapped once, outside in, so the layers lie above every page and every dialog.
    auto *noticeLayer = new GlobalNewOrderNoticeLayer(m_navigator);
    auto *guard = new ConnectivityGuard(noticeLayer);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the guard a child of this widget, so Qt deletes it along with the widget.
    layout->addWidget(guard);

    // The gate is pushed as a finished widget, so it bypasses generateRoute and its access check.
    // Requested by name, "/" would be unknown and resolve as the dashboard.
    m_navigator->push(new AdminAuthGate(AdminAuthGate::defaultRestoreTimeout), RouteSettings{QStringLiteral("/"), {}});

    // These senders are shared objects that can outlive this widget; naming it as receiver lets Qt
    // drop the connections when it is destroyed.
    connect(&AdminAppearanceService::instance(), &AdminAppearanceService::changed, this, &TolvaneAdminApp::rebuild);
    connect(&RestaurantInfo::instance(), &RestaurantInfo::restaurantNameChanged, this, &TolvaneAdminApp::rebuild);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &TolvaneAdminApp::handleApplicationState);
    connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, &TolvaneAdminApp::onResumed);
}

TolvaneAdminApp::~TolvaneAdminApp()
{
    // The observer is a member and dies before QWidget's destructor deletes the child widgets, so
    // the navigator must let go of it first.
    m_navigator->removeObserver(&m_keyboardDismiss);
}

void TolvaneAdminApp::setAccessContextProvider(std::function<AdminAccess::Context()> provider)
{
    // The provider must not be empty, because generateRoute calls it unchecked. Pages already
    // built stay as they are; the new provider counts from the next named route.
    m_accessContext = std::move(provider);
}

QWidget *TolvaneAdminApp::generateRoute(const RouteSettings &settings)
{
    // The context is fetched afresh for each request, so a change of user or role applies from the
    // next navigation.
    return buildPage(resolveRoute(settings, m_accessContext()));
}

// Runs for the title and the theme together, whichever of the two changed. The constructor's own
// call comes before anyone can have connected to rebuilt().
void TolvaneAdminApp::rebuild()
{
    const QString name = RestaurantInfo::instance().restaurantName();
    runDetached(DesktopWindowTitleService::instance().updateTenantName(name), "window title");
    applyAppTheme(buildAppTheme());
    Q_EMIT rebuilt();
}

void TolvaneAdminApp::handleApplicationState(Qt::ApplicationState state)
{
    // Minimising takes another path to AppLifecycle, through eventFilter.
    AppLifecycle::instance().applyApplicationState(state);
}

void TolvaneAdminApp::onResumed()
{
    runDetached(UpdateService::instance().checkForUpdate(true), "update check");
    Q_EMIT resumed();
}

// The filters are placed here and not in the constructor because the top-level window can change
// by reparenting, and its QWindow exists only once the native window has been created.
void TolvaneAdminApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *w = window();
    if (w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    QWindow *handle = w->windowHandle();
    if (handle != m_watchedHandle) {
        // The QPointer turns null if the old QWindow was destroyed, so the filter is removed only
        // from one that still exists.
        if (m_watchedHandle)
            m_watchedHandle->removeEventFilter(this);
        m_watchedHandle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
}

bool TolvaneAdminApp::eventFilter(QObject *watched, QEvent *event)
{
    // Expose events go to the QWindow, not the widget, and also arrive when a window stops being
    // visible, hence the isExposed test.
    if (watched == m_watchedHandle && event->type() == QEvent::Expose && m_watchedHandle->isExposed()
        && !g_postFrameTasksStarted) {
        // Set before the timer fires, so another expose in between cannot queue the tasks twice.
        g_postFrameTasksStarted = true;
        // Queued behind the first frame, which the expose is drawing now.
        QTimer::singleShot(0, this, [this] { runAfterFirstFrame(); });
    }
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) {
        // The state is a set of flags, so it is masked and not compared: a maximised window that
        // is minimised has 2 | 1 = 3, and 3 & 1 still reports it as minimised.
        AppLifecycle::instance().setMinimised(m_watchedWindow->windowState() & Qt::WindowMinimized);
    }
    // The filter only observes; the base class returns false, so the event still reaches its
    // target.
    return QWidget::eventFilter(watched, event);
}

void TolvaneAdminApp::runAfterFirstFrame()
{
    // None of the three tasks is awaited here, so no later step may count on the appearance being
    // loaded.
    runDetached(AdminAppearanceService::instance().load(), "appearance load");
    runDetached(finishCrashReportingStartup(), "crash reporting start-up");
    runDetached(UpdateService::instance().checkForUpdate(false), "update check");
}

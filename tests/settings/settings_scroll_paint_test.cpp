/*
 * Serves a settings page from canned replies, shows it in a desktop-sized window, scrolls it and
 * fails if pixels at its left edge differ from what they should be. The replies are registered
 * first, then the session, brand and branches are loaded, and only then are the navigator and
 * screen built. Scrolling starts once the page and its separate loads have finished, so that late
 * data does not disturb the pixels.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/scroll_paint.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screens/settings_screen.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"

#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

const QString kPaintBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");

QByteArray paintBranchPath(const char *setting)
{
    return "/api/v1/admin/branches/" + kBranchA.toUtf8() + '/' + setting;
}

} // namespace

// The settings page scrolled a step at a time, down and back up, inside the desktop frame's
// rounded corners: its left edge shows what a fresh render shows.
class SettingsScrollPaintTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }

    void scrollingLeavesNoMarks();
};

void SettingsScrollPaintTest::scrollingLeavesNoMarks()
{
    OrderServicesFixture f;
    f.backend.on("GET", "/api/v1/menu/brands",
                 FakeBackend::json(200, R"({"content":[{"id":")" + kPaintBrand.toUtf8() + R"(","name":"Copper Pot"}]})"));
    // One array serves both branch endpoints, wrapped as "content" for one and "branches" for the
    // other. Its brandId has to match the brand selected below.
    const QByteArray list = R"([{"id":")" + kBranchA.toUtf8() + R"(","name":"Gulberg","brandId":")"
        + kPaintBrand.toUtf8() + R"(","deliveryRadiusKm":6.0}])";
    f.backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, R"({"content":)" + list + "}"));
    f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":)" + list + "}"));
    f.backend.on("GET", "/api/v1/admin/minimum-order-value", FakeBackend::json(200, R"({"minimumOrderValue":300})"));
    f.backend.on("GET", "/api/v1/admin/minimum-order-value/branches", FakeBackend::json(200, R"({"branches":[]})"));
    f.backend.on("GET", "/api/v1/admin/loyalty/settings", FakeBackend::json(200, R"({"enabled":true})"));
    f.backend.on("GET", paintBranchPath("delivery-settings"),
                 FakeBackend::json(200, R"({"activeRadiusKm":6.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":3.0,)"
                                        R"("extraFeePerKmMinor":2000,"active":true})"));
    f.backend.on("GET", paintBranchPath("opening-slots"), FakeBackend::json(200, R"({"slots":[]})"));
    f.backend.on("GET", paintBranchPath("fulfillment-settings"),
                 FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":true})"));
    f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
    runTask(RestaurantBrandService::instance().ensureLoaded(true));
    runTaskVoid(RestaurantBrandService::instance().selectBrand(kPaintBrand));
    runTaskVoid(BranchService::instance().refreshBranches());

    FormFactorRules::setForced(FormFactor::desktop);
    // Clears the forced form factor on every exit, including the early return of a failed QVERIFY.
    // The window is declared later and so is destroyed first, while desktop is still forced.
    const auto unforce = qScopeGuard([] { FormFactorRules::setForced(std::nullopt); });
    QWidget window;
    window.resize(1280, 800);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 800);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // page() is tested first because it may still be null while the macro polls.
    QTRY_VERIFY(screen->page() && screen->page()->pageState() == SettingsPageState::loaded);
    QTRY_VERIFY(!screen->model()->minimumOrderLoading() && !screen->model()->hoursLoading());
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("settings-scroll"));
    QVERIFY(scroll);
    // Asks for more range than the 400 passed to the helper below, so the page can really scroll
    // that far.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 400);
    const QRect stale = staleLeftEdgeAfterScrolling(&window, scroll, 7, 400);
    // An empty rectangle is a pass; otherwise the message prints where the marks are.
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("stale pixels within ") + QDebug::toString(stale)));
}

KORVELIN_TEST(SettingsScrollPaintTest)
#include "settings_scroll_paint_test.moc"

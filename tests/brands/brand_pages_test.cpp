/*
 * Renders the brand management page and the brand accounts page as real widgets against a loopback
 * backend and clicks through their dialogs. Before each test function the backend is scripted with
 * a tenant of three brands; the test then signs in a role, builds the screen and, for the two
 * rendering tests, waits until its model has finished loading. The checks look at both ends: what
 * widgets and models show, and which requests the backend recorded. The signed-in fixture is
 * rebuilt for each test function, while the backend lives as long as the test object and is
 * cleared in between.
 */
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "scope/scope_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/brand_accounts_screen.h"
#include "screens/brand_management_screen.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/onboarding_form_dialog.h"
#include "screens/brands/restaurant_brand_form_dialog.h"
#include "screens/brands/tenant_onboarding_card.h"

#include <QLabel>
#include <QListView>
#include <QTest>

using namespace scope_test;

namespace {

// The users, assignments and branches answers belong to this brand, so a page opened for another
// id would find no scripted accounts.
const QString kPagesBrand = QStringLiteral("b1000000-0000-4000-8000-000000000001");
const QString kPagesBrand2 = QStringLiteral("b2000000-0000-4000-8000-000000000002");

// Has to run after clearRoutes(), which would drop the routes registered here. The answers fit
// together: a limit of 3 dispatchers here and 3 in the usage answer give the "3 / 3" that the
// accounts test expects.
void servePagesTenant(FakeBackend &backend)
{
    backend.on("GET", "/api/v1/menu/tenant-capabilities",
               FakeBackend::json(200, QStringLiteral(R"({"tenantId":"t-1","brandOnboardingEnabled":true,"maxBrands":5,)"
                                                     R"("maxManagers":3,"maxDispatchers":3,"maxRiders":3,"defaultBrandId":"%1"})")
                                          .arg(kPagesBrand)
                                          .toUtf8()));
    backend.on("GET", "/api/v1/admin/onboarding-usage",
               FakeBackend::json(200, R"({"brands":2,"managers":1,"dispatchers":3,"riders":0})"));
    // One path serves two lists, so the answer is computed from the query. Two active brands and
    // one inactive brand make up the three that the management test counts.
    backend.onRequest("GET", "/api/v1/menu/brands", [](const LoopbackHttpServer::RecordedRequest &request) {
        const QString active = QStringLiteral(
                                   R"({"id":"%1","name":"Copper Pot Kitchen","sortOrder":0,"isActive":true,"businessType":"RESTAURANT",)"
                                   R"("ownerName":"Ayesha Owner","ownerContact":"+92 300 1111111"},)"
                                   R"({"id":"%2","name":"Lantern Tandoor","sortOrder":1,"isActive":true,"businessType":"CLOUD_KITCHEN"})")
                                   .arg(kPagesBrand, kPagesBrand2);
        const QString inactive = QStringLiteral(
            R"({"id":"b3000000-0000-4000-8000-000000000003","name":"Saffron Street","sortOrder":2,"isActive":false})");
        // A request with another query, or with none, gets the active list.
        const bool onlyInactive = request.query.contains("active=false");
        return FakeBackend::json(200, QString(QStringLiteral("{\"content\":[") + (onlyInactive ? inactive : active) + u"]}").toUtf8());
    });
    backend.on("GET", "/api/v1/menu/branches",
               FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","brandId":"%2","name":"Gulberg"}]})").arg(kBranch1, kPagesBrand).toUtf8()));
    // The first account has no isActive member and still has to count as active; the second says
    // false. With one account on each side, the page shows one row in either view.
    backend.on("GET", "/api/v1/admin/brands/" + kPagesBrand.toUtf8() + "/users",
               FakeBackend::json(200, QStringLiteral(R"([{"id":"%1","fullName":"Bilal Manager","email":"manager@copper.example",)"
                                                     R"("phone":"+92 300 3000002","role":"BRANCH_MANAGER"},)"
                                                     R"({"id":"%2","fullName":"Old Dispatcher","role":"DISPATCHER","isActive":false}])")
                                          .arg(kBranch2, kBranch3)
                                          .toUtf8()));
    backend.on("GET", "/api/v1/menu/brands/" + kPagesBrand.toUtf8() + "/assignments",
               FakeBackend::json(200, R"({"content":[{"userId":"u-1","name":"Bilal Manager","email":"manager@copper.example","role":"MANAGER"}]})"));
}

} // namespace

class BrandPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void managerSeesNotice();
    void managementPageRenders();
    void accountsPageRenders();

private:
    // Shared by the test functions, so routes and recorded requests would leak from one to the
    // next without the clearing in init().
    FakeBackend m_backend;
    std::unique_ptr<ScopeFixture> m_fixture;
};

// Animations are off and the form factor is fixed so that visibility checks and screenshots don't
// depend on timing or on the machine. These are static settings that outlive the object, which is
// why cleanupTestCase() puts them back.
void BrandPagesTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
}

// Recorded requests are cleared as well as routes, because the tests compare absolute counts, such
// as 0 requests for a manager or 1 for the assignments.
void BrandPagesTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_fixture = std::make_unique<ScopeFixture>();
    servePagesTenant(m_backend);
}

void BrandPagesTest::cleanup()
{
    m_fixture.reset();
}

void BrandPagesTest::cleanupTestCase()
{
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// The manager belongs to the very brand that is scripted, so the notice comes from the role and
// not from a missing brand. The request count is taken after flush(), so that work queued by the
// constructor has had its turn.
void BrandPagesTest::managerSeesNotice()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("BRANCH_MANAGER"), kPagesBrand);
    BrandManagementScreen screen;
    QVERIFY(screen.findChild<QLabel *>(QStringLiteral("brand-management-owner-only")));
    QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("brand-management-types")));
    QVERIFY(!screen.card());
    flush();
    QCOMPARE(m_backend.requests().size(), 0);
}

void BrandPagesTest::managementPageRenders()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    QWidget window;
    window.resize(1320, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1320, 900);
    auto *screen = new BrandManagementScreen;
    navigator->push(screen);
    window.show();
    QVERIFY(screen->card());
    // Both conditions are needed: not being busy is also true of a model that has not started, and
    // a finished first load says nothing about a load still running.
    QTRY_VERIFY(screen->card()->model()->loadedOnce() && !screen->card()->model()->isBusy());
    // Two brands from the active answer plus one from the inactive answer.
    QCOMPARE(screen->card()->model()->brands().size(), 3);
    QTRY_VERIFY(screen->findChild<QWidget *>(QStringLiteral("brand-menu-2")));
    QTest::qWait(50); // the card arranges itself for its width after the first resize
    saveScreenshot(&window, QStringLiteral("brands/management"));

    // Adding without a logo: Save is refused and the logo box asks for one.
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("brands-add")), Qt::LeftButton);
    RestaurantBrandFormDialog *form = nullptr;
    // The assignment inside the macro repeats the lookup on each try, so the pointer holds the
    // dialog as soon as it exists.
    QTRY_VERIFY((form = window.findChild<RestaurantBrandFormDialog *>(QStringLiteral("restaurant-brand-form"))));
    QTRY_VERIFY(form->isVisible());
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("onboarding-form-primary")), Qt::LeftButton);
    QTRY_VERIFY(form->logoRequired());
    QTRY_VERIFY(form->findChild<QLabel *>(QStringLiteral("restaurant-brand-logo-error"))->isVisible());
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("restaurant-brand-logo-error"))->text(),
             BrandFormModel::logoRequiredMessage);
    saveScreenshot(&window, QStringLiteral("brands/brand_form"));
    // The refusal has to happen in the form: no brand may have been created by the click on Save.
    QCOMPARE(m_backend.count("POST", "/api/v1/menu/brands"), 0);
    form->reject();
    // A rejected dialog may be deleted or merely hidden at this point; either counts as closed.
    QTRY_VERIFY(!window.findChild<RestaurantBrandFormDialog *>(QStringLiteral("restaurant-brand-form"))
                || !window.findChild<RestaurantBrandFormDialog *>(QStringLiteral("restaurant-brand-form"))->isVisible());

    // Copied out of the model. It has to be the Copper Pot brand, since the assignments route is
    // scripted for that id and counted below.
    const RestaurantBrand brand = screen->card()->model()->brands().first();
    // Not awaited here: the test has to go on in order to find the dialog that the action opens,
    // and to close it.
    runDetached(screen->card()->model()->menuAction(brand, QStringLiteral("assign")), "test: assignments");
    AppDialog *assignments = nullptr;
    QTRY_VERIFY((assignments = window.findChild<AppDialog *>(QStringLiteral("brand-assignments-dialog"))));
    QTRY_VERIFY(assignments->isVisible());
    QTRY_COMPARE(m_backend.count("GET", QByteArray("/api/v1/menu/brands/" + kPagesBrand.toUtf8() + "/assignments")), 1);
    QTest::qWait(50);
    saveScreenshot(&window, QStringLiteral("brands/assignments"));
    assignments->reject();
}

void BrandPagesTest::accountsPageRenders()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    QWidget window;
    window.resize(1100, 800);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1100, 800);
    // An id and a name are enough: the accounts are asked for by id, and the rest of the page's
    // data comes from the backend.
    const RestaurantBrand brand = RestaurantBrand::fromMap(
        objectOf(QStringLiteral(R"({"id":"%1","name":"Copper Pot Kitchen"})").arg(kPagesBrand).toUtf8()));
    auto *screen = new BrandAccountsScreen(brand);
    navigator->push(screen);
    window.show();
    QTRY_VERIFY(!screen->model()->isLoading());
    QVERIFY(!screen->model()->errorText());
    QCOMPARE(screen->listView()->model()->rowCount(), 1);
    QTRY_COMPARE(screen->findChild<QLabel *>(QStringLiteral("brand-accounts-quota-dispatchers"))->text(), QStringLiteral("3 / 3"));
    saveScreenshot(&window, QStringLiteral("brands/accounts"));
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("brand-accounts-inactive")), Qt::LeftButton);
    // The count is 1 in both views, the active manager first and the inactive dispatcher now, so
    // the flag checked next is what tells them apart.
    QTRY_COMPARE(screen->listView()->model()->rowCount(), 1);
    QVERIFY(screen->model()->showsInactive());

    // No account is passed, so the form opens without one. It runs detached for the same reason as
    // the assignments dialog, and reject() at the end closes it.
    runDetached(screen->model()->edit(std::nullopt), "test: account form");
    OnboardingFormDialog *form = nullptr;
    QTRY_VERIFY((form = window.findChild<OnboardingFormDialog *>(QStringLiteral("account-form"))));
    QTRY_VERIFY(form->isVisible());
    QTest::qWait(50);
    saveScreenshot(&window, QStringLiteral("brands/account_form"));
    form->reject();
}

#include "brand_pages_test.moc"
KORVELIN_TEST(BrandPagesTest)

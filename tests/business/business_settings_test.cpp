/*
 * Tests the business settings card from its model up to the real settings page, along with the
 * branch form and the social links form it opens. The model tests script a tenant on a loopback
 * backend, sign in a role, load the card with a fake UI in place of real dialogs, and compare what
 * the model reports with the requests the backend recorded. The form tests drive the form models
 * directly and check exact bodies, quota refusals and failed sends. The last tests use real
 * widgets to check the icon colour, the page with its dialogs and the way to printer management.
 * The backend is shared and cleared before each test function.
 */
#include "support/screenshot.h"
#include "support/appearance_changes.h"
#include "support/test_registry.h"

#include "business_fixture.h"

#include "navigation/app_navigator.h"
#include "screens/printer_management_screen.h"
#include "screens/settings_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "screens/settings/business_settings_card.h"
#include "widgets/onboarding_form_dialog.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

using namespace business_test;

namespace {

// Returns the target of the first matching request, query included, which request.path is compared
// without. Empty when nothing matched, so a caller can't tell a missing request from an empty
// target.
QByteArray targetOf(const FakeBackend &backend, const QByteArray &method, const QByteArray &path)
{
    for (const auto &request : backend.requests()) {
        if (request.method == method && request.path == path)
            return request.rawTarget;
    }
    return QByteArray();
}

// Takes the first match too: a second send to the same path would go unnoticed here and has to be
// caught by a count.
QByteArray bodyOf(const FakeBackend &backend, const QByteArray &method, const QByteArray &path)
{
    for (const auto &request : backend.requests()) {
        if (request.method == method && request.path == path)
            return request.body;
    }
    return QByteArray();
}

// Counts by prefix so that paths with an id inside them are covered as well, such as a brand's own
// social media links under the brands path.
int countPrefix(const FakeBackend &backend, const QByteArray &method, const QByteArray &prefix)
{
    int n = 0;
    for (const auto &request : backend.requests())
        n += request.method == method && request.path.startsWith(prefix) ? 1 : 0;
    return n;
}

// The card's "Edit social links" action once the card has loaded and settled; null meanwhile.
QWidget *settledLinksAction(const BusinessSettingsCard &card)
{
    // Widgets given to deleteLater() stay children until their deletion is processed. Without
    // this, findChild() could return an action of an earlier state of the card that is about to
    // go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // While the card has no model or is still loading, null makes the surrounding QTRY_VERIFY try
    // again.
    if (!card.model() || card.model()->isLoading())
        return nullptr;
    return card.findChild<QWidget *>(QStringLiteral("business-settings-edit-links"));
}

// A branch as the server lists it, with the minimum and the delivery switches nested, while the
// form sends them as flat members. Pickup off, active off, 74.0 and 6.0 are there to show whether
// the form takes over stored values or falls back to its own.
const QByteArray kEditedBranch = QStringLiteral(
                                     R"({"id":"%1","brandId":"%2","tenantId":"t-1","name":"Gulberg","address":"12 Main",)"
                                     R"("phone":"+92 42 1234567","email":"g@copper.example","latitude":31.5,)"
                                     R"("longitude":74.0,"deliveryRadiusKm":6.0,"minimumOrderValue":{"branchOverride":1500},)"
                                     R"("fulfillmentSettings":{"deliveryEnabled":true,"pickupEnabled":false},"isActive":false})")
                                     .arg(kBranch1, kBrandA)
                                     .toUtf8();

// Fills the text fields that a new branch must have and leaves the minimum and the switches alone,
// so an added branch shows the form's defaults for them. The blanks around the name have to be
// gone in the body that is sent.
void typeNewBranch(BranchFormModel &form)
{
    form.setText(QStringLiteral("name"), QStringLiteral(" Johar Town "));
    form.setText(QStringLiteral("address"), QStringLiteral("3 Canal Road"));
    form.setText(QStringLiteral("phone"), QStringLiteral("+92 (42) 111-2222"));
    form.setText(QStringLiteral("email"), QStringLiteral("johar@copper.example"));
    form.setText(QStringLiteral("latitude"), QStringLiteral("31.47"));
    form.setText(QStringLiteral("longitude"), QStringLiteral("74"));
    form.setText(QStringLiteral("deliveryRadiusKm"), QStringLiteral("5"));
}

} // namespace

class BusinessSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scope_data();
    void scope();
    void rights_data();
    void rights();
    void addEnablement_data();
    void addEnablement();
    void linksSendAllFourKeys();
    void addAtLimitFailsOnTheCard();
    void savedFormReloads();
    void formBodies_data();
    void formBodies();
    void quotaRefusalSendsNothing();
    void formFailures_data();
    void formFailures();
    void nonOwnerSendsNothing();
    void linksIconFollowsThePalette();
    void settingsOpensPrinterManagement();
    void settingsPageRenders();

private:
    // One server for the whole run; init() removes the routes and records left by the previous
    // test function.
    FakeBackend m_backend;
    std::unique_ptr<ScopeFixture> m_fixture;
};

void BusinessSettingsTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

// The backend is emptied before the new fixture exists, so counts start from zero for what the
// test itself causes. Routes are left to each test, since the tenants differ.
void BusinessSettingsTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_fixture = std::make_unique<ScopeFixture>();
}

void BusinessSettingsTest::cleanup()
{
    m_fixture.reset();
}

void BusinessSettingsTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Covers the four combinations of a tenant that does or doesn't require brands, with and without a
// brand. They decide whose profile is shown, how branches are filtered and where links are saved.
void BusinessSettingsTest::scope_data()
{
    QTest::addColumn<bool>("brandRequired");
    QTest::addColumn<bool>("withBrand");
    QTest::addColumn<QString>("profileName"); // "-": no profile
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QByteArray>("branchQuery");
    QTest::addColumn<QByteArray>("linksPath"); // empty: no links dialog

    // Compared with the whole query, so an extra parameter in the branch request fails the row
    // too.
    const QByteArray scoped = "brandId=" + kBrandA.toUtf8();
    // clang-format off
    QTest::newRow("single brand tenant, no brand: business profile") << false << false << "Demo Foods" << "-" << QByteArray() << kProfileLinksPath;
    // A brand that is present wins even if the tenant doesn't require one; the business profile is
    // then not asked for.
    QTest::newRow("brand selected: the brand") << false << true << "Copper Pot" << kBrandA << scoped << brandLinksPath(kBrandA);
    QTest::newRow("brands required, brand selected") << true << true << "Copper Pot" << kBrandA << scoped << brandLinksPath(kBrandA);
    // No brand in scope where one is required leaves the card without a profile, and therefore
    // without links to edit.
    QTest::newRow("brands required, none selected: no profile") << true << false << "-" << "-" << QByteArray() << QByteArray();
    // clang-format on
}

void BusinessSettingsTest::scope()
{
    QFETCH(bool, brandRequired);
    QFETCH(bool, withBrand);
    QFETCH(QString, profileName);
    QFETCH(QString, scope);
    QFETCH(QByteArray, branchQuery);
    QFETCH(QByteArray, linksPath);
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {brandRequired, withBrand});
    // Both places for links answer with success, so links saved to the wrong one show up in the
    // counts instead of as a failed request.
    m_backend.on("PUT", kProfileLinksPath, FakeBackend::json(200, "{}"));
    m_backend.on("PUT", brandLinksPath(kBrandA), FakeBackend::json(200, "{}"));
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());

    QVERIFY(!card.errorText());
    QCOMPARE(card.profile() ? card.profile()->name : QStringLiteral("-"), profileName);
    // The business profile is requested in one case only, when brands are neither required nor
    // present. In the other three the count has to be 0.
    QCOMPARE(m_backend.count("GET", kProfilePath), brandRequired || withBrand ? 0 : 1);
    QCOMPARE(opt(card.brandScope()), scope);
    const QByteArray target = targetOf(m_backend, "GET", kBranchesPath);
    // Takes the part after the question mark; a target without one gives an empty query, which is
    // what the rows without a brand expect.
    QCOMPARE(target.contains('?') ? target.mid(target.indexOf('?') + 1) : QByteArray(), branchQuery);
    // Scoped to brand A, brand B's branch stays out; without brands every branch is listed.
    QCOMPARE(card.branches().size(), withBrand ? 1 : 2);
    if (!withBrand && brandRequired)
        QVERIFY(!card.canAddBranch());

    // Needed for the fake dialog to save at all, since with no typed links it counts as cancelled.
    ui.typedLinks.insert(QStringLiteral("tiktok"), QStringLiteral("https://tiktok.com/@copper"));
    runTask(card.editSocialLinks());
    QCOMPARE(ui.linkDialogs, linksPath.isEmpty() ? 0 : 1);
    // The sum proves that one save went out in total. Together with the count for linksPath below,
    // it follows that the other place received none.
    QCOMPARE(m_backend.count("PUT", kProfileLinksPath) + m_backend.count("PUT", brandLinksPath(kBrandA)),
             linksPath.isEmpty() ? 0 : 1);
    if (!linksPath.isEmpty())
        QCOMPARE(m_backend.count("PUT", linksPath), 1);
}

// The brand in scope is always brand A here; the rows vary the role and the brand in the user's
// profile.
void BusinessSettingsTest::rights_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("profileBrand");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("editLinks");
    QTest::addColumn<bool>("branchSection");

    // clang-format off
    QTest::newRow("owner") << "TENANT_OWNER" << "" << true << true << true;
    QTest::newRow("manager of the selected brand") << "BRANCH_MANAGER" << kBrandA << true << true << false;
    // The card is still shown, but links may be edited only when the manager's own brand is the
    // one in scope. A manager without a brand is treated the same way.
    QTest::newRow("manager of another brand") << "BRANCH_MANAGER" << kBrandB << true << false << false;
    QTest::newRow("manager without a brand") << "BRANCH_MANAGER" << "" << true << false << false;
    // Being hidden from the session doesn't stop the model: the test loads it anyway and expects
    // no rights and no branch requests.
    QTest::newRow("dispatcher sees nothing") << "DISPATCHER" << "" << false << false << false;
    // clang-format on
}

void BusinessSettingsTest::rights()
{
    QFETCH(QString, role);
    QFETCH(QString, profileBrand);
    QFETCH(bool, shown);
    QFETCH(bool, editLinks);
    QFETCH(bool, branchSection);
    m_fixture->signIn(QStringLiteral("t-1"), role, profileBrand);
    serveTenant(m_backend, {true, true});
    // Asked before a card exists, because the answer depends on the session alone.
    QCOMPARE(BusinessSettingsCardModel::isShownToSession(), shown);
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());
    QCOMPARE(opt(card.brandScope()), kBrandA);
    QCOMPARE(card.canEditSocials(), editLinks);
    // Branches and usage aren't merely hidden from managers; they may not even be requested. How
    // often the owner's card asks doesn't matter here.
    QCOMPARE(m_backend.count("GET", kBranchesPath) > 0, branchSection);
    QCOMPARE(m_backend.count("GET", kUsagePath) > 0, branchSection);
    QCOMPARE(card.branches().isEmpty(), !branchSection);
}

// Adding needs a known count below the limit and, where the tenant requires it, a brand in scope.
// The last column is the count as text, with a dash for an unknown one.
void BusinessSettingsTest::addEnablement_data()
{
    QTest::addColumn<bool>("brandRequired");
    QTest::addColumn<bool>("withBrand");
    QTest::addColumn<QByteArray>("used");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<QString>("count");

    // clang-format off
    QTest::newRow("room left") << false << true << QByteArray("2") << 3 << true << "2 / 3";
    QTest::newRow("at the limit") << false << true << QByteArray("3") << 3 << false << "3 / 3";
    // The used value is pasted into the answer as raw JSON, so this one arrives as the string "1"
    // and still has to count as 1.
    QTest::newRow("count as text") << false << true << QByteArray("\"1\"") << 3 << true << "1 / 3";
    // 2.0 is below the limit of 3, yet it isn't taken as a count, and an unknown count forbids
    // adding.
    QTest::newRow("count as a decimal is no count") << false << true << QByteArray("2.0") << 3 << false << "— / 3";
    QTest::newRow("no count") << false << true << QByteArray() << 3 << false << "— / 3";
    // With 0 of 3 used there is plenty of room, so the missing brand alone blocks adding.
    QTest::newRow("brand required, none in scope") << true << false << QByteArray("0") << 3 << false << "0 / 3";
    // clang-format on
}

void BusinessSettingsTest::addEnablement()
{
    QFETCH(bool, brandRequired);
    QFETCH(bool, withBrand);
    QFETCH(QByteArray, used);
    QFETCH(int, limit);
    QFETCH(bool, canAdd);
    QFETCH(QString, count);
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {brandRequired, withBrand, used, limit});
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    // Nothing is known before the load, and unknown has to mean no.
    QVERIFY(!card.canAddBranch()); // still loading
    runTask(card.load());
    QCOMPARE(card.canAddBranch(), canAdd);
    const std::optional<qint64> n = card.branchesUsed();
    // A missing limit would show as -1, which no row expects, so it can't pass for a real one.
    const QString shown = (n ? QString::number(*n) : QStringLiteral("—")) + QStringLiteral(" / ")
        + QString::number(card.branchLimit().value_or(-1));
    QCOMPARE(shown, count);
}

// Runs the form model itself instead of the card's dialog, first with a refused link and then with
// a good one. The same form has to stay usable after the refusal.
void BusinessSettingsTest::linksSendAllFourKeys()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {false, true});
    m_backend.on("PUT", brandLinksPath(kBrandA), FakeBackend::json(200, "{}"));
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());

    // The stored link shows; an insecure one is refused with its key, nothing sent.
    SocialLinksFormModel form(*card.profile(), card.brandScope());
    QCOMPARE(form.text(QStringLiteral("facebook")), QStringLiteral("https://facebook.com/copper"));
    form.setText(QStringLiteral("instagram"), QStringLiteral("http://instagram.com/copper"));
    // The refusal comes from the form: the count below shows that no request went out for the http
    // link.
    QVERIFY(!runTask(form.save()));
    QCOMPARE(form.errorText().value_or(QString()),
             QStringLiteral("Use an absolute HTTPS URL without credentials for instagram."));
    QVERIFY(!form.isSaving());
    QCOMPARE(m_backend.count("PUT", brandLinksPath(kBrandA)), 0);

    // A field holding only blanks means the link is removed, so facebook has to be sent as null
    // although the brand has one stored.
    form.setText(QStringLiteral("facebook"), QStringLiteral("  "));
    form.setText(QStringLiteral("instagram"), QStringLiteral(" https://instagram.com/copper "));
    QVERIFY(runTask(form.save()));
    const QByteArray expected = "{\"facebook\":null,\"instagram\":\"https:/"
                                "/instagram.com/copper\","
                                "\"tiktok\":null,\"youtube\":null}";
    // tiktok and youtube were never touched and still go out as null. The texts are compared
    // exactly, which also fixes the order of the keys.
    QCOMPARE(bodyOf(m_backend, "PUT", brandLinksPath(kBrandA)), expected);
    QCOMPARE(SocialLinksFormModel::labelFor(QStringLiteral("tiktok")), QStringLiteral("TikTok"));
    QCOMPARE(SocialLinksFormModel::labelFor(QStringLiteral("youtube")), QStringLiteral("YouTube"));
    QCOMPARE(SocialLinksFormModel::labelFor(QStringLiteral("facebook")), QStringLiteral("Facebook"));
}

void BusinessSettingsTest::addAtLimitFailsOnTheCard()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {false, true, "2", 3});
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());
    QVERIFY(card.canAddBranch());
    // Someone else added one meanwhile: the check at the press refuses before any dialog.
    m_backend.on("GET", kUsagePath, FakeBackend::json(200, R"({"branches":3})"));
    // The card's own count still says 2 of 3. The press has to ask the backend again, where it
    // finds 3 of 3.
    runTask(card.addBranch());
    // The backend answered the usage request with 200, so this 409 text is made on the client from
    // the comparison with the limit.
    QCOMPARE(card.errorText().value_or(QString()), QStringLiteral("[409] The branches limit has been reached."));
    QVERIFY(ui.branchForms.isEmpty());
}

// The dialog's result decides about reloading: false leaves the card as it is, true loads it
// again. Usage requests serve as the measure, since a card load makes them.
void BusinessSettingsTest::savedFormReloads()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {true, true});
    FakeBusinessUi ui;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());
    // Kept as a starting value, so the checks below don't depend on how many requests the first
    // load took.
    const int loads = m_backend.count("GET", kUsagePath);

    runTask(card.editBranch(card.branches().constFirst()));
    QCOMPARE(ui.branchForms.size(), 1);
    // The presence of a branch is what makes the form an edit; the form for a new branch, further
    // down, must come without one.
    QVERIFY(ui.branchForms[0].branch);
    QCOMPARE(opt(ui.branchForms[0].brandId), kBrandA);
    QVERIFY(ui.branchForms[0].brandRequired);
    QCOMPARE(m_backend.count("GET", kUsagePath), loads); // closed with false: no reload

    ui.branchFormResult = true;
    runTask(card.addBranch());
    QCOMPARE(ui.branchForms.size(), 2);
    QVERIFY(!ui.branchForms[1].branch);
    // The capacity check counted once, the reload once more.
    QCOMPARE(m_backend.count("GET", kUsagePath), loads + 2);
}

// An added branch goes by POST to the list, an edited one by PUT to its own path, and both with
// the same members in the same order.
void BusinessSettingsTest::formBodies_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // clang-format off
    QTest::newRow("add") << true << QByteArray("POST") << kBranchesPath
        << QByteArray(R"({"name":"Johar Town","address":"3 Canal Road","phone":"+92 (42) 111-2222",)"
                      R"("email":"johar@copper.example","latitude":31.47,"longitude":74,"deliveryRadiusKm":5,)"
                      R"("minimumOrderValueOverride":null,"brandId":")" + kBrandA.toUtf8() + R"(",)"
                      R"("deliveryEnabled":true,"pickupEnabled":true,"active":true})");
    // Numbers that nobody edited keep their stored spelling, 74.0 and 6.0, whereas typed ones are
    // sent as typed. The nested branchOverride of 1500 becomes the flat minimumOrderValueOverride.
    QTest::newRow("edit keeps the branch's own brand and stored numbers") << false << QByteArray("PUT") << QByteArray(kBranchesPath + '/' + kBranch1.toUtf8())
        << QByteArray(R"({"name":"Gulberg","address":"12 Main","phone":"+92 42 1234567","email":"g@copper.example",)"
                      R"("latitude":31.5,"longitude":74.0,"deliveryRadiusKm":6.0,"minimumOrderValueOverride":1500,)"
                      R"("brandId":")" + kBrandA.toUtf8() + R"(","deliveryEnabled":true,"pickupEnabled":false,"active":false})");
    // clang-format on
}

void BusinessSettingsTest::formBodies()
{
    QFETCH(bool, adding);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {true, true});
    // Only the expected method on the expected path has an answer for the save, so a form that
    // sends elsewhere has nothing scripted to succeed with.
    m_backend.on(method, path, FakeBackend::json(adding ? 201 : 200, "{}"));

    BranchFormParams params;
    if (!adding)
        params.branch = objectOf(kEditedBranch);
    // The form's brand is another one: an edited branch keeps its own.
    params.brandId = adding ? kBrandA : kBrandB;
    params.brandRequired = true;
    BranchFormModel form(params);
    if (adding) {
        typeNewBranch(form);
    } else {
        // The stored number has to show with its decimal; turned into a double and back it could
        // come out as 74, and the body would change without an edit.
        QCOMPARE(form.text(QStringLiteral("longitude")), QStringLiteral("74.0"));
        QCOMPARE(form.text(QStringLiteral("minimumOrderValueOverride")), QStringLiteral("1500"));
        QVERIFY(form.deliveryEnabled() && !form.pickupEnabled() && !form.isActive());
    }
    QVERIFY(runTask(form.save()));
    QCOMPARE(bodyOf(m_backend, method, path), body);
    // The quota matters for a new branch only: adding asks for the usage once before sending,
    // editing doesn't ask. No card is loaded here, so the request is the form's own.
    QCOMPARE(m_backend.count("GET", kUsagePath), adding ? 1 : 0);
    QVERIFY(!form.isSaving());
}

// Follows a form through two refusals made on the client. The first still needs the usage answer;
// the second fails in validation, before the quota is looked at.
void BusinessSettingsTest::quotaRefusalSendsNothing()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {false, true, "3", 3});
    // No branch, brand A, and no brand required: a form for adding.
    BranchFormModel form({std::nullopt, kBrandA, false});
    typeNewBranch(form);
    QVERIFY(!runTask(form.save()));
    QCOMPARE(form.errorText().value_or(QString()), QStringLiteral("[409] The branches limit has been reached."));
    QCOMPARE(m_backend.count("POST", kBranchesPath), 0);
    // Nothing was sent, so the user may correct the form and try again, and closing it reports
    // that the list needs no reload.
    QVERIFY(form.isEditable());
    QCOMPARE(form.closeResult(), false);

    // A blank required field fails before any request at all.
    m_backend.clearRequests();
    form.setText(QStringLiteral("name"), QString());
    QVERIFY(!runTask(form.save()));
    QCOMPARE(form.errorText().value_or(QString()), QStringLiteral("name is required."));
    // The records were cleared after the first refusal, so even a usage request would show up
    // here.
    QCOMPARE(m_backend.requests().size(), 0);
}

// The same four failures for adding and for editing. Whether the result counts as uncertain
// depends on both: a lost answer to a POST may hide a branch that was created, and sending again
// could create a second one, while a PUT repeats the same values on the same branch.
void BusinessSettingsTest::formFailures_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("failure"); // "timeout", "closed", or a status
    QTest::addColumn<bool>("uncertain");
    QTest::addColumn<QString>("error"); // "*": any text but the uncertain one

    const QString uncertainText = BranchFormModel::uncertainMessage;
    // clang-format off
    QTest::newRow("create times out") << true << "timeout" << true << uncertainText;
    QTest::newRow("create loses the connection") << true << "closed" << true << uncertainText;
    // A server error leaves open whether the branch was stored, so it is treated like a lost
    // answer.
    QTest::newRow("create gets a server error") << true << "500" << true << uncertainText;
    // With a 400 the server has clearly said no, so the form shows its message and stays editable.
    QTest::newRow("create is refused") << true << "400" << false << "[400] Bad branch";
    // The star leaves the wording open, since these two failures carry no message from the server.
    QTest::newRow("edit times out") << false << "timeout" << false << "*";
    QTest::newRow("edit loses the connection") << false << "closed" << false << "*";
    QTest::newRow("edit gets a server error") << false << "500" << false << "[500] Bad branch";
    QTest::newRow("edit is refused") << false << "400" << false << "[400] Bad branch";
    // clang-format on
}

void BusinessSettingsTest::formFailures()
{
    QFETCH(bool, adding);
    QFETCH(QString, failure);
    QFETCH(bool, uncertain);
    QFETCH(QString, error);
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {false, true});
    const QByteArray method = adding ? "POST" : "PUT";
    const QByteArray path = adding ? kBranchesPath : QByteArray(kBranchesPath + '/' + kBranch1.toUtf8());
    // The words "timeout" and "closed" turn into status 0 here, which doesn't matter because the
    // branches below replace the reply in those two cases.
    FakeBackend::Reply reply = FakeBackend::json(failure.toInt(), R"({"message":"Bad branch"})");
    if (failure == u"timeout")
        reply = {.stall = true};
    else if (failure == u"closed")
        reply = {.status = 200, .body = QByteArray(400, ' '), .closeMidway = true};
    m_backend.on(method, path, reply);

    BranchFormParams params;
    if (!adding)
        params.branch = objectOf(kEditedBranch);
    params.brandId = kBrandA;
    BranchFormModel form(params);
    if (adding)
        typeNewBranch(form);
    // Started but not awaited, because the timeout case has to act while the request is under way.
    QCoro::Task<bool> saving = form.save();
    // The request must have reached the backend before the clock is moved. Advancing earlier would
    // test a form that has not sent anything yet.
    QTRY_COMPARE(m_backend.count(method, path), 1);
    // The fixture's clock is moved by hand, so the 30 seconds pass without the test waiting for
    // them.
    if (failure == u"timeout")
        m_fixture->clock.advance(std::chrono::seconds(30));
    QVERIFY(!runTask(std::move(saving)));

    QCOMPARE(form.isResultUncertain(), uncertain);
    QVERIFY(form.requestSent());
    // An uncertain form is locked, whereas a plain failure can be corrected and sent again.
    QCOMPARE(form.isEditable(), !uncertain);
    QVERIFY(!form.isSaving());
    // For the star, some text must be shown, and it must not be the message that locks the form.
    if (error == u"*")
        QVERIFY(!form.errorText().value_or(QString()).isEmpty() && form.errorText() != BranchFormModel::uncertainMessage);
    else
        QCOMPARE(form.errorText().value_or(QString()), error);
    // Every failure here reached the network: closing reloads the list.
    QCOMPARE(form.closeResult(), true);
    // An uncertain form never sends again.
    if (uncertain) {
        // The count stays at 1: the second save() has to fail without a request.
        QVERIFY(!runTask(form.save()));
        QCOMPARE(m_backend.count(method, path), 1);
    }
}

// Rights have to be checked when an action runs, not just when the card was loaded or the form was
// opened. Both are prepared as an owner and then used as a manager.
void BusinessSettingsTest::nonOwnerSendsNothing()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {true, true});
    FakeBusinessUi ui;
    // If a dialog were opened against the rules, it would report success and lead to a reload,
    // which the request count would show.
    ui.branchFormResult = true;
    BusinessSettingsCardModel card(&ui);
    runTask(card.load());
    BranchFormModel form({std::nullopt, kBrandA, true});
    typeNewBranch(form);

    // The account changes to a manager while the card and the form are open.
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("BRANCH_MANAGER"), kBrandA);
    // Drops what the owner's load recorded, so that 0 covers adding, editing and saving after the
    // change of account.
    m_backend.clearRequests();
    runTask(card.addBranch());
    runTask(card.editBranch(objectOf(kEditedBranch)));
    QVERIFY(!runTask(form.save()));
    QVERIFY(ui.branchForms.isEmpty());
    QCOMPARE(m_backend.requests().size(), 0);
}

// The links action's icon is in the accent colour: another palette shows on the open card at
// once, as on a card built afresh.
void BusinessSettingsTest::linksIconFollowsThePalette()
{
    MemoryPreferencesStore store;
    AdminAppearanceService appearance(&store);
    AdminAppearanceService::setInstance(&appearance);
    // Runs on early returns from a failed check as well. It is declared after appearance and
    // therefore runs before that object is destroyed, so the static pointer never outlives it.
    const auto restore = qScopeGuard([] { AdminAppearanceService::setInstance(nullptr); });
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {true, true});
    BusinessSettingsCard card(nullptr, std::make_unique<FakeBusinessUi>());
    QWidget *links = nullptr;
    QTRY_VERIFY((links = settledLinksAction(card)));
    // Taken before the palette changes, as proof that the colour really differs afterwards.
    const QImage before = links->grab().toImage();

    const auto mint = paletteChanges(QStringLiteral("Mint"));
    QVERIFY(mint);
    runTaskVoid(appearance.update(*mint));
    BusinessSettingsCard fresh(nullptr, std::make_unique<FakeBusinessUi>());
    QWidget *freshLinks = nullptr;
    QTRY_VERIFY((freshLinks = settledLinksAction(fresh)));
    // It is still the same widget, so the card wasn't rebuilt and the new colour must have reached
    // the existing action.
    QCOMPARE(settledLinksAction(card), links);
    const QImage after = links->grab().toImage();
    QVERIFY(after != before);
    // Being different isn't enough: the image has to match an action that has known the new
    // palette from the start.
    QCOMPARE(after, freshLinks->grab().toImage());
}

// Walks through the real page: it waits for the card, refuses an incomplete branch, closes that
// form with Escape, and opens and rejects the links dialog. The loaded card and both dialogs are
// saved as screenshots.
void BusinessSettingsTest::settingsPageRenders()
{
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    serveTenant(m_backend, {true, true});
    // Takes the place of the branch answer from serveTenant(): both branches now belong to brand
    // A, so the card lists two rows. Neither has an address, which the form check below relies on.
    m_backend.on("GET", QByteArray(kBranchesPath),
                 FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","brandId":"%2","name":"Copper Pot - Gulberg",)"
                                                       R"("contactNumber":"+92 42 35761234","isActive":true},)"
                                                       R"({"id":"%3","brandId":"%2","name":"Copper Pot - Model Town",)"
                                                       R"("phone":"+92 42 35169876","isActive":false}]})")
                                            .arg(kBranch1, kBrandA, kBranch2)
                                            .toUtf8()));
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 860);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 860);
    // The brand list is loaded before the page exists, so the page starts with a known brand.
    runTask(RestaurantBrandService::instance().ensureLoaded());
    // A branch chosen up front: the page does not start again for a branch of its own choosing.
    BranchService::instance().setSelectedBranchId(kBranch1);
    // The selection is kept in two values, and the wait below compares the page with this one.
    BranchService::instance().setSelectedBranchIdForApi(kBranch1);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    QTRY_VERIFY(screen->page() && screen->page()->pageState() == SettingsPageState::loaded
                && screen->page()->model()->selectedBranchId() == BranchService::instance().selectedBranchIdForApi());
    // The page may still be rebuilt once for the branch it picked (the brand list is published
    // again too): find the card afresh until one has settled.
    QPointer<BusinessSettingsCard> card;
    // Looks the card up again on each call and stores it in the QPointer outside, so a rebuilt
    // page yields the new card. The key must name brand A and the second branch's edit button must
    // exist, since a finished model alone doesn't mean that the rows are built.
    const auto cardReady = [&] {
        card = screen->findChild<BusinessSettingsCard *>();
        return card && card->property("businessSettingsKey").toString() == QStringLiteral("business-settings-") + kBrandA
            && !card->model()->isLoading()
            && card->findChild<QWidget *>(QStringLiteral("business-settings-edit-branch-1"));
    };
    QTRY_VERIFY(cardReady());
    // The card can be ready and then be replaced. Waiting and checking once more keeps the clicks
    // below from going to a card that is about to disappear.
    QTest::qWait(200);
    QTRY_VERIFY(cardReady());
    saveScreenshot(&window, QStringLiteral("business/settings_card"));

    QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("business-settings-edit-branch-0")), Qt::LeftButton);
    OnboardingFormDialog *form = nullptr;
    QTRY_VERIFY((form = window.findChild<OnboardingFormDialog *>(QStringLiteral("branch-form"))));
    QTRY_VERIFY(form->isVisible());
    QCOMPARE(form->findChild<QLineEdit *>(QStringLiteral("branch-form-name"))->text(), QStringLiteral("Copper Pot - Gulberg"));
    QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("onboarding-form-primary")), Qt::LeftButton);
    // The listed branch has a name and a phone but no address, so saving stops at the first
    // missing field and the dialog stays open.
    QTRY_VERIFY(form->errorText().has_value());
    QCOMPARE(*form->errorText(), QStringLiteral("address is required."));
    QTest::qWait(50); // the paired fields settle side by side after their first resize
    saveScreenshot(&window, QStringLiteral("business/branch_form"));
    // Escape closes like "Close": nothing was sent, so no reload.
    const int usageLoads = m_backend.count("GET", kUsagePath);
    // The dialog may be deleted once it is closed, and a QPointer turns null then. That is why the
    // wait tests the pointer before it calls isFinished().
    QPointer<OnboardingFormDialog> closing(form);
    QTest::keyClick(form, Qt::Key_Escape);
    QTRY_VERIFY(!closing || closing->isFinished());
    QCOMPARE(m_backend.count("GET", kUsagePath), usageLoads);

    QTest::mouseClick(card->findChild<QWidget *>(QStringLiteral("business-settings-edit-links")), Qt::LeftButton);
    OnboardingFormDialog *links = nullptr;
    QTRY_VERIFY((links = window.findChild<OnboardingFormDialog *>(QStringLiteral("social-links-dialog"))));
    QTRY_VERIFY(links->isVisible());
    QCOMPARE(links->findChild<QLineEdit *>(QStringLiteral("social-links-facebook"))->text(),
             QStringLiteral("https://facebook.com/copper"));
    QTest::qWait(50);
    saveScreenshot(&window, QStringLiteral("business/social_links"));
    // Closed without saving; the count that follows covers the links path too, because it begins
    // with the brands path.
    links->reject();
    QCOMPARE(countPrefix(m_backend, "PUT", "/api/v1/menu/brands"), 0);
    // Both settings are static and would otherwise carry over into tests that run later.
    FormFactorRules::setForced(std::nullopt);
    AppMotion::setAnimationsEnabled(true);
}

#include "business_settings_test.moc"
// "Manage Printers" holds the page's buttons until printer management closes.
void BusinessSettingsTest::settingsOpensPrinterManagement()
{
    // A manager without a brand in the profile: printer management has to be reachable without the
    // owner's rights.
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("BRANCH_MANAGER"));
    serveTenant(m_backend, {false, true});
    AppMotion::setAnimationsEnabled(false);
    QWidget window;
    window.resize(1100, 760);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1100, 760);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    // The page shows its cards once the branch list has come.
    AppElevatedButton *button = nullptr;
    QTRY_VERIFY((button = screen->findChild<AppElevatedButton *>(QStringLiteral("settings-manage-printers"))));
    // The button can exist before it may be used, and a click on a disabled button would do
    // nothing.
    QTRY_VERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    PrinterManagementScreen *printers = nullptr;
    QTRY_VERIFY((printers = window.findChild<PrinterManagementScreen *>()));
    QTRY_VERIFY(printers->isVisible());
    // Still disabled while printer management is on top, so a second press can't open it twice.
    QVERIFY(!button->isEnabled());
    // Closing the upper screen is what has to release the page's buttons again.
    QVERIFY(navigator->pop());
    // The page may have been built afresh meanwhile: ask for the button again.
    QTRY_VERIFY((button = screen->findChild<AppElevatedButton *>(QStringLiteral("settings-manage-printers")))
                && button->isEnabled());
}

KORVELIN_TEST(BusinessSettingsTest)

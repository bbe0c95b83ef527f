/*
 * Runs the brand management models against a fake HTTP backend: the onboarding card, brand page,
 * brand form, assignments and accounts. A test registers routes, builds a model on a fake UI,
 * drives it with runTask, then compares the model's state, the messages shown and the requests the
 * backend recorded. The backend, base URL override and fake file picker last for the whole class,
 * while routes, requests and the signed-in session are renewed before each test or data row.
 * Routes must therefore be set inside the test, before the call that needs them.
 */
#include "support/test_registry.h"

#include "scope/scope_fixture.h"

#include "platform/file_picker.h"
#include "screen_models/brand_management/brand_accounts_model.h"
#include "screen_models/brand_management/brand_assignments_model.h"
#include "screen_models/brand_management/brand_form_model.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace scope_test;

namespace {

// These paths serve both as route keys and as filters over the recorded requests. The query is
// recorded apart from the path, so they must not contain one.
const QByteArray kBrandsCapsPath = "/api/v1/menu/tenant-capabilities";
const QByteArray kBrandsUsagePath = "/api/v1/admin/onboarding-usage";
const QByteArray kBrandsListPath = "/api/v1/menu/brands";
const QByteArray kBrandsDefaultPath = "/api/v1/admin/default-brand";

QByteArray brandsBrandPath(const QString &id)
{
    return kBrandsListPath + '/' + id.toUtf8();
}

// Builds one brand as the backend would list it. The values are pasted in without JSON escaping
// and the markers are filled in several passes, so an id or name must not contain quotes,
// backslashes or a percent sign followed by a digit. Without a logo argument the logoUrl key is
// still present, but blank.
QByteArray brandsBrandJson(const QString &id, const QString &name, int order, bool active = true,
                           const QString &logo = {})
{
    return QStringLiteral(R"({"id":"%1","name":"%2","sortOrder":%3,"isActive":%4,"logoUrl":"%5",)"
                          R"("businessType":"RESTAURANT","ownerName":"Ayesha","contactNumber":"+92 300 1"})")
        .arg(id, name)
        .arg(order)
        .arg(active ? QStringLiteral("true") : QStringLiteral("false"), logo)
        .toUtf8();
}

QByteArray brandsPage(const QList<QByteArray> &brands)
{
    QByteArray out = "{\"content\":[";
    for (int i = 0; i < brands.size(); ++i)
        out += (i ? "," : "") + brands.at(i);
    return out + "]}";
}

// The five brands used in the reorder and merge cases.
const QString kB1 = QStringLiteral("b1000000-0000-4000-8000-000000000001");
// The ids differ in their first two characters, which the tests use as short names, b1 to b5. They
// also keep the full UUID form, since deactivation refuses an id of another shape before sending
// anything.
const QString kB2 = QStringLiteral("b2000000-0000-4000-8000-000000000002");
const QString kB3 = QStringLiteral("b3000000-0000-4000-8000-000000000003");
const QString kB4 = QStringLiteral("b4000000-0000-4000-8000-000000000004");
const QString kB5 = QStringLiteral("b5000000-0000-4000-8000-000000000005");

// Registers the branch list, capabilities and usage, but not the brand list, which a test that
// loads brands has to add itself. Usage is fixed for the account kinds: with limits of 2 there is
// room for a manager and a rider, while dispatchers are full. The riders figure is sent as text,
// so number parsing is covered as well.
void serveBrandTenant(FakeBackend &backend, int usedBrands = 2, int limit = 5, bool onboarding = true,
                      const QString &defaultBrand = {})
{
    // The branch list the scope services reload after a brand write.
    backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
    // The third marker takes a whole key and value, or nothing, so without a default brand the
    // defaultBrandId key is absent and not blank.
    backend.on("GET", kBrandsCapsPath,
               FakeBackend::json(200, QStringLiteral(R"({"tenantId":"t-1","brandOnboardingEnabled":%1,"maxBrands":%2,)"
                                                     R"("maxManagers":2,"maxDispatchers":2,"maxRiders":2%3})")
                                          .arg(onboarding ? QStringLiteral("true") : QStringLiteral("false"))
                                          .arg(limit)
                                          .arg(defaultBrand.isEmpty() ? QString() : QStringLiteral(R"(,"defaultBrandId":"%1")").arg(defaultBrand))
                                          .toUtf8()));
    backend.on("GET", kBrandsUsagePath,
               FakeBackend::json(200, QStringLiteral(R"({"brands":%1,"managers":1,"dispatchers":2,"riders":"1"})").arg(usedBrands).toUtf8()));
}

QStringList idsOf(const QList<RestaurantBrand> &brands)
{
    QStringList out;
    for (const RestaurantBrand &b : brands)
        out.append(b.id().left(2));
    return out;
}

// Encodes a plain red image of the given size, so the logo tests work on a real PNG with known
// dimensions and need no image file.
QByteArray brandsPng(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One fake for three interfaces, so a test can hand the same object to the card, the page and a
// form and read all effects in one place. Each dialog call is logged as "kind:detail", with brand
// ids cut to two characters, and is answered at once from the fields below.
class FakeOnboardingUi : public TenantOnboardingUi, public BrandFormFeedback, public BrandAssignmentsFeedback
{
public:
    // Read when confirm runs, so a test may change the answer between two calls on the same model.
    bool confirmAnswer = true;
    bool formAnswer = false;
    QStringList calls;
    QStringList infos;
    QStringList errors;

    QCoro::Task<bool> openBrandForm(std::optional<RestaurantBrand> brand) override
    {
        calls.append(QStringLiteral("form:") + (brand ? brand->id().left(2) : QStringLiteral("new")));
        co_return formAnswer;
    }
    // The brand is taken by value because a coroutine keeps its own copy of such a parameter,
    // while a reference could outlive its object across a suspension.
    QCoro::Task<void> openAssignments(RestaurantBrand brand) override
    {
        calls.append(QStringLiteral("assign:") + brand.id().left(2));
        // The co_return is what makes this body a coroutine; without it the function would have to
        // build and return a Task itself.
        co_return;
    }
    QCoro::Task<void> deactivateBrand(RestaurantBrand brand) override
    {
        calls.append(QStringLiteral("deactivate:") + brand.id().left(2));
        co_return;
    }
    QCoro::Task<void> openAccounts(RestaurantBrand brand) override
    {
        calls.append(QStringLiteral("accounts:") + brand.id().left(2));
        co_return;
    }
    // Only the title is logged. The other two texts are accepted and ignored, so a change in their
    // wording does not fail a test.
    QCoro::Task<bool> confirm(QString title, QString, QString) override
    {
        calls.append(QStringLiteral("confirm:") + title);
        co_return confirmAnswer;
    }
    void showInfo(QString message) override { infos.append(message); }
    void showError(QString message) override { errors.append(message); }
};

// Answers the dialogs of the accounts page from preset fields and keeps what it was given for
// later checks. With chosen unset, choosing an assignment counts as cancelled; with no onForm
// callback, the account form counts as closed without saving.
class FakeAccountsUi : public BrandAccountsUi
{
public:
    bool deleteAnswer = true;
    std::optional<int> chosen;
    QList<BrandAccountAssignmentRow> rows;
    QStringList infos;
    QStringList errors;
    std::function<bool(BrandAccountFormModel *)> onForm;

    QCoro::Task<bool> confirmDelete(QString) override { co_return deleteAnswer; }
    QCoro::Task<std::optional<int>> chooseAssignment(QString, QList<BrandAccountAssignmentRow> offered) override
    {
        // Kept so that a test can check which rows were offered, and not only what happened after
        // the answer.
        rows = offered;
        std::optional<int> answer = chosen;
        co_return answer;
    }
    QCoro::Task<bool> openForm(BrandAccountFormModel *form) override
    {
        const bool saved = onForm ? onForm(form) : false;
        co_return saved;
    }
    void showInfo(QString message) override { infos.append(message); }
    void showError(QString message) override { errors.append(message); }
};

} // namespace

class BrandModelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mergeAndOrder();
    void reorder_data();
    void reorder();
    void addEnablement_data();
    void addEnablement();
    void defaultAndReactivation();
    void deactivation();
    void formLogoRule();
    void formLimits_data();
    void formLimits();
    void formBodies();
    void formLogoPreparation_data();
    void formLogoPreparation();
    void formReloadFailureAfterCreate();
    void splitUserIds_data();
    void splitUserIds();
    void assignmentPaths();
    void accountsRoomAndBodies();
    void accountsRemovalPositions();
    void ownerActionsAfterRoleChange();

private:
    void serveFiveBrands();

    FakeBackend m_backend;
    // Created in init() and dropped in cleanup(). It is declared after the backend, so even
    // without cleanup() it would be destroyed before the server object.
    std::unique_ptr<ScopeFixture> m_fixture;
    FakeFilePicker m_picker;
};

// The server has to start before its address is handed to ApiHandler. If this step fails, QTest
// runs none of the test functions, so nothing goes on against a missing backend.
void BrandModelsTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    FilePicker::setInstance(&m_picker);
}

// QTest calls this before each test and before each row of a data-driven test. Clearing the
// routes, requests and picked file keeps counts and answers from leaking between rows. The session
// starts as TENANT_OWNER because the actions under test are refused for other roles, as the last
// test shows for a branch manager.
void BrandModelsTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_picker.next.reset();
    m_fixture = std::make_unique<ScopeFixture>();
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
}

void BrandModelsTest::cleanup()
{
    m_fixture.reset();
}

// Both overrides are global. The picker is a member of this object, so its pointer must be
// withdrawn before the object dies, and the base URL must not go on pointing at this server for
// tests that run later.
void BrandModelsTest::cleanupTestCase()
{
    FilePicker::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Serves five active brands whose sort order equals their position, 0 to 4, so in the reorder
// cases a write is needed only where a brand's position changes.
void BrandModelsTest::serveFiveBrands()
{
    serveBrandTenant(m_backend);
    const QByteArray active = brandsPage({brandsBrandJson(kB1, "One", 0), brandsBrandJson(kB2, "Two", 1), brandsBrandJson(kB3, "Three", 2),
                                          brandsBrandJson(kB4, "Four", 3), brandsBrandJson(kB5, "Five", 4)});
    // The card asks for active and inactive brands separately on the same path, so the handler
    // tells them apart by the query. It runs later, during requests, and so must capture the page
    // by value.
    m_backend.onRequest("GET", kBrandsListPath, [active](const LoopbackHttpServer::RecordedRequest &request) {
        return FakeBackend::json(200, request.query.contains("active=false") ? QByteArray("{\"content\":[]}") : active);
    });
}

void BrandModelsTest::mergeAndOrder()
{
    serveBrandTenant(m_backend);
    // The inactive listing also carries an active brand with newer data; the later entry wins.
    const QByteArray active = brandsPage({brandsBrandJson(kB1, "Zeta", 2), brandsBrandJson(kB2, "beta", 1)});
    const QByteArray inactive = brandsPage({brandsBrandJson(kB3, "Alpha", 1, false), brandsBrandJson(kB1, "Zeta Kitchen", 2),
                                            QByteArray(R"({"name":"no id","isActive":false})")});
    m_backend.onRequest("GET", kBrandsListPath, [=](const LoopbackHttpServer::RecordedRequest &request) {
        return FakeBackend::json(200, request.query.contains("active=false") ? inactive : active);
    });
    FakeOnboardingUi ui;
    TenantOnboardingCardModel card(&ui);
    runTask(card.load());
    QVERIFY(!card.errorText());
    // Alpha (b3) and beta (b2) share sort order 1 and come in name order; Zeta has order 2 and
    // comes last. b1 is in both listings but appears once, and the entry without an id is dropped.
    QCOMPARE(idsOf(card.brands()), QStringList({"b3", "b2", "b1"}));
    QCOMPARE(card.brands().at(2).name(), QStringLiteral("Zeta Kitchen"));
    QCOMPARE(card.inactiveCount(), 1);
    // The last menu entry depends on the brand's state: b3 is inactive and can be reactivated, b2
    // is active and can be deactivated.
    QCOMPARE(card.menuFor(card.brands().at(0)).last().value, QStringLiteral("reactivate"));
    QCOMPARE(card.menuFor(card.brands().at(1)).last().value, QStringLiteral("deactivate"));
    // A label is trimmed and a known type gets its display spelling. CLOUD_KITCHEN keeps its
    // capitals and only has the underscore turned into a space.
    QCOMPARE(TenantOnboardingCardModel::businessTypeLabel(QStringLiteral(" pharmacy ")), QStringLiteral("Pharmacy"));
    QCOMPARE(TenantOnboardingCardModel::businessTypeLabel(QStringLiteral("CLOUD_KITCHEN")), QStringLiteral("CLOUD KITCHEN"));

    // A failed later load keeps the brands and drops the capabilities.
    m_backend.on("GET", kBrandsCapsPath, FakeBackend::json(500, R"({"message":"down"})"));
    runTask(card.load());
    QCOMPARE(card.errorText().value_or(QString()), TenantOnboardingCardModel::capabilitiesUnavailableMessage);
    QCOMPARE(card.brands().size(), 3);
    QVERIFY(!card.capabilities());
    // The usage route still reports 2 brands, but without the capabilities there is no limit to
    // compare it with, so adding has to be off.
    QVERIFY(!card.canAddBrand());
}

void BrandModelsTest::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");          // as the list reports a drop: counted before the removal
    QTest::addColumn<QString>("failing"); // brand whose write fails; empty: none
    QTest::addColumn<QString>("writes");  // "brand=order" in the order sent

    // clang-format off
    QTest::newRow("third to the top") << 2 << 0 << "" << "b3=0,b1=1,b2=2";
    // The target counts the row being moved, so 3 means index 2 once b1 is taken out: b2, b3, b1,
    // b4, b5. The last two keep orders 3 and 4 and are not written.
    QTest::newRow("first below the third") << 0 << 3 << "" << "b2=0,b3=1,b1=2";
    // Dropping index 1 at 2 lands on index 1 again. Nothing changes, so neither a write nor a
    // reload is expected.
    QTest::newRow("dropped on its own place") << 1 << 2 << "" << "";
    // The new order is b5, b1, b2, b3, b4. The write for b5 succeeds and the one for b1 is
    // refused, so the other three are not attempted; b5=0 stays written.
    QTest::newRow("failure stops the walk") << 4 << 0 << "b1" << "b5=0,b1=1";
    // clang-format on
}

void BrandModelsTest::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, failing);
    QFETCH(QString, writes);
    serveFiveBrands();
    for (const QString &id : {kB1, kB2, kB3, kB4, kB5}) {
        // Every text starts with the empty text, so without the second test all the brands would
        // fail in the rows that name none.
        const bool fails = id.startsWith(failing) && !failing.isEmpty();
        m_backend.on("PUT", brandsBrandPath(id),
                     fails ? FakeBackend::json(400, R"({"message":"Order locked"})") : FakeBackend::json(200, "{}"));
    }
    FakeOnboardingUi ui;
    TenantOnboardingCardModel card(&ui);
    runTask(card.load());
    // Loading the card has already fetched the capabilities, so reloads are counted from here.
    const int loads = m_backend.count("GET", kBrandsCapsPath);
    runTask(card.reorder(from, to));

    QStringList sent;
    for (const auto &request : m_backend.requests()) {
        if (request.method != "PUT")
            continue;
        const bj::object body = objectOf(request.body);
        // Skips the list path and its slash and keeps two characters, so a write to the third
        // brand with order 0 reads "b3=0".
        sent.append(QString::fromUtf8(request.path.mid(kBrandsListPath.size() + 1, 2)) + u'='
                    + jsonTextForm(body.at("sortOrder")));
    }
    QCOMPARE(sent.join(u','), writes);
    // One reload is expected whenever something was written, also after a failure, because part of
    // the new order may then already be stored.
    QCOMPARE(m_backend.count("GET", kBrandsCapsPath), loads + (writes.isEmpty() ? 0 : 1));
    if (failing.isEmpty())
        QVERIFY(!card.errorText());
    else
        QCOMPARE(card.errorText().value_or(QString()), QString(TenantOnboardingCardModel::orderFailedPrefix + u"[400] Order locked"));
    // The busy state has to end on the failing path too, or the card would stay locked after a
    // refused write.
    QVERIFY(!card.isBusy());
}

void BrandModelsTest::addEnablement_data()
{
    QTest::addColumn<int>("used");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("onboarding");
    QTest::addColumn<bool>("canAdd");
    QTest::addColumn<bool>("limitReached");

    QTest::newRow("room") << 4 << 5 << true << true << false;
    QTest::newRow("5 of 5") << 5 << 5 << true << false << true;
    // Adding is refused here although only 1 of 5 brands is used, so limitReached must stay false:
    // the two reasons are reported apart.
    QTest::newRow("onboarding disabled") << 1 << 5 << false << false << false;
}

// The listing holds a single brand in every row while the usage says 4, 5 or 1. The count and the
// limit check must therefore come from the usage figure and not from the length of the list.
void BrandModelsTest::addEnablement()
{
    QFETCH(int, used);
    QFETCH(int, limit);
    QFETCH(bool, onboarding);
    QFETCH(bool, canAdd);
    QFETCH(bool, limitReached);
    serveBrandTenant(m_backend, used, limit, onboarding);
    m_backend.on("GET", kBrandsListPath, FakeBackend::json(200, brandsPage({brandsBrandJson(kB1, "One", 0)})));
    FakeOnboardingUi ui;
    TenantOnboardingCardModel card(&ui);
    // Before the first load no capabilities are known, and adding must be off until they are.
    QVERIFY(!card.canAddBrand());
    runTask(card.load());
    QCOMPARE(card.canAddBrand(), canAdd);
    QCOMPARE(card.limitReached(), limitReached);
    QCOMPARE(card.brandsUsed().value_or(-1), used);
}

// The tenant uses 5 of 5 brands and its default, b2, is inactive, so one setup covers both a
// default that cannot apply and a reactivation with no room left.
void BrandModelsTest::defaultAndReactivation()
{
    serveBrandTenant(m_backend, 5, 5, true, kB2);
    m_backend.on("GET", kBrandsListPath, FakeBackend::json(200, brandsPage({brandsBrandJson(kB1, "One", 0), brandsBrandJson(kB2, "Two", 1, false)})));
    m_backend.on("PUT", kBrandsDefaultPath, FakeBackend::json(200, "{}"));
    FakeOnboardingUi ui;
    TenantOnboardingCardModel card(&ui);
    runTask(card.load());
    // The default names an inactive brand: "Automatic".
    QCOMPARE(card.defaultChoice(), QString());
    runTask(card.setDefaultBrand(std::nullopt));
    QCOMPARE(m_backend.requests().last().method, QByteArray("GET")); // reloaded after the write
    // Clearing the default has to send an explicit null; an empty object would not say that the
    // value is to be removed. The whole record is searched because the reload adds requests after
    // the write.
    bool sentNull = false;
    for (const auto &request : m_backend.requests())
        sentNull = sentNull || (request.path == kBrandsDefaultPath && request.body == R"({"defaultBrandId":null})");
    QVERIFY(sentNull);

    // Reactivating at the brand limit fails with the quota message and writes nothing.
    runTask(card.menuAction(card.brands().at(1), QStringLiteral("reactivate")));
    // The question comes before the quota check: the user confirms first and only then learns that
    // the limit is reached.
    QCOMPARE(ui.calls.last(), QStringLiteral("confirm:Reactivate brand?"));
    // No PUT for b2 is recorded, so this 409 text is the model's own result from the quota check
    // and not an answer to a write.
    QCOMPARE(card.errorText().value_or(QString()), QStringLiteral("[409] The brands limit has been reached."));
    QCOMPARE(m_backend.count("PUT", brandsBrandPath(kB2)), 0);
    QVERIFY(!card.isBusy());
}

// Covers a declined question, a confirmed one and an id the model refuses. The page works on the
// brand it is handed, so no load is needed first.
void BrandModelsTest::deactivation()
{
    serveFiveBrands();
    m_backend.on("PUT", brandsBrandPath(kB1), FakeBackend::json(200, "{}"));
    m_backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
    FakeOnboardingUi ui;
    BrandManagementModel page(&ui);
    const RestaurantBrand brand = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 0)));
    ui.confirmAnswer = false;
    runTask(page.deactivate(brand));
    QCOMPARE(m_backend.count("PUT", brandsBrandPath(kB1)), 0);
    // Declining is not an error and not news: no message of either kind may appear.
    QVERIFY(ui.infos.isEmpty() && ui.errors.isEmpty());

    ui.confirmAnswer = true;
    runTask(page.deactivate(brand));
    QCOMPARE(m_backend.count("PUT", brandsBrandPath(kB1)), 1);
    // The write carries only isActive. Sending other fields too could overwrite values that
    // changed since the brand was read.
    for (const auto &request : m_backend.requests()) {
        if (request.method == "PUT")
            QCOMPARE(request.body, QByteArray(R"({"isActive":false})"));
    }
    QCOMPARE(ui.infos, QStringList({"Brand deactivated."}));

    // The confirm answer is still true here, so it is the id check that stops the call before a
    // request is sent.
    const RestaurantBrand odd = RestaurantBrand::fromMap(objectOf(brandsBrandJson(QStringLiteral("not-a-uuid"), "Odd", 0)));
    m_backend.clearRequests();
    runTask(page.deactivate(odd));
    QCOMPARE(m_backend.count("PUT", "/api/v1/menu/brands/not-a-uuid"), 0);
    QCOMPARE(ui.errors, QStringList({"Brand id must be a valid UUID."}));
}

// Removing a stored logo does not leave a brand without one ready to save: the form reports that
// it has no logo and asks for a replacement. An untouched stored logo needs no status text.
void BrandModelsTest::formLogoRule()
{
    FakeOnboardingUi ui;
    BrandFormModel adding(std::nullopt, &ui);
    QVERIFY(!adding.hasLogo());
    const RestaurantBrand stored = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 3, true, "https://cdn.example/one.png")));
    BrandFormModel editing(stored, &ui);
    QVERIFY(editing.hasLogo());
    QVERIFY(!editing.logoStatusText());
    QCOMPARE(editing.text(BrandFormModel::Field::sortOrder), QStringLiteral("3"));
    editing.removeLogo();
    QVERIFY(!editing.hasLogo());
    QVERIFY(editing.removesLogo());
    QCOMPARE(editing.logoStatusText().value_or(QString()), QStringLiteral("Select a replacement logo before saving."));
    // Leading zeros are accepted, so "007" is 7. Text that is not a number, or no text at all,
    // falls back to 0 and raises no error.
    QCOMPARE(BrandFormModel::parseSortOrder(QStringLiteral("007")), 7);
    QCOMPARE(BrandFormModel::parseSortOrder(QStringLiteral("x7")), 0);
    QCOMPARE(BrandFormModel::parseSortOrder(QString()), 0);
}

// The first three columns are text lengths. The first three rows each go one past a single limit,
// 255 for the name, 50 for the contact and 100 for the type, with the others well inside; the last
// row sits exactly on all three and must pass.
void BrandModelsTest::formLimits_data()
{
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("contact");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("passes");

    QTest::newRow("name 256") << 256 << 5 << 4 << false;
    QTest::newRow("contact 51") << 10 << 51 << 4 << false;
    QTest::newRow("type 101") << 10 << 5 << 101 << false;
    QTest::newRow("blank name") << 0 << 5 << 4 << false;
    QTest::newRow("name 255, contact 50, type 100") << 255 << 50 << 100 << true;
}

void BrandModelsTest::formLimits()
{
    QFETCH(int, name);
    QFETCH(int, contact);
    QFETCH(int, type);
    QFETCH(bool, passes);
    serveBrandTenant(m_backend);
    m_backend.on("POST", kBrandsListPath, FakeBackend::json(201, "{}"));
    m_backend.on("GET", kBrandsListPath, FakeBackend::json(200, "{\"content\":[]}"));
    FakeOnboardingUi ui;
    BrandFormModel form(std::nullopt, &ui);
    // Builds a text of the wanted length from one repeated character; length 0 gives the blank
    // name row its empty name.
    form.setText(BrandFormModel::Field::name, QString(name, u'n'));
    form.setText(BrandFormModel::Field::contactNumber, QString(contact, u'1'));
    // The business type is passed to save and not set as a field, so its limit can only be checked
    // at that moment.
    const auto outcome = runTask(form.save(QString(type, u'T')));
    QCOMPARE(outcome == BrandFormModel::SaveOutcome::saved, passes);
    QCOMPARE(form.formError().has_value(), !passes);
    // The limits are checked before sending, so a form that breaks them must not reach the backend
    // at all.
    QCOMPARE(m_backend.count("POST", kBrandsListPath), passes ? 1 : 0);
    if (!passes) {
        QCOMPARE(*form.formError(), BrandFormModel::limitsMessage);
        // Editing a field takes the old error away at once, without waiting for the next save.
        form.setText(BrandFormModel::Field::name, QStringLiteral("x"));
        QVERIFY(!form.formError());
    }
}

// Checks what is actually sent. A create goes as multipart with the fields as JSON in "data" and
// the image in "logo", while the edit without a new image is read as a plain JSON body holding the
// changes.
void BrandModelsTest::formBodies()
{
    serveBrandTenant(m_backend);
    m_backend.on("POST", kBrandsListPath, FakeBackend::json(201, "{}"));
    m_backend.on("PUT", brandsBrandPath(kB1), FakeBackend::json(200, "{}"));
    m_backend.on("GET", kBrandsListPath, FakeBackend::json(200, "{\"content\":[]}"));
    FakeOnboardingUi ui;

    // New, blank sort order, with a logo: multipart with the JSON part and the PNG part.
    BrandFormModel adding(std::nullopt, &ui);
    adding.setText(BrandFormModel::Field::name, QStringLiteral(" Copper Pot "));
    // The pick carries the image bytes itself; the test puts no file at this path.
    m_picker.next = PickedFile{QStringLiteral("/tmp/logo.png"), brandsPng(40, 40)};
    runTask(adding.pickLogo());
    QVERIFY(adding.hasLogo());
    QCOMPARE(adding.logoStatusText().value_or(QString()), QStringLiteral("New logo selected"));
    QVERIFY(runTask(adding.save(QStringLiteral("RESTAURANT"))) == BrandFormModel::SaveOutcome::saved);
    // One copy of the record supplies both iterators. The POST has to be searched for, since the
    // form reloads data after saving and the POST need not be the last request.
    const auto created = m_backend.requests();
    const auto post = std::find_if(created.cbegin(), created.cend(), [](const auto &r) { return r.method == "POST"; });
    QVERIFY(post != created.cend());
    QCOMPARE(post->parts.size(), 2);
    QCOMPARE(post->parts[0].name, QByteArray("data"));
    const bj::object data = objectOf(post->parts[0].body);
    // A blank sort order is left out when creating, unlike in the edit below, where clearing a
    // stored value has to be sent as 0.
    QVERIFY(!data.contains("sortOrder"));
    QCOMPARE(writeJson(data.at("name")), QByteArray("\"Copper Pot\""));
    QCOMPARE(post->parts[1].name, QByteArray("logo"));
    QCOMPARE(post->parts[1].fileName, QByteArray("brand-logo.png"));
    QCOMPARE(post->parts[1].contentType, QByteArray("image/png"));
    // The 40 by 40 picture is scaled up, so the uploaded logo has one fixed size whatever was
    // picked.
    QCOMPARE(QImage::fromData(post->parts[1].body).size(), QSize(720, 720));
    QCOMPARE(ui.infos, QStringList({"Restaurant created."}));
    QVERIFY(ui.errors.isEmpty());

    // Editing with nothing changed sends nothing; a blank sort order then goes as 0.
    const RestaurantBrand stored = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 3, true, "https://cdn.example/one.png")));
    BrandFormModel editing(stored, &ui);
    m_backend.clearRequests();
    QVERIFY(runTask(editing.save(QStringLiteral("RESTAURANT"))) == BrandFormModel::SaveOutcome::unchanged);
    // An unchanged form must not even trigger a reload.
    QCOMPARE(m_backend.requests().size(), 0);
    editing.setText(BrandFormModel::Field::sortOrder, QString());
    QVERIFY(runTask(editing.save(QStringLiteral("RESTAURANT"))) == BrandFormModel::SaveOutcome::saved);
    // The first request after the clear is the update itself; the reload that follows it comes
    // later in the record.
    const bj::object body = objectOf(m_backend.requests().constFirst().body);
    QCOMPARE(writeJson(body.at("sortOrder")), QByteArray("0"));
    // Fields the user did not touch stay out of the body, so the stored logo and links are not
    // written again.
    QVERIFY(!body.contains("logoUrl") && !body.contains("socialMediaLinks"));
}

void BrandModelsTest::formLogoPreparation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error"); // empty: a logo is held

    QTest::newRow("not square") << brandsPng(600, 400) << ""
                                << "Image must be square (1:1).";
    // The bytes begin like a GIF but cannot be decoded, so a matching file signature is not enough
    // to be accepted.
    QTest::newRow("not an image") << QByteArray("GIF89a? nope") << ""
                                  << "Invalid image file.";
    // With no bytes and a path that cannot be read, the pick ends quietly: no error text, but no
    // logo either.
    QTest::newRow("no bytes, unreadable path") << QByteArray() << "/nonexistent/logo.png"
                                               << "";
    QTest::newRow("square") << brandsPng(1000, 1000) << ""
                            << "";
}

void BrandModelsTest::formLogoPreparation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QFETCH(QString, error);
    FakeOnboardingUi ui;
    BrandFormModel form(std::nullopt, &ui);
    m_picker.next = PickedFile{path, bytes};
    runTask(form.pickLogo());
    // The picking state must end after a refused or empty pick as well, or no second attempt could
    // be made.
    QVERIFY(!form.isPickingLogo());
    QCOMPARE(form.logoError().value_or(QString()), error);
    // An empty error alone does not mean that a logo is held, because of the row without bytes;
    // both conditions are needed.
    QCOMPARE(form.hasLogo(), error.isEmpty() && !bytes.isEmpty());
}

// Separates two failures that look alike to the user. If the create succeeds and only the reload
// fails, the outcome is still saved and the error goes to the feedback object. If the create
// itself is refused, the outcome is none and the form keeps the text.
void BrandModelsTest::formReloadFailureAfterCreate()
{
    serveBrandTenant(m_backend);
    m_backend.on("POST", kBrandsListPath, FakeBackend::json(201, "{}"));
    m_backend.on("GET", kBrandsListPath, FakeBackend::json(500, R"({"message":"List down"})"));
    FakeOnboardingUi ui;
    BrandFormModel form(std::nullopt, &ui);
    form.setText(BrandFormModel::Field::name, QStringLiteral("Copper Pot"));
    // The brand exists once the create went through: the form closes rather than offer Save again.
    QVERIFY(runTask(form.save(QString())) == BrandFormModel::SaveOutcome::saved);
    // Exactly one POST: a failed reload must not make the form create the brand a second time.
    QCOMPARE(m_backend.count("POST", kBrandsListPath), 1);
    QCOMPARE(ui.errors.size(), 1);
    QVERIFY(ui.errors.first().contains(QStringLiteral("List down")));

    // A refused create keeps the form open with the text for the picker.
    m_backend.on("POST", kBrandsListPath, FakeBackend::json(400, R"({"message":"Slug taken"})"));
    BrandFormModel second(std::nullopt, &ui);
    second.setText(BrandFormModel::Field::name, QStringLiteral("Copper Pot"));
    QVERIFY(runTask(second.save(QString())) == BrandFormModel::SaveOutcome::none);
    QVERIFY(second.saveError().value_or(QString()).contains(QStringLiteral("Slug taken")));
    // The form stays open after a refusal, so the saving state has to be cleared for another try.
    QVERIFY(!second.isSaving());
}

// Commas and any white space separate ids, and empty pieces between separators vanish. Repeats are
// not merged, so "a1,,a1" gives two ids.
void BrandModelsTest::splitUserIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("comma, blank, line break") << "a1, b2\n c3" << QStringList({"a1", "b2", "c3"});
    QTest::newRow("repeats kept") << "a1,,a1" << QStringList({"a1", "a1"});
    QTest::newRow("only separators") << " , ,\t" << QStringList();
    QTest::newRow("no-break space separates") << QStringLiteral("a1\u00A0b2") << QStringList({"a1", "b2"});
}

void BrandModelsTest::splitUserIds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    QCOMPARE(BrandAssignmentsModel::splitUserIds(text), ids);
}

// The role decides the last part of the path. With no setRole call the dialog posts to managers,
// and after setRole("staff") it posts to staff.
void BrandModelsTest::assignmentPaths()
{
    const QByteArray base = QByteArray(brandsBrandPath(kB1) + "/assignments");
    m_backend.on("GET", base, FakeBackend::json(200, R"({"users":[{"userId":"u1","name":"","email":"a@b.c"},{"name":"no id"}]})"));
    m_backend.on("POST", base + "/managers", FakeBackend::json(200, "{}"));
    m_backend.on("POST", base + "/staff", FakeBackend::json(200, "{}"));
    auto feedback = std::make_shared<FakeOnboardingUi>();
    const RestaurantBrand brand = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 0)));
    BrandAssignmentsModel dialog(brand, feedback);
    runTask(dialog.refresh());
    // The second user has no userId and is dropped, since nothing could be assigned or removed
    // without one.
    QCOMPARE(dialog.assignments().size(), 1);
    QCOMPARE(BrandAssignmentsModel::subtitleOf(dialog.assignments().first()), QStringLiteral("a@b.c"));

    // Separators alone hold no id, so the user gets a hint and no request is made.
    dialog.setUserIdsText(QStringLiteral(" , "));
    runTask(dialog.assign());
    QCOMPARE(feedback->infos, QStringList({"Enter at least one user ID."}));
    QCOMPARE(m_backend.count("POST", QByteArray(base + "/managers")), 0);

    dialog.setUserIdsText(QStringLiteral("u2, u3"));
    runTask(dialog.assign());
    dialog.setRole(QStringLiteral("staff"));
    dialog.setUserIdsText(QStringLiteral("u4"));
    runTask(dialog.assign());
    // "u2, u3" went out as a single POST, not one for each user.
    QCOMPARE(m_backend.count("POST", QByteArray(base + "/managers")), 1);
    QCOMPARE(m_backend.count("POST", QByteArray(base + "/staff")), 1);
    // A successful assignment empties the input, which is why the text is set again before each
    // assign call.
    QCOMPARE(dialog.userIdsText(), QString());
    QCOMPARE(feedback->infos.count(QStringLiteral("Users assigned.")), 2);
}

// Follows the accounts page and its form through role limits, the row filter, an inactive create,
// an edit and a refused create. The branch id constants double as user ids here, so kBranch1 is
// both Bilal and the Gulberg branch.
void BrandModelsTest::accountsRoomAndBodies()
{
    serveBrandTenant(m_backend);
    const QByteArray users = QStringLiteral(R"([{"id":"%1","fullName":"Bilal","role":"BRANCH_MANAGER"},)"
                                            R"({"id":"%2","fullName":"Old","role":"DISPATCHER","isActive":false},)"
                                            R"({"id":"%3","fullName":"Owner","role":"TENANT_OWNER"}])")
                                 .arg(kBranch1, kBranch2, kBranch3)
                                 .toUtf8();
    const QByteArray usersPath = "/api/v1/admin/brands/" + kB1.toUtf8() + "/users";
    m_backend.on("GET", usersPath, FakeBackend::json(200, users));
    m_backend.on("GET", "/api/v1/menu/branches",
                 FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","brandId":"%2","name":"Gulberg"}]})").arg(kBranch1, kB1).toUtf8()));
    // The answers are used up in order: the first create succeeds and the second is refused. A
    // further POST placed between them would shift the results.
    m_backend.onSequence("POST", usersPath, {FakeBackend::json(201, "{}"), FakeBackend::json(409, R"({"message":"Riders full"})")});
    m_backend.on("PUT", usersPath + '/' + kBranch1.toUtf8(), FakeBackend::json(200, "{}"));
    FakeAccountsUi ui;
    const RestaurantBrand brand = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 0)));
    BrandAccountsModel page(brand, &ui);
    runTask(page.load());
    QVERIFY(!page.errorText());
    // managers 1/2, dispatchers 2/2, riders "1"/2.
    QVERIFY(page.hasRoom(QStringLiteral("managers")));
    QVERIFY(!page.hasRoom(QStringLiteral("dispatchers")));
    QVERIFY(page.hasRoom(QStringLiteral("riders")));
    QVERIFY(page.canCreate());
    // The rows are indexes into users(), not positions on screen. Index 1 is the inactive account;
    // the two users without an isActive key count as active.
    QCOMPARE(page.visibleRows(), QList<int>({0, 2}));
    // An inactive account can only be edited, and the owner's account offers no action at all.
    QCOMPARE(BrandAccountsModel::actionsFor(page.users().at(1)), QStringList({"edit"}));
    QVERIFY(BrandAccountsModel::actionsFor(page.users().at(2)).isEmpty());
    QCOMPARE(BrandAccountsModel::roleLabel(QStringLiteral("TENANT_OWNER")), QStringLiteral("TENANT OWNER"));
    page.setShowInactive(true);
    // The switch replaces the active rows with the inactive ones and does not add to them.
    QCOMPARE(page.visibleRows(), QList<int>({1}));

    // An inactive new account: no quota check, no branches even when ticked; Save allowed
    // for a role without room only while inactive.
    BrandAccountFormModel form(&page, std::nullopt);
    form.setRole(QStringLiteral("DISPATCHER"));
    // The new account starts active, and the dispatchers are full at 2 of 2, so saving is blocked
    // until it is made inactive.
    QVERIFY(!form.canSave());
    form.setBranchSelected(kBranch1, true);
    form.setActive(false);
    QVERIFY(form.canSave());
    form.fullName = QStringLiteral(" Sana ");
    // The full name is set but the password is still blank, so this save has to fail on the
    // required fields.
    QVERIFY(!runTask(form.save()));
    QCOMPARE(form.errorText().value_or(QString()), BrandAccountFormModel::requiredMessage);
    form.password = QStringLiteral("s3cret pass");
    // Loading the page has already read the usage, so only a change in this count would show a
    // quota check during the save.
    const int usageBefore = m_backend.count("GET", kBrandsUsagePath);
    QVERIFY(runTask(form.save()));
    QCOMPARE(m_backend.count("GET", kBrandsUsagePath), usageBefore);
    const auto requests = m_backend.requests();
    QCOMPARE(requests.last().method, QByteArray("POST"));
    const bj::object created = objectOf(requests.last().body);
    // The ticked branch is dropped because the account is inactive, though the list itself is
    // still sent, empty.
    QCOMPARE(writeJson(created.at("branchIds")), QByteArray("[]"));
    // Compared as text, so the order of the keys counts too. The name is trimmed, and a blank
    // email or phone is sent as an empty text and not left out.
    QCOMPARE(writeJson(created.at("user")),
             QByteArray(R"({"fullName":"Sana","email":"","phone":"","password":"s3cret pass","role":"DISPATCHER","isActive":false})"));
    form.forgetSecrets();
    QVERIFY(form.password.isEmpty());

    // Editing sends no role and no blank password.
    BrandAccountFormModel editing(&page, page.users().at(0));
    editing.phone = QStringLiteral("+92 300 9");
    QVERIFY(runTask(editing.save()));
    // Leaving the blank password out keeps the stored one from being replaced by an empty text.
    QCOMPARE(m_backend.requests().last().body, QByteArray(R"({"fullName":"Bilal","email":"","phone":"+92 300 9","isActive":true})"));

    // A 409 reloads the page before the form shows the refusal.
    BrandAccountFormModel rider(&page, std::nullopt);
    // By the page's figures riders have room, 1 of 2, so the form lets the save through and the
    // refusal comes from the backend, as happens when someone else takes the last place.
    rider.setRole(QStringLiteral("RIDER"));
    rider.fullName = QStringLiteral("Usman");
    rider.password = QStringLiteral("pw");
    const int loads = m_backend.count("GET", usersPath);
    QVERIFY(!runTask(rider.save()));
    QCOMPARE(rider.errorText().value_or(QString()), QStringLiteral("[409] Riders full"));
    // Exactly one reload, which brings the page in line with the limits that caused the refusal.
    QCOMPARE(m_backend.count("GET", usersPath), loads + 1);
}

// Covers removing a branch assignment and then deleting the account. Neither the brand nor the
// first branch has an assignment; only Model Town lists the account, whose id is kBranch3.
void BrandModelsTest::accountsRemovalPositions()
{
    serveBrandTenant(m_backend);
    const QByteArray usersPath = "/api/v1/admin/brands/" + kB1.toUtf8() + "/users";
    m_backend.on("GET", usersPath,
                 FakeBackend::json(200, QStringLiteral(R"([{"id":"%1","fullName":"Bilal","role":"BRANCH_MANAGER"}])").arg(kBranch3).toUtf8()));
    m_backend.on("GET", "/api/v1/menu/branches",
                 FakeBackend::json(200, QStringLiteral(R"({"content":[{"id":"%1","brandId":"%2","name":"Gulberg"},)"
                                                       R"({"id":"%3","brandId":"%2","name":"Model Town"}]})")
                                            .arg(kBranch1, kB1, kBranch2)
                                            .toUtf8()));
    const QByteArray holder = QStringLiteral(R"({"assignments":[{"userId":"%1"}]})").arg(kBranch3).toUtf8();
    m_backend.on("GET", brandsBrandPath(kB1) + "/assignments", FakeBackend::json(200, "{\"content\":[]}"));
    m_backend.on("GET", "/api/v1/menu/branches/" + kBranch1.toUtf8() + "/assignments", FakeBackend::json(200, R"({"assignments":[]})"));
    m_backend.on("GET", "/api/v1/menu/branches/" + kBranch2.toUtf8() + "/assignments", FakeBackend::json(200, holder));
    const QByteArray removal = "/api/v1/menu/branches/" + kBranch2.toUtf8() + "/assignments/" + kBranch3.toUtf8();
    m_backend.on("DELETE", removal, {.status = 204});
    m_backend.on("DELETE", usersPath + '/' + kBranch3.toUtf8(), {.status = 204});
    FakeAccountsUi ui;
    const RestaurantBrand brand = RestaurantBrand::fromMap(objectOf(brandsBrandJson(kB1, "One", 0)));
    BrandAccountsModel page(brand, &ui);
    runTask(page.load());
    // The answer is a position, not an index into the offered rows: only one row is offered, yet
    // its position is 2. Taking it as an index would miss the row.
    ui.chosen = 2;
    runTask(page.manage(page.users().at(0), QStringLiteral("assign")));
    QCOMPARE(ui.rows.size(), 1);
    QCOMPARE(ui.rows[0].title, QStringLiteral("Model Town"));
    QCOMPARE(ui.rows[0].position, 2);
    QCOMPARE(m_backend.count("DELETE", removal), 1);
    QCOMPARE(ui.infos, QStringList({"Assignment removed."}));

    // A deletion moves the account to the inactive filter at once.
    ui.deleteAnswer = false;
    runTask(page.manage(page.users().at(0), QStringLiteral("delete")));
    // A declined question must leave the account alone.
    QCOMPARE(m_backend.count("DELETE", QByteArray(usersPath + '/' + kBranch3.toUtf8())), 0);
    ui.deleteAnswer = true;
    // Created just before the confirmed deletion, so it counts only the signals sent from here on.
    QSignalSpy rows(&page, &BrandAccountsModel::rowsChanged);
    runTask(page.manage(page.users().at(0), QStringLiteral("delete")));
    QCOMPARE(m_backend.count("DELETE", QByteArray(usersPath + '/' + kBranch3.toUtf8())), 1);
    QCOMPARE(ui.infos.last(), QStringLiteral("Account deleted."));
    // At least one signal is required; the exact number is left open, since a reload may add more.
    QVERIFY(rows.count() >= 1);
    QVERIFY(!page.isBusy());
}

// All models are built while the owner is signed in, and only then does the role change. Each
// action must therefore check the role when it runs, not when its model was created. The inputs
// are made valid first, so that no other check can be what stops a call.
void BrandModelsTest::ownerActionsAfterRoleChange()
{
    serveFiveBrands();
    FakeOnboardingUi ui;
    // If the brand form were opened, it would report a save, and the card would go on from there.
    ui.formAnswer = true;
    TenantOnboardingCardModel card(&ui);
    runTask(card.load());
    const RestaurantBrand brand = card.brands().first();
    FakeAccountsUi accountsUi;
    BrandAccountsModel accounts(brand, &accountsUi);
    BrandManagementModel page(&ui);
    BrandAssignmentsModel assignments(brand, std::make_shared<FakeOnboardingUi>());
    BrandFormModel form(brand, &ui);
    // Without a change the save would end as unchanged, and the role check would not be what is
    // tested.
    form.setText(BrandFormModel::Field::name, QStringLiteral("Renamed"));
    BrandAccountFormModel accountForm(&accounts, std::nullopt);
    accountForm.fullName = QStringLiteral("A");
    accountForm.password = QStringLiteral("p");

    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("BRANCH_MANAGER"), kB1);
    // Drops the requests made by the load and the sign-in, so that the final count covers only the
    // refused actions.
    m_backend.clearRequests();
    ui.calls.clear();
    runTask(card.addBrand());
    // Goes through the menu values directly, including ones the menu would not offer for this
    // brand, since the check belongs to the action and not to the menu.
    for (const char *value : {"details", "users", "assign", "deactivate", "reactivate"})
        runTask(card.menuAction(brand, QString::fromLatin1(value)));
    runTask(card.reorder(0, 2));
    runTask(card.setDefaultBrand(kB2));
    runTask(page.deactivate(brand));
    // An id is entered so that the call is not already stopped by the hint for an empty list.
    assignments.setUserIdsText(QStringLiteral("u1"));
    runTask(assignments.assign());
    runTask(assignments.remove(RestaurantBrandAssignment{QStringLiteral("u1"), {}, {}, {}, {}}));
    QVERIFY(runTask(form.save(QString())) == BrandFormModel::SaveOutcome::none);
    QVERIFY(!runTask(accountForm.save()));
    runTask(accounts.manage(objectOf(R"({"id":"x","role":"RIDER"})"), QStringLiteral("delete")));
    runTask(accounts.load());
    // Loading is refused as well, but visibly: the page shows the owner-only message instead of
    // staying empty without a reason.
    QCOMPARE(accounts.errorText().value_or(QString()), BrandAccountsModel::ownerOnlyMessage);
    // No dialog may open either: the role is checked before the user is asked anything.
    QVERIFY(ui.calls.isEmpty());
    QCOMPARE(m_backend.requests().size(), 0);
}

#include "brand_models_test.moc"
KORVELIN_TEST(BrandModelsTest)

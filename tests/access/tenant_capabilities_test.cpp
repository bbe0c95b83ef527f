/*
 * Checks how tenant capability answers are parsed, cached per session and used to decide what an
 * admin may open or add. The first test class feeds JSON straight to the capabilities model, while
 * the second drives the service and the access rules through a restored session and a fake HTTP
 * back end. The session, the capabilities service and the stores are process-wide singletons, so
 * tests share state through them and each one must start and end with a reset. In service tests
 * the data runs from seeded stores to the session, then to the request and its canned answer, and
 * last to the cached value or the refusal.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/test_registry.h"

#include "models/tenant_capabilities.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_access.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"
#include "api/admin_api_core.h"
#include "api/api_handler.h"
#include "utils/json/json.h"
#include "support/test_metatypes.h"

#include <QTest>

namespace {

// A fixture that does not parse, or whose top level is not an object, aborts the run, because a
// typo in a row would otherwise look like a parser result.
bj::object capabilitiesObject(const QByteArray &text)
{
    std::optional<bj::value> v = parseJson(text);
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text.constData());
    return v->get_object();
}

using OptText = std::optional<QString>;

// The same constants register the fake routes and count the requests, so they must match the paths
// the service asks for.
const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
const QByteArray kUsagePath = "/api/v1/admin/onboarding-usage";

// A saved session the session object restores on first use, as at start-up.
class SignedInFixture
{
public:
    // The stores are handed over as pointers to members, so the fixture must outlive every use of
    // the session between construction and destruction.
    SignedInFixture()
    {
        PreferencesStore::setInstance(&m_prefs);
        SecureStore::setInstance(&m_secrets);
    }
    // The session singleton outlives the fixture, so its state is dropped here. The store pointers
    // are cleared in the body because the members they point to are destroyed right after it.
    ~SignedInFixture()
    {
        AdminSession::instance().resetForTesting();
        PreferencesStore::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // Can be called repeatedly within a test to switch account or role. It leaves
    // TenantCapabilitiesService alone, and the caching tests depend on that to see what a new
    // session makes of an old value.
    void signIn(const QString &tenant, const QString &role)
    {
        // The session restores on first use, so without this reset a later sign-in could keep the
        // previous account instead of reading the new seeds.
        AdminSession::instance().resetForTesting();
        m_prefs.seed(AdminSession::signedOutMarkerKey, false);
        m_prefs.seed(AdminSession::tenantIdKey, tenant);
        m_prefs.seed(AdminSession::profileJsonKey,
                     QStringLiteral(R"({"uid":"u1","role":"%1","restaurantId":"%2"})").arg(role, tenant));
        // The token is derived from the tenant, so "t-1" gives "tok-t-1" and a request header
        // shows which account sent it.
        m_secrets.seed(AdminSession::accessTokenKey, QStringLiteral("tok-") + tenant);
        // Asking for a token triggers the restore. Comparing it here stops the run at once if the
        // seeds were not accepted, rather than letting later checks fail for an unrelated reason.
        const std::optional<QString> token = runTask(AdminSession::instance().getValidAccessToken());
        if (token != QStringLiteral("tok-") + tenant)
            qFatal("saved session was not restored");
    }

    // Only the marker is set. The tenant, profile and token of an earlier signIn() stay in the
    // stores, so the marker alone must keep the session from being restored.
    void signOut()
    {
        AdminSession::instance().resetForTesting();
        m_prefs.seed(AdminSession::signedOutMarkerKey, true);
    }

private:
    MemoryPreferencesStore m_prefs;
    MemorySecureStore m_secrets;
};

} // namespace

// Needs no session or back end, since each row goes directly through
// TenantCapabilities::fromMap().
class TenantCapabilitiesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsAnswer_data();
    void readsAnswer();
    void readsQuotaLimits_data();
    void readsQuotaLimits();
    void decidesQuotaReached_data();
    void decidesQuotaReached();
};

void TenantCapabilitiesTest::readsAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("marketplace");
    QTest::addColumn<bool>("brandOnboarding");
    QTest::addColumn<bool>("brandRequired");
    QTest::addColumn<OptText>("defaultBrandId");
    QTest::addColumn<bool>("conversion");
    QTest::addColumn<bool>("setup");
    QTest::addColumn<QString>("quotaScope");
    QTest::addColumn<bool>("visibility");

    // Pins the defaults: every flag off, no brand id and the quota scope "PER_TENANT".
    QTest::newRow("empty answer") << QByteArray("{}") << false << false << false << OptText() << false << false << "PER_TENANT" << false;
    QTest::newRow("all on")
        << QByteArray(R"({"tenantId":"t","uiType":{"code":"MARKETPLACE","marketplaceEnabled":true},"brandOnboardingEnabled":true,"brandRequired":true,)"
                      R"("defaultBrandId":"b1","tenantDataConversionRequired":true,"brandSetupRequired":true,"quotaScope":"PER_BRAND",)"
                      R"("marketplaceRadiusDisplayMode":"KM","marketplaceShowTooFarBranches":false})")
        << true << true << true << OptText("b1") << true << true << "PER_BRAND" << true;
    // Flags count only as JSON booleans; the text "true", the number 1 and "yes" all read as
    // false.
    QTest::newRow("text true is not true")
        << QByteArray(R"({"uiType":{"marketplaceEnabled":"true"},"brandOnboardingEnabled":"true","tenantDataConversionRequired":1,"brandSetupRequired":"yes"})")
        << false << false << false << OptText() << false << false << "PER_TENANT" << false;
    // An explicit boolean settles brandRequired, and the ui type is consulted only when there is
    // none.
    QTest::newRow("boolean brandRequired wins over MULTI_BRAND")
        << QByteArray(R"({"brandRequired":false,"uiType":{"code":"MULTI_BRAND"}})")
        << false << false << false << OptText() << false << false << "PER_TENANT" << false;
    QTest::newRow("MULTI_BRAND implies brands")
        << QByteArray(R"({"uiType":{"code":"MULTI_BRAND"}})")
        << false << false << true << OptText() << false << false << "PER_TENANT" << false;
    // The text "false" is no boolean, so it counts as absent and the enabled marketplace makes
    // brands required.
    QTest::newRow("marketplace implies brands; text brandRequired ignored")
        << QByteArray(R"({"brandRequired":"false","uiType":{"marketplaceEnabled":true}})")
        << true << false << true << OptText() << false << false << "PER_TENANT" << false;
    // A uiType of the wrong kind is ignored even though its text spells a known code, and null
    // fields fall back to the same results as missing ones.
    QTest::newRow("uiType not an object")
        << QByteArray(R"({"uiType":"MULTI_BRAND","defaultBrandId":null,"quotaScope":null})")
        << false << false << false << OptText() << false << false << "PER_TENANT" << false;
    // The mode is text but the flag is not a boolean, so visibility stays unsupported. The same
    // row shows that a numeric brand id is accepted and becomes the text "7".
    QTest::newRow("visibility needs text mode and boolean flag")
        << QByteArray(R"({"defaultBrandId":7,"marketplaceRadiusDisplayMode":"KM","marketplaceShowTooFarBranches":"false"})")
        << false << false << false << OptText("7") << false << false << "PER_TENANT" << false;
}

void TenantCapabilitiesTest::readsAnswer()
{
    QFETCH(QByteArray, answer);
    const TenantCapabilities caps = TenantCapabilities::fromMap(capabilitiesObject(answer));
    QTEST(caps.marketplaceEnabled, "marketplace");
    QTEST(caps.brandOnboardingEnabled, "brandOnboarding");
    QTEST(caps.brandRequired, "brandRequired");
    QTEST(caps.defaultBrandId, "defaultBrandId");
    QTEST(caps.tenantDataConversionRequired, "conversion");
    QTEST(caps.brandSetupRequired, "setup");
    QTEST(caps.quotaScope, "quotaScope");
    QTEST(caps.marketplaceVisibilitySupported, "visibility");
}

void TenantCapabilitiesTest::readsQuotaLimits_data()
{
    // Values that cannot be read as a limit must give the riders default of 5. Zero is a real
    // limit and must not be mistaken for a missing one.
    QTest::addColumn<QByteArray>("value"); // JSON text of "maxRiders"; empty: missing
    QTest::addColumn<qint64>("limit");
    QTest::newRow("missing") << QByteArray() << qint64(5);
    QTest::newRow("null") << QByteArray("null") << qint64(5);
    QTest::newRow("integer") << QByteArray("12") << qint64(12);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("numeric text") << QByteArray("\"8\"") << qint64(8);
    // Fractions are not rounded or cut to 7; the whole value is rejected and the default 5
    // applies.
    QTest::newRow("fractional") << QByteArray("7.5") << qint64(5);
    // Even a whole number is rejected when written with a decimal point, so 7.0 gives 5 and not 7.
    QTest::newRow("whole decimal literal") << QByteArray("7.0") << qint64(5);
    QTest::newRow("word") << QByteArray("\"many\"") << qint64(5);
    QTest::newRow("boolean") << QByteArray("true") << qint64(5);
}

void TenantCapabilitiesTest::readsQuotaLimits()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, limit);
    // The value is spliced in as raw JSON, so "12" yields {"maxBrands":2,"maxRiders":12}, and text
    // values must bring their own quotes.
    const QByteArray answer = value.isEmpty() ? QByteArray(R"({"maxBrands":2})")
                                              : QByteArray(R"({"maxBrands":2,"maxRiders":)") + value + '}';
    const TenantCapabilities caps = TenantCapabilities::fromMap(capabilitiesObject(answer));
    // The fallback -1 differs from every expected limit, so a missing key cannot pass as a match.
    QCOMPARE(caps.quotaLimits.value(QStringLiteral("riders"), -1), limit);
    QCOMPARE(caps.quotaLimits.value(QStringLiteral("brands"), -1), qint64(2));
    // All five kinds must be present although the answer names at most two. The list comparison
    // also depends on order, so the keys have to come out alphabetically.
    QCOMPARE(caps.quotaLimits.keys(), (QStringList{"branches", "brands", "dispatchers", "managers", "riders"}));
}

void TenantCapabilitiesTest::decidesQuotaReached_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("used"); // -1: no count for the kind
    QTest::addColumn<bool>("reached");
    // The fixture sets no maxRiders, so riders use the default 5: 4 used leaves room, while 5 used
    // in the next row counts as reached.
    QTest::newRow("below") << "riders" << qint64(4) << false;
    QTest::newRow("at limit") << "riders" << qint64(5) << true;
    QTest::newRow("above") << "brands" << qint64(3) << true;
    // A missing count is taken as 0, and 0 used against a limit of 0 is already reached.
    QTest::newRow("no count is zero, limit 0 reached") << "managers" << qint64(-1) << true;
    QTest::newRow("no count is zero") << "riders" << qint64(-1) << false;
    // An unknown kind has no limit to compare with, so even 1000 used is not reached.
    QTest::newRow("kind without a limit") << "kitchens" << qint64(1000) << false;
}

void TenantCapabilitiesTest::decidesQuotaReached()
{
    QFETCH(QString, kind);
    QFETCH(qint64, used);
    QFETCH(bool, reached);
    const TenantCapabilities caps = TenantCapabilities::fromMap(capabilitiesObject(R"({"maxBrands":2,"maxManagers":0})"));
    // The unrelated entry keeps the map from being empty and would show up if a count were taken
    // from the wrong kind.
    QHash<QString, qint64> counts{{QStringLiteral("other"), 99}};
    if (used >= 0)
        counts.insert(kind, used);
    QCOMPARE(caps.quotaReached(kind, counts), reached);
}

KORVELIN_TEST(TenantCapabilitiesTest)

// The service and the access rules against a restored session and the fake back end.
class TenantCapabilitiesServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void keepsOnlyTheSessionTenantsValue();
    void marketplaceEntryFollowsLoadedCapabilities();
    void requireCapacityRefusesInOrder_data();
    void requireCapacityRefusesInOrder();
    void usageNeedsASession();

private:
    // One back end serves the whole class, while the session fixture is rebuilt for every test
    // function and data row.
    FakeBackend m_backend;
    std::unique_ptr<SignedInFixture> m_session;
};

void TenantCapabilitiesServiceTest::initTestCase()
{
    // The server must be running before its base URL is read. If this check fails, Qt Test skips
    // the test functions of the class.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

// Runs before each data row as well as each plain test, so request counts always start at zero and
// no row sees another row's routes or cached capabilities.
void TenantCapabilitiesServiceTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    // cleanup() must have emptied the pointer first. Assignment builds the new fixture before
    // destroying an old one, whose destructor would then set the freshly installed stores back to
    // null.
    m_session = std::make_unique<SignedInFixture>();
    TenantCapabilitiesService::instance().resetForTesting();
}

void TenantCapabilitiesServiceTest::cleanup()
{
    m_session.reset();
    TenantCapabilitiesService::instance().resetForTesting();
}

void TenantCapabilitiesServiceTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void TenantCapabilitiesServiceTest::keepsOnlyTheSessionTenantsValue()
{
    TenantCapabilitiesService &service = TenantCapabilitiesService::instance();
    m_session->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));

    // An answer for another tenant leaves no value and raises nothing.
    m_backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, R"({"tenantId":"t-2","maxBrands":9})"));
    // A mismatched tenant is reported as an empty result, not as an exception, and nothing is
    // cached.
    QCOMPARE(runTask(service.refresh()), std::nullopt);
    QCOMPARE(service.current(), std::nullopt);

    m_backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, R"({"tenantId":"t-1","maxBrands":9})"));
    const std::optional<TenantCapabilities> loaded = runTask(service.refresh());
    QVERIFY(loaded);
    QCOMPARE(loaded->quotaLimits.value(QStringLiteral("brands")), qint64(9));
    QCOMPARE(service.current(), loaded);
    // The token built by signIn() proves that the request was sent for t-1.
    QCOMPARE(m_backend.requests().last().header("Authorization"), QByteArray("Bearer tok-t-1"));

    // Another account never sees that value, though nothing cleared it.
    m_session->signIn(QStringLiteral("t-2"), QStringLiteral("TENANT_OWNER"));
    QCOMPARE(service.current(), std::nullopt);

    // A failed refresh drops the value of the current tenant.
    m_session->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    // The value reappears without a new request, so the switch to t-2 only hid it; current()
    // matches the cached tenant against the session.
    QCOMPARE(service.current(), loaded);
    m_backend.on("GET", kCapabilitiesPath, FakeBackend::json(503, R"({"message":"down"})"));
    QCOMPARE(runTask(service.refresh()), std::nullopt);
    QCOMPARE(service.current(), std::nullopt);

    // Signed out: no request, no value.
    m_backend.on("GET", kCapabilitiesPath, FakeBackend::json(200, R"({"tenantId":"t-1"})"));
    // A successful load comes first, so the empty result below can only come from signing out and
    // not from a bad route or answer.
    QVERIFY(runTask(service.refresh()));
    m_session->signOut();
    // The log already holds the earlier refreshes, so the check compares sizes instead of
    // expecting zero.
    const int before = m_backend.requests().size();
    QCOMPARE(runTask(service.refresh()), std::nullopt);
    QCOMPARE(m_backend.requests().size(), before);
}

// Walks through three states in order: no profile, an owner before and after the capabilities
// load, then a dispatcher while the same capabilities are still cached.
void TenantCapabilitiesServiceTest::marketplaceEntryFollowsLoadedCapabilities()
{
    // No profile: the first screen is the dashboard, yet every guarded route is refused.
    m_session->signOut();
    QCOMPARE(AdminAccess::initialRoute(), QStringLiteral("/dashboard"));
    QVERIFY(!AdminAccess::canAccessRoute(u"/dashboard"));
    QVERIFY(!AdminAccess::canAccessRoute(u"/live-orders"));
    QVERIFY(AdminAccess::canAccessRoute(u""));
    QVERIFY(AdminAccess::allowedDrawerDests().isEmpty());

    m_session->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    QVERIFY(AdminAccess::canSelectBranch());
    // init() emptied the service, so unknown capabilities must hide the marketplace entry even
    // from an owner.
    QVERIFY(!AdminAccess::allowedDrawerDests().contains(DrawerDest::marketplaceOrders));
    QVERIFY(!AdminAccess::canAccessRoute(u"/marketplace-orders"));

    m_backend.on("GET", kCapabilitiesPath,
                 FakeBackend::json(200, R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":true}})"));
    QVERIFY(runTask(TenantCapabilitiesService::instance().refresh()));
    QVERIFY(AdminAccess::allowedDrawerDests().contains(DrawerDest::marketplaceOrders));
    QVERIFY(AdminAccess::canAccessRoute(u"/marketplace-orders"));

    // A dispatcher of the same tenant still only gets live orders.
    m_session->signIn(QStringLiteral("t-1"), QStringLiteral("DISPATCHER"));
    // The marketplace is still on for t-1, so the missing entry is due to the role alone.
    QCOMPARE(AdminAccess::allowedDrawerDests(), QList<DrawerDest>{DrawerDest::liveOrders});
    QCOMPARE(AdminAccess::initialRoute(), QStringLiteral("/live-orders"));
    QVERIFY(!AdminAccess::canAccessRoute(u"/select-branch"));
}

// Rows with several grounds for refusal pin which check comes first. Failures of the early checks
// also expect no usage request.
void TenantCapabilitiesServiceTest::requireCapacityRefusesInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<OptText>("brandId");
    QTest::addColumn<int>("capabilitiesStatus");
    QTest::addColumn<QByteArray>("capabilities"); // without "tenantId", which the row gets added
    QTest::addColumn<int>("usageStatus");         // 0: the usage must not be asked for
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<QString>("message"); // empty: there is room
    QTest::addColumn<int>("status");      // 0: no status

    // A fragment without braces, which the test wraps into {"tenantId":"t-1",...}. It passes the
    // brand checks and sets no limits, so defaults apply.
    const QByteArray open = R"("brandOnboardingEnabled":true,"brandRequired":false)";
    // The body is valid, so the 500 alone makes the capabilities unavailable. That status is not
    // passed on; the refusal carries none.
    QTest::newRow("capabilities unavailable")
        << "riders" << OptText() << 500 << open << 0 << QByteArray() << "Cannot verify tenant limits. Please retry." << 0;
    // Both grounds hold here, so the expected message shows that the onboarding switch is checked
    // before the pending conversion.
    QTest::newRow("brand onboarding off comes before conversion")
        << "brands" << OptText() << 200 << QByteArray(R"("brandOnboardingEnabled":false,"tenantDataConversionRequired":true)")
        << 0 << QByteArray() << "Brand onboarding is disabled for this tenant." << 0;
    QTest::newRow("conversion pending")
        << "brands" << OptText() << 200 << QByteArray(R"("brandOnboardingEnabled":true,"tenantDataConversionRequired":true)")
        << 0 << QByteArray()
        << "Convert tenant-level data to a brand before adding brands. Ask Superadmin to perform the conversion." << 409;
    QTest::newRow("branch needs a brand, none given")
        << "branches" << OptText() << 200 << QByteArray(R"("uiType":{"code":"MULTI_BRAND"})")
        << 0 << QByteArray() << "Create and select a business before adding a branch." << 409;
    // An empty brand id is treated like a missing one and is refused before usage is requested.
    QTest::newRow("branch needs a brand, empty given")
        << "branches" << OptText("") << 200 << QByteArray(R"("brandRequired":true)")
        << 0 << QByteArray() << "Create and select a business before adding a branch." << 409;
    // Two branches of three leave room. The space in "b 1" makes the later query check cover the
    // encoding of the brand id.
    QTest::newRow("branch with brand has room")
        << "branches" << OptText("b 1") << 200 << QByteArray(R"("brandRequired":true,"maxBranches":3)")
        << 200 << QByteArray(R"({"branches":2})") << "" << 0;
    QTest::newRow("riders at default limit")
        << "riders" << OptText() << 200 << open << 200 << QByteArray(R"({"riders":5})")
        << "The riders limit has been reached." << 409;
    QTest::newRow("riders below default limit")
        << "riders" << OptText() << 200 << open << 200 << QByteArray(R"({"riders":4})") << "" << 0;
    // Limit and count are both numeric text and still compare as 2 against 2, which is reached.
    QTest::newRow("count as text")
        << "managers" << OptText() << 200 << QByteArray(R"("maxManagers":"2")") << 200 << QByteArray(R"({"managers":"2"})")
        << "The managers limit has been reached." << 409;
    // Unlike quotaReached(), which reads a missing count as 0, requireCapacity() refuses when the
    // usage answer lacks the kind.
    QTest::newRow("count missing")
        << "dispatchers" << OptText() << 200 << open << 200 << QByteArray(R"({"riders":1})")
        << "Cannot verify current usage. Please retry." << 0;
    QTest::newRow("count fractional")
        << "dispatchers" << OptText() << 200 << open << 200 << QByteArray(R"({"dispatchers":1.5})")
        << "Cannot verify current usage. Please retry." << 0;
    // Here the server's 500 does reach the caller, in contrast to a failed capabilities request.
    QTest::newRow("usage failure passes through")
        << "brands" << OptText() << 200 << open << 500 << QByteArray()
        << "Unable to load onboarding usage." << 500;
}

void TenantCapabilitiesServiceTest::requireCapacityRefusesInOrder()
{
    QFETCH(QString, kind);
    QFETCH(OptText, brandId);
    QFETCH(int, capabilitiesStatus);
    QFETCH(QByteArray, capabilities);
    QFETCH(int, usageStatus);
    QFETCH(QByteArray, usage);
    QFETCH(QString, message);
    QFETCH(int, status);

    m_session->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kCapabilitiesPath,
                 FakeBackend::json(capabilitiesStatus, R"({"tenantId":"t-1",)" + capabilities + '}'));
    // The usage route exists only in rows that expect the call; the count further down catches a
    // request made in the others.
    if (usageStatus)
        m_backend.on("GET", kUsagePath, FakeBackend::json(usageStatus, usage));

    try {
        runTaskVoid(TenantCapabilitiesService::instance().requireCapacity(kind, brandId));
        // Reached only when nothing was thrown, so it passes just for rows with an empty message.
        // An unexpected refusal in such a row fails in the handler instead, where its text is
        // compared with "".
        QVERIFY2(message.isEmpty(), "expected a refusal");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.statusCode(), status ? std::optional<int>(status) : std::nullopt);
    }

    // Holds for every row, refusals included: the capabilities are fetched exactly once per call.
    QCOMPARE(m_backend.count("GET", kCapabilitiesPath), 1);
    QCOMPARE(m_backend.count("GET", kUsagePath), usageStatus ? 1 : 0);
    if (usageStatus) {
        // Usage is requested after the capabilities, so it is the last entry in the log.
        const FakeBackend::RecordedRequest usageRequest = m_backend.requests().last();
        // Without a brand the query must be empty, with no bare "brandId=" left behind. The
        // expected value uses the same encoder, so this checks that encoding is applied, not its
        // exact form.
        QCOMPARE(usageRequest.query, brandId ? "brandId=" + FormQuery::encodeComponent(*brandId) : QByteArray());
    }
}

// Unlike refresh(), which returns nothing when signed out, usage() throws.
void TenantCapabilitiesServiceTest::usageNeedsASession()
{
    m_session->signOut();
    try {
        runTask(TenantCapabilitiesService::instance().usage());
        QFAIL("usage without a session");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.message(), QStringLiteral("Sign in to manage accounts."));
        QCOMPARE(e.statusCode(), std::nullopt);
    }
    // init() cleared the log and signing out sends nothing, so zero shows that the refusal came
    // before any network call.
    QCOMPARE(m_backend.requests().size(), 0);
}

KORVELIN_TEST(TenantCapabilitiesServiceTest)

#include "tenant_capabilities_test.moc"

/*
 * Runs the branch service against a fake HTTP backend, a recording preferences store and a clock
 * moved by hand, to check which branch id requests carry, which branches are listed and what is
 * saved. The services are singletons, so every BranchServiceTest function starts with fresh routes
 * and a new fixture signed in as owner of t-1. A test registers replies, drives the service with
 * runTask(), then looks at its state, its signals and the stored keys. Signals and saves may land
 * in a later event loop turn, hence the flush() calls and QTRY checks. The second class checks the
 * session binding of the push service.
 */
#include "support/test_registry.h"

#include "scope_fixture.h"

#include "services/admin_push_notification_service.h"
#include "api/admin_api_core.h"

#include <QSignalSpy>
#include <QTest>

using namespace scope_test;
using namespace std::chrono_literals;

namespace {

const QByteArray kBrandsPath = "/api/v1/menu/brands";
const QByteArray kAccessiblePath = "/api/v1/menu/branches/me";

QByteArray settingsPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/delivery-settings";
}

// The extra bytes go in unescaped before the closing brace, so they must start with a comma, as in
// ,"deliveryRadiusKm":2. The name is "n" plus the first character of the id.
QByteArray branchObject(const QString &id, const QString &brandId, const QByteArray &extra = {})
{
    return "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"n" + id.left(1).toUtf8() + "\",\"brandId\":\""
        + brandId.toUtf8() + '"' + extra + '}';
}

QByteArray branchesReply(const QList<QByteArray> &objects)
{
    QByteArray joined;
    for (const QByteArray &o : objects)
        joined += (joined.isEmpty() ? "" : ",") + o;
    return "{\"branches\":[" + joined + "]}";
}

// Shortens each id to its first character and keeps the list order, so kBranch1 and kBranch3 read
// "1|3" and a comparison checks the order too. This works only while the test ids differ in their
// first character.
QString branchIdsOf(const QList<Branch> &branches)
{
    QStringList ids;
    for (const Branch &b : branches)
        ids.append(b.id().left(1));
    return ids.join(u'|');
}

// References: copying another file's static strings while statics are still being set up is
// only safe while the library happens to be initialised first.
const QString &kRawKey = BranchService::selectedBranchIdKey;
const QString &kApiKey = BranchService::selectedApiBranchIdKey;
const QString &kTenantKey = BranchService::selectedBranchTenantIdKey;

} // namespace

class BranchServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Qt Test finds this table by the _data suffix and then calls uuidScopeRule() once per row, so
    // the two must be renamed together.
    void uuidScopeRule_data();
    void uuidScopeRule();
    void nonUuidSelections();
    void savedSelectionBelongsToItsTenant();
    void saveWritesTenantKeyLast();
    void refreshNarrowsToSelectedBrand();
    void refreshDropsVanishedSelection();
    void overtakenRefreshPublishesNothing();
    void unauthorizedEmptiesListOtherFailuresKeepIt();
    void selectBranchOfAnotherBrand();
    void selectBrandWithoutBranch();
    void tenantChangeResets();

private:
    // Two brands A and B (owner session); A is selected by the first load.
    void serveBrands();
    // One server for the whole class, while the fixture below is replaced for each test function.
    FakeBackend m_backend;
    std::unique_ptr<ScopeFixture> m_fixture;
};

void BranchServiceTest::initTestCase()
{
    // The server is started before its base URL is read. If this check fails, Qt Test runs none of
    // the test functions.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void BranchServiceTest::init()
{
    // The backend outlives the single test, so replies and request counts of the previous one
    // would otherwise leak into the next.
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_fixture = std::make_unique<ScopeFixture>();
    // The checks for "t-1" under the tenant key rely on this sign-in. Tests about other tenants
    // sign in again over it.
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
}

void BranchServiceTest::cleanup()
{
    // Without this reset, init() would build the next fixture before the assignment destroys the
    // old one, and the two would overlap.
    m_fixture.reset();
}

void BranchServiceTest::cleanupTestCase()
{
    // The override is not tied to this object, so it is withdrawn before m_backend and its address
    // go away.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void BranchServiceTest::serveBrands()
{
    // Brand A has sort order 0 and B has 1. selectBranchOfAnotherBrand() checks that the first
    // refresh leaves A selected.
    m_backend.on("GET", kBrandsPath,
                 FakeBackend::json(200, R"({"content":[{"id":")" + kBrandA.toUtf8() + R"(","name":"A","sortOrder":0},)"
                                                                                      R"({"id":")"
                                       + kBrandB.toUtf8() + R"(","name":"B","sortOrder":1}]})"));
}

void BranchServiceTest::uuidScopeRule_data()
{
    QTest::addColumn<QString>("raw"); // "=": not set; "-": set to nothing
    QTest::addColumn<QString>("api");
    QTest::addColumn<QString>("forApi");

    QTest::newRow("nothing selected") << "="
                                      << "="
                                      << "-";
    QTest::newRow("UUID api id") << "=" << kBranch1 << kBranch1;
    QTest::newRow("api id trimmed") << "=" << QStringLiteral("  %1 ").arg(kBranch1) << kBranch1;
    QTest::newRow("UUID raw id sets both") << kBranch1 << "=" << kBranch1;
    // The raw setter first puts kBranch2 into both ids, then "legacy" replaces the API id. As that
    // is no UUID, the raw id is used again.
    QTest::newRow("api id not a UUID: raw UUID") << kBranch2 << "legacy" << kBranch2;
    QTest::newRow("api id cleared: raw UUID") << kBranch2 << "-" << kBranch2;
    QTest::newRow("neither a UUID") << "main"
                                    << "legacy"
                                    << "-";
    // The text has the shape of a UUID, but the third group starts with the version digit 6, which
    // the rule refuses.
    QTest::newRow("version 6 is no UUID") << "="
                                          << "11111111-0000-6000-8000-000000000001"
                                          << "-";
    // Version 4 is fine here. The fourth group starts with c, outside the 8, 9, a and b of the
    // standard variant.
    QTest::newRow("variant c is no UUID") << "="
                                          << "11111111-0000-4000-c000-000000000001"
                                          << "-";
}

void BranchServiceTest::uuidScopeRule()
{
    QFETCH(QString, raw);
    QFETCH(QString, api);
    BranchService &service = BranchService::instance();
    // The raw id goes first because a raw UUID also overwrites the API id. In the other order the
    // value from the api column would be lost in rows that set both.
    if (raw != u"=")
        service.setSelectedBranchId(fromCell(raw));
    if (api != u"=")
        service.setSelectedBranchIdForApi(fromCell(api));
    QTEST(opt(service.selectedBranchIdForApi()), "forApi");
}

void BranchServiceTest::nonUuidSelections()
{
    BranchService &service = BranchService::instance();
    // The first use in a session resets the scope and announces the empty selection.
    service.setSelectedBranchIdForApi(std::nullopt);
    // Delivers the notices of that reset before the spy exists, or the count of four below would
    // be off.
    flush();
    QSignalSpy selections(&service, &BranchService::selectionChanges);
    service.setSelectedBranchId(kBranch1);
    flush();
    // A raw id that is no UUID leaves the API id as it was.
    service.setSelectedBranchId(QStringLiteral("main"));
    QCOMPARE(service.selectedBranchIdForApi(), kBranch1);

    service.setSelectedBranchIdForApi(QStringLiteral(" legacy "));
    // "legacy" is stored, trimmed, but not handed to requests. The raw id is "main" by now, so
    // there is no UUID to fall back on either.
    QCOMPARE(service.selectedBranchIdForApi(), std::nullopt);
    QTRY_COMPARE(m_fixture->prefs.stringValue(kApiKey), std::optional<QString>(QStringLiteral("legacy")));

    // Removes just the API id: the raw id "main" and the tenant key stay, as the checks below
    // show.
    service.clearSelectedBranchIfInvalidForApi();
    QTRY_COMPARE(m_fixture->prefs.stringValue(kApiKey), std::nullopt);
    QCOMPARE(m_fixture->prefs.stringValue(kRawKey), std::optional<QString>(QStringLiteral("main")));
    QCOMPARE(m_fixture->prefs.stringValue(kTenantKey), std::optional<QString>(QStringLiteral("t-1")));
    // Each change was announced with the id requests would carry.
    QTRY_COMPARE(selections.size(), 4);
    // The four in order: kBranch1 from the raw UUID, kBranch1 again after "main", nothing after
    // "legacy", and nothing after the clearing call. A change is announced even when the id for
    // requests stays the same.
    QCOMPARE(selections.at(0).at(0).value<std::optional<QString>>(), kBranch1);
    QCOMPARE(selections.at(3).at(0).value<std::optional<QString>>(), std::nullopt);
}

void BranchServiceTest::savedSelectionBelongsToItsTenant()
{
    RecordingPreferencesStore &prefs = m_fixture->prefs;
    // Puts the three keys straight into the store, as an earlier run would have left them, without
    // going through the service.
    const auto seedFor = [&prefs](const QString &tenant) {
        prefs.seed(kRawKey, kBranch1);
        prefs.seed(kApiKey, kBranch1);
        prefs.seed(kTenantKey, tenant);
    };
    BranchService &service = BranchService::instance();

    // Saved for t-1, first used for t-2: dropped, and the keys go.
    seedFor(QStringLiteral("t-1"));
    m_fixture->signIn(QStringLiteral("t-2"), QStringLiteral("TENANT_OWNER"));
    runTask(service.ensureSelectedBranchLoaded());
    QCOMPARE(service.selectedBranchIdForApi(), std::nullopt);
    QCOMPARE(prefs.stringValue(kTenantKey), std::nullopt);
    QCOMPARE(prefs.stringValue(kRawKey), std::nullopt);

    // Used again for t-1: it survives and is announced.
    seedFor(QStringLiteral("t-1"));
    // The service last worked for t-2, so this sign-in changes the tenant again and makes it read
    // the saved keys anew.
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    QSignalSpy selections(&service, &BranchService::selectionChanges);
    runTask(service.ensureSelectedBranchLoaded());
    QCOMPARE(service.selectedBranchIdForApi(), kBranch1);
    // The tenant change may first announce an empty selection, so the last event is checked and
    // not the first.
    QTRY_VERIFY(!selections.isEmpty());
    QCOMPARE(selections.last().at(0).value<std::optional<QString>>(), kBranch1);

    // A saved UUID raw id without an API id becomes the API id, and all three keys are rewritten.
    m_fixture->signIn(QStringLiteral("t-3"), QStringLiteral("TENANT_OWNER"));
    // The leading blank checks trimming: the id must come back, and be written back, without it.
    // The API key still holds kBranch1 from the step before and has to be removed.
    prefs.seed(kRawKey, QStringLiteral(" ") + kBranch2);
    runTask(prefs.remove(kApiKey));
    prefs.seed(kTenantKey, QStringLiteral("t-3"));
    // From here the log holds only what the load itself writes.
    prefs.log.clear();
    runTask(service.ensureSelectedBranchLoaded());
    QCOMPARE(service.selectedBranchIdForApi(), kBranch2);
    QTRY_COMPARE(prefs.log.size(), 3);
    QCOMPARE(prefs.log, (QStringList{kRawKey + u'=' + kBranch2, kApiKey + u'=' + kBranch2, kTenantKey + u"=t-3"}));
    // Read once per tenant.
    prefs.seed(kApiKey, kBranch3);
    // The store now says kBranch3, changed behind the service's back. A second load for the same
    // tenant must not look there, so kBranch2 stays.
    runTask(service.ensureSelectedBranchLoaded());
    QCOMPARE(service.selectedBranchIdForApi(), kBranch2);
}

// The tenant key says whose ids the other two are. Written last, it cannot vouch for ids that have
// not been stored yet, even when a save is cut short.
void BranchServiceTest::saveWritesTenantKeyLast()
{
    RecordingPreferencesStore &prefs = m_fixture->prefs;
    BranchService &service = BranchService::instance();
    prefs.log.clear();
    service.setSelectedBranchId(kBranch1);
    QTRY_COMPARE(prefs.log.size(), 3);
    QCOMPARE(prefs.log, (QStringList{kRawKey + u'=' + kBranch1, kApiKey + u'=' + kBranch1, kTenantKey + u"=t-1"}));

    // A reset while a save is under way: the ids still land, the tenant key that would vouch
    // for them does not.
    prefs.log.clear();
    // From here each write takes a second of the fixture's clock, which leaves room for the reset
    // to come between the start of the save and its tenant key.
    prefs.setWriteDelay(1s);
    service.setSelectedBranchId(kBranch2);
    service.clearRuntimeState(QStringLiteral("t-1"));
    // Three writes of one second each would need three steps; the fourth is spare. The flush after
    // each step lets the next write start before the clock moves again.
    for (int i = 0; i < 4; ++i) {
        m_fixture->clock.advance(1s);
        flush();
    }
    QTRY_COMPARE(prefs.pendingWrites(), 0);
    QCOMPARE(prefs.log, (QStringList{kRawKey + u'=' + kBranch2, kApiKey + u'=' + kBranch2}));
    // This "t-1" comes from the first save. The log above, with two entries and no tenant key, is
    // what proves that the second save stopped early.
    QCOMPARE(prefs.stringValue(kTenantKey), std::optional<QString>(QStringLiteral("t-1")));
    prefs.setWriteDelay(0ms);

    // A failed write is the caller's to see, and the queue goes on.
    prefs.failWritesTo(kTenantKey);
    // The exception comes out of the task, so a caller that does not wait for the task would not
    // see it here.
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(service.resetForSessionChange(QStringLiteral("t-1"))));
    prefs.clearWriteFailures();
    runTask(service.clearPersistedSelection());
    QCOMPARE(prefs.stringValue(kRawKey), std::nullopt);
    QCOMPARE(prefs.stringValue(kTenantKey), std::nullopt);
}

void BranchServiceTest::refreshNarrowsToSelectedBrand()
{
    serveBrands();
    // Of these four entries only 1 and 3 may remain: 2 belongs to brand B and the last has a blank
    // id.
    m_backend.on("GET", kAccessiblePath,
                 FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA, R"(,"deliveryRadiusKm":2)"), branchObject(kBranch2, kBrandB), branchObject(kBranch3, kBrandA, R"(,"deliveryRadiusKm":1.5)"), R"({"id":"  ","brandId":")" + kBrandA.toUtf8() + "\"}"})));
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, R"({"activeRadiusKm":5,"active":true})"));
    // The first answer fails and the second gives the radius as the string "2", which must be read
    // as a number and end up as 2000 metres.
    m_backend.onSequence("GET", settingsPath(kBranch3),
                         {FakeBackend::json(500, R"({"message":"down"})"), FakeBackend::json(200, R"({"activeRadiusKm":"2"})")});

    BranchService &service = BranchService::instance();
    QSignalSpy published(&service, &BranchService::branchesPublished);
    runTask(service.refreshBranches());
    QCOMPARE(branchIdsOf(service.branches()), QStringLiteral("1|3"));
    // The radius from the settings wins over the one in the branch itself: 5 km gives 5000 metres,
    // not the 2000 of deliveryRadiusKm.
    QCOMPARE(service.branches().at(0).deliveryRadiusMeters(), qint64(5000));
    QCOMPARE(service.branches().at(1).deliveryRadiusMeters(), qint64(1500)); // settings failed: own radius
    QTRY_VERIFY(!published.isEmpty());
    QTRY_COMPARE(published.last().at(0).value<QList<Branch>>(), service.branches());

    const QList<FakeBackend::RecordedRequest> requests = m_backend.requests();
    const auto me = std::find_if(requests.cbegin(), requests.cend(),
                                 [](const auto &r) { return r.path == kAccessiblePath; });
    QVERIFY(me != requests.cend());
    // The server is asked to narrow the list, yet the fixed reply still holds a branch of brand B.
    // The service therefore has to filter the answer as well.
    QCOMPARE(me->query, "brandId=" + kBrandA.toUtf8());
    QCOMPARE(m_backend.count("GET", settingsPath(kBranch2)), 0);

    // Only settings still missing are fetched again; with a warm cache one request remains.
    m_backend.clearRequests();
    runTask(service.refreshBranches());
    // One request for the branch list and one for the settings of branch 3. The brands and the
    // settings of branch 1 are not asked for again.
    QCOMPARE(m_backend.requests().size(), 2);
    QCOMPARE(m_backend.count("GET", settingsPath(kBranch3)), 1);
    QCOMPARE(service.branches().at(1).deliveryRadiusMeters(), qint64(2000));
    m_backend.clearRequests();
    runTask(service.refreshBranches());
    QCOMPARE(m_backend.requests().size(), 1);
    QCOMPARE(m_backend.count("GET", kAccessiblePath), 1);
}

void BranchServiceTest::refreshDropsVanishedSelection()
{
    serveBrands();
    m_backend.on("GET", kAccessiblePath, FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA)})));
    BranchService &service = BranchService::instance();
    // Branch 2 is selected under both ids but is missing from the reply above, which lists branch
    // 1 only.
    service.setSelectedBranchIdForApi(kBranch2);
    service.setSelectedBranchId(kBranch2);
    flush();
    QSignalSpy selections(&service, &BranchService::selectionChanges);
    runTask(service.refreshBranches());
    QCOMPARE(service.selectedBranchIdForApi(), std::nullopt);
    QTRY_VERIFY(!selections.isEmpty());
    QCOMPARE(selections.last().at(0).value<std::optional<QString>>(), std::nullopt);
    // Waits for the writes under way and then gives follow-up work a turn, so the store is read in
    // its final state.
    QTRY_COMPARE(m_fixture->prefs.pendingWrites(), 0);
    flush();
    QCOMPARE(m_fixture->prefs.stringValue(kApiKey), std::nullopt);
    QCOMPARE(m_fixture->prefs.stringValue(kRawKey), std::nullopt);
    // The tenant key stays, because an empty selection is also saved as belonging to t-1.
    QCOMPARE(m_fixture->prefs.stringValue(kTenantKey), std::optional<QString>(QStringLiteral("t-1")));

    // A raw id without an API id is never cleared by a refresh.
    service.setSelectedBranchId(QStringLiteral("main"));
    runTask(service.refreshBranches());
    QTRY_COMPARE(m_fixture->prefs.stringValue(kRawKey), std::optional<QString>(QStringLiteral("main")));
    QCOMPARE(branchIdsOf(service.branches()), QStringLiteral("1"));
}

void BranchServiceTest::overtakenRefreshPublishesNothing()
{
    serveBrands();
    FakeBackend::Reply slow = FakeBackend::json(
        200, branchesReply({branchObject(kBranch1, kBrandA), branchObject(kBranch3, kBrandA)}));
    // This delay is real time, not the fixture's clock. It is longer than the limit of 100 given
    // to the second refresh below, so that call can only succeed by not waiting for this answer.
    slow.delayMs = 300;
    m_backend.on("GET", kAccessiblePath, slow);
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, "{}"));
    m_backend.on("GET", settingsPath(kBranch3), FakeBackend::json(200, "{}"));

    BranchService &service = BranchService::instance();
    QSignalSpy published(&service, &BranchService::branchesPublished);
    service.branchesStream(); // first use: a refresh now and every 30 s
    // The first refresh must be under way before the second one is tried, or there would be
    // nothing to run into.
    QTRY_COMPARE(m_backend.count("GET", kAccessiblePath), 1);

    // A second refresh while one runs returns at once without a request of its own.
    runTask(service.refreshBranches(), 100);
    QCOMPARE(m_backend.count("GET", kAccessiblePath), 1);

    // The user picks a branch while the list is on its way: that answer is not published.
    service.setSelectedBranchId(kBranch3);
    // Twice the reply delay, again in real time. With a shorter wait the list could be empty
    // merely because the answer had not arrived yet.
    QTest::qWait(600);
    QVERIFY(service.branches().isEmpty());
    // Publications of an empty list are allowed here; one that holds branches would come from the
    // overtaken answer.
    for (const QList<QVariant> &event : std::as_const(published))
        QVERIFY(event.at(0).value<QList<Branch>>().isEmpty());

    // The next tick publishes.
    m_fixture->clock.advance(BranchService::refreshInterval);
    QTRY_COMPARE(branchIdsOf(service.branches()), QStringLiteral("1|3"));
    QTRY_COMPARE(branchIdsOf(published.last().at(0).value<QList<Branch>>()), QStringLiteral("1|3"));
    QCOMPARE(service.selectedBranchIdForApi(), kBranch3);
    // One request from the first use of the stream and one from the tick. Neither the second
    // refresh nor the pick sent its own.
    QCOMPARE(m_backend.count("GET", kAccessiblePath), 2);
}

void BranchServiceTest::unauthorizedEmptiesListOtherFailuresKeepIt()
{
    serveBrands();
    m_backend.on("GET", kAccessiblePath, FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA)})));
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, "{}"));
    BranchService &service = BranchService::instance();
    runTask(service.refreshBranches());
    QCOMPARE(service.branches().size(), 1);

    m_backend.on("GET", kAccessiblePath, FakeBackend::json(500, R"({"message":"Server exploded"})"));
    // A plain try block, since the status code of the exception is checked too. QFAIL is reached
    // only if the refresh does not throw.
    try {
        runTask(service.refreshBranches());
        QFAIL("a 500 answer must fail the refresh");
    } catch (const AdminApiException &e) {
        QCOMPARE(e.statusCode(), 500);
    }
    QCOMPARE(service.branches().size(), 1);

    QSignalSpy published(&service, &BranchService::branchesPublished);
    m_backend.on("GET", kAccessiblePath, FakeBackend::json(401, R"({"message":"expired"})"));
    // Unlike the 500 above, a 401 must not throw: the task ends normally, the list is emptied and
    // that is published once.
    runTask(service.refreshBranches());
    QVERIFY(service.branches().isEmpty());
    QTRY_COMPARE(published.size(), 1);
    QVERIFY(published.first().at(0).value<QList<Branch>>().isEmpty());
}

void BranchServiceTest::selectBranchOfAnotherBrand()
{
    serveBrands();
    m_backend.on("GET", kAccessiblePath,
                 FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA), branchObject(kBranch3, kBrandA)})));
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, "{}"));
    m_backend.on("GET", settingsPath(kBranch3), FakeBackend::json(200, "{}"));
    BranchService &service = BranchService::instance();
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    runTask(service.refreshBranches());
    QCOMPARE(brands.selectedBrandIdForApi(), kBrandA);
    flush();

    // All three signals write into one list, because separate spies could not show their order
    // relative to each other.
    QStringList events;
    // Declared after events and so destroyed before it. That ends the connections while the list
    // still exists; the services live on after this function.
    QObject listener;
    connect(&brands, &RestaurantBrandService::brandsPublished, &listener,
            [&events, &brands] { events.append(QStringLiteral("brands ") + opt(brands.selectedBrandIdForApi()).left(1)); });
    connect(&service, &BranchService::selectionChanges, &listener,
            [&events](const std::optional<QString> &id) { events.append(QStringLiteral("selection ") + opt(id).left(1)); });
    connect(&service, &BranchService::branchesPublished, &listener,
            [&events](const QList<Branch> &list) { events.append(QStringLiteral("branches ") + branchIdsOf(list)); });

    // Picking a cached branch of the same brand moves nothing but the selection.
    service.selectBranch(service.branches().at(1));
    // The list is published again although its content is the same.
    QTRY_COMPARE(events, (QStringList{QStringLiteral("selection 3"), QStringLiteral("branches 1|3")}));

    // A branch of another brand: the brand follows first, then the selection, then the list,
    // which now holds that branch and the known branches of its brand only.
    events.clear();
    // This branch is built by hand and is not in the cached list, so its brand can only be known
    // from the object itself.
    service.selectBranch(Branch::fromApi(objectOf(branchObject(kBranch2, kBrandB))));
    // No listener is called from within selectBranch(); the notices wait for the event loop.
    QVERIFY(events.isEmpty());
    QTRY_COMPARE(events, (QStringList{QStringLiteral("brands b"), QStringLiteral("selection 2"), QStringLiteral("branches 2")}));
    QCOMPARE(brands.selectedBrandIdForApi(), kBrandB);
    QTRY_COMPARE(m_fixture->prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::optional<QString>(kBrandB));
    QTRY_COMPARE(m_fixture->prefs.stringValue(kApiKey), std::optional<QString>(kBranch2));
}

void BranchServiceTest::selectBrandWithoutBranch()
{
    serveBrands();
    m_backend.on("GET", kAccessiblePath, FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA)})));
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, "{}"));
    BranchService &service = BranchService::instance();
    runTask(service.refreshBranches());
    service.setSelectedBranchId(kBranch1);

    // "brand-b" is not the id of a served brand. The call ends without an error and leaves list
    // and selection alone.
    runTask(service.selectBrandWithoutBranch(QStringLiteral("brand-b")));
    QCOMPARE(service.branches().size(), 1);
    QCOMPARE(service.selectedBranchIdForApi(), kBranch1);

    QSignalSpy published(&service, &BranchService::branchesPublished);
    runTask(service.selectBrandWithoutBranch(kBrandB));
    QVERIFY(service.branches().isEmpty());
    QCOMPARE(service.selectedBranchIdForApi(), std::nullopt);
    QCOMPARE(RestaurantBrandService::instance().selectedBrandIdForApi(), kBrandB);
    // Whole tenant with brand B, already on listeners' screens and saved.
    QTRY_VERIFY(!published.isEmpty());
    QVERIFY(published.last().at(0).value<QList<Branch>>().isEmpty());
    RecordingPreferencesStore &prefs = m_fixture->prefs;
    // Plain comparisons without waiting: the task may finish only once the keys are stored.
    QCOMPARE(prefs.stringValue(kRawKey), std::nullopt);
    QCOMPARE(prefs.stringValue(kApiKey), std::nullopt);
    QCOMPARE(prefs.stringValue(kTenantKey), std::optional<QString>(QStringLiteral("t-1")));
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::optional<QString>(kBrandB));
}

void BranchServiceTest::tenantChangeResets()
{
    serveBrands();
    m_backend.on("GET", kAccessiblePath, FakeBackend::json(200, branchesReply({branchObject(kBranch1, kBrandA)})));
    m_backend.on("GET", settingsPath(kBranch1), FakeBackend::json(200, "{}"));
    BranchService &service = BranchService::instance();
    service.branchesStream();
    QTRY_COMPARE(service.branches().size(), 1);
    service.setSelectedBranchId(kBranch1);
    QTRY_COMPARE(m_fixture->prefs.stringValue(kTenantKey), std::optional<QString>(QStringLiteral("t-1")));
    // The one timer is the periodic refresh started by branchesStream().
    QCOMPARE(m_fixture->clock.pendingTimerCount(), 1);

    // Signed out and in as another tenant: the first call of any entry point starts afresh.
    m_fixture->signIn(QStringLiteral("t-2"), QStringLiteral("DISPATCHER"));
    flush(); // the sign-in's own notices
    QSignalSpy selections(&service, &BranchService::selectionChanges);
    QSignalSpy published(&service, &BranchService::branchesPublished);
    runTask(service.ensureSelectedBranchLoaded());
    QCOMPARE(service.tenantScope(), QStringLiteral("t-2"));
    QVERIFY(service.branches().isEmpty());
    QCOMPARE(service.selectedBranchIdForApi(), std::nullopt);
    QTRY_COMPARE(selections.size(), 1);
    QCOMPARE(selections.first().at(0).value<std::optional<QString>>(), std::nullopt);
    QTRY_COMPARE(published.size(), 1);
    QVERIFY(published.first().at(0).value<QList<Branch>>().isEmpty());
    // The refresh timer of the old tenant is gone, and loading the selection has not started a new
    // one.
    QCOMPARE(m_fixture->clock.pendingTimerCount(), 0);
    // t-1's saved selection is not t-2's.
    QCOMPARE(m_fixture->prefs.stringValue(kTenantKey), std::nullopt);
    QCOMPARE(RestaurantBrandService::instance().tenantScope(), QStringLiteral("t-1")); // untouched until its own use
    // Emptied so that the final count covers only what a full refresh interval brings, which must
    // be nothing.
    m_backend.clearRequests();
    m_fixture->clock.advance(BranchService::refreshInterval);
    flush();
    QCOMPARE(m_backend.requests().size(), 0);
}

class AdminPushNotificationServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bindingIsStateOnly();
};

void AdminPushNotificationServiceTest::bindingIsStateOnly()
{
    ScopeFixture fixture;
    AdminPushNotificationService &push = AdminPushNotificationService::instance();
    // The service is a singleton and may have counted before, so the checks below compare with
    // this starting value and not with zero.
    const quint64 generation = push.bindingGeneration();

    // Every call completes at once (no event loop turn needed) and none fails.
    runTask(push.subscribeToOrders(QStringLiteral("t-1"), QStringLiteral("dispatcher")), 1);
    QCOMPARE(push.tenantId(), std::optional<QString>(QStringLiteral("t-1")));
    QCOMPARE(push.roleName(), std::optional<QString>(QStringLiteral("dispatcher")));
    runTask(push.setOrderAlertsEnabled(true));
    QCOMPARE(fixture.prefs.snapshot().value(AdminPushNotificationService::orderAlertsEnabledKey), PreferenceValue(true));
    runTask(push.syncDeviceTokenWithBackend(QStringLiteral("t-1")), 1);
    runTask(push.syncBranchOpeningReminders({Branch()}), 1);
    runTask(push.showIosPolledNewOrderAlert(QStringLiteral("Gulberg"), 3), 1);
    fixture.prefs.failWritesTo(AdminPushNotificationService::orderAlertsEnabledKey);
    // The write fails, yet nothing is thrown here, whereas BranchService passes such an error on
    // to its caller.
    runTask(push.setOrderAlertsEnabled(false));

    runTask(push.unsubscribe(), 1);
    QCOMPARE(push.tenantId(), std::nullopt);
    QCOMPARE(push.roleName(), std::nullopt);
    // Only the end of a binding raises the number: subscribing and unsubscribing together add one.
    // The second subscription and clearSessionBinding() bring it to two.
    QCOMPARE(push.bindingGeneration(), generation + 1);
    runTask(push.subscribeToOrders(QStringLiteral("t-2"), std::nullopt), 1);
    push.clearSessionBinding();
    QCOMPARE(push.tenantId(), std::nullopt);
    QCOMPARE(push.bindingGeneration(), generation + 2);
}

// The .moc include below is needed because the Q_OBJECT classes are defined in this source file
// and not in a header.
KORVELIN_TEST(BranchServiceTest)
KORVELIN_TEST(AdminPushNotificationServiceTest)

#include "branch_service_test.moc"

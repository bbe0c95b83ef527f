#include "support/test_registry.h"

#include "scope_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace scope_test;

namespace {

const QByteArray kBrandListPath = "/api/v1/menu/brands";
const QByteArray kCapabilitiesPath = "/api/v1/menu/tenant-capabilities";
const QByteArray kBrandsAccessiblePath = "/api/v1/menu/branches/me";

// Brand ids in tables: A, B, C stand for the three UUIDs; anything else is used as written.
QString idOf(const QString &letter)
{
    if (letter == u"A")
        return kBrandA;
    if (letter == u"B")
        return kBrandB;
    if (letter == u"C")
        return kBrandC;
    return letter;
}

QString lettersOf(const QList<RestaurantBrand> &brands)
{
    QStringList out;
    for (const RestaurantBrand &b : brands)
        out.append(b.id() == kBrandA ? QStringLiteral("A") : b.id() == kBrandB ? QStringLiteral("B")
                       : b.id() == kBrandC                                     ? QStringLiteral("C")
                                                                               : b.id());
    return out.join(u'|');
}

QString letterOf(const std::optional<QString> &id)
{
    if (!id)
        return QStringLiteral("-");
    return lettersOf({RestaurantBrand(RestaurantBrand::Fields{*id})});
}

// "A:beta:0" → a brand object; a trailing ":off" makes it inactive.
QByteArray brandsReply(const QString &layout)
{
    QStringList objects;
    for (const QString &entry : layout.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        QString object = QStringLiteral(R"({"id":"%1","name":"%2","sortOrder":%3)")
                             .arg(idOf(parts.value(0)), parts.value(1), parts.value(2, QStringLiteral("0")));
        if (parts.value(3) == u"off")
            object += QStringLiteral(R"(,"isActive":false)");
        objects.append(object + u'}');
    }
    return QStringLiteral(R"({"content":[%1]})").arg(objects.join(u',')).toUtf8();
}

} // namespace

class RestaurantBrandServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadSortsFiltersAndSelects_data();
    void loadSortsFiltersAndSelects();
    void loadOvertakenByTenantChangeIsDropped();
    void branchSelectionMovesBrand();

private:
    FakeBackend m_backend;
    std::unique_ptr<ScopeFixture> m_fixture;
};

void RestaurantBrandServiceTest::initTestCase()
{
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
}

void RestaurantBrandServiceTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    m_fixture = std::make_unique<ScopeFixture>();
}

void RestaurantBrandServiceTest::cleanup()
{
    m_fixture.reset();
}

void RestaurantBrandServiceTest::cleanupTestCase()
{
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

void RestaurantBrandServiceTest::loadSortsFiltersAndSelects_data()
{
    QTest::addColumn<QString>("brands"); // id:name:order[:off], ...
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("profileBrand");
    QTest::addColumn<QString>("defaultBrand"); // "-": no capabilities
    QTest::addColumn<QString>("saved");        // "tenant|id" or "-"
    QTest::addColumn<QString>("accessible");   // brand ids of the user's branches
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("savedAfter"); // "tenant|id", "-" when both keys are gone

    QTest::newRow("order, then name ignoring case, first selected")
        << "A:beta:0,B:Alpha:0,C:aaa:1"
        << "TENANT_OWNER"
        << ""
        << "-"
        << "-"
        << ""
        << "B|A|C"
        << "B"
        << "t-1|B";
    QTest::newRow("same name and order: by id")
        << "B:Same:0,A:same:0"
        << "TENANT_OWNER"
        << ""
        << "-"
        << "-"
        << ""
        << "A|B"
        << "A"
        << "t-1|A";
    QTest::newRow("inactive and id-less brands dropped")
        << "A:a:0:off,:nameless:0,B:b:5"
        << "TENANT_OWNER"
        << ""
        << "-"
        << "-"
        << ""
        << "B"
        << "B"
        << "t-1|B";
    QTest::newRow("saved brand kept") << "A:a:0,B:b:1,C:c:2"
                                      << "TENANT_OWNER"
                                      << ""
                                      << "B"
                                      << "t-1|C"
                                      << ""
                                      << "A|B|C"
                                      << "C"
                                      << "t-1|C";
    QTest::newRow("saved brand inactive: default brand")
        << "A:a:0,B:b:1,C:c:2:off"
        << "TENANT_OWNER"
        << ""
        << "B"
        << "t-1|C"
        << ""
        << "A|B"
        << "B"
        << "t-1|B";
    QTest::newRow("default brand not listed: first")
        << "A:a:0,B:b:1,C:c:2:off"
        << "TENANT_OWNER"
        << ""
        << "C"
        << "t-1|C"
        << ""
        << "A|B"
        << "A"
        << "t-1|A";
    QTest::newRow("saved id not a UUID: default brand")
        << "A:a:0,B:b:1"
        << "TENANT_OWNER"
        << ""
        << "B"
        << "t-1|main"
        << ""
        << "A|B"
        << "B"
        << "t-1|B";
    QTest::newRow("another tenant's saved brand ignored")
        << "A:a:0,C:c:1"
        << "TENANT_OWNER"
        << ""
        << "-"
        << "t-2|C"
        << ""
        << "A|C"
        << "A"
        << "t-1|A";
    QTest::newRow("manager: brands of own branches plus profile brand")
        << "A:a:0,B:b:1,C:c:2"
        << "BRANCH_MANAGER"
        << "C"
        << "-"
        << "-"
        << "B"
        << "B|C"
        << "B"
        << "t-1|B";
    QTest::newRow("no active brands: nothing selected or saved")
        << "A:a:0:off"
        << "TENANT_OWNER"
        << ""
        << "-"
        << "t-1|A"
        << ""
        << ""
        << "-"
        << "-";
}

void RestaurantBrandServiceTest::loadSortsFiltersAndSelects()
{
    QFETCH(QString, brands);
    QFETCH(QString, role);
    QFETCH(QString, profileBrand);
    QFETCH(QString, defaultBrand);
    QFETCH(QString, saved);
    QFETCH(QString, accessible);

    RecordingPreferencesStore &prefs = m_fixture->prefs;
    if (saved != u"-") {
        prefs.seed(RestaurantBrandService::selectedBrandTenantIdKey, saved.section(u'|', 0, 0));
        prefs.seed(RestaurantBrandService::selectedBrandIdKey, idOf(saved.section(u'|', 1)));
    }
    m_fixture->signIn(QStringLiteral("t-1"), role, idOf(profileBrand));
    m_backend.on("GET", kBrandListPath, FakeBackend::json(200, brandsReply(brands)));
    if (defaultBrand != u"-") {
        m_backend.on("GET", kCapabilitiesPath,
                     FakeBackend::json(200, QStringLiteral(R"({"tenantId":"t-1","defaultBrandId":"%1"})").arg(idOf(defaultBrand)).toUtf8()));
    }
    QStringList branchObjects;
    for (const QString &letter : accessible.split(u',', Qt::SkipEmptyParts))
        branchObjects.append(QStringLiteral(R"({"id":"x","brandId":"%1"})").arg(idOf(letter)));
    branchObjects.append(QStringLiteral(R"({"id":"y"})"));
    m_backend.on("GET", kBrandsAccessiblePath,
                 FakeBackend::json(200, QStringLiteral(R"({"branches":[%1]})").arg(branchObjects.join(u',')).toUtf8()));

    RestaurantBrandService &service = RestaurantBrandService::instance();
    QSignalSpy published(&service, &RestaurantBrandService::brandsPublished);
    const QList<RestaurantBrand> loaded = runTask(service.ensureLoaded());
    QTEST(lettersOf(loaded), "order");
    QCOMPARE(service.brands(), loaded);
    QTEST(letterOf(service.selectedBrandIdForApi()), "selected");
    QCOMPARE(service.selectedBrand().has_value(), service.selectedBrandIdForApi().has_value());
    QCOMPARE(m_backend.count("GET", kBrandsAccessiblePath), role == u"TENANT_OWNER" ? 0 : 1);

    const std::optional<QString> savedId = prefs.stringValue(RestaurantBrandService::selectedBrandIdKey);
    const std::optional<QString> savedTenant = prefs.stringValue(RestaurantBrandService::selectedBrandTenantIdKey);
    QCOMPARE(savedId.has_value(), savedTenant.has_value());
    QTEST(savedId ? *savedTenant + u'|' + letterOf(savedId) : QStringLiteral("-"), "savedAfter");

    // The loaded list reaches listeners, after the call has returned.
    // (Signing in publishes the emptied list first.)
    QTRY_VERIFY(!published.isEmpty());
    QTRY_COMPARE(published.last().at(0).value<QList<RestaurantBrand>>(), loaded);

    // Loaded once per tenant: later calls neither refetch nor wait.
    m_backend.clearRequests();
    QCOMPARE(runTask(service.ensureLoaded()), loaded);
    if (!loaded.isEmpty())
        QCOMPARE(m_backend.count("GET", kBrandListPath), 0);
}

void RestaurantBrandServiceTest::loadOvertakenByTenantChangeIsDropped()
{
    RecordingPreferencesStore &prefs = m_fixture->prefs;
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    FakeBackend::Reply slow = FakeBackend::json(200, brandsReply(QStringLiteral("A:a:0,B:b:1")));
    slow.delayMs = 400;
    m_backend.on("GET", kBrandListPath, slow);

    RestaurantBrandService &service = RestaurantBrandService::instance();
    // Two callers share one load.
    QCoro::Task<QList<RestaurantBrand>> first = service.ensureLoaded();
    QCoro::Task<QList<RestaurantBrand>> second = service.ensureLoaded();
    QVERIFY(m_backend.waitForRequests(1));

    // Another account signs in while the list is on its way; its first use resets the service.
    m_fixture->signIn(QStringLiteral("t-2"), QStringLiteral("TENANT_OWNER"));
    QSignalSpy published(&service, &RestaurantBrandService::brandsPublished);
    runTask(service.ensureSelectedBrandLoaded());
    QCOMPARE(service.tenantScope(), QStringLiteral("t-2"));

    // The old answer lands in a service that now belongs to t-2: nothing of it is kept.
    QVERIFY(runTask(std::move(first)).isEmpty());
    QVERIFY(runTask(std::move(second)).isEmpty());
    flush();
    QVERIFY(service.brands().isEmpty());
    QCOMPARE(service.selectedBrandIdForApi(), std::nullopt);
    for (const QList<QVariant> &event : std::as_const(published))
        QVERIFY(event.at(0).value<QList<RestaurantBrand>>().isEmpty());
    QCOMPARE(m_backend.count("GET", kBrandListPath), 1);
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::nullopt);
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandTenantIdKey), std::nullopt);
}

void RestaurantBrandServiceTest::branchSelectionMovesBrand()
{
    RecordingPreferencesStore &prefs = m_fixture->prefs;
    m_fixture->signIn(QStringLiteral("t-1"), QStringLiteral("TENANT_OWNER"));
    m_backend.on("GET", kBrandListPath, FakeBackend::json(200, brandsReply(QStringLiteral("A:a:0,B:b:1"))));
    RestaurantBrandService &service = RestaurantBrandService::instance();
    runTask(service.ensureLoaded());
    QCOMPARE(service.selectedBrandIdForApi(), kBrandA);
    flush();
    QTRY_COMPARE(prefs.pendingWrites(), 0);

    QSignalSpy published(&service, &RestaurantBrandService::brandsPublished);
    prefs.log.clear();
    // The brand already selected, or an id that is no UUID: no event, no write.
    service.selectBrandForBranch(QStringLiteral(" ") + kBrandA);
    service.selectBrandForBranch(QStringLiteral("main"));
    flush();
    QVERIFY(published.isEmpty());
    QVERIFY(prefs.log.isEmpty());

    service.selectBrandForBranch(kBrandB + QStringLiteral(" "));
    QCOMPARE(service.selectedBrandIdForApi(), kBrandB);
    QVERIFY(published.isEmpty()); // delivered from the event loop, not inside the call
    QTRY_COMPARE(published.size(), 1);
    QCOMPARE(published.first().at(0).value<QList<RestaurantBrand>>(), service.brands());
    QTRY_COMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::optional<QString>(kBrandB));
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandTenantIdKey), std::optional<QString>(QStringLiteral("t-1")));

    // An explicit choice waits for its save and is not checked against the list.
    runTask(service.selectBrand(QStringLiteral(" not-listed ")));
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::optional<QString>(QStringLiteral("not-listed")));
    QCOMPARE(service.selectedBrandIdForApi(), std::nullopt);
    QCOMPARE(service.selectedBrand(), std::nullopt);

    // Sign-out clears both keys.
    runTask(service.clearPersistedSelection());
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandIdKey), std::nullopt);
    QCOMPARE(prefs.stringValue(RestaurantBrandService::selectedBrandTenantIdKey), std::nullopt);
}

KORVELIN_TEST(RestaurantBrandServiceTest)

#include "restaurant_brand_service_test.moc"

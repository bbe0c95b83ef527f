/*
 * Runs the menu catalog services end to end against a fake back end and a hand-driven clock, and
 * judges them by the ids a load returns and by the requests the back end recorded. The claims in
 * the token give the scope, a load goes out as a sync request, and a sync query without
 * cacheUpdatedAt marks a request for the full list. The services, the session and the app
 * lifecycle are process-wide singletons, so state would leak from one test into the next.
 * CatalogFixture therefore resets the lifecycle, the warm-up and the saved catalogs both when it
 * is built and when it goes, and must be built before a test touches the services.
 */
#include "catalog_test_support.h"
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "api/menu_api_handler.h"
#include "platform/app_lifecycle.h"
#include "services/admin_menu_catalog_refresh_service.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/image_cache.h"
#include "services/menu_cache/menu_image_cache.h"
#include "services/menu_stock_warmup_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace catalog_test;
using namespace std::chrono;

namespace {

// The fake back end matches on the path alone and records the query apart from it, so these carry
// no query string.
const QByteArray kSyncPath = "/api/v1/menu/items/sync";
const QByteArray kItemsPath = "/api/v1/menu/items";
const QByteArray kCategoriesPath = "/api/v1/menu/categories";

// Puts the claims in the middle of a three-part token, as unpadded base64url. The last part is a
// fixed text, so the token serves for reading claims and not for verifying them.
QString jwt(const QByteArray &claims)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(claims.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

// Names the same user and tenant as the profile that CatalogFixture saves, so the token and the
// restored session agree.
const QString kOwnerToken = jwt(R"({"sub":"u-1","tenantId":"t-1","role":"TENANT_OWNER"})");

// The catalog services over the fake back end with a signed-in session whose token carries
// the claims a scope needs.
struct CatalogFixture : OrderServicesFixture {
    // The resets come first, then the session is seeded and restored, then the answers are set.
    // The role goes into the saved profile only: a fixture built for DISPATCHER still holds a
    // token that says TENANT_OWNER unless another token is passed.
    explicit CatalogFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &token = kOwnerToken)
    {
        AppLifecycle::instance().resetForTesting();
        MenuStockWarmupService::instance().resetForSessionChange();
        // A list saved by an earlier test could otherwise be served in place of the request that
        // the next test counts.
        runTaskVoid(AdminMenuCatalogService::instance().clearSavedCatalogs());
        prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-1"));
        prefs.seed(AdminSession::profileJsonKey,
                   QStringLiteral("{\"uid\":\"u-1\",\"role\":\"%1\",\"restaurantId\":\"t-1\"}").arg(role));
        secrets.seed(AdminSession::accessTokenKey, token);
        // Asking for the token makes the session read the seeded stores. Without a restored
        // session the later checks would mean nothing, so a mismatch ends the whole run.
        if (runTask(AdminSession::instance().getValidAccessToken()) != token)
            qFatal("saved session was not restored");
        // Empty but well-formed answers for the side lists, so that a test has to script the items
        // alone. The envelope differs by path: categories, content, branches, or a bare array.
        backend.on("GET", kCategoriesPath, FakeBackend::json(200, R"({"categories":[]})"));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "[]"));
    }
    // Runs before the base class and its fake back end and clock are taken down, so the services
    // are reset while those still exist.
    ~CatalogFixture()
    {
        MenuStockWarmupService::instance().resetForSessionChange();
        runTaskVoid(AdminMenuCatalogService::instance().clearSavedCatalogs());
        AppLifecycle::instance().resetForTesting();
    }

    // Takes the items as the text of a JSON array. The answer stands for later requests too, until
    // another call replaces it.
    void answerSync(const QByteArray &items) { backend.on("GET", kSyncPath, FakeBackend::json(200, "{\"items\":" + items + "}")); }
    // Blocks until the load has ended. With force the service asks the back end even though the
    // held list is still fresh; without a branch the request leaves the choice of branch to the
    // service.
    QList<bj::object> load(bool force = false, const std::optional<QString> &branch = std::nullopt)
    {
        AdminMenuCatalogService::LoadRequest request;
        request.accessToken = kOwnerToken;
        request.branchId = branch;
        request.forceRefresh = force;
        return runTask(AdminMenuCatalogService::instance().load(std::move(request)));
    }
    // Keeps the order in which the requests came in, so last() is the newest sync.
    QList<QByteArray> syncQueries() const
    {
        QList<QByteArray> out;
        for (const FakeBackend::RecordedRequest &r : backend.requests()) {
            if (r.path == kSyncPath)
                out.append(r.query);
        }
        return out;
    }
};

} // namespace

class MenuCatalogServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected identity is the subject and the role joined by a colon.
    void scopeComesFromTheTokenClaims_data()
    {
        QTest::addColumn<QByteArray>("claims");
        QTest::addColumn<QString>("identity"); // "-" for no scope
        // clang-format off
        QTest::newRow("sub and role")        << QByteArray(R"({"sub":"u-1","tenantId":"t-1","role":"BRANCH_MANAGER"})") << "u-1:BRANCH_MANAGER";
        // A null role counts as missing. The roles list then goes into the identity whole, as JSON
        // text, and no single role is picked from it.
        QTest::newRow("roles when no role")  << QByteArray(R"({"sub":"u-1","tenantId":"t-1","role":null,"roles":["A","B"]})") << R"(u-1:["A","B"])";
        // A numeric subject is turned into text, and a missing role leaves the part after the
        // colon empty: 7 gives "7:".
        QTest::newRow("no role at all")      << QByteArray(R"({"sub":7,"tenantId":"t-1"})") << "7:";
        // A role cannot stand in for the subject: without a sub claim there is no scope.
        QTest::newRow("no subject")          << QByteArray(R"({"tenantId":"t-1","role":"X"})") << "-";
        QTest::newRow("null tenant")         << QByteArray(R"({"sub":"u-1","tenantId":null})") << "-";
        // The test still wraps this text with jwt(), so the token has its three parts and fails on
        // claims that are not JSON.
        QTest::newRow("not a token")         << QByteArray("garbage") << "-";
        // clang-format on
    }
    // Needs no fixture, since scopeFor() answers from the token it is handed, without a session or
    // a request.
    void scopeComesFromTheTokenClaims()
    {
        QFETCH(QByteArray, claims);
        QFETCH(QString, identity);
        const std::optional<AdminMenuScope> scope = AdminMenuCatalogService::instance().scopeFor(jwt(claims), std::nullopt, std::nullopt);
        QCOMPARE(scope ? scope->identity : QStringLiteral("-"), identity);
    }

    // The page says "last":true, so one items request reads the whole list and the counts below
    // equal the number of loads.
    void aBackEndWithoutTheSyncGetsThePagedListInFull()
    {
        CatalogFixture f;
        f.backend.on("GET", kSyncPath, FakeBackend::json(405, R"({"message":"no"})"));
        f.backend.on("GET", kItemsPath, FakeBackend::json(200, R"({"content":[{"id":"a"},{"id":"b"}],"last":true})"));
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        QCOMPARE(ids(f.load(true)), QStringLiteral("a|b"));
        // Each refresh tries the sync first and, answered 405, reads the whole list again.
        QCOMPARE(f.backend.count("GET", kSyncPath), 2);
        QCOMPARE(f.backend.count("GET", kItemsPath), 2);
        // The paged answer carries no cursor, so even the second sync has none to send.
        for (const QByteArray &query : f.syncQueries())
            QVERIFY(!query.contains("cacheUpdatedAt"));
    }

    // Tells the two signals apart: changes fires for new data and for local writes,
    // catalogInvalidated for local writes alone.
    void localWritesInvalidateAndBackgroundChangesOnlyNotify()
    {
        CatalogFixture f;
        AdminMenuCatalogRefreshService &refresh = AdminMenuCatalogRefreshService::instance();
        // The spies are attached before the first load, so the count of 1 further down also shows
        // that the first load reports no change.
        QSignalSpy invalidated(&refresh, &AdminMenuCatalogRefreshService::catalogInvalidated);
        QSignalSpy changes(&refresh, &AdminMenuCatalogRefreshService::changes);
        f.answerSync(R"([{"id":"a"}])");
        f.load();
        // A background sync with new data for the selected scope: the screens only.
        f.answerSync(R"([{"id":"a"},{"id":"b"}])");
        QCOMPARE(ids(f.load(true)), QStringLiteral("a|b"));
        // The notice arrives through the event loop, hence the polling. The invalidation count is
        // read after it, when a wrong signal would have had its chance to come.
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(invalidated.count(), 0);
        // Another branch than the selected one is cached on its own and reports nothing.
        f.load(false, kBranchB);
        f.answerSync(R"([{"id":"c"}])");
        f.load(true, kBranchB);
        // That nothing happens cannot be polled for, so the test gives a queued notice 20 ms to
        // show up.
        QTest::qWait(20);
        QCOMPARE(changes.count(), 1);
        // A local write: both stores dropped before markChanged returns; the next load waits
        // for a full list although the held one was fresh.
        const quint64 before = refresh.revision();
        // The checks after this call don't wait, so the revision and both signals must have moved
        // by the time it returns. The change count goes from 1 to 2.
        refresh.markChanged();
        QCOMPARE(refresh.revision(), before + 1);
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(changes.count(), 2);
        const int syncsBefore = f.backend.count("GET", kSyncPath);
        f.answerSync(R"([{"id":"z"}])");
        // No force here: the dropped list alone makes the load wait, and the result is z rather
        // than the a|b held before.
        QCOMPARE(ids(f.load()), QStringLiteral("z"));
        QCOMPARE(f.backend.count("GET", kSyncPath), syncsBefore + 1);
        QVERIFY(!f.syncQueries().last().contains("cacheUpdatedAt"));
    }

    void leavingTheForegroundInterruptsAndReturningRefreshesInFull()
    {
        CatalogFixture f;
        AdminMenuCatalogService &service = AdminMenuCatalogService::instance();
        // The 300 ms delay keeps the sync unanswered while the lifecycle changes below.
        FakeBackend::Reply slow = FakeBackend::json(200, R"({"items":[{"id":"a"}]})");
        slow.delayMs = 300;
        f.backend.on("GET", kSyncPath, slow);
        service.start();
        QVERIFY(service.isForeground());
        // The load starts here and is awaited further down, so the app can leave the foreground
        // while it is still waiting.
        QCoro::Task<QList<bj::object>> waiting = [&] {
            AdminMenuCatalogService::LoadRequest request;
            request.accessToken = kOwnerToken;
            return service.load(std::move(request));
        }();
        // At least one, because the service has been started as well and its own request would
        // count here too.
        QTRY_VERIFY(f.backend.count("GET", kSyncPath) >= 1);
        AppLifecycle::instance().setState(AppLifecycle::State::inactive); // focus loss: still in front
        QVERIFY(service.isForeground());
        AppLifecycle::instance().setState(AppLifecycle::State::paused);
        QVERIFY(!service.isForeground());
        // The wait has to end with this one exception type. An ordinary result leaves the flag
        // false, and another exception is not caught here.
        bool interrupted = false;
        try {
            runTask(std::move(waiting));
        } catch (const AdminMenuRefreshInterrupted &) {
            interrupted = true;
        }
        QVERIFY(interrupted);
        // The 30 s tick does nothing in the background.
        const int before = f.backend.count("GET", kSyncPath);
        // 31 s takes the fake clock past the tick, and the 400 ms of real time outlast the slow
        // reply of 300 ms, so a late request would be counted.
        f.clock.advance(31s);
        QTest::qWait(400);
        QCOMPARE(f.backend.count("GET", kSyncPath), before);
        // Back in front: a full refresh at once.
        f.answerSync(R"([{"id":"b"}])");
        // The test calls no load before the count is checked, so the extra sync comes from the
        // service itself.
        AppLifecycle::instance().setState(AppLifecycle::State::resumed);
        QTRY_COMPARE(f.backend.count("GET", kSyncPath), before + 1);
        QVERIFY(!f.syncQueries().last().contains("cacheUpdatedAt"));
        // Loads again and again, since the request is counted before its answer has reached the
        // store.
        QTRY_COMPARE(ids(f.load()), QStringLiteral("b"));
    }

    // The discount starts 20 s ahead, short of the 30 s tick, so the refresh seen here cannot come
    // from the tick.
    void aComingDiscountArmsTheTimer()
    {
        CatalogFixture f;
        AdminMenuCatalogService &service = AdminMenuCatalogService::instance();
        const QDateTime start = f.clock.nowDateTime().addSecs(20);
        // Qt::ISODate writes whole seconds. The exact interval checked below holds because the
        // clock stands on a whole second.
        f.answerSync("[{\"id\":\"a\",\"discountStartsAt\":\"" + start.toString(Qt::ISODate).toUtf8() + "\"}]");
        service.start();
        // 20 s to the start plus a margin of 100 ms gives 20100 ms, so the refresh falls just
        // after the price has changed.
        QTRY_COMPARE(service.discountTimerInterval(), std::optional<milliseconds>(20100ms));
        const int before = f.backend.count("GET", kSyncPath);
        // Before the 30 s tick, the timer asks for a full list although the last one is fresh.
        f.clock.advance(20100ms);
        QTRY_COMPARE(f.backend.count("GET", kSyncPath), before + 1);
        QVERIFY(!f.syncQueries().last().contains("cacheUpdatedAt"));
    }

    void warmupRunsForOwnersOncePerScope_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("warms");
        QTest::newRow("owner") << QStringLiteral("TENANT_OWNER") << true;
        QTest::newRow("manager") << QStringLiteral("BRANCH_MANAGER") << true;
        QTest::newRow("dispatcher") << QStringLiteral("DISPATCHER") << false;
    }
    // The token says TENANT_OWNER in all rows, so the differing results come from the role in the
    // saved profile.
    void warmupRunsForOwnersOncePerScope()
    {
        QFETCH(QString, role);
        QFETCH(bool, warms);
        CatalogFixture f(role);
        // Declared before the cache, so the folder is removed after the cache is gone.
        QTemporaryDir images;
        ImageCacheConfig config;
        config.key = QStringLiteral("test_menu_images");
        config.directory = images.path();
        ImageCache cache(config);
        setMenuImageCacheForTesting(&cache);
        // Pictures answer slowly, so two downloads at once would show.
        int running = 0;
        int mostAtOnce = 0;
        // The count goes down on a timer that must not outlive this row's counter.
        QObject countdowns;
        f.backend.onRequest("GET", "/img/a.png", [&](const FakeBackend::RecordedRequest &) {
            // The count drops after 60 ms, later than the 50 ms answer, so a second request for
            // a.png that overlapped the first would raise the maximum to 2.
            mostAtOnce = std::max(mostAtOnce, ++running);
            FakeBackend::Reply reply;
            reply.body = "png-a";
            reply.delayMs = 50;
            QTimer::singleShot(60, &countdowns, [&] { --running; });
            return reply;
        });
        // A failing picture is placed between two good ones, to show that the warm-up goes on to
        // the next item.
        f.backend.on("GET", "/img/b.png", FakeBackend::json(404, "{}"));
        f.backend.on("GET", "/img/c.png", FakeBackend::json(200, "c"));
        const QByteArray base = f.backend.baseUrl().toEncoded();
        // Item 2 has a blank address and gives nothing to fetch. Item 1 carries a query, which
        // matters for the cache key at the end.
        f.answerSync("[{\"id\":\"1\",\"imageUrl\":\"" + base + "/img/a.png?sig=1\"},{\"id\":\"2\",\"imageUrl\":\"   \"},"
                                                               "{\"id\":\"3\",\"imageUrl\":\""
                     + base + "/img/b.png\"},{\"id\":\"4\",\"imageUrl\":\"" + base + "/img/c.png\"}]");
        QObject view;
        MenuStockWarmupService &warmup = MenuStockWarmupService::instance();
        // Waits for the whole warm-up, so the counts can be compared without polling.
        runTaskVoid(warmup.warmup(&view));
        QCOMPARE(AdminMenuCatalogService::instance().isStarted(), warms);
        QCOMPARE(f.backend.count("GET", "/img/a.png"), warms ? 1 : 0);
        QCOMPARE(f.backend.count("GET", "/img/c.png"), warms ? 1 : 0); // after a failed picture
        QCOMPARE(mostAtOnce, warms ? 1 : 0);
        // The same scope again downloads nothing.
        runTaskVoid(warmup.warmup(&view));
        QCOMPARE(f.backend.count("GET", "/img/a.png"), warms ? 1 : 0);
        if (warms) {
            // The picture was fetched with sig=1 and is found with sig=2, so the key leaves that
            // part of the address out and a newly signed address needs no new download.
            QVERIFY(cache.cachedFile(menuImageCacheKey(QString::fromUtf8(base + "/img/a.png?sig=2"), QString())).has_value());
        }
        // The cache is a local object, so the pointer handed out above is taken back before it
        // goes out of scope.
        setMenuImageCacheForTesting(nullptr);
    }

    void aBranchChangeStopsTheWarmupAtTheNextItem()
    {
        CatalogFixture f;
        QTemporaryDir images;
        ImageCacheConfig config;
        config.key = QStringLiteral("test_menu_images");
        config.directory = images.path();
        ImageCache cache(config);
        setMenuImageCacheForTesting(&cache);
        // The branch changes while the first picture is being answered, that is, in the middle of
        // a running warm-up. The first picture is still completed and the second is never asked
        // for.
        f.backend.onRequest("GET", "/img/1.png", [&](const FakeBackend::RecordedRequest &) {
            BranchService::instance().setSelectedBranchIdForApi(kBranchA);
            FakeBackend::Reply reply;
            reply.body = "png";
            return reply;
        });
        // An answer is ready for the second picture, so a count of 0 means that it was not
        // requested.
        f.backend.on("GET", "/img/2.png", FakeBackend::json(200, "png"));
        const QByteArray base = f.backend.baseUrl().toEncoded();
        f.answerSync("[{\"id\":\"1\",\"imageUrl\":\"" + base + "/img/1.png\"},{\"id\":\"2\",\"imageUrl\":\"" + base + "/img/2.png\"}]");
        QObject view;
        runTaskVoid(MenuStockWarmupService::instance().warmup(&view));
        QCOMPARE(f.backend.count("GET", "/img/1.png"), 1);
        QCOMPARE(f.backend.count("GET", "/img/2.png"), 0);
        // A later warm-up warms the new scope.
        runTaskVoid(MenuStockWarmupService::instance().warmup(&view));
        // The key ends with the new branch, so this run is not taken for a repeat of the
        // interrupted one.
        QVERIFY(MenuStockWarmupService::instance().scopeKey().endsWith(kBranchA));
        QTRY_COMPARE(f.backend.count("GET", "/img/2.png"), 1);
        setMenuImageCacheForTesting(nullptr);
    }
};

// The moc include has to follow the class, because a Q_OBJECT class declared in a source file gets
// its meta-object code from there.
KORVELIN_TEST(MenuCatalogServiceTest)
#include "menu_catalog_service_test.moc"

/*
 * Checks which branches count for order alerts and how the muting settings are read and written,
 * against a fake backend and fake preferences. The scope tests set a reply, load through the
 * service singleton, then compare both the branches and the number of requests, because caching
 * shows only in that number. Freshness and waits are measured on the fixture's clock, which the
 * tests advance by hand. The settings tests seed or inspect the stored preference and go through
 * the service for the rest. The two services meet in enabledBranches(), which takes the loaded
 * list and leaves out what the settings mute.
 */
#include "alerts_fixture.h"

#include "support/coro_test.h"
#include "support/test_registry.h"

#include "services/order_alert_scope_service.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "api/admin_api_core.h"

#include <QTest>

namespace {

using namespace std::chrono_literals;

// Keeps order and repeats, so comparing the result also checks the order of the branches.
QStringList idsOf(const QList<Branch> &branches)
{
    QStringList ids;
    for (const Branch &branch : branches)
        ids.append(branch.id());
    return ids;
}

// The load's failure text, or empty when it succeeded.
QString loadFailure(bool force = false)
{
    // Only AdminApiException becomes text; another exception type leaves this helper. The loaded
    // branches are dropped, so a test that needs them loads again and relies on the cache.
    try {
        runTask(OrderAlertScopeService::instance().load(force));
    } catch (const AdminApiException &e) {
        return e.toString();
    }
    return {};
}

} // namespace

// QTest runs init() and cleanup() around each test function, so each one starts signed in as a
// BRANCH_MANAGER of tenant "t-1", with an empty branch list until it sets one.
class OrderAlertScopeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void freshListIsServedFromMemoryAndRefreshedInBackground();
    void refusedAccessIsAnEmptyAnswer();
    void failuresBackOffAndSuccessResetsTheWait();
    void keepsUuidBranchesWithBrandLabels();
    void anotherAccountStartsEmpty();
    void enabledBranchesLeaveMutedOnesOut();

private:
    std::unique_ptr<AlertsFixture> m_f;
};

void OrderAlertScopeTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
    m_f->signIn(QStringLiteral("BRANCH_MANAGER"));
}

void OrderAlertScopeTest::cleanup()
{
    // Frees the old fixture before the next init() builds one. Without this, make_unique would
    // construct the new fixture while the old one still exists.
    m_f.reset();
}

void OrderAlertScopeTest::freshListIsServedFromMemoryAndRefreshedInBackground()
{
    OrderAlertScopeService &scope = OrderAlertScopeService::instance();
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg")));

    QCOMPARE(idsOf(runTask(scope.load(false))), QStringList{kBranchA});
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 1);
    // Within the 15 s after a success: no request at all.
    QCOMPARE(idsOf(runTask(scope.load(false))), QStringList{kBranchA});
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 1);

    // 20 s on: the cached list at once, one request behind it; calls meanwhile start nothing.
    m_f->clock.advance(20s);
    // Built by hand because setAccessibleBranches() cannot delay its reply. The 200 ms keep the
    // refresh in flight while the next lines look at the cached answer.
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"branches":[)" + branchJson(kBranchA, QStringLiteral("Gulberg")) + ',' + branchJson(kBranchB, QStringLiteral("DHA")) + "]}");
    slow.delayMs = 200;
    m_f->backend.on("GET", kAccessibleBranchesPath, slow);
    // The task already runs up to its first suspension when it is called. Being ready before the
    // event loop has turned shows that the caller did not wait for the network.
    QCoro::Task<QList<Branch>> cached = scope.load(false);
    QVERIFY(cached.isReady());
    QCOMPARE(idsOf(runTask(std::move(cached))), QStringList{kBranchA});
    QVERIFY(m_f->backend.waitForRequests(2));
    QVERIFY(scope.load(false).isReady());
    // Polls until the refresh has landed. The clock stands still meanwhile, so the new list counts
    // as fresh and these repeated loads add no request; the count stays at 2.
    QTRY_COMPARE(idsOf(runTask(scope.load(false))), (QStringList{kBranchA, kBranchB}));
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 2);

    // A forced load always asks.
    runTask(scope.load(true));
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 3);
}

void OrderAlertScopeTest::refusedAccessIsAnEmptyAnswer()
{
    // A 403 is taken as "no branches": the first load does not throw, and the second reuses the
    // empty list, so the count stays at 1.
    m_f->backend.on("GET", kAccessibleBranchesPath, FakeBackend::json(403, R"({"message":"Forbidden"})"));
    QCOMPARE(loadFailure(), QString());
    QVERIFY(runTask(OrderAlertScopeService::instance().load(false)).isEmpty());
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 1);
    // Still an answer, not a failure, until the list goes stale; refreshes run behind it.
    m_f->clock.advance(119s);
    QVERIFY(runTask(OrderAlertScopeService::instance().enabledBranches()).isEmpty());
    QTRY_COMPARE(m_f->requests(kAccessibleBranchesPath), 2);
}

void OrderAlertScopeTest::failuresBackOffAndSuccessResetsTheWait()
{
    // The 500 reply has an empty body, so the words after the status cannot come from the backend.
    const QString failed = QStringLiteral("[500] Failed to load accessible branches.");
    m_f->backend.on("GET", kAccessibleBranchesPath, FakeBackend::json(500, ""));

    // Each failure: answered at once without a request until its wait is over.
    int expectedRequests = 0;
    // The waits double from 6 s and stop at 30 s, where doubling would give 48 s. In the 12 s
    // round the load asks and fails, 11 s later the same failure is repeated without a request,
    // and the last second lets the next round ask again.
    for (const auto wait : {6s, 12s, 24s, 30s}) {
        QCOMPARE(loadFailure(), failed);
        QCOMPARE(m_f->requests(kAccessibleBranchesPath), ++expectedRequests);
        m_f->clock.advance(wait - 1s);
        QCOMPARE(loadFailure(), failed);
        QCOMPARE(m_f->requests(kAccessibleBranchesPath), expectedRequests);
        m_f->clock.advance(1s);
    }

    // A success resets the wait to 6 s.
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg")));
    // The loop ended with the 30 s wait used up, so this load asks again, as request 5.
    QCOMPARE(loadFailure(), QString());
    ++expectedRequests;
    m_f->backend.on("GET", kAccessibleBranchesPath, FakeBackend::json(500, ""));
    // After 121 s the cached list is too old to stand in, so the failure of request 6 reaches the
    // caller. At 5 s it is still repeated from memory, and at 6 s request 7 goes out. Had the
    // success not reset the wait, 30 s would have to pass.
    m_f->clock.advance(121s);
    QCOMPARE(loadFailure(), failed);
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), ++expectedRequests);
    m_f->clock.advance(5s);
    QCOMPARE(loadFailure(), failed);
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), expectedRequests);
    m_f->clock.advance(1s);
    QCOMPARE(loadFailure(), failed);
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), expectedRequests + 1);
}

void OrderAlertScopeTest::keepsUuidBranchesWithBrandLabels()
{
    // Brand names come from the brand list the brand service already holds. A manager's list
    // keeps only the brands of the branches the manager may see, so Clifton's brand is among them.
    m_f->backend.on("GET", "/api/v1/menu/brands?active=true",
                    FakeBackend::json(200, R"({"content":[{"id":")" + kBrandX.toLatin1() + R"(","name":"Karahi House"}]})"));
    m_f->setAccessibleBranches(branchJson(kBranchC, QStringLiteral("Clifton"), kBrandX));
    runTask(RestaurantBrandService::instance().ensureLoaded());
    // Guards the set-up: if the brand were filtered out here, the "Karahi House" label at the end
    // would fail for a reason that is hard to see.
    QCOMPARE(RestaurantBrandService::instance().brands().size(), 1);

    // Six entries give three branches: "branch-7" and the blank id are not UUIDs and drop out, and
    // the second kBranchA entry replaces the first.
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral(" Tikka "))
                               + ',' + branchJson(QStringLiteral("branch-7"), QStringLiteral("Not a UUID"))
                               + ',' + branchJson(QStringLiteral("  "), QStringLiteral("Blank"))
                               + ',' + branchJson(kBranchB, QStringLiteral("Tikka"), {}, QStringLiteral("Tikka"))
                               + ',' + branchJson(kBranchC, QStringLiteral("Clifton"), kBrandX)
                               + ',' + branchJson(kBranchA, QStringLiteral("Gulberg Main")));
    OrderAlertScopeService &scope = OrderAlertScopeService::instance();
    const QList<Branch> branches = runTask(scope.load(false));

    // A repeated id replaces the branch in its first place.
    QCOMPARE(idsOf(branches), (QStringList{kBranchA, kBranchB, kBranchC}));
    QCOMPARE(branches.at(0).name(), QStringLiteral("Gulberg Main"));
    // The replacing entry has no brand, and neither has the label: the earlier " Tikka " is not
    // merged into it.
    QCOMPARE(scope.label(branches.at(0)), QStringLiteral("Gulberg Main"));
    QCOMPARE(scope.label(branches.at(1)), QStringLiteral("Tikka"));

    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg"), {}, QStringLiteral(" Tikka "))
                               + ',' + branchJson(kBranchC, QStringLiteral("Clifton"), kBrandX));
    // Forced, because the first list is still within its 15 s and would hide the new reply.
    // kBranchA is listed once this time, so its brand survives and shows up trimmed.
    const QList<Branch> reloaded = runTask(scope.load(true));
    QCOMPARE(scope.label(reloaded.at(0)), QStringLiteral("Tikka \u00B7 Gulberg"));

    // Without "brandName" the brand service's list names the brand.
    QCOMPARE(scope.label(reloaded.at(1)), QStringLiteral("Karahi House \u00B7 Clifton"));
}

void OrderAlertScopeTest::anotherAccountStartsEmpty()
{
    OrderAlertScopeService &scope = OrderAlertScopeService::instance();
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg")));
    QCOMPARE(idsOf(runTask(scope.load(false))), QStringList{kBranchA});

    // The clock has not moved, so for the first account the list would still be fresh. The second
    // request and its token show that a cached list is not carried over to another account.
    m_f->signIn(QStringLiteral("DISPATCHER"), QStringLiteral("t-2"));
    m_f->setAccessibleBranches(branchJson(kBranchB, QStringLiteral("DHA")));
    QCOMPARE(idsOf(runTask(scope.load(false))), QStringList{kBranchB});
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 2);
    QCOMPARE(m_f->backend.requests().last().header("Authorization"), QByteArray("Bearer tok-t-2"));

    // Signed out: nothing, and nothing asked.
    m_f->signOut();
    // Even a forced load sends nothing without a session, and the previous account's list is not
    // handed out either.
    QVERIFY(runTask(scope.load(true)).isEmpty());
    QCOMPARE(m_f->requests(kAccessibleBranchesPath), 2);
}

void OrderAlertScopeTest::enabledBranchesLeaveMutedOnesOut()
{
    m_f->setAccessibleBranches(branchJson(kBranchA, QStringLiteral("Gulberg")) + ','
                               + branchJson(kBranchB, QStringLiteral("DHA")));
    runTaskVoid(OrderAlertSettingsService::instance().setBranchRingingEnabled(kBranchA, false));
    QCOMPARE(idsOf(runTask(OrderAlertScopeService::instance().enabledBranches())), QStringList{kBranchB});

    // The user's switch outranks the branches: kBranchB is not muted, yet it drops out as well.
    runTaskVoid(OrderAlertSettingsService::instance().setUserRingingEnabled(false));
    QVERIFY(runTask(OrderAlertScopeService::instance().enabledBranches()).isEmpty());
}

// ---- alert settings ------------------------------------------------------------------------

class OrderAlertSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void readsMutedIdsLeniently_data();
    void readsMutedIdsLeniently();
    void filtersEnabledIds();
    void unmutingTheLastBranchRemovesTheKey();
    void ringingPreferenceDefaultsToOn();

private:
    std::unique_ptr<AlertsFixture> m_f;
};

void OrderAlertSettingsTest::init()
{
    m_f = std::make_unique<AlertsFixture>();
}

void OrderAlertSettingsTest::cleanup()
{
    m_f.reset();
}

void OrderAlertSettingsTest::readsMutedIdsLeniently_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("muted");

    // Unreadable values count as nothing muted, so branches keep ringing. In the last row " b1 "
    // is trimmed, which makes the later "b1" a repeat, the number 7 is kept as text, and "" and
    // null are dropped.
    QTest::newRow("blank") << QStringLiteral("  ") << QStringList();
    QTest::newRow("a map is not a list") << QStringLiteral("{}") << QStringList();
    QTest::newRow("not JSON") << QStringLiteral("[b1") << QStringList();
    QTest::newRow("texts trimmed, blanks and repeats dropped")
        << QStringLiteral(R"([" b1 ","",7,"b1",null,"b2"])") << QStringList{"b1", "7", "b2"};
}

void OrderAlertSettingsTest::readsMutedIdsLeniently()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, muted);
    m_f->prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey, stored);
    QCOMPARE(runTask(OrderAlertSettingsService::instance().mutedBranchIds()), muted);
}

void OrderAlertSettingsTest::filtersEnabledIds()
{
    OrderAlertSettingsService &settings = OrderAlertSettingsService::instance();
    m_f->prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey, QStringLiteral(R"(["b2"])"));
    // Trimming makes the first two ids equal, so b1 comes back once; nullopt is skipped and b2 is
    // muted.
    const QList<std::optional<QString>> ids{QStringLiteral(" b1 "), QStringLiteral("b1"), std::nullopt,
                                            QStringLiteral("b2")};
    QCOMPARE(runTask(settings.filterEnabledBranchIds(ids)), QStringList{"b1"});

    // Ringing off disables every branch.
    runTaskVoid(settings.setUserRingingEnabled(false));
    QVERIFY(runTask(settings.filterEnabledBranchIds(ids)).isEmpty());
}

void OrderAlertSettingsTest::unmutingTheLastBranchRemovesTheKey()
{
    OrderAlertSettingsService &settings = OrderAlertSettingsService::instance();
    const QString key = OrderAlertSettingsService::mutedBranchIdsKey;

    // Started together, both mutes survive.
    QCoro::Task<void> first = settings.setBranchRingingEnabled(QStringLiteral(" b1 "), false);
    QCoro::Task<void> second = settings.setBranchRingingEnabled(QStringLiteral("b2"), false);
    runTaskVoid(std::move(first));
    runTaskVoid(std::move(second));
    QCOMPARE(std::get<QString>(m_f->prefs.snapshot().value(key)), QStringLiteral(R"(["b1","b2"])"));

    runTaskVoid(settings.setBranchRingingEnabled(QStringLiteral("b1"), true));
    QCOMPARE(std::get<QString>(m_f->prefs.snapshot().value(key)), QStringLiteral(R"(["b2"])"));
    // Checked on the stored preferences, because a leftover empty list would look the same through
    // mutedBranchIds().
    runTaskVoid(settings.setBranchRingingEnabled(QStringLiteral("b2"), true));
    QVERIFY(!m_f->prefs.snapshot().contains(key));

    // A failed write reaches the caller.
    m_f->prefs.failWritesTo(key);
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError,
                             runTaskVoid(settings.setBranchRingingEnabled(QStringLiteral("b3"), false)));
}

void OrderAlertSettingsTest::ringingPreferenceDefaultsToOn()
{
    OrderAlertSettingsService &settings = OrderAlertSettingsService::instance();
    // Nothing is stored yet, so the user's preference counts as on and the result follows the
    // argument. At the end the stored "off" wins over an argument of true: both have to be on.
    QVERIFY(runTask(settings.effectiveRingingEnabled(true)));
    QVERIFY(!runTask(settings.effectiveRingingEnabled(false)));
    // Stored as another type: unreadable, so the default holds.
    m_f->prefs.seed(OrderAlertSettingsService::userRingingEnabledKey, QStringLiteral("false"));
    QVERIFY(runTask(settings.isUserRingingEnabled()));
    runTaskVoid(settings.setUserRingingEnabled(false));
    QVERIFY(!runTask(settings.effectiveRingingEnabled(true)));
}

// Both Q_OBJECT classes live in this .cpp, so the .moc include below must stay; without it their
// meta-object code would be missing.
KORVELIN_TEST(OrderAlertScopeTest)
KORVELIN_TEST(OrderAlertSettingsTest)
#include "alert_scope_test.moc"

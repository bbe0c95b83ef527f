/*
 * Checks the store that holds one item list per scope, with real files in a temporary folder, a
 * scripted fetch and a clock moved by hand. The recorded cursors tell how a load was met: no new
 * entry means the held list was enough, an empty one means a full list was asked for, and a text
 * means a delta since that time. Age decides between them, with a delta due after 30 s and a full
 * list after 300 s. An answer has to be queued before the load that uses it, and answerLater()
 * holds one back until its gate is set, which lets a test act while a fetch is running.
 */
#include "catalog_test_support.h"
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "platform/fake_clock.h"
#include "services/admin_menu_catalog_persistence.h"
#include "services/admin_menu_catalog_service.h"
#include "services/admin_menu_catalog_store.h"
#include "services/menu_cache/menu_cache_backend_io.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace catalog_test;
using namespace std::chrono;

namespace {

// A store over real files in a temporary folder, a scripted fetch and a hand-driven clock.
struct StoreFixture {
    // The clock and the folder are declared before the store that uses them, so they outlive it.
    FakeClock clock;
    QTemporaryDir root;
    std::shared_ptr<FileMenuCacheBackend> backend;
    ScriptedFetch fetch;
    // Counts the notices that a held list has changed, while sunk collects the texts of errors
    // that the store reports instead of throwing.
    int changes = 0;
    QStringList sunk;
    std::unique_ptr<AdminMenuCatalogStore> store;
    AdminMenuScope scope = testScope();

    // The fake clock is installed first, so the backend and the store see its time from the start.
    StoreFixture()
    {
        Clock::setInstance(&clock);
        backend = std::make_shared<FileMenuCacheBackend>(QStringLiteral("items"), root.path());
        // The last argument decides which errors count as denied access, and so which ones wipe an
        // entry.
        store = std::make_unique<AdminMenuCatalogStore>(
            fetch.function(), [this](const AdminMenuScope &) { ++changes; },
            std::make_shared<AdminMenuCatalogPersistence>(backend),
            [this](std::exception_ptr error) {
                // An exception_ptr cannot be read directly. Throwing it again is the way to get at
                // its text.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    sunk.append(QString::fromUtf8(e.what()));
                }
            },
            &AdminMenuCatalogService::isAccessDenied);
    }
    // The store goes first, while the clock it reads is still installed. The global pointer is
    // then cleared before the clock member is destroyed.
    ~StoreFixture()
    {
        store.reset();
        Clock::setInstance(nullptr);
    }

    // The name is derived from the scope key, so a test that changes the scope looks at another
    // file.
    QString filePath() const { return backend->filePath(AdminMenuCatalogPersistence::fileNameFor(scope.key())); }
    // force asks for a fetch although the held list is fresh, and whether that fetch is a delta or
    // a full list is still up to the store; full demands the whole list.
    QList<bj::object> load(bool force = false, bool full = false)
    {
        AdminMenuLoadOptions options;
        options.forceRefresh = force;
        options.fullRefresh = full;
        return runTask(store->load(scope, QStringLiteral("token"), options));
    }
    // Without a file the result is an empty object, and a test that then asks for a member by at()
    // fails there.
    bj::object file() const
    {
        QFile f(filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return parseJson(f.readAll())->as_object();
    }
    // Used before the first load, so the store holds nothing yet and turns to the file.
    void writeFile(const QByteArray &text)
    {
        QFile f(filePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Lets background refreshes and queued notices run.
    static void settle() { QTest::qWait(20); }
};

// Gives UTC with milliseconds. With the clock at 2024-01-01T00:00:00Z an offset of 60 s gives
// 2024-01-01T00:01:00.000Z.
QString isoAt(const FakeClock &clock, seconds offset)
{
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>((clock.now() + offset).time_since_epoch()).count(), QTimeZone::utc())
        .toString(Qt::ISODateWithMs);
}

// Returns a text for success as well, so a call that should have failed shows up as a plain
// mismatch.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

} // namespace

class MenuCatalogStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The key is a JSON array with fixed places, and an unset part is written as null. A brand "x"
    // without a branch therefore cannot give the same key as a branch "x" without a brand. File
    // names come from this text, so another order would leave saved lists unfound.
    void scopeKeyListsBrandBeforeBranch()
    {
        AdminMenuScope scope = testScope(QStringLiteral("b1"));
        const QString withBranch = QStringLiteral("[\"https://api.example\",\"t1\",\"u1:TENANT_OWNER\",null,\"b1\"]");
        QCOMPARE(scope.key(), withBranch);
        scope.brandId = QStringLiteral("r1");
        scope.branchId.reset();
        const QString withBrand = QStringLiteral("[\"https://api.example\",\"t1\",\"u1:TENANT_OWNER\",\"r1\",null]");
        QCOMPARE(scope.key(), withBrand);
    }

    void firstLoadWaitsStoresAndWritesTheFile()
    {
        StoreFixture f;
        f.fetch.answer(sync(items("a|b"), false, QStringLiteral("2024-01-01T00:00:00Z")));
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        // One fetch without a cursor: with nothing held there is no time to ask for changes since.
        QCOMPARE(f.fetch.cursors, QList<std::optional<QString>>{std::nullopt});
        f.settle();
        // The caller got the first list as its result, so there is no earlier list whose holders
        // need a notice.
        QCOMPARE(f.changes, 0);
        const bj::object file = f.file();
        QStringList keys;
        // The JSON object keeps its members in the order they were read, so this checks the order
        // in the file as well.
        for (const auto &member : file)
            keys.append(qstr(member.key()));
        QCOMPARE(keys.join(u','), QStringLiteral("version,scope,items,cursor,checkedAt,fullAt"));
        QCOMPARE(qstr(file.at("scope").as_string()), f.scope.key());
        QCOMPARE(qstr(file.at("checkedAt").as_string()), QStringLiteral("2024-01-01T00:00:00.000Z"));
        // 64 characters for the name and 5 for ".json" make 69.
        QCOMPARE(QFileInfo(f.filePath()).fileName().size(), 64 + 5);
    }

    // Time runs from 0 s to 10 s, 31 s and 301 s. The full list of 0 s sets the 300 s limit, and
    // the delta at 31 s doesn't push it back.
    void servedListsRefreshInTheBackgroundOncePerWindow()
    {
        StoreFixture f;
        f.fetch.answer(sync(items("a|b"), false, QStringLiteral("2024-01-01T00:00:00Z")));
        f.load();
        // Fresh: served without a fetch.
        f.clock.advance(10s);
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        QCOMPARE(f.fetch.cursors.size(), 1);
        // Stale after 30 s: served at once, one delta in the background, sending the cursor.
        f.clock.advance(21s);
        // The gate keeps the delta unanswered, so both loads below fall into the time of one
        // running refresh.
        auto gate = f.fetch.answerLater(sync(items("c"), false, QStringLiteral("2024-01-01T00:00:31Z")));
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        QCOMPARE(ids(f.load()), QStringLiteral("a|b")); // joins, starts nothing new
        QCOMPARE(f.fetch.cursors.size(), 2);
        QCOMPARE(f.fetch.cursors.last(), std::optional<QString>(QStringLiteral("2024-01-01T00:00:00Z")));
        gate->setValue();
        QTRY_COMPARE(f.changes, 1); // the held list changed after it was handed out
        QCOMPARE(ids(f.load()), QStringLiteral("a|b|c"));
        // 300 s after the last full list a full one is due, cursor or not.
        f.clock.advance(270s);
        f.fetch.answer(sync(items("c|d"), true));
        // The full answer replaces the held list. Merged as a delta it would have given a|b|c|d.
        QCOMPARE(ids(f.load(true)), QStringLiteral("c|d"));
        QCOMPARE(f.fetch.cursors.last(), std::nullopt);
    }

    // The held list is a, b, c. In the first row a is deleted, b is replaced where it stands and d
    // goes to the end, which gives b|c|d although the delta names d before b.
    void aDeltaMergesInPlace_data()
    {
        QTest::addColumn<QByteArray>("delta");
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("changes");
        // clang-format off
        QTest::newRow("repeated keeps place, new appended") << QByteArray(R"([{"id":"d"},{"id":"b","v":2}])") << "a" << "b|c|d" << 1;
        // Two entries for one id leave one item, placed where c was, and cause one notice rather
        // than two.
        QTest::newRow("later duplicate replaces earlier")   << QByteArray(R"([{"id":"c","v":1},{"id":"c","v":2}])") << "" << "a|b|c" << 1;
        // Items are compared by their members and not by their text, so b with v 1 equals the held
        // b and no notice goes out.
        QTest::newRow("key order alone is no change")       << QByteArray(R"([{"v":1,"id":"b"}])") << "" << "a|b|c" << 0;
        // clang-format on
    }
    void aDeltaMergesInPlace()
    {
        QFETCH(QByteArray, delta);
        QFETCH(QString, deleted);
        QFETCH(QString, expected);
        QFETCH(int, changes);
        StoreFixture f;
        const QList<bj::object> first{item("a"), item("b", R"("v":1)"), item("c")};
        f.fetch.answer(sync(first, false, QStringLiteral("2024-01-01T00:00:00Z")));
        f.load();
        QList<bj::object> changed;
        const bj::value parsed = *parseJson(delta);
        for (const bj::value &entry : parsed.as_array())
            changed.append(entry.as_object());
        // Splitting an empty text would give a list with one empty id, so no deletions must be
        // made an empty list by hand.
        const QStringList deletedIds = deleted.isEmpty() ? QStringList() : deleted.split(u'|');
        f.fetch.answer(sync(changed, false, QStringLiteral("2024-01-01T00:00:05Z"), deletedIds));
        // After 5 s the list is still fresh, so without force the next load would not fetch at
        // all.
        f.clock.advance(5s);
        const QList<bj::object> merged = f.load(true);
        QCOMPARE(ids(merged), expected);
        QCOMPARE(f.fetch.cursors.last(), std::optional<QString>(QStringLiteral("2024-01-01T00:00:00Z")));
        f.settle();
        QCOMPARE(f.changes, changes);
        // The cursor moves on in the file even in the row without a change; otherwise the next
        // delta would ask for the same span again.
        QCOMPARE(qstr(f.file().at("cursor").as_string()), QStringLiteral("2024-01-01T00:00:05Z"));
    }

    // A list that is merely stale would be served at once and refreshed by a delta. A passed
    // discount start is stricter, because the held prices are now wrong.
    void aPassedDiscountBoundaryMakesTheNextLoadWaitForAFullList()
    {
        StoreFixture f;
        const QByteArray startsSoon = "\"discountStartsAt\":\"" + isoAt(f.clock, 60s).toUtf8() + "\"";
        f.fetch.answer(sync({item("a", startsSoon)}, false, QStringLiteral("2024-01-01T00:00:00Z")));
        f.load();
        f.clock.advance(20s);
        f.load(); // before the start: served
        QCOMPARE(f.fetch.cursors.size(), 1);
        // 20 s and 41 s make 61 s, one second past the start at 60 s.
        f.clock.advance(41s);
        f.fetch.answer(sync({item("a", startsSoon + ",\"discountPercent\":20")}, true));
        const QList<bj::object> after = f.load();
        QCOMPARE(f.fetch.cursors.size(), 2);
        QCOMPARE(f.fetch.cursors.last(), std::nullopt);
        // The new percentage is in the result of this very load, so the load waited and did not
        // hand out the old list.
        QCOMPARE(jsonTextForm(after.first().at("discountPercent")), QStringLiteral("20"));
    }

    void runningFetchesMeetInterruptClearAndInvalidation()
    {
        {
            // Each block has a fixture of its own, and its closing brace matters: the destructor
            // clears the global clock before the next fixture installs another.
            StoreFixture f;
            auto gate = f.fetch.answerLater(sync(items("a"), true));
            QCoro::Task<QList<bj::object>> waiting = f.store->load(f.scope, QStringLiteral("token"));
            QTRY_COMPARE(f.fetch.cursors.size(), 1);
            // Ends the wait at once, with the fetch still open behind its gate.
            f.store->interruptPendingRequests();
            QCOMPARE(failureOf([&] { runTask(std::move(waiting)); }), QStringLiteral("The menu refresh was interrupted."));
            // Were this answer still taken, the next load could return a instead of b.
            gate->setValue(); // late answer: dropped
            f.fetch.answer(sync(items("b"), true));
            QCOMPARE(ids(f.load()), QStringLiteral("b"));
        }
        {
            StoreFixture f;
            auto gate = f.fetch.answerLater(sync(items("a"), true));
            QCoro::Task<QList<bj::object>> waiting = f.store->load(f.scope, QStringLiteral("token"));
            QTRY_COMPARE(f.fetch.cursors.size(), 1);
            // Differs from the interrupt: the waiting load fails with the message about a changed
            // session, so a list fetched for the old session is not handed out.
            f.store->clear();
            gate->setValue();
            QCOMPARE(failureOf([&] { runTask(std::move(waiting)); }), QStringLiteral("The menu session changed while syncing."));
        }
        {
            StoreFixture f;
            f.fetch.answer(sync(items("a"), false, QStringLiteral("2024-01-01T00:00:00Z")));
            f.load();
            auto gate = f.fetch.answerLater(sync(items("b"), false, QStringLiteral("2024-01-01T00:00:01Z")));
            // This second answer is for a pass that the store starts by itself once the
            // invalidated one has come in.
            f.fetch.answer(sync(items("c"), true));
            QCoro::Task<QList<bj::object>> waiting = f.store->load(f.scope, QStringLiteral("token"), {true, false});
            f.store->invalidateAll();
            gate->setValue();
            // The caller is not failed but gets the newer list. The three fetches are the first
            // load, the gated delta and the repeat in full.
            QCOMPARE(ids(runTask(std::move(waiting))), QStringLiteral("c"));
            QCOMPARE(f.fetch.cursors.size(), 3);
            QCOMPARE(f.fetch.cursors.last(), std::nullopt); // the pass after the invalidation is full
        }
    }

    void accessDeniedWipesTheEntryAndItsFile()
    {
        StoreFixture f;
        f.fetch.answer(sync(items("a"), false, QStringLiteral("2024-01-01T00:00:00Z")));
        f.load();
        // Makes sure there is a file to lose, so that its absence further down means something.
        QVERIFY(QFile::exists(f.filePath()));
        f.fetch.fail(std::make_exception_ptr(AdminApiException(QStringLiteral("Forbidden"), 403)));
        // The error reaches the caller as well, with the status in front of its text.
        QCOMPARE(failureOf([&] { f.load(true); }), QStringLiteral("[403] Forbidden"));
        f.settle();
        QVERIFY(!QFile::exists(f.filePath()));
        // The list that others may still show is gone, so they are told once.
        QCOMPARE(f.changes, 1);
        // Nothing held: the next load waits for a full list.
        f.fetch.answer(sync(items("z"), true));
        QCOMPARE(ids(f.load()), QStringLiteral("z"));
        QCOMPARE(f.fetch.cursors.last(), std::nullopt);
    }

    // The file was checked 10 s before the clock's start, which would count as fresh for a list in
    // memory. A restored list is refreshed once all the same. Its last full list is 120 s old,
    // short of 300 s, so a delta with the saved cursor is enough.
    void aValidFileIsServedAndRefreshedOnce()
    {
        StoreFixture f;
        const QByteArray valid = R"({"version":1,"scope":)" + writeJson(jval(f.scope.key()))
            + R"(,"items":[{"id":"a"},{"id":"b"}],"cursor":"2023-12-31T23:59:00Z","checkedAt":"2023-12-31T23:59:50.000Z","fullAt":"2023-12-31T23:58:00.000Z"})";
        f.writeFile(valid);
        auto gate = f.fetch.answerLater(sync(items("c"), false, QStringLiteral("2024-01-01T00:00:00Z")));
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        QCOMPARE(f.fetch.cursors, QList<std::optional<QString>>{QStringLiteral("2023-12-31T23:59:00Z")});
        QCOMPARE(ids(f.load()), QStringLiteral("a|b"));
        // The second load joins the refresh already running.
        QCOMPARE(f.fetch.cursors.size(), 1);
        gate->setValue();
        QTRY_COMPARE(ids(f.load()), QStringLiteral("a|b|c"));
    }

    void badFilesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("members"); // replaces the valid file's members of the same name
        // clang-format off
        QTest::newRow("not JSON")              << QByteArray("<broken>");
        // The row changes one member of a file that is otherwise complete, so the version alone is
        // the reason for refusing it.
        QTest::newRow("version 2")             << QByteArray(R"("version":2)");
        // The scope inside the file has to match the key, even though the file name was already
        // derived from it.
        QTest::newRow("other scope")           << QByteArray(R"("scope":"[]")");
        // Both times are moved, so the row fails by its age and not because fullAt lies after
        // checkedAt.
        QTest::newRow("checked 31 days ago")   << QByteArray(R"("checkedAt":"2023-12-01T00:00:00.000Z","fullAt":"2023-12-01T00:00:00.000Z")");
        // A check time two minutes ahead of the clock is refused; taken as it is, it would make
        // the list look fresh for too long.
        QTest::newRow("checked 2 min ahead")   << QByteArray(R"("checkedAt":"2024-01-01T00:02:00.000Z")");
        // fullAt is one minute later than the checkedAt of 23:59:00, though a full list is also a
        // check and cannot be newer than the last one.
        QTest::newRow("full after checked")    << QByteArray(R"("fullAt":"2024-01-01T00:00:00.000Z")");
        QTest::newRow("duplicate ids")         << QByteArray(R"("items":[{"id":"a"},{"id":"a"}])");
        QTest::newRow("numeric id")            << QByteArray(R"("items":[{"id":7}])");
        QTest::newRow("cursor not a time")     << QByteArray(R"("cursor":"page-2")");
        // clang-format on
    }
    void badFilesAreIgnored()
    {
        QFETCH(QByteArray, members);
        StoreFixture f;
        bj::object valid;
        valid["version"] = 1;
        valid["scope"] = jval(f.scope.key());
        valid["items"] = parseJson("[{\"id\":\"a\"}]")->as_array();
        valid["cursor"] = nullptr;
        valid["checkedAt"] = "2023-12-31T23:59:00.000Z";
        valid["fullAt"] = "2023-12-31T23:58:00.000Z";
        QByteArray text = members;
        // A row that begins with a quote is a list of members to swap in. Other text is written to
        // the file as it is.
        if (members.startsWith('"')) {
            const bj::value replacements = *parseJson(QByteArray("{" + members + "}"));
            for (const auto &member : replacements.as_object())
                valid[member.key()] = member.value();
            text = writeJson(valid);
        }
        f.writeFile(text);
        f.fetch.answer(sync(items("fresh"), true));
        QCOMPARE(ids(f.load()), QStringLiteral("fresh")); // nothing restored: waited for a fetch
        // One reported error and a normal result: a bad file costs a fetch but doesn't fail the
        // load.
        QCOMPARE(f.sunk.size(), 1);
    }

    // Cache files are named by 64 lower-case hex digits and ".json", and clear() goes by that
    // pattern, so other files in the folder survive.
    void backendClearRemovesOnlyCacheFiles()
    {
        QTemporaryDir root;
        FileMenuCacheBackend backend(QStringLiteral("categories"), root.path());
        const QString hex(64, u'a');
        runTaskVoid(backend.write(hex, "{}"));
        // Near misses: a name that is too short, one in upper case, and one with a further ending
        // after ".json".
        const QStringList kept{QStringLiteral("short.json"), QString(64, u'A') + QStringLiteral(".json"),
                               hex + QStringLiteral(".json.tmp")};
        for (const QString &name : kept) {
            QFile file(backend.directory() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A folder whose name fits the pattern must stay too, since clear() removes files.
        QDir(backend.directory()).mkdir(QString(64, u'b') + QStringLiteral(".json"));
        runTaskVoid(backend.clear());
        QStringList left = QDir(backend.directory()).entryList(QDir::Files);
        // Both lists are sorted, because which files remain matters here and not the order in
        // which the folder lists them.
        left.sort();
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(left, expected);
        QVERIFY(QDir(backend.directory()).exists(QString(64, u'b') + QStringLiteral(".json")));
        // Reading a removed entry gives no value rather than an error.
        QCOMPARE(runTask(backend.read(hex)), std::nullopt);
    }
};

KORVELIN_TEST(MenuCatalogStoreTest)
#include "menu_catalog_store_test.moc"

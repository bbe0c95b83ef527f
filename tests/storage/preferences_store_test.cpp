#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/clock.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace std::chrono_literals;

namespace {

enum class Kind { String,
                  Bool,
                  Int,
                  Double,
                  StringList };

// One store under test: the SQLite store on a file in a private temp folder, or the fake.
// reopen() drops the SQLite store and opens a new one on the same file (the fake keeps itself).
class StoreFixture
{
public:
    explicit StoreFixture(const QString &backend)
        : m_sqlite(backend == u"sqlite")
    {
        reopen();
    }

    PreferencesStore &store() { return *m_store; }
    QString filePath() const { return m_dir.filePath(QStringLiteral("data/preferences.sqlite")); }
    bool isSqlite() const { return m_sqlite; }

    void reopen()
    {
        if (m_sqlite) {
            m_store.reset();
            m_store = std::make_unique<SqlitePreferencesStore>(filePath());
        } else if (!m_store) {
            m_store = std::make_unique<MemoryPreferencesStore>();
        }
    }

private:
    bool m_sqlite;
    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_store;
};

struct Reads {
    std::optional<QString> string;
    std::optional<bool> boolean;
    std::optional<qint64> integer;
    std::optional<double> real;
    std::optional<QStringList> list;
};

Reads readAll(PreferencesStore &store, const QString &key)
{
    return {runTask(store.getString(key)), runTask(store.getBool(key)), runTask(store.getInt(key)),
            runTask(store.getDouble(key)), runTask(store.getStringList(key))};
}

// Values that other types could plausibly be mistaken for: "12" (text of a number), 1 (bool-like),
// 2.0 (integral real), true, ["12"].
void storeOne(PreferencesStore &store, const QString &key, Kind kind)
{
    switch (kind) {
    case Kind::String: runTask(store.setString(key, QStringLiteral("12"))); break;
    case Kind::Bool: runTask(store.setBool(key, true)); break;
    case Kind::Int: runTask(store.setInt(key, 1)); break;
    case Kind::Double: runTask(store.setDouble(key, 2.0)); break;
    case Kind::StringList: runTask(store.setStringList(key, {QStringLiteral("12")})); break;
    }
}

void addBackendRows(const char *name)
{
    QTest::addRow("%s/sqlite", name) << QStringLiteral("sqlite");
    QTest::addRow("%s/memory", name) << QStringLiteral("memory");
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class PreferencesStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void readsAreTypeStrict_data();
    void readsAreTypeStrict();
    void valuesSurviveReopening();
    void awaitedWriteIsVisibleToAnotherConnection();
    void anyTextIsAKey();
    void concurrentWritesKeepCallOrder_data();
    void concurrentWritesKeepCallOrder();
    void removeDeletesTheKey_data();
    void removeDeletesTheKey();
    void failedWriteIsReportedAndChangesNothing_data();
    void failedWriteIsReportedAndChangesNothing();
    void nanIsRefused_data();
    void nanIsRefused();
    void unopenableStoreFailsWritesAndReadsNothing();
    void fakeDelaysWritesOnTheClock();
#ifdef Q_OS_UNIX
    void filesArePrivateToTheUser();
#endif
};

void PreferencesStoreTest::cleanup()
{
    Clock::setInstance(nullptr);
}

void PreferencesStoreTest::readsAreTypeStrict_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Kind>("kind");
    const std::pair<const char *, Kind> kinds[] = {{"string", Kind::String}, {"bool", Kind::Bool}, {"int", Kind::Int}, {"double", Kind::Double}, {"stringList", Kind::StringList}};
    for (const char *backend : {"sqlite", "memory"}) {
        for (const auto &[name, kind] : kinds)
            QTest::addRow("%s/%s", backend, name) << QString::fromLatin1(backend) << kind;
    }
}

// Exactly the getter of the stored type sees the value; every other one reports it absent,
// also after the file was reopened (the type tag is stored, not inferred from the value).
void PreferencesStoreTest::readsAreTypeStrict()
{
    QFETCH(QString, backend);
    QFETCH(Kind, kind);
    StoreFixture fixture(backend);
    const QString key = QStringLiteral("value");
    storeOne(fixture.store(), key, kind);

    for (int pass = 0; pass < 2; ++pass) {
        const Reads r = readAll(fixture.store(), key);
        QCOMPARE(r.string.has_value(), kind == Kind::String);
        QCOMPARE(r.boolean.has_value(), kind == Kind::Bool);
        QCOMPARE(r.integer.has_value(), kind == Kind::Int);
        QCOMPARE(r.real.has_value(), kind == Kind::Double);
        QCOMPARE(r.list.has_value(), kind == Kind::StringList);
        QVERIFY(runTask(fixture.store().containsKey(key)));
        fixture.reopen();
    }
}

void PreferencesStoreTest::valuesSurviveReopening()
{
    StoreFixture fixture(QStringLiteral("sqlite"));
    PreferencesStore &first = fixture.store();
    const QStringList awkwardList = {QString(), QStringLiteral("a,b"), QStringLiteral("quote \" and \\ backslash"),
                                     QStringLiteral("line\nbreak"), QStringLiteral("ünïcödé 🍕"), QStringLiteral("[\"json\"]"),
                                     QStringLiteral("nul\u0000inside")};
    runTask(first.setString(QStringLiteral("empty"), QString()));
    runTask(first.setString(QStringLiteral("text"), QStringLiteral("  padded\ttext ✓ ")));
    runTask(first.setBool(QStringLiteral("off"), false));
    runTask(first.setInt(QStringLiteral("max"), std::numeric_limits<qint64>::max()));
    runTask(first.setInt(QStringLiteral("min"), std::numeric_limits<qint64>::min()));
    runTask(first.setDouble(QStringLiteral("tenth"), 0.1));
    runTask(first.setDouble(QStringLiteral("infinity"), -std::numeric_limits<double>::infinity()));
    runTask(first.setStringList(QStringLiteral("noList"), {}));
    runTask(first.setStringList(QStringLiteral("list"), awkwardList));
    runTask(first.setString(QStringLiteral("overwritten"), QStringLiteral("old")));
    runTask(first.setInt(QStringLiteral("overwritten"), 7));

    fixture.reopen();
    PreferencesStore &second = fixture.store();
    QCOMPARE(runTask(second.getString(QStringLiteral("empty"))), std::optional<QString>(QString()));
    QCOMPARE(runTask(second.getString(QStringLiteral("text"))), std::optional<QString>(QStringLiteral("  padded\ttext ✓ ")));
    QCOMPARE(runTask(second.getBool(QStringLiteral("off"))), std::optional<bool>(false));
    QCOMPARE(runTask(second.getInt(QStringLiteral("max"))), std::optional<qint64>(std::numeric_limits<qint64>::max()));
    QCOMPARE(runTask(second.getInt(QStringLiteral("min"))), std::optional<qint64>(std::numeric_limits<qint64>::min()));
    QCOMPARE(runTask(second.getDouble(QStringLiteral("tenth"))), std::optional<double>(0.1));
    QCOMPARE(runTask(second.getDouble(QStringLiteral("infinity"))),
             std::optional<double>(-std::numeric_limits<double>::infinity()));
    QCOMPARE(runTask(second.getStringList(QStringLiteral("noList"))), std::optional<QStringList>(QStringList()));
    QCOMPARE(runTask(second.getStringList(QStringLiteral("list"))), std::optional<QStringList>(awkwardList));
    QCOMPARE(runTask(second.getInt(QStringLiteral("overwritten"))), std::optional<qint64>(7));
    QCOMPARE(runTask(second.getString(QStringLiteral("overwritten"))), std::nullopt);
    QVERIFY(!runTask(second.containsKey(QStringLiteral("never written"))));
}

// Completion of an awaited write means committed: a second connection sees it at once, and the
// file is in WAL mode (a reader never sees half a transaction).
void PreferencesStoreTest::awaitedWriteIsVisibleToAnotherConnection()
{
    StoreFixture fixture(QStringLiteral("sqlite"));
    runTask(fixture.store().setString(QStringLiteral("queued order"), QStringLiteral("{\"id\":1}")));

    SqlitePreferencesStore other(fixture.filePath());
    QVERIFY(other.isOpen());
    QCOMPARE(runTask(other.getString(QStringLiteral("queued order"))), std::optional<QString>(QStringLiteral("{\"id\":1}")));

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(fixture.filePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    const QByteArray mode(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    QCOMPARE(mode, QByteArray("wal"));
}

// Keys that path-splitting settings formats mangle or merge must stay distinct and exact.
void PreferencesStoreTest::anyTextIsAKey()
{
    const QStringList keys = {QStringLiteral("a/b"),
                              QStringLiteral("a//b"),
                              QStringLiteral("a\\b"),
                              QStringLiteral("a\\\\b"),
                              QStringLiteral("/leading"),
                              QStringLiteral("trailing/"),
                              QStringLiteral("k:https://x.example/y?q=1&r=%2F#f"),
                              QStringLiteral("k:https:/x.example/y?q=1&r=%2F#f"),
                              QString(),
                              QStringLiteral(" "),
                              QStringLiteral("ключ ✓ 🍕"),
                              QStringLiteral("line\nbreak"),
                              QStringLiteral("it's \"quoted\"; DROP TABLE preferences;--"),
                              QStringLiteral("A/B"),
                              QStringLiteral("[General]"),
                              QStringLiteral("a.b")};
    StoreFixture fixture(QStringLiteral("sqlite"));
    for (int i = 0; i < keys.size(); ++i)
        runTask(fixture.store().setInt(keys[i], i));
    fixture.reopen();
    for (int i = 0; i < keys.size(); ++i)
        QVERIFY2(runTask(fixture.store().getInt(keys[i])) == std::optional<qint64>(i), qPrintable(keys[i]));
}

void PreferencesStoreTest::concurrentWritesKeepCallOrder_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("delayMs");
    QTest::addRow("sqlite") << QStringLiteral("sqlite") << 0;
    QTest::addRow("memory") << QStringLiteral("memory") << 0;
    QTest::addRow("memory/delayed") << QStringLiteral("memory") << 5;
}

// Ten writes started before any is awaited land in call order, whatever order they are awaited in.
void PreferencesStoreTest::concurrentWritesKeepCallOrder()
{
    QFETCH(QString, backend);
    QFETCH(int, delayMs);
    StoreFixture fixture(backend);
    if (auto *fake = qobject_cast<MemoryPreferencesStore *>(&fixture.store()))
        fake->setWriteDelay(std::chrono::milliseconds(delayMs));
    const QString key = QStringLiteral("k:https://shop.example//orders");

    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 10; ++i)
        writes.push_back(fixture.store().setString(key, QStringLiteral("v%1").arg(i)));
    for (auto it = writes.rbegin(); it != writes.rend(); ++it)
        runTask(std::move(*it));

    QCOMPARE(runTask(fixture.store().getString(key)), std::optional<QString>(QStringLiteral("v9")));
    fixture.reopen();
    QCOMPARE(runTask(fixture.store().getString(key)), std::optional<QString>(QStringLiteral("v9")));
}

void PreferencesStoreTest::removeDeletesTheKey_data()
{
    QTest::addColumn<QString>("backend");
    addBackendRows("remove");
}

void PreferencesStoreTest::removeDeletesTheKey()
{
    QFETCH(QString, backend);
    StoreFixture fixture(backend);
    runTask(fixture.store().setStringList(QStringLiteral("a/b"), {QStringLiteral("x")}));
    runTask(fixture.store().setStringList(QStringLiteral("a//b"), {QStringLiteral("y")}));

    runTask(fixture.store().remove(QStringLiteral("a/b")));
    runTask(fixture.store().remove(QStringLiteral("never there")));
    fixture.reopen();

    QVERIFY(!runTask(fixture.store().containsKey(QStringLiteral("a/b"))));
    QCOMPARE(runTask(fixture.store().getStringList(QStringLiteral("a/b"))), std::nullopt);
    QCOMPARE(runTask(fixture.store().getStringList(QStringLiteral("a//b"))), std::optional<QStringList>(QStringList{QStringLiteral("y")}));
}

void PreferencesStoreTest::failedWriteIsReportedAndChangesNothing_data()
{
    QTest::addColumn<QString>("backend");
    addBackendRows("failure");
}

// The SQLite store is made to fail by a trigger that aborts writes to one key, the way a full
// disk or I/O error aborts a statement mid-transaction; the store must roll back and stay usable.
void PreferencesStoreTest::failedWriteIsReportedAndChangesNothing()
{
    QFETCH(QString, backend);
    StoreFixture fixture(backend);
    const QString key = QStringLiteral("offline/queue");
    runTask(fixture.store().setString(key, QStringLiteral("kept")));

    if (fixture.isSqlite()) {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(fixture.filePath().toUtf8().constData(), &db), SQLITE_OK);
        const char *sql = "CREATE TRIGGER refuse_insert BEFORE INSERT ON preferences WHEN NEW.key = 'offline/queue'"
                          " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                          "CREATE TRIGGER refuse_delete BEFORE DELETE ON preferences WHEN OLD.key = 'offline/queue'"
                          " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else {
        static_cast<MemoryPreferencesStore &>(fixture.store()).failWritesTo(key);
    }

    auto failingWrite = fixture.store().setString(key, QStringLiteral("lost"));
    auto nextWrite = fixture.store().setInt(QStringLiteral("other"), 3);
    try {
        runTask(std::move(failingWrite));
        QFAIL("the failed write completed as if it had been stored");
    } catch (const PreferencesWriteError &e) {
        QCOMPARE(e.key(), key);
        QVERIFY(!e.reason().isEmpty());
    }
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(fixture.store().remove(key)));
    runTask(std::move(nextWrite));
    runTask(fixture.store().setInt(QStringLiteral("later"), 4));

    fixture.reopen();
    QCOMPARE(runTask(fixture.store().getString(key)), std::optional<QString>(QStringLiteral("kept")));
    QCOMPARE(runTask(fixture.store().getInt(QStringLiteral("other"))), std::optional<qint64>(3));
    QCOMPARE(runTask(fixture.store().getInt(QStringLiteral("later"))), std::optional<qint64>(4));
}

void PreferencesStoreTest::nanIsRefused_data()
{
    QTest::addColumn<QString>("backend");
    addBackendRows("nan");
}

// SQLite would turn NaN into NULL and the value would silently read as absent.
void PreferencesStoreTest::nanIsRefused()
{
    QFETCH(QString, backend);
    StoreFixture fixture(backend);
    runTask(fixture.store().setDouble(QStringLiteral("ratio"), 0.5));
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError,
                             runTask(fixture.store().setDouble(QStringLiteral("ratio"), std::numeric_limits<double>::quiet_NaN())));
    QCOMPARE(runTask(fixture.store().getDouble(QStringLiteral("ratio"))), std::optional<double>(0.5));
}

void PreferencesStoreTest::unopenableStoreFailsWritesAndReadsNothing()
{
    QTemporaryDir dir;
    // A folder where the file should be: the store cannot open it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("preferences.sqlite")));
    SqlitePreferencesStore store(dir.filePath(QStringLiteral("preferences.sqlite")));
    QVERIFY(!store.isOpen());
    QVERIFY(!store.openError().isEmpty());
    QCOMPARE(runTask(store.getString(QStringLiteral("k"))), std::nullopt);
    QVERIFY(!runTask(store.containsKey(QStringLiteral("k"))));
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(store.setString(QStringLiteral("k"), QStringLiteral("v"))));
    QVERIFY_THROWS_EXCEPTION(PreferencesWriteError, runTask(store.remove(QStringLiteral("k"))));
}

// A delayed write takes effect only when its time has passed on the installed clock, and
// writes queued behind it wait for it.
void PreferencesStoreTest::fakeDelaysWritesOnTheClock()
{
    FakeClock clock;
    Clock::setInstance(&clock);
    MemoryPreferencesStore store;
    store.setWriteDelay(1000ms);

    auto first = store.setString(QStringLiteral("k"), QStringLiteral("first"));
    auto second = store.setString(QStringLiteral("k"), QStringLiteral("second"));
    QCOMPARE(store.pendingWrites(), 2);
    QVERIFY(!store.snapshot().contains(QStringLiteral("k")));

    clock.advance(999ms);
    QCoreApplication::processEvents();
    QVERIFY(!store.snapshot().contains(QStringLiteral("k")));
    clock.advance(1ms);
    QTRY_COMPARE(store.snapshot().value(QStringLiteral("k")), PreferenceValue(QStringLiteral("first")));
    QCOMPARE(store.pendingWrites(), 1);
    // The second write's own delay starts once the first has landed.
    QTRY_COMPARE(clock.pendingTimerCount(), 1);
    clock.advance(1000ms);
    QTRY_COMPARE(store.pendingWrites(), 0);
    runTask(std::move(first));
    runTask(std::move(second));
    QCOMPARE(store.snapshot().value(QStringLiteral("k")), PreferenceValue(QStringLiteral("second")));
}

#ifdef Q_OS_UNIX
// Under the usual umask 022 the folder is 0700 and the database, -wal and -shm 0600 while the
// store is open; files an earlier version left open to everyone are put right on the next open.
void PreferencesStoreTest::filesArePrivateToTheUser()
{
    const mode_t previousMask = ::umask(022);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/profile"));
    const QString path = folder + QStringLiteral("/preferences.sqlite");
    const QStringList files{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    const auto modeOf = [](const QString &p) {
        struct stat st { };
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };

    SqlitePreferencesStore first(path);
    runTask(first.setString(QStringLiteral("email"), QStringLiteral("owner@example.com")));
    QCOMPARE(modeOf(folder), 0700);
    for (const QString &file : files)
        QCOMPARE(modeOf(file), 0600);

    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    for (const QString &file : files)
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    SqlitePreferencesStore second(path);
    QVERIFY(second.isOpen());
    QCOMPARE(runTask(second.getString(QStringLiteral("email"))), std::optional<QString>(QStringLiteral("owner@example.com")));
    QCOMPARE(modeOf(folder), 0700);
    for (const QString &file : files)
        QCOMPARE(modeOf(file), 0600);
    // The process keeps its own mask for every other file it writes.
    QCOMPARE(::umask(022), mode_t(022));
}
#endif

KORVELIN_TEST(PreferencesStoreTest)
#include "preferences_store_test.moc"

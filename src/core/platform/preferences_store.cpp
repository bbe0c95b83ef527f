/*
 * Keeps typed preferences under string keys, either in a SQLite table or in memory, behind
 * coroutine getters and setters. The typed setters and remove() funnel into one virtual write(),
 * where a missing value means delete; the typed getters funnel into read() and report a value of
 * another type as absent. The SQLite store does its work inside the call and wraps each write in
 * its own transaction, while the memory store can delay or refuse writes. A SQLite store that
 * could not be opened still exists: its reads find nothing and its writes throw the reason.
 * Callers reach the current store through instance(), which prefers an installed one over the
 * lazily built default.
 */
#include "platform/preferences_store.h"

#include "platform/clock.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtGlobal>

#include <boost/json.hpp>
#include <sqlite3.h>

#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

PreferencesWriteError::PreferencesWriteError(const QString &key, const QString &reason)
    : std::runtime_error(QStringLiteral("Could not save preference \"%1\": %2").arg(key, reason).toStdString()), m_key(key), m_reason(reason)
{
}

// ---------------------------------------------------------------------------------------------
// PreferencesStore

namespace {

// Not owned: whoever installs a store keeps it alive, and the store's destructor clears this
// pointer.
PreferencesStore *g_installedPreferences = nullptr;
// Owned here and built on the first instance() call that finds nothing installed; installing
// another store leaves it open.
std::unique_ptr<PreferencesStore> g_defaultPreferences;

// Matches the exact alternative and converts nothing: a stored qint64 5 asked for as double gives
// nullopt, not 5.0.
template<class T>
std::optional<T> valueAs(const std::optional<PreferenceValue> &value)
{
    if (value && std::holds_alternative<T>(*value))
        return std::get<T>(*value);
    return std::nullopt;
}

// SQLite stores NaN as NULL, which would read back as "absent"; refuse it instead of losing it.
void checkStorable(const QString &key, const PreferenceValue &value)
{
    // Only NaN is refused; infinities pass and are stored as reals.
    if (const double *d = std::get_if<double>(&value); d && std::isnan(*d))
        throw PreferencesWriteError(key, QStringLiteral("NaN cannot be stored"));
}

// Takes the inner task by value so that it lives in this coroutine's frame until the read is done.
// The getters are plain functions that hand this task on, so an error from read() surfaces where
// the caller awaits.
template<class T>
QCoro::Task<std::optional<T>> readAs(QCoro::Task<std::optional<PreferenceValue>> read)
{
    co_return valueAs<T>(co_await std::move(read));
}

} // namespace

PreferencesStore::PreferencesStore(QObject *parent)
    : QObject(parent)
{
}

PreferencesStore::~PreferencesStore()
{
    // Without this, instance() would return a dangling reference once an installed store is
    // destroyed. A store that was installed and later replaced leaves its successor alone.
    if (g_installedPreferences == this)
        g_installedPreferences = nullptr;
}

PreferencesStore &PreferencesStore::instance()
{
    if (g_installedPreferences)
        return *g_installedPreferences;
    if (!g_defaultPreferences)
        g_defaultPreferences = std::make_unique<SqlitePreferencesStore>(defaultFilePath());
    return *g_defaultPreferences;
}

// Takes no ownership. Passing null makes instance() fall back to the default store.
void PreferencesStore::setInstance(PreferencesStore *store)
{
    g_installedPreferences = store;
}

QString PreferencesStore::defaultFilePath()
{
    // The folder depends on the application and organization names, so these must be set before
    // the first instance() call that builds the default store.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/preferences.sqlite");
}

QCoro::Task<std::optional<QString>> PreferencesStore::getString(const QString &key)
{
    return readAs<QString>(read(key));
}

QCoro::Task<std::optional<bool>> PreferencesStore::getBool(const QString &key)
{
    return readAs<bool>(read(key));
}

QCoro::Task<std::optional<qint64>> PreferencesStore::getInt(const QString &key)
{
    return readAs<qint64>(read(key));
}

QCoro::Task<std::optional<double>> PreferencesStore::getDouble(const QString &key)
{
    return readAs<double>(read(key));
}

QCoro::Task<std::optional<QStringList>> PreferencesStore::getStringList(const QString &key)
{
    return readAs<QStringList>(read(key));
}

QCoro::Task<void> PreferencesStore::setString(const QString &key, const QString &value)
{
    // write() takes its key and value by value, so the caller's references need not outlive this
    // call even when the write is delayed. A failed write is reported when the returned task is
    // awaited.
    return write(key, PreferenceValue(value));
}

QCoro::Task<void> PreferencesStore::setBool(const QString &key, bool value)
{
    return write(key, PreferenceValue(value));
}

QCoro::Task<void> PreferencesStore::setInt(const QString &key, qint64 value)
{
    return write(key, PreferenceValue(value));
}

QCoro::Task<void> PreferencesStore::setDouble(const QString &key, double value)
{
    return write(key, PreferenceValue(value));
}

QCoro::Task<void> PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    return write(key, PreferenceValue(value));
}

QCoro::Task<void> PreferencesStore::remove(const QString &key)
{
    // Removing a key that is not there succeeds: the DELETE simply matches no row.
    return write(key, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// SqlitePreferencesStore

namespace {

// Type tags as stored; a read asks for one tag and anything else is "absent".
constexpr const char *TagString = "string";
// Bools and ints share SQLite's INTEGER storage, as strings and lists share TEXT, so only the tag
// tells them apart. Tags are on disk: changing one makes the rows already saved under it read as
// absent.
constexpr const char *TagBool = "bool";
constexpr const char *TagInt = "int";
constexpr const char *TagDouble = "double";
constexpr const char *TagStringList = "stringList";

QString sqliteMessage(sqlite3 *db)
{
    // SQLite keeps only the message of the latest call on the connection, so this must be called
    // before anything else uses it.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("store not open");
}

// Owns one prepared statement for the length of a scope. The first failure in preparing or binding
// stays in m_rc: later binds do nothing and step() returns that code, so callers need to check
// only the result of step().
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Q_DISABLE_COPY_MOVE(Statement)

    bool ok() const { return m_rc == SQLITE_OK; }
    void bindText(int index, const QByteArray &utf8)
    {
        // An empty QByteArray still has a non-null data pointer, so "" stays text, not NULL.
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // The UTF-8 bytes are a temporary that dies with this call; that works because the other
    // overload binds with SQLITE_TRANSIENT, which makes SQLite copy them.
    void bindText(int index, const QString &text) { bindText(index, text.toUtf8()); }
    void bindInt(int index, qint64 v)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_int64(m_stmt, index, v);
    }
    void bindDouble(int index, double v)
    {
        if (m_rc == SQLITE_OK)
            m_rc = sqlite3_bind_double(m_stmt, index, v);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step()
    {
        if (m_rc != SQLITE_OK)
            return m_rc;
        return sqlite3_step(m_stmt);
    }
    sqlite3_stmt *get() const { return m_stmt; }

    QString columnText(int col) const
    {
        // The text is fetched before its length, because fetching may convert the value and change
        // the byte count. Using the length instead of the terminator keeps embedded NUL
        // characters.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, col));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Writes to error only on failure, so a caller's earlier text survives a success. SQLite allocates
// the message, hence sqlite3_free, which accepts null.
bool execSql(sqlite3 *db, const char *sql, QString *error = nullptr)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

// JSON keeps item borders whatever the items contain: {"a,b", "c"} becomes ["a,b","c"]. An empty
// list becomes [], which stays distinct from an absent key.
QByteArray encodeStringList(const QStringList &list)
{
    boost::json::array array;
    array.reserve(size_t(list.size()));
    for (const QString &s : list) {
        const QByteArray utf8 = s.toUtf8();
        array.emplace_back(boost::json::string_view(utf8.constData(), size_t(utf8.size())));
    }
    const std::string text = boost::json::serialize(array);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// All or nothing: ["a",1] gives nullopt rather than a list with only "a", so a damaged list is
// never returned in part.
std::optional<QStringList> decodeStringList(const QByteArray &text)
{
    boost::system::error_code ec;
    const boost::json::value value = boost::json::parse(boost::json::string_view(text.constData(), size_t(text.size())), ec);
    if (ec || !value.is_array())
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(value.get_array().size()));
    for (const boost::json::value &item : value.get_array()) {
        if (!item.is_string())
            return std::nullopt;
        const boost::json::string &s = item.get_string();
        list.append(QString::fromUtf8(s.data(), qsizetype(s.size())));
    }
    return list;
}

} // namespace

// Does not throw when opening fails: m_db stays null and m_openError keeps the reason for later
// writes to report.
SqlitePreferencesStore::SqlitePreferencesStore(const QString &filePath, QObject *parent)
    : PreferencesStore(parent), m_filePath(filePath)
{
    open();
}

SqlitePreferencesStore::~SqlitePreferencesStore()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqlitePreferencesStore::open()
{
#ifdef Q_OS_UNIX
    // Profile, e-mail, tenant and branch ids live here: the folder and every file SQLite makes
    // (the database, its -wal and -shm) are this user's only from the moment they exist.
    const mode_t previousMask = ::umask(077);
    // The mask belongs to the whole process, so it is put back on every return path. While it is
    // 077, a file requested as 0644 is created as 0600.
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
#endif
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        m_openError = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        qWarning("Preferences store: %s", qPrintable(m_openError));
        return;
    }
    // Files of an earlier version were made readable by everyone; put them right before opening.
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The first suffix adds nothing and stands for the database file itself.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(m_filePath + suffix))
            QFile::setPermissions(m_filePath + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    sqlite3 *db = nullptr;
    // NOMUTEX means SQLite does not lock the connection for us, so a store must not be used from
    // two threads at once.
    int rc = sqlite3_open_v2(QFile::encodeName(m_filePath).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; the message is read from it
        // first, then it must still be closed.
        m_openError = sqliteMessage(db);
        sqlite3_close_v2(db);
        qWarning("Preferences store: cannot open %s: %s", qPrintable(m_filePath), qPrintable(m_openError));
        return;
    }
    sqlite3_extended_result_codes(db, 1);
    // Another instance of the program may hold the write lock for a moment.
    sqlite3_busy_timeout(db, 5000);

    QString error;
    bool ok = true;
    {
        Statement journal(db, "PRAGMA journal_mode=WAL");
        if (journal.step() != SQLITE_ROW
            || QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(journal.get(), 0))).compare(u"wal", Qt::CaseInsensitive) != 0) {
            error = QStringLiteral("cannot switch to WAL: %1").arg(sqliteMessage(db));
            ok = false;
        }
    }
    // In WAL mode FULL syncs the log at each commit, so a committed preference survives a power
    // loss. The ok chain stops at the first failure, which keeps its message in error.
    ok = ok && execSql(db, "PRAGMA synchronous=FULL", &error);
    ok = ok
        && execSql(db,
                   "CREATE TABLE IF NOT EXISTS preferences ("
                   " key TEXT PRIMARY KEY NOT NULL,"
                   " type TEXT NOT NULL,"
                   // No declared type: no affinity, so 2.0 stays a real and "12" stays text.
                   " value NOT NULL)",
                   &error);
    if (!ok) {
        m_openError = error;
        sqlite3_close_v2(db);
        qWarning("Preferences store: cannot prepare %s: %s", qPrintable(m_filePath), qPrintable(m_openError));
        return;
    }
    // Set only after every step succeeded, so a non-null m_db implies that the table exists.
    m_db = db;
}

// Absent, failed and mismatched all return nullopt, but only the last two log a warning. A row
// must agree in both tag and storage class: "bool" with integer 1 reads as true, "double" with an
// integer is unreadable.
std::optional<PreferenceValue> SqlitePreferencesStore::readValue(const QString &key)
{
    if (!m_db)
        return std::nullopt;
    Statement select(m_db, "SELECT type, value FROM preferences WHERE key = ?1");
    select.bindText(1, key);
    const int rc = select.step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            qWarning("Preferences store: read failed: %s", qPrintable(sqliteMessage(m_db)));
        return std::nullopt;
    }
    const QByteArray tag(reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 0)));
    // Taken before the value is fetched as text, since that may convert it and leave its reported
    // type undefined.
    const int storage = sqlite3_column_type(select.get(), 1);
    if (tag == TagString && storage == SQLITE_TEXT)
        return PreferenceValue(select.columnText(1));
    if (tag == TagBool && storage == SQLITE_INTEGER)
        return PreferenceValue(sqlite3_column_int64(select.get(), 1) != 0);
    if (tag == TagInt && storage == SQLITE_INTEGER)
        return PreferenceValue(qint64(sqlite3_column_int64(select.get(), 1)));
    if (tag == TagDouble && storage == SQLITE_FLOAT)
        return PreferenceValue(sqlite3_column_double(select.get(), 1));
    if (tag == TagStringList && storage == SQLITE_TEXT) {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(select.get(), 1));
        // A list that does not decode falls through to the warning below.
        if (auto list = decodeStringList(QByteArray(data, sqlite3_column_bytes(select.get(), 1))))
            return PreferenceValue(std::move(*list));
    }
    // Logs the tag and not the key, as some key families contain tenant and user ids.
    qWarning("Preferences store: unreadable value for a key (type %s)", tag.constData());
    return std::nullopt;
}

// One transaction per write: the value is stored, or the key removed when there is none.
void SqlitePreferencesStore::writeValue(const QString &key, const std::optional<PreferenceValue> &value)
{
    // Checked before BEGIN, so a refused value never opens a transaction.
    if (value)
        checkStorable(key, *value);
    if (!m_db)
        throw PreferencesWriteError(key, m_openError.isEmpty() ? QStringLiteral("store not open") : m_openError);

    QString error;
    // IMMEDIATE takes the write lock here instead of at the first change, so waiting for another
    // process, up to the 5000 ms busy timeout, happens at this one step.
    if (!execSql(m_db, "BEGIN IMMEDIATE", &error))
        throw PreferencesWriteError(key, error);
    auto rollback = qScopeGuard([this] {
        // Autocommit is on again after a successful COMMIT or when SQLite has already rolled back
        // by itself; a ROLLBACK would then fail. The guard is declared before the statement, so
        // the statement is finalized first.
        if (!sqlite3_get_autocommit(m_db))
            execSql(m_db, "ROLLBACK");
    });

    // The upsert replaces the type together with the value, so a key can change type and still has
    // one row. The DELETE has only ?1; binding ?2 to it would be an error, hence the check below.
    Statement change(m_db, value ? "INSERT INTO preferences (key, type, value) VALUES (?1, ?2, ?3)"
                                   " ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"
                                 : "DELETE FROM preferences WHERE key = ?1");
    change.bindText(1, key);
    if (value) {
        // The last branch takes whatever the others leave, which is the string list. A new value
        // type needs its own branch and tag here and a matching case in readValue().
        std::visit(
            [&change](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    change.bindText(2, QByteArray(TagString));
                    change.bindText(3, v);
                } else if constexpr (std::is_same_v<T, bool>) {
                    change.bindText(2, QByteArray(TagBool));
                    change.bindInt(3, v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    change.bindText(2, QByteArray(TagInt));
                    change.bindInt(3, v);
                } else if constexpr (std::is_same_v<T, double>) {
                    change.bindText(2, QByteArray(TagDouble));
                    change.bindDouble(3, v);
                } else {
                    change.bindText(2, QByteArray(TagStringList));
                    change.bindText(3, encodeStringList(v));
                }
            },
            *value);
    }
    if (change.step() != SQLITE_DONE)
        throw PreferencesWriteError(key, sqliteMessage(m_db));
    // A COMMIT can fail and leave the transaction open; the guard then rolls it back.
    if (!execSql(m_db, "COMMIT", &error))
        throw PreferencesWriteError(key, error);
}

// The work is done before the first suspension point, so operations take effect in call order.
QCoro::Task<std::optional<PreferenceValue>> SqlitePreferencesStore::read(QString key)
{
    co_return readValue(key);
}

QCoro::Task<void> SqlitePreferencesStore::write(QString key, std::optional<PreferenceValue> value)
{
    // An exception thrown here is kept in the task and rethrown when the caller awaits it.
    writeValue(key, value);
    co_return;
}

// Looks only for the row, so it can be true for a key whose value read() reports as absent. The
// key may be a reference because nothing suspends before it is bound.
QCoro::Task<bool> SqlitePreferencesStore::containsKey(const QString &key)
{
    if (!m_db)
        co_return false;
    Statement select(m_db, "SELECT 1 FROM preferences WHERE key = ?1");
    select.bindText(1, key);
    co_return select.step() == SQLITE_ROW;
}

// ---------------------------------------------------------------------------------------------
// MemoryPreferencesStore

MemoryPreferencesStore::MemoryPreferencesStore(QObject *parent)
    : PreferencesStore(parent)
{
}

MemoryPreferencesStore::~MemoryPreferencesStore() = default;

// Both writes and removals of the key fail until clearWriteFailures(); reads still work. The list
// is consulted when a write is about to land, so a key added during the delay still fails.
void MemoryPreferencesStore::failWritesTo(const QString &key)
{
    if (!m_failingKeys.contains(key))
        m_failingKeys.append(key);
}

void MemoryPreferencesStore::clearWriteFailures()
{
    m_failingKeys.clear();
}

void MemoryPreferencesStore::setWriteDelay(std::chrono::milliseconds delay)
{
    m_writeDelay = delay;
}

// With no delay and no unfinished predecessor this never suspends, and the value is in place when
// the call returns. Queued writes each wait out the delay in turn: three started together at 100
// ms land after about 100, 200 and 300 ms.
QCoro::Task<void> MemoryPreferencesStore::write(QString key, std::optional<PreferenceValue> value)
{
    // Each write waits for the one started before it, so delayed writes still land in call order.
    const QFuture<void> previous = m_lastWrite;
    QPromise<void> done;
    done.start();
    // Replaced before the first suspension, so a write started meanwhile queues behind this one.
    m_lastWrite = done.future();
    ++m_pendingWrites;
    // Runs on exceptions too; otherwise the next write would wait on a future that never finishes.
    // It uses the store's members, so the store must outlive its pending writes.
    auto finish = qScopeGuard([this, &done] {
        done.finish();
        --m_pendingWrites;
    });

    if (value)
        checkStorable(key, *value);
    if (!previous.isFinished())
        co_await previous;
    if (m_writeDelay > std::chrono::milliseconds::zero())
        co_await Clock::instance().sleep(m_writeDelay);
    if (m_failingKeys.contains(key))
        throw PreferencesWriteError(key, QStringLiteral("write refused by the test store"));
    if (value)
        m_values.insert(key, std::move(*value));
    else
        m_values.remove(key);
}

// Does not wait for pending writes, so during a delay it still returns the old value.
QCoro::Task<std::optional<PreferenceValue>> MemoryPreferencesStore::read(QString key)
{
    co_return m_values.contains(key) ? std::optional(m_values.value(key)) : std::nullopt;
}

QCoro::Task<bool> MemoryPreferencesStore::containsKey(const QString &key)
{
    co_return m_values.contains(key);
}

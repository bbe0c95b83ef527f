#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QFuture>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

struct sqlite3;

// A write that did not reach the store. Thrown to the caller that awaited the write.
class APP_EXPORT PreferencesWriteError : public std::runtime_error
{
public:
    PreferencesWriteError(const QString &key, const QString &reason);

    QString key() const { return m_key; }
    QString reason() const { return m_reason; }

private:
    QString m_key;
    QString m_reason;
};

// One stored value; the alternative held is the value's type, and reads are strict about it.
using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

// The app's key-value store. Every operation is awaitable; an awaited write is durable when
// it completes, and writes take effect in the order they were started. Any text is a valid key.
// A read through the wrong type (an integer read as a double, say) gives nullopt, so the
// caller's fallback applies.
class APP_EXPORT PreferencesStore : public QObject
{
    Q_OBJECT
public:
    explicit PreferencesStore(QObject *parent = nullptr);
    ~PreferencesStore() override;

    // The process-wide store. Without setInstance, a SqlitePreferencesStore on defaultFilePath()
    // is created on first use. setInstance does not take ownership; nullptr restores the default.
    static PreferencesStore &instance();
    static void setInstance(PreferencesStore *store);
    // QStandardPaths::AppDataLocation + "/preferences.sqlite"
    static QString defaultFilePath();

    QCoro::Task<std::optional<QString>> getString(const QString &key);
    QCoro::Task<std::optional<bool>> getBool(const QString &key);
    QCoro::Task<std::optional<qint64>> getInt(const QString &key);
    QCoro::Task<std::optional<double>> getDouble(const QString &key);
    QCoro::Task<std::optional<QStringList>> getStringList(const QString &key);

    // Each throws PreferencesWriteError when the value was not stored.
    QCoro::Task<void> setString(const QString &key, const QString &value);
    QCoro::Task<void> setBool(const QString &key, bool value);
    QCoro::Task<void> setInt(const QString &key, qint64 value);
    QCoro::Task<void> setDouble(const QString &key, double value);
    QCoro::Task<void> setStringList(const QString &key, const QStringList &value);

    // Removing an absent key succeeds. Throws PreferencesWriteError when the removal failed.
    QCoro::Task<void> remove(const QString &key);
    // True when the key holds a value of any type.
    virtual QCoro::Task<bool> containsKey(const QString &key) = 0;

protected:
    // Every typed method above is one of these two, so each store keeps its type rules and
    // ordering in one place. Operations must take effect in the order they are called.
    // The value as stored, of whatever type; nullopt when the key is absent or unreadable.
    virtual QCoro::Task<std::optional<PreferenceValue>> read(QString key) = 0;
    // Stores the value, or removes the key when it is nullopt; throws PreferencesWriteError.
    virtual QCoro::Task<void> write(QString key, std::optional<PreferenceValue> value) = 0;
};

// The production store: one SQLite file in WAL mode with synchronous=FULL and one transaction
// per write, so an awaited write is on disk and a crash never leaves a half-written store.
// Operations run on the calling (GUI) thread and complete before the returned task is awaited.
class APP_EXPORT SqlitePreferencesStore : public PreferencesStore
{
    Q_OBJECT
public:
    // Creates the file (and its folder) when missing. A store that could not be opened
    // reads every key as absent and fails every write; see isOpen()/openError().
    explicit SqlitePreferencesStore(const QString &filePath, QObject *parent = nullptr);
    ~SqlitePreferencesStore() override;

    QString filePath() const { return m_filePath; }
    bool isOpen() const { return m_db != nullptr; }
    QString openError() const { return m_openError; }

    QCoro::Task<bool> containsKey(const QString &key) override;

protected:
    QCoro::Task<std::optional<PreferenceValue>> read(QString key) override;
    QCoro::Task<void> write(QString key, std::optional<PreferenceValue> value) override;

private:
    void open();
    std::optional<PreferenceValue> readValue(const QString &key);
    void writeValue(const QString &key, const std::optional<PreferenceValue> &value);

    QString m_filePath;
    QString m_openError;
    sqlite3 *m_db = nullptr;
};

// In-memory store for tests. Writes can be delayed (through the Clock when it is installed)
// and made to fail per key; they still complete in the order they were started.
class APP_EXPORT MemoryPreferencesStore : public PreferencesStore
{
    Q_OBJECT
public:
    explicit MemoryPreferencesStore(QObject *parent = nullptr);
    ~MemoryPreferencesStore() override;

    // Every later write or removal of this key throws PreferencesWriteError and changes nothing.
    void failWritesTo(const QString &key);
    void clearWriteFailures();
    // Each write then waits this long before it takes effect (0 = at once).
    void setWriteDelay(std::chrono::milliseconds delay);
    // The values as they are now (pending delayed writes not yet applied).
    QMap<QString, PreferenceValue> snapshot() const { return m_values; }
    // Sets a value at once, bypassing delay and failures (test set-up).
    void seed(const QString &key, const PreferenceValue &value) { m_values.insert(key, value); }
    // Number of writes started and not yet finished.
    int pendingWrites() const { return m_pendingWrites; }

    QCoro::Task<bool> containsKey(const QString &key) override;

protected:
    QCoro::Task<std::optional<PreferenceValue>> read(QString key) override;
    QCoro::Task<void> write(QString key, std::optional<PreferenceValue> value) override;

private:
    QMap<QString, PreferenceValue> m_values;
    QStringList m_failingKeys;
    std::chrono::milliseconds m_writeDelay{0};
    QFuture<void> m_lastWrite;
    int m_pendingWrites = 0;
};

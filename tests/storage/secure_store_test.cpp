#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/preferences_store.h"
#include "platform/secure_store.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every file below `root` whose bytes contain `needle` (as UTF-8 or UTF-16).
QStringList filesContaining(const QString &root, const QString &needle)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QByteArray utf16(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
        if (bytes.contains(needle.toUtf8()) || bytes.contains(utf16))
            hits << path;
    }
    return hits;
}

} // namespace

class SecureStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void keychainWithoutKeyringKeepsValuesInMemoryOnly();
    void memoryStoreReadsWritesAndRemoves();

private:
    QTemporaryDir m_home;
    QHash<QByteArray, std::optional<QByteArray>> m_savedEnv;
};

// No keyring on this machine: home, config and data folders point into a private temp folder,
// and the session bus address leads nowhere, so neither Secret Service nor a wallet is reachable.
void SecureStoreTest::initTestCase()
{
    QVERIFY(m_home.isValid());
    const QHash<QByteArray, QString> env = {
        {"HOME", m_home.path()},
        {"XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config"))},
        {"XDG_DATA_HOME", m_home.filePath(QStringLiteral("data"))},
        {"XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache"))},
        {"XDG_STATE_HOME", m_home.filePath(QStringLiteral("state"))},
        {"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=") + m_home.filePath(QStringLiteral("no-bus"))},
    };
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        m_savedEnv.insert(it.key(), qEnvironmentVariableIsSet(it.key().constData()) ? std::optional(qgetenv(it.key().constData())) : std::nullopt);
        qputenv(it.key().constData(), it.value().toLocal8Bit());
    }
}

void SecureStoreTest::cleanupTestCase()
{
    for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void SecureStoreTest::keychainWithoutKeyringKeepsValuesInMemoryOnly()
{
    MemoryPreferencesStore preferences;
    PreferencesStore::setInstance(&preferences);
    auto restore = qScopeGuard([] { PreferencesStore::setInstance(nullptr); });

    const QString token = QStringLiteral("rt-5f1c9a7e-secret-refresh-token");
    // Every call ends with the keyring's refusal. How long a refusal takes depends on how busy
    // the machine is; a call held by a bus that never answers would not end, which runTask reports.
    KeychainSecureStore store(QStringLiteral("Korvelin Admin Tests"));

    QCOMPARE(runTask(store.read(QStringLiteral("refreshToken"))), std::nullopt);
    runTask(store.write(QStringLiteral("refreshToken"), token));
    QVERIFY(store.usesMemoryFallback());
    QCOMPARE(runTask(store.read(QStringLiteral("refreshToken"))), std::optional<QString>(token));

    // A second instance is another process's view: nothing was persisted anywhere.
    KeychainSecureStore other(QStringLiteral("Korvelin Admin Tests"));
    QCOMPARE(runTask(other.read(QStringLiteral("refreshToken"))), std::nullopt);

    runTask(store.remove(QStringLiteral("refreshToken")));
    QCOMPARE(runTask(store.read(QStringLiteral("refreshToken"))), std::nullopt);
    runTask(store.write(QStringLiteral("refreshToken"), token));
    QCOMPARE(runTask(store.read(QStringLiteral("refreshToken"))), std::optional<QString>(token));

    QVERIFY(preferences.snapshot().isEmpty());
    const QStringList leaks = filesContaining(m_home.path(), token);
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u", ")));
}

void SecureStoreTest::memoryStoreReadsWritesAndRemoves()
{
    MemorySecureStore store;
    SecureStore::setInstance(&store);
    auto restore = qScopeGuard([] { SecureStore::setInstance(nullptr); });

    QCOMPARE(runTask(SecureStore::instance().read(QStringLiteral("accessToken"))), std::nullopt);
    runTask(SecureStore::instance().write(QStringLiteral("accessToken"), QString()));
    QCOMPARE(runTask(store.read(QStringLiteral("accessToken"))), std::optional<QString>(QString()));
    runTask(SecureStore::instance().remove(QStringLiteral("accessToken")));
    runTask(SecureStore::instance().remove(QStringLiteral("accessToken")));
    QVERIFY(store.values().isEmpty());
}

KORVELIN_TEST(SecureStoreTest)
#include "secure_store_test.moc"

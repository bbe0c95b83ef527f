/*
 * Chooses the process-wide store and implements storage over the system keyring and over a plain
 * hash. Each keyring operation builds a job, starts it, suspends until it has finished and then
 * acts on its error code. A write or removal that the keyring refuses is noted in a memory map,
 * which read() consults before the keyring, so callers still see their latest change. Keyring
 * errors are logged rather than thrown.
 */
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <QtGlobal>

#include <qt6keychain/keychain.h>

#include <memory>

// ---------------------------------------------------------------------------------------------
// SecureStore

namespace {

SecureStore *g_installedSecureStore = nullptr;
std::unique_ptr<SecureStore> g_defaultSecureStore;

} // namespace

SecureStore::~SecureStore()
{
    // An installed store that is destroyed uninstalls itself, so instance() goes back to the
    // default instead of returning a dangling reference. Destroying some other store leaves the
    // installed one alone.
    if (g_installedSecureStore == this)
        g_installedSecureStore = nullptr;
}

SecureStore &SecureStore::instance()
{
    if (g_installedSecureStore)
        return *g_installedSecureStore;
    if (!g_defaultSecureStore)
        g_defaultSecureStore = std::make_unique<KeychainSecureStore>();
    return *g_defaultSecureStore;
}

void SecureStore::setInstance(SecureStore *store)
{
    g_installedSecureStore = store;
}

// ---------------------------------------------------------------------------------------------
// KeychainSecureStore

namespace {

// Jobs may still be inside their own signal emission when the awaiting coroutine resumes.
struct DeleteLater {
    void operator()(QKeychain::Job *job) const
    {
        if (job)
            job->deleteLater();
    }
};

template<class J>
using JobPtr = std::unique_ptr<J, DeleteLater>;

template<class J>
JobPtr<J> makeJob(const QString &service, const QString &key)
{
    JobPtr<J> job(new J(service));
    // The JobPtr owns the job. Callers read its error and data after it has finished, so the job
    // must not delete itself at that point.
    job->setAutoDelete(false);
    // The library's fallback writes secrets in clear to a settings file: never.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Starts the job and resumes when it has finished. Some back ends report failure from
// within start(), before an awaiter could connect, hence the flag.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    // Shared with the lambda, so the flag stays valid for as long as the connection does, whatever
    // happens to this coroutine's frame.
    auto finished = std::make_shared<bool>(false);
    const QMetaObject::Connection connection = QObject::connect(job, &QKeychain::Job::finished, job, [finished] { *finished = true; });
    job->start();
    // If finished was already emitted inside start(), waiting for the signal now would suspend for
    // good.
    if (!*finished)
        co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

void warnKeychain(const char *operation, const QString &key, const QKeychain::Job &job)
{
    // Key names only; values never reach a log.
    qWarning("Secure store: %s of \"%s\" failed (error %d: %s); keeping it in memory for this run", operation,
             qPrintable(key), int(job.error()), qPrintable(job.errorString()));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(const QString &service)
    : m_service(service)
{
}

KeychainSecureStore::~KeychainSecureStore() = default;

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString &key)
{
    // An entry here is newer than what the keyring holds, so it wins. An entry holding nullopt
    // stands for a removed key and is returned as such, without asking the keyring.
    if (const auto it = m_memoryOnly.constFind(key); it != m_memoryOnly.cend())
        co_return *it;

    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await runJob(job.get());
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        qWarning("Secure store: read of \"%s\" failed (error %d: %s)", qPrintable(key), int(job->error()),
                 qPrintable(job->errorString()));
        // To the caller a failed read looks the same as an absent key; only the log tells them
        // apart.
        co_return std::nullopt;
    }
}

QCoro::Task<void> KeychainSecureStore::write(const QString &key, const QString &value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError) {
        // The keyring is up to date again. An older memory entry left in place would go on hiding
        // the value just written.
        m_memoryOnly.remove(key);
    } else {
        warnKeychain("write", key, *job);
        m_memoryOnly.insert(key, value);
    }
}

QCoro::Task<void> KeychainSecureStore::remove(const QString &key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await runJob(job.get());
    // A key the keyring does not have is already removed, so that counts as success.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        m_memoryOnly.remove(key);
    } else {
        // The keyring may still hold an old value; the removal must win for this run.
        warnKeychain("removal", key, *job);
        // Example: the keyring holds "a" and refuses the deletion. This entry makes read() give
        // nullopt instead of "a", until a later write or removal of the key succeeds.
        m_memoryOnly.insert(key, std::nullopt);
    }
}

// ---------------------------------------------------------------------------------------------
// MemorySecureStore

MemorySecureStore::MemorySecureStore() = default;
MemorySecureStore::~MemorySecureStore() = default;

QCoro::Task<std::optional<QString>> MemorySecureStore::read(const QString &key)
{
    if (const auto it = m_values.constFind(key); it != m_values.cend())
        co_return *it;
    co_return std::nullopt;
}

QCoro::Task<void> MemorySecureStore::write(const QString &key, const QString &value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(const QString &key)
{
    m_values.remove(key);
    co_return;
}

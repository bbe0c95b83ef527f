#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

// Where the session's tokens live. Values never go to the preferences store or a plain file.
class APP_EXPORT SecureStore
{
public:
    virtual ~SecureStore();

    // The process-wide store. Without setInstance, a KeychainSecureStore is created on first use.
    // setInstance does not take ownership; nullptr restores the default.
    static SecureStore &instance();
    static void setInstance(SecureStore *store);

    // nullopt when the key holds nothing.
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<void> write(const QString &key, const QString &value) = 0;
    // Removing an absent key succeeds.
    virtual QCoro::Task<void> remove(const QString &key) = 0;
};

// The system keyring through QtKeychain (Secret Service on Linux). When the keyring is
// unavailable or refuses (no backend, access denied, other errors) the value is kept in
// this process's memory only, for this run; there is no plaintext fallback.
class APP_EXPORT KeychainSecureStore : public SecureStore
{
public:
    static constexpr auto DefaultService = "Korvelin Admin";

    explicit KeychainSecureStore(const QString &service = QString::fromLatin1(DefaultService));
    ~KeychainSecureStore() override;

    QString service() const { return m_service; }
    // True when some value or removal of this run lives in memory because the keyring failed.
    bool usesMemoryFallback() const { return !m_memoryOnly.isEmpty(); }

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<void> write(const QString &key, const QString &value) override;
    QCoro::Task<void> remove(const QString &key) override;

private:
    QString m_service;
    // Keys whose latest write or removal the keyring did not take: value, or nullopt for removed.
    QHash<QString, std::optional<QString>> m_memoryOnly;
};

// In-memory store for tests.
class APP_EXPORT MemorySecureStore : public SecureStore
{
public:
    MemorySecureStore();
    ~MemorySecureStore() override;

    QHash<QString, QString> values() const { return m_values; }
    void seed(const QString &key, const QString &value) { m_values.insert(key, value); }

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<void> write(const QString &key, const QString &value) override;
    QCoro::Task<void> remove(const QString &key) override;

private:
    QHash<QString, QString> m_values;
};

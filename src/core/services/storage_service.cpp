/*
 * Resolves references through three sources in turn: the memory map, the preferences store, and
 * the reference itself when it is an http(s) link. downloadUrl() handles the map and joins callers
 * asking for the same key, while lookup() does the slower part and fills the map. A reference that
 * resolves to nothing is not recorded, so the next call searches again.
 */
#include "services/storage_service.h"
#include "platform/preference_keys.h"

#include "platform/preferences_store.h"
#include "utils/async/detached.h"
#include "utils/helper/url_helper.h"

namespace {

// Remembering a link is a convenience: a failed write only means it is looked up again.
QCoro::Task<void> rememberQuietly(PreferencesStore *store, QString key, QString url)
{
    try {
        QCoro::Task<void> write = store->setString(key, url);
        co_await std::move(write);
    } catch (...) {
    }
}

} // namespace

StorageService &StorageService::instance()
{
    static StorageService service;
    return service;
}

QString StorageService::cacheKeyFor(const QString &reference)
{
    // Trimming makes " a.png " and "a.png" share the key "a.png||".
    return reference.trimmed() + QStringLiteral("||");
}

QString StorageService::preferencesKeyFor(const QString &reference)
{
    return PreferenceKeys::storageUrl.key() + cacheKeyFor(reference);
}

void StorageService::resetForTesting()
{
    m_resolved.clear();
    m_pending.clear();
    m_store = nullptr;
}

PreferencesStore &StorageService::store()
{
    // The handle is kept after first use; a store installed later is seen only after
    // resetForTesting().
    if (!m_store)
        m_store = &PreferencesStore::instance();
    return *m_store;
}

QCoro::Task<std::optional<QString>> StorageService::downloadUrl(QString reference)
{
    const QString trimmed = reference.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QString key = cacheKeyFor(trimmed);
    // A missing key yields an empty string, which is unambiguous because empty links are never put
    // in the map.
    if (const QString known = m_resolved.value(key); !known.isEmpty())
        co_return known;

    std::shared_ptr<Lookup> pending = m_pending.value(key);
    if (!pending) {
        pending = std::make_shared<Lookup>();
        m_pending.insert(key, pending);
    }
    QCoro::Task<std::optional<QString>> shared = pending->run([this, key, trimmed, pending]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> found;
        try {
            QCoro::Task<std::optional<QString>> work = lookup(key, trimmed);
            found = co_await std::move(work);
        } catch (...) {
            // Removes only its own entry: after a reset the key may belong to a newer lookup.
            // Clearing it on failure lets a later call try again.
            if (m_pending.value(key) == pending)
                m_pending.remove(key);
            throw;
        }
        if (m_pending.value(key) == pending)
            m_pending.remove(key);
        co_return found;
    });
    co_return co_await std::move(shared);
}

QCoro::Task<std::optional<QString>> StorageService::lookup(QString key, QString reference)
{
    // key already ends in "||", so this equals preferencesKeyFor(reference).
    const QString preferencesKey = PreferenceKeys::storageUrl.key() + key;
    PreferencesStore &preferences = store();
    std::optional<QString> stored;
    try {
        QCoro::Task<std::optional<QString>> read = preferences.getString(preferencesKey);
        stored = co_await std::move(read);
    } catch (...) {
        stored.reset(); // an unreadable store counts as nothing stored
    }
    // A stored link wins over the reference, even when the reference is itself a link.
    if (stored && !stored->isEmpty()) {
        m_resolved.insert(key, *stored);
        co_return stored;
    }
    if (UrlHelper::isHttpUrl(reference)) {
        m_resolved.insert(key, reference);
        // Detached so that the answer does not wait for the write.
        runDetached(rememberQuietly(&preferences, preferencesKey, reference), "StorageService: remember link");
        co_return reference;
    }
    co_return std::nullopt;
}

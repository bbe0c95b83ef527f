#pragma once

#include "app_export.h"
#include "utils/async/shared_result.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class PreferencesStore;

// Turns a stored file reference into an http(s) download link. A reference resolves only when
// a link was stored for it earlier or when it is itself an http(s) link; answers are kept in
// memory and in the preferences store ("storage_url::" + cache key), and concurrent lookups of
// one reference share a single lookup.
class APP_EXPORT StorageService
{
public:
    static StorageService &instance();

    // Nothing for a blank reference or one that does not resolve.
    QCoro::Task<std::optional<QString>> downloadUrl(QString reference);

    // The trimmed reference followed by "||".
    static QString cacheKeyFor(const QString &reference);
    static QString preferencesKeyFor(const QString &reference);

    // Forgets the memory map and the store handle (tests install a new store per case).
    void resetForTesting();

private:
    using Lookup = SharedResult<std::optional<QString>>;

    StorageService() = default;
    PreferencesStore &store();
    QCoro::Task<std::optional<QString>> lookup(QString key, QString reference);

    QHash<QString, QString> m_resolved;
    QHash<QString, std::shared_ptr<Lookup>> m_pending;
    PreferencesStore *m_store = nullptr;
};

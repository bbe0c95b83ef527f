#pragma once

#include "services/menu_cache/menu_cache_backend.h"

// Files "<root>/<kind>/<name>.json", each written whole to "<file>.tmp", flushed to disk and
// renamed over the old one, so a reader never sees half a file. File work runs off the GUI
// thread; callers keep the order (the persistence's serial chain).
class APP_EXPORT FileMenuCacheBackend : public MenuCacheBackend
{
public:
    explicit FileMenuCacheBackend(QString kind, QString root = {});

    const QString &kind() const { return m_kind; }
    // Created with its parents on every call.
    QString directory() const;
    QString filePath(const QString &name) const;

    QCoro::Task<std::optional<QByteArray>> read(QString name) override;
    QCoro::Task<void> write(QString name, QByteArray text) override;
    QCoro::Task<void> remove(QString name) override;
    QCoro::Task<void> clear() override;

private:
    QString m_kind;
    QString m_root;
};

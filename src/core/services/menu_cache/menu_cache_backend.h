#pragma once

#include "app_export.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// Where one catalog store keeps its files: one text per name. Reads of a missing name give
// nothing; every operation throws MenuCacheFileError when the file system refuses.
class APP_EXPORT MenuCacheBackend
{
public:
    virtual ~MenuCacheBackend();

    virtual QCoro::Task<std::optional<QByteArray>> read(QString name) = 0;
    virtual QCoro::Task<void> write(QString name, QByteArray text) = 0;
    virtual QCoro::Task<void> remove(QString name) = 0;
    // Removes every cache file of the store (names of 64 lower-case hex digits + ".json").
    virtual QCoro::Task<void> clear() = 0;
};

class APP_EXPORT MenuCacheFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The file backend of a store kind ("items" or "categories"). `root` empty: the folder
// "admin_menu_catalog_v1" in the per-user application data folder.
APP_EXPORT std::unique_ptr<MenuCacheBackend> createMenuCacheBackend(const QString &kind, const QString &root = {});

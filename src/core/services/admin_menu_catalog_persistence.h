#pragma once

#include "app_export.h"
#include "services/menu_cache/menu_cache_backend.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A catalog store's cache files, one per scope key, named by the SHA-256 of the key. Its file
// operations run one after another in the order they were asked for; each caller gets its own
// outcome, and a failed one never holds up the next.
class APP_EXPORT AdminMenuCatalogPersistence
{
public:
    explicit AdminMenuCatalogPersistence(std::shared_ptr<MenuCacheBackend> backend);

    // Lower-case hex SHA-256 of the key's UTF-8 bytes.
    static QString fileNameFor(const QString &scopeKey);

    // The scope's document, decoded off the GUI thread; nothing without a file. Throws on a text
    // that is no JSON object.
    QCoro::Task<std::optional<bj::object>> read(QString scopeKey);
    // A catalog file: `head`'s members, then "items", then `tail`'s members.
    struct Document {
        bj::object head;
        QList<bj::object> items;
        bj::object tail;
    };
    // Encoded from a snapshot taken now (the item list is shared, never changed in place), so
    // later changes of the caller's data never reach the file; the text is made off the GUI
    // thread.
    QCoro::Task<void> write(QString scopeKey, Document document);
    QCoro::Task<void> remove(QString scopeKey);
    QCoro::Task<void> clear();

private:
    std::shared_ptr<MenuCacheBackend> m_backend;
    SerialWriteQueue m_serial;
};

#pragma once

// An on-disk image cache keyed by the caller's own key, not by URL: signed storage links change
// their query on every signing, so the caller decides what identifies an image. Downloads go
// through a client of their own that carries no credentials (the API's bearer token and tenant
// header never reach a storage host), fetch only http(s) links and stop at a size cap. Files get
// generated names (SHA-256 of the key); their records live in a SQLite index beside them; a
// record older than the stale period is downloaded again, and the least recently used records
// beyond the cap are removed.

#include "app_export.h"
#include "utils/async/shared_result.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

struct sqlite3;

struct APP_EXPORT ImageCacheConfig {
    // Names the cache's folder under the per-user cache location.
    QString key;
    std::chrono::hours stalePeriod{24 * 30};
    int maxObjects = 1000;
    qint64 maxDownloadBytes = 20 * 1024 * 1024;
    // Empty: QStandardPaths::CacheLocation + "/" + key.
    QString directory;
};

// The image could not be fetched: not an http(s) link, a failed or refused download, an answer
// that is not a success, or one larger than the cap.
class APP_EXPORT ImageDownloadError : public std::runtime_error
{
public:
    explicit ImageDownloadError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

class APP_EXPORT ImageCache : public QObject
{
    Q_OBJECT
public:
    // Stall guard for a download that stops sending; no overall limit applies to images.
    static constexpr std::chrono::seconds downloadInactivityLimit{60};

    explicit ImageCache(ImageCacheConfig config, QObject *parent = nullptr);
    ~ImageCache() override;

    const ImageCacheConfig &config() const { return m_config; }
    QString directory() const { return m_directory; }

    // The local file stored under `key`, downloading `url` first when there is none or it is
    // stale (a stale file is still given when the new download fails). Concurrent calls for one
    // key share one download. Throws ImageDownloadError.
    QCoro::Task<QString> file(QString key, QUrl url);
    // The fresh file under `key`, without any download.
    std::optional<QString> cachedFile(const QString &key);
    int recordCount();
    // Removes every record and file.
    void clear();

    static QString fileNameFor(const QString &key);
    // Decodes off the GUI thread. A valid `atLeast` shrinks large images to the smallest size
    // that still covers it (aspect kept, never enlarged). A null image when unreadable.
    static QCoro::Task<QImage> decode(QString path, QSize atLeast = {});

private:
    struct Record {
        QString fileName;
        qint64 storedAtMs = 0;
    };

    bool open();
    std::optional<Record> record(const QString &key);
    void touch(const QString &key);
    void store(const QString &key, const QUrl &url, const QString &fileName, qint64 length);
    void evict();
    void removeRecord(const QString &key, const QString &fileName);
    QCoro::Task<QString> fetchAndStore(QString key, QUrl url, std::optional<QString> staleFile);
    QCoro::Task<QByteArray> download(QUrl url);

    ImageCacheConfig m_config;
    QString m_directory;
    sqlite3 *m_db = nullptr;
    bool m_openTried = false;
    QHash<QString, std::shared_ptr<SharedResult<QString>>> m_inflight;
};

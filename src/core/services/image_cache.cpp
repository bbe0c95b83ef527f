/*
 * Keeps downloaded images as files in one folder, with a SQLite index beside them that records
 * when each key was stored and last used. A request first looks for a fresh file; failing that, it
 * joins or starts the one download running for its key, whose bytes are saved to a file, entered
 * in the index and followed by an eviction pass. The index opens on first use, and if it cannot be
 * opened, images are still downloaded and saved but not found again. Its connection has no lock of
 * its own, so index work must not run on two threads at once; decoding touches no cache state and
 * runs on a pool thread.
 */
#include "services/image_cache.h"

#include "platform/credential_free_download.h"

#include "platform/clock.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>

// The text is held as UTF-8, which message() relies on when it turns what() back into a QString.
ImageDownloadError::ImageDownloadError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// These values are written to the index and compared in later runs, so stored_at and touched_at
// must keep coming from the same wall clock.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::instance().now().time_since_epoch()).count();
}

// Owns one prepared statement for the length of a scope. A failed prepare leaves m_stmt null and
// step() returns the error code, so callers need just one test, against SQLITE_ROW. Copying is
// ruled out because two owners would finalize the same statement.
class CacheStatement
{
public:
    CacheStatement(sqlite3 *db, const char *sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~CacheStatement() { sqlite3_finalize(m_stmt); }
    CacheStatement(const CacheStatement &) = delete;
    CacheStatement &operator=(const CacheStatement &) = delete;

    bool ok() const { return m_rc == SQLITE_OK; }
    // Parameter indexes start at 1, matching ?1 in the SQL, while the column indexes of text() and
    // integer() start at 0.
    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is destroyed when bind() returns,
        // before step() reads the value.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(m_stmt, index, value); }
    int step() { return ok() ? sqlite3_step(m_stmt) : m_rc; }
    QString text(int column) const
    {
        // The text is asked for before its length, because sqlite3_column_text may convert the
        // value and sqlite3_column_bytes then counts the converted form. Valid only while step()
        // has just returned SQLITE_ROW.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = SQLITE_ERROR;
};

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

ImageCache::ImageCache(ImageCacheConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config))
{
    // Only the path is worked out here; the folder is created by open() or by the first saved
    // download.
    m_directory = m_config.directory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') + m_config.key
        : m_config.directory;
}

ImageCache::~ImageCache()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

// The hex digest is 64 characters long and free of separators, so a key containing slashes still
// gives a plain file name. The same key gives the same name, so a new download replaces the old
// file.
QString ImageCache::fileNameFor(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Opens the index once per object. After a failed attempt later calls return false at once, and
// callers then act as if the cache were empty.
bool ImageCache::open()
{
    if (m_db)
        return true;
    if (m_openTried)
        return false;
    m_openTried = true;
    if (!QDir().mkpath(m_directory))
        return false;
    // The owner needs the execute bit to enter the folder. The restriction also covers the extra
    // files SQLite puts beside the index in WAL mode.
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(m_directory + QStringLiteral("/index.sqlite"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close_v2(db);
        return false;
    }
    // Waits up to 2000 ms for a lock held by another connection before a statement gives up.
    sqlite3_busy_timeout(db, 2000);
    // The index only describes files that can be fetched again: speed over durability.
    const char *setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS cache_object ("
                        " key TEXT PRIMARY KEY NOT NULL, url TEXT NOT NULL, file_name TEXT NOT NULL,"
                        " length INTEGER NOT NULL, stored_at INTEGER NOT NULL, touched_at INTEGER NOT NULL);"
                        "CREATE INDEX IF NOT EXISTS cache_object_touched ON cache_object(touched_at);";
    if (sqlite3_exec(db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    // Set after the tables exist, so a non-null m_db means the index is ready for queries.
    m_db = db;
    return true;
}

// Returns a record of any age; cachedFile() judges freshness. That lets file() find a stale copy
// to fall back on.
std::optional<ImageCache::Record> ImageCache::record(const QString &key)
{
    if (!open())
        return std::nullopt;
    CacheStatement select(m_db, "SELECT file_name, stored_at FROM cache_object WHERE key = ?1");
    select.bind(1, key);
    if (select.step() != SQLITE_ROW)
        return std::nullopt;
    Record r{select.text(0), select.integer(1)};
    // The file can vanish without the index knowing, for example when the system empties the cache
    // folder. The row is dropped so that the key counts as missing and is downloaded again.
    if (!QFile::exists(m_directory + QLatin1Char('/') + r.fileName)) {
        removeRecord(key, r.fileName);
        return std::nullopt;
    }
    return r;
}

// Moves touched_at but not stored_at: use postpones eviction, while the date for a new download
// stays the same.
void ImageCache::touch(const QString &key)
{
    if (!open())
        return;
    CacheStatement update(m_db, "UPDATE cache_object SET touched_at = ?1 WHERE key = ?2");
    update.bind(1, nowMs());
    update.bind(2, key);
    update.step();
}

void ImageCache::store(const QString &key, const QUrl &url, const QString &fileName, qint64 length)
{
    if (!open())
        return;
    const qint64 now = nowMs();
    CacheStatement upsert(m_db, "INSERT INTO cache_object (key, url, file_name, length, stored_at, touched_at)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?5)"
                                " ON CONFLICT(key) DO UPDATE SET url = excluded.url, file_name = excluded.file_name,"
                                " length = excluded.length, stored_at = excluded.stored_at, touched_at = excluded.touched_at");
    upsert.bind(1, key);
    upsert.bind(2, QString::fromUtf8(url.toEncoded()));
    upsert.bind(3, fileName);
    upsert.bind(4, length);
    // Bound once and used twice: ?5 fills both stored_at and touched_at, so a new download counts
    // as a use.
    upsert.bind(5, now);
    upsert.step();
    evict();
}

// The file goes before the row. If the process stops in between, record() later finds the file
// missing and clears the row; the other way round would leave a file that no row names.
void ImageCache::removeRecord(const QString &key, const QString &fileName)
{
    QFile::remove(m_directory + QLatin1Char('/') + fileName);
    if (!m_db)
        return;
    CacheStatement remove(m_db, "DELETE FROM cache_object WHERE key = ?1");
    remove.bind(1, key);
    remove.step();
}

// Records unused for a whole stale period go, then the least recently used beyond the cap.
void ImageCache::evict()
{
    // Measured from the last use, not from the download. With 30 days, an image stored on day 0
    // and last used on day 29 is stale after day 30, but stays as a fallback until day 59.
    const qint64 unusedBefore = nowMs() - std::chrono::duration_cast<std::chrono::milliseconds>(m_config.stalePeriod).count();
    // Rows are gathered first and removed once the SELECT is finalized, so the table does not
    // change under a running query.
    QList<QPair<QString, QString>> doomed;
    {
        CacheStatement old(m_db, "SELECT key, file_name FROM cache_object WHERE touched_at < ?1");
        old.bind(1, unusedBefore);
        while (old.step() == SQLITE_ROW)
            doomed.append({old.text(0), old.text(1)});
    }
    for (const auto &[key, fileName] : doomed)
        removeRecord(key, fileName);
    doomed.clear();
    const int count = recordCount();
    // Counted after the first pass. With 1003 records and a cap of 1000, the three with the oldest
    // touched_at go, and rowid settles ties.
    if (count > m_config.maxObjects) {
        CacheStatement oldest(m_db, "SELECT key, file_name FROM cache_object ORDER BY touched_at ASC, rowid ASC LIMIT ?1");
        oldest.bind(1, qint64(count - m_config.maxObjects));
        while (oldest.step() == SQLITE_ROW)
            doomed.append({oldest.text(0), oldest.text(1)});
    }
    for (const auto &[key, fileName] : doomed)
        removeRecord(key, fileName);
}

int ImageCache::recordCount()
{
    if (!open())
        return 0;
    CacheStatement count(m_db, "SELECT count(*) FROM cache_object");
    return count.step() == SQLITE_ROW ? int(count.integer(0)) : 0;
}

// Removes the files that rows name and leaves the index itself in place. Downloads under way are
// not cancelled, so they can still add their files afterwards.
void ImageCache::clear()
{
    if (!open())
        return;
    QList<QPair<QString, QString>> all;
    {
        CacheStatement select(m_db, "SELECT key, file_name FROM cache_object");
        while (select.step() == SQLITE_ROW)
            all.append({select.text(0), select.text(1)});
    }
    for (const auto &[key, fileName] : all)
        removeRecord(key, fileName);
}

std::optional<QString> ImageCache::cachedFile(const QString &key)
{
    const std::optional<Record> r = record(key);
    if (!r)
        return std::nullopt;
    const qint64 staleMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_config.stalePeriod).count();
    // An age exactly equal to the stale period still counts as fresh. A stale record is withheld
    // here but not deleted.
    if (nowMs() - r->storedAtMs > staleMs)
        return std::nullopt;
    touch(key);
    return m_directory + QLatin1Char('/') + r->fileName;
}

QCoro::Task<QString> ImageCache::file(QString key, QUrl url)
{
    if (const std::optional<QString> fresh = cachedFile(key))
        co_return *fresh;
    // The miss above may mean no record or just an old one; this second lookup tells them apart.
    std::optional<QString> stale;
    if (const std::optional<Record> r = record(key))
        stale = m_directory + QLatin1Char('/') + r->fileName;

    const std::shared_ptr<SharedResult<QString>> flight = flightUnder(m_inflight, key);
    QPointer<ImageCache> self(this);
    QCoro::Task<QString> shared = flight->run([self, key, url, stale, flight]() -> QCoro::Task<QString> {
        const auto finish = [&] {
            // The entry is removed only if it is still this flight, so a newer one under the same
            // key is left alone. It runs on success and on failure, so that a finished flight does
            // not stay in the map.
            if (self && self->m_inflight.value(key) == flight)
                self->m_inflight.remove(key);
        };
        try {
            if (!self)
                throw ImageDownloadError(QStringLiteral("The image cache is gone."));
            QCoro::Task<QString> work = self->fetchAndStore(key, url, stale);
            QString path = co_await std::move(work);
            finish();
            co_return path;
        } catch (...) {
            finish();
            throw;
        }
    });
    co_return co_await std::move(shared);
}

// Downloads, saves and indexes one image. Only a failed download falls back to the stale file; a
// folder or save error is thrown even when a stale file exists.
QCoro::Task<QString> ImageCache::fetchAndStore(QString key, QUrl url, std::optional<QString> staleFile)
{
    QPointer<ImageCache> self(this);
    QByteArray bytes;
    try {
        QCoro::Task<QByteArray> fetch = download(url);
        bytes = co_await std::move(fetch);
    } catch (const ImageDownloadError &) {
        // Checked again because an eviction or clear() may have removed the file while the
        // download ran.
        if (staleFile && QFile::exists(*staleFile))
            co_return *staleFile;
        throw;
    }
    // The cache may have been destroyed during the wait, so this has to come before m_directory or
    // store() is used.
    if (!self)
        throw ImageDownloadError(QStringLiteral("The image cache is gone."));
    if (!QDir().mkpath(m_directory))
        throw ImageDownloadError(QStringLiteral("The image cache folder cannot be created."));
    const QString fileName = fileNameFor(key);
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves
    // the earlier image whole. The row is written after the commit and so describes a complete
    // file.
    QSaveFile out(m_directory + QLatin1Char('/') + fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ImageDownloadError(QStringLiteral("The image could not be saved."));
    store(key, url, fileName, bytes.size());
    co_return m_directory + QLatin1Char('/') + fileName;
}

QCoro::Task<QByteArray> ImageCache::download(QUrl url)
{
    if (!isHttp(url))
        throw ImageDownloadError(QStringLiteral("Only http and https images are loaded."));
    // Copied before the wait, so the code after it needs nothing from the cache object.
    const qint64 cap = m_config.maxDownloadBytes;

    // A client of its own: no headers of the API's, no cookies, no shared cache.
    QCoro::Task<CredentialFreeDownload> fetching = downloadCredentialFree(url, cap, downloadInactivityLimit);
    const CredentialFreeDownload reply = co_await std::move(fetching);
    if (reply.replyGone)
        throw ImageDownloadError(QStringLiteral("The image could not be downloaded."));
    if (reply.tooLarge)
        throw ImageDownloadError(QStringLiteral("The image is larger than %1 bytes.").arg(cap));
    const QVariant &status = reply.status;
    // No status means no HTTP answer arrived, so the network error text is given; toInt() would
    // turn it into a misleading 0.
    if (!status.isValid())
        throw ImageDownloadError(QStringLiteral("The image could not be downloaded: %1").arg(reply.errorString));
    // Tested before the failed flag, so a refusal such as 404 is reported by its number rather
    // than by the error text.
    if (status.toInt() < 200 || status.toInt() > 299)
        throw ImageDownloadError(QStringLiteral("The image server answered %1.").arg(status.toInt()));
    if (reply.failed)
        throw ImageDownloadError(QStringLiteral("The image could not be downloaded: %1").arg(reply.errorString));
    QByteArray bytes = reply.bytes;
    if (bytes.size() > cap)
        throw ImageDownloadError(QStringLiteral("The image is larger than %1 bytes.").arg(cap));
    // An empty body, as with a 204 answer, counts as a failure so that it does not replace a
    // stored image.
    if (bytes.isEmpty())
        throw ImageDownloadError(QStringLiteral("The image server sent no data."));
    co_return bytes;
}

QCoro::Task<QImage> ImageCache::decode(QString path, QSize atLeast)
{
    QFuture<QImage> work = QtConcurrent::run([path, atLeast] {
        // The reader's own allocation limit stays in force against oversized images.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize natural = reader.size();
        // Without a usable target, or when the format cannot tell its size before decoding, the
        // image is read at full size.
        if (!atLeast.isValid() || atLeast.isEmpty() || !natural.isValid())
            return reader.read();
        // A 4000x2000 image with atLeast 200x200 gives 400x200: the height fits exactly and the
        // width spills over. A 300x150 image would also need 400x200, which is larger than itself,
        // so it is read unscaled.
        const QSize covering = natural.scaled(atLeast, Qt::KeepAspectRatioByExpanding);
        if (covering.width() >= natural.width() || covering.height() >= natural.height())
            return reader.read();
        // A palette or one-bit image (a flat logo saves as one) scales within its own palette,
        // so it comes out as a black-and-white dither: scale it in full colour instead.
        const QImage::Format stored = reader.imageFormat();
        if (stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB || stored == QImage::Format_Indexed8) {
            const QImage full = reader.read();
            if (full.isNull())
                return full;
            // The 32-bit format is chosen by alpha channel, so transparent logos keep their
            // transparency through the smooth scaling.
            return full.convertToFormat(full.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
                .scaled(covering, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        // Must be set before read(), which then returns the image already scaled.
        reader.setScaledSize(covering);
        return reader.read();
    });
    co_return co_await std::move(work);
}

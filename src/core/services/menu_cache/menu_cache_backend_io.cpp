/*
 * Keeps cache texts as files and does the reading, writing and deleting on a worker thread. Each
 * public operation works out its path on the calling thread, which also creates the folder, then
 * packs the path into a job. The job reports failure as text in its result, and menuFileJob turns
 * that text into an exception once the awaiting coroutine resumes. Operations share no lock, so
 * those on the same name must be awaited one after another.
 */
#include "services/menu_cache/menu_cache_backend_io.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

MenuCacheBackend::~MenuCacheBackend() = default;

std::unique_ptr<MenuCacheBackend> createMenuCacheBackend(const QString &kind, const QString &root)
{
    return std::make_unique<FileMenuCacheBackend>(kind, root);
}

namespace {

// What a file job hands back to the GUI thread: no exception crosses threads.
struct MenuFileJobResult {
    // Empty means success.
    QString error;
    // Set only by a read that found its file; an empty file gives an empty text, not a missing
    // one.
    std::optional<QByteArray> data;
};

MenuFileJobResult menuFileRead(const QString &path)
{
    MenuFileJobResult result;
    QFile file(path);
    // A missing file leaves both error and data unset, which the caller sees as no entry.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot read the menu cache file: ") + file.errorString();
        return result;
    }
    result.data = file.readAll();
    return result;
}

// Writes and flushes the whole text, returning an empty string on success. Truncating on open
// discards what an interrupted earlier write may have left, and a newly created file is readable
// by its owner only.
QString menuFileWriteTemp(const QString &tmpPath, const QByteArray &text)
{
    const QByteArray native = QFile::encodeName(tmpPath);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("Cannot create the menu cache file.");
    qint64 written = 0;
    // One write may take only part of the text: if 4096 of 10000 bytes go through, the next call
    // starts at offset 4096 with 5904 left. A call interrupted by a signal is repeated.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, static_cast<size_t>(text.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return QStringLiteral("Cannot write the menu cache file.");
        }
        written += n;
    }
    // The flush comes before the caller's rename, so the new name does not appear ahead of its
    // contents after a crash. Both results are stored first so that the file is closed even when
    // the flush fails.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    return synced && closed ? QString() : QStringLiteral("Cannot flush the menu cache file.");
}

// The old file stays untouched until the new text is complete. The temporary name is fixed for
// each target, so two overlapping writes of one name would use the same temporary file.
MenuFileJobResult menuFileWrite(const QString &path, const QByteArray &text)
{
    MenuFileJobResult result;
    const QString tmpPath = path + QStringLiteral(".tmp");
    result.error = menuFileWriteTemp(tmpPath, text);
    std::error_code ec;
    if (result.error.isEmpty()) {
        // The temporary file sits in the same folder, so the rename replaces the target in one
        // step.
        std::filesystem::rename(QFile::encodeName(tmpPath).toStdString(), QFile::encodeName(path).toStdString(), ec);
        if (ec)
            result.error = QStringLiteral("Cannot replace the menu cache file.");
    }
    // Whatever happened, no temporary file is left behind.
    std::filesystem::remove(QFile::encodeName(tmpPath).toStdString(), ec);
    return result;
}

// Removing a file that does not exist counts as success.
MenuFileJobResult menuFileRemove(const QString &path)
{
    MenuFileJobResult result;
    QFile file(path);
    if (file.exists() && !file.remove())
        result.error = QStringLiteral("Cannot delete the menu cache file: ") + file.errorString();
    return result;
}

MenuFileJobResult menuFileClear(const QString &directory)
{
    // The pattern covers the whole name, so temporary files and names such as "abc.json" are left
    // alone.
    static const QRegularExpression cacheName(QStringLiteral("\\A[a-f0-9]{64}\\.json\\z"));
    MenuFileJobResult result;
    const QDir dir(directory);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (!cacheName.match(name).hasMatch())
            continue;
        QFile file(dir.filePath(name));
        // A file that went meanwhile (another clear of the same folder) is as good as removed.
        if (!file.remove() && file.exists()) {
            result.error = QStringLiteral("Cannot delete the menu cache file: ") + file.errorString();
            // Stops at the first refusal; files deleted before it stay deleted.
            break;
        }
    }
    return result;
}

// Runs a job on the thread pool and throws its error, if there is one, only after the await, on
// the awaiting side.
QCoro::Task<MenuFileJobResult> menuFileJob(std::function<MenuFileJobResult()> job)
{
    QFuture<MenuFileJobResult> future = QtConcurrent::run(std::move(job));
    MenuFileJobResult result = co_await future;
    if (!result.error.isEmpty())
        throw MenuCacheFileError(result.error.toStdString());
    co_return result;
}

} // namespace

FileMenuCacheBackend::FileMenuCacheBackend(QString kind, QString root)
    : m_kind(std::move(kind)), m_root(std::move(root))
{
}

QString FileMenuCacheBackend::directory() const
{
    // The default folder name is added only without a root: root "/data" and kind "items" give
    // "/data/items".
    const QString root = m_root.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/admin_menu_catalog_v1")
        : m_root;
    const QString path = root + QLatin1Char('/') + m_kind;
    QDir().mkpath(path);
    return path;
}

QString FileMenuCacheBackend::filePath(const QString &name) const
{
    return directory() + QLatin1Char('/') + name + QStringLiteral(".json");
}

QCoro::Task<std::optional<QByteArray>> FileMenuCacheBackend::read(QString name)
{
    const QString path = filePath(name);
    // The job holds its own copy of the path, so it uses nothing of this object on the worker
    // thread.
    std::function<MenuFileJobResult()> job = [path] { return menuFileRead(path); };
    QCoro::Task<MenuFileJobResult> run = menuFileJob(std::move(job));
    const MenuFileJobResult result = co_await std::move(run);
    co_return result.data;
}

QCoro::Task<void> FileMenuCacheBackend::write(QString name, QByteArray text)
{
    const QString path = filePath(name);
    // The text is captured by value too; its bytes are shared, not duplicated.
    std::function<MenuFileJobResult()> job = [path, text] { return menuFileWrite(path, text); };
    QCoro::Task<MenuFileJobResult> run = menuFileJob(std::move(job));
    co_await std::move(run);
}

QCoro::Task<void> FileMenuCacheBackend::remove(QString name)
{
    const QString path = filePath(name);
    std::function<MenuFileJobResult()> job = [path] { return menuFileRemove(path); };
    QCoro::Task<MenuFileJobResult> run = menuFileJob(std::move(job));
    co_await std::move(run);
}

QCoro::Task<void> FileMenuCacheBackend::clear()
{
    const QString dir = directory();
    std::function<MenuFileJobResult()> job = [dir] { return menuFileClear(dir); };
    QCoro::Task<MenuFileJobResult> run = menuFileJob(std::move(job));
    co_await std::move(run);
}

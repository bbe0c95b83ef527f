/*
 * Opens links through the desktop after checking that something handles them. open() asks
 * canOpen() first, which accepts http and https at once and for other schemes has schemeHandler()
 * query xdg-mime in a child process. A lookup that fails or times out counts as no handler, so the
 * link is not opened. tryOpen() goes through the installed launcher and turns exceptions into
 * false.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QCoroProcess>

#include <chrono>

namespace {

UrlLauncher *g_launcherOverride = nullptr;

bool isWebScheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https";
}

} // namespace

UrlLauncher::~UrlLauncher() = default;

UrlLauncher &UrlLauncher::instance()
{
    if (g_launcherOverride)
        return *g_launcherOverride;
    // Allocated once and not deleted, so the reference stays valid even while other static objects
    // are being destroyed at exit.
    static UrlLauncher *launcher = new UrlLauncher();
    return *launcher;
}

void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    g_launcherOverride = launcher;
}

QCoro::Task<bool> UrlLauncher::canOpen(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    // Both the web check and the pattern in schemeHandler() compare against lower case.
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme))
        co_return true;
    QCoro::Task<QString> lookup = schemeHandler(scheme);
    const QString handler = co_await std::move(lookup);
    co_return !handler.isEmpty();
}

QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    QCoro::Task<bool> check = canOpen(url);
    if (!co_await std::move(check))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> UrlLauncher::tryOpen(QUrl url)
{
    try {
        QCoro::Task<bool> opening = instance().open(url);
        const bool opened = co_await std::move(opening);
        co_return opened;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QString> UrlLauncher::schemeHandler(QString scheme)
{
    // Only a plain scheme name reaches the argument list.
    static const QRegularExpression schemeName(QStringLiteral("\\A[a-z][a-z0-9+.-]*\\z"));
    if (!schemeName.match(scheme).hasMatch())
        co_return QString();
    // Without the tool nothing can be said to handle the scheme; QProcess would only notice
    // after its start time-out.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (tool.isEmpty())
        co_return QString();
    QProcess process;
    process.setProgram(tool);
    // For mailto the command is: xdg-mime query default x-scheme-handler/mailto. Its output names
    // the handler, and empty output means there is none.
    process.setArguments({QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/") + scheme});
    auto coro = qCoro(process);
    QCoro::Task<bool> starting = coro.start(QIODevice::ReadOnly, std::chrono::seconds(3));
    if (!co_await std::move(starting))
        co_return QString();
    QCoro::Task<bool> finishing = coro.waitForFinished(std::chrono::seconds(3));
    const bool finished = co_await std::move(finishing);
    if (!finished) {
        process.kill();
        // Blocks for at most 100 ms so that the killed process can be collected before the
        // QProcess is destroyed at the end of this scope.
        process.waitForFinished(100);
        co_return QString();
    }
    // Output counts only after a clean exit with code 0; a crash or an error code is treated as no
    // handler.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return QString();
    co_return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QCoro::Task<bool> FakeUrlLauncher::canOpen(QUrl url)
{
    asked.append(url);
    co_return url.isValid() && !m_refused.contains(url.scheme().toLower());
}

QCoro::Task<bool> FakeUrlLauncher::open(QUrl url)
{
    // Does not go through canOpen(), so `asked` lists only the checks that callers made
    // themselves.
    opened.append(url);
    co_return url.isValid() && !m_refused.contains(url.scheme().toLower());
}

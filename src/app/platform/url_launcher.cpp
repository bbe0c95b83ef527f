/*
 * Decides whether an address has a handler and hands it to the desktop, with http and https
 * accepted without a lookup and other schemes checked through xdg-mime.
 */
#include "platform/url_launcher.h"

#include <QCoroProcess>
#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Not owned: whoever installs a launcher must keep it alive until it is replaced.
UrlLauncher *g_override = nullptr;

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

UrlLauncher::~UrlLauncher() = default;

UrlLauncher &UrlLauncher::instance()
{
    static UrlLauncher desktop;
    return g_override ? *g_override : desktop;
}

void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    g_override = launcher;
}

QCoro::Task<bool> UrlLauncher::canOpen(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme))
        co_return true;
    static const QRegularExpression schemeSyntax(QStringLiteral("^[a-z][a-z0-9+.-]*\\z"));
    if (!schemeSyntax.match(scheme).hasMatch())
        co_return false;
    QProcess process;
    process.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // The process lives in the coroutine frame, so after a timeout its destructor kills it if it
    // still runs.
    auto finished = qCoro(process).waitForFinished(std::chrono::seconds(5));
    const bool done = co_await std::move(finished);
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return false;
    // Blank output means that no default handler is registered.
    co_return !process.readAllStandardOutput().trimmed().isEmpty();
}

QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    // canOpen() is virtual, so a subclass that overrides only that also decides what gets opened
    // here.
    auto checking = canOpen(url);
    if (!co_await std::move(checking))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

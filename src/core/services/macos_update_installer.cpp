/*
 * Downloads a macOS installer over HTTPS into a fresh folder and asks the native side to open it.
 * downloadAndOpen checks the address, derives a file name, follows redirects itself, streams the
 * body into a ".part" file and renames that once the length fits. Only then does the opener passed
 * to the constructor get the path. A failure once the transfer has begun removes the download
 * folder and reaches the caller as an exception.
 */
#include "services/macos_update_installer.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "api/network_failure.h"
#include "services/update_http_exchange.h"
#include "utils/async/with_timeout.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace Qt::StringLiterals;

UpdateInstallError::UpdateInstallError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// what() falls back to the code when there is no message. The base class is initialised first, so
// both strings are read before they are moved into the members.
UpdateChannelError::UpdateChannelError(QString code, QString message)
    : std::runtime_error((message.isEmpty() ? code : message).toStdString()), m_code(std::move(code)), m_message(std::move(message))
{
}

namespace {

constexpr qint64 chunkSize = 256 * 1024;
constexpr auto stepLimitMs = std::chrono::duration_cast<std::chrono::milliseconds>(MacosUpdateInstaller::stepLimit);

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Drops parameters and case: "Text/HTML; charset=utf-8" becomes "text/html". A missing header
// gives an empty type.
QByteArray mediaType(const QByteArray &contentType)
{
    return contentType.split(';').first().trimmed().toLower();
}

} // namespace

MacosUpdateInstaller::MacosUpdateInstaller(UpdateHttpClientFactory clientFactory, QString updateFolder,
                                           NativeInstallerOpener openNativeInstaller)
    : m_clientFactory(std::move(clientFactory)), m_updateFolder(std::move(updateFolder)), m_openNativeInstaller(std::move(openNativeInstaller))
{
}

// An address carrying a user name or password is refused too. Used for the first address and again
// for every redirect target.
bool MacosUpdateInstaller::isSecureUrl(const std::optional<QUrl> &url)
{
    return url && url->isValid() && url->scheme() == u"https" && !url->host().isEmpty()
        && url->userInfo().isEmpty();
}

QString MacosUpdateInstaller::installerFileName(const QString &fileName, const QUrl &url)
{
    QString name = fileName.trimmed();
    if (name.isEmpty()) {
        // The last segment as the address writes it, then decoded: an encoded "/" stays part
        // of the name (and is replaced below) instead of hiding the segments before it.
        const QString encodedPath = url.path(QUrl::FullyEncoded);
        name = QUrl::fromPercentEncoding(encodedPath.section(u'/', -1).toUtf8());
    }

    static const QString unsafe = u"<>:\"/\\|?*"_s;
    // Path separators become "_", so the name cannot leave the download folder. Tabs and line
    // breaks are control characters and are replaced here, before the space pass.
    for (QChar &c : name) {
        if (c.unicode() < 32 || c.unicode() == 127 || unsafe.contains(c))
            c = u'_';
    }
    // A run of spaces becomes one "_": "Shop  1:2.dmg" ends as "Shop_1_2.dmg".
    QString safe;
    safe.reserve(name.size());
    bool inSpace = false;
    for (const QChar c : name) {
        if (c.isSpace()) {
            if (!inSpace)
                safe.append(u'_');
            inSpace = true;
            continue;
        }
        inSpace = false;
        safe.append(c);
    }
    // Checked on the cleaned name, the one that is written to disk.
    if (!safe.endsWith(u".dmg"_s, Qt::CaseInsensitive) && !safe.endsWith(u".pkg"_s, Qt::CaseInsensitive))
        throw UpdateInstallError(u"The macOS update must be a .dmg or .pkg installer."_s);
    return safe;
}

UpdateHttpClientFactory MacosUpdateInstaller::standardClientFactory()
{
    return [] { return new QNetworkAccessManager; };
}

QCoro::Task<void> MacosUpdateInstaller::openNativeInstaller(QString path, QUrl sourceUrl)
{
    // QPromise cannot be copied, so the reply callback shares it through a pointer, which also
    // keeps it alive until the answer arrives.
    auto promise = std::make_shared<QPromise<MethodResponse>>();
    QFuture<MethodResponse> future = promise->future();
    promise->start();
    EncodableMap arguments;
    arguments.emplace_back(EncodableValue(u"path"_s), EncodableValue(path));
    arguments.emplace_back(EncodableValue(u"sourceUrl"_s), EncodableValue(sourceUrl.toString(QUrl::FullyEncoded)));
    MethodChannel(channelName, Engine::messenger())
        .invokeMethod(u"openInstaller"_s, EncodableValue(std::move(arguments)),
                      [promise](const MethodResponse &response) {
                          promise->addResult(response);
                          promise->finish();
                      });
    const MethodResponse response = co_await future;
    if (response.kind == MethodResponse::Kind::Error)
        throw UpdateChannelError(response.errorCode, response.errorMessage);
    // Only a boolean true counts as opened; false, null or any other non-error answer falls
    // through to the exception.
    if (response.kind == MethodResponse::Kind::Success && response.value.isBool() && response.value.toBool())
        co_return;
    throw UpdateInstallError(u"macOS could not open the update installer."_s);
}

QCoro::Task<void> MacosUpdateInstaller::downloadAndOpen(QString downloadUrl, QString fileName,
                                                        DownloadProgress onProgress)
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, and isSecureUrl
    // then refuses it.
    const QUrl firstUrl(downloadUrl.trimmed(), QUrl::StrictMode);
    if (!isSecureUrl(firstUrl))
        throw UpdateInstallError(u"The macOS update requires a valid HTTPS URL."_s);
    const QString installerName = installerFileName(fileName, firstUrl);

    if (!QDir().mkpath(m_updateFolder))
        throw UpdateInstallError(u"The update folder could not be created."_s);
    // Owner-only permissions; removed by hand below, so a finished download stays for the runner.
    QTemporaryDir downloadDir(QDir(m_updateFolder).filePath(u"download-XXXXXX"_s));
    if (!downloadDir.isValid())
        throw UpdateInstallError(u"The update folder could not be created."_s);
    downloadDir.setAutoRemove(false);
    const QString folder = downloadDir.path();
    const QString partPath = folder + u'/' + installerName + u".part"_s;
    const QString finalPath = folder + u'/' + installerName;

    UpdateHttpExchange client(m_clientFactory());
    try {
        QUrl current = firstUrl;
        int redirects = 0;
        // Each pass requests one address and leaves the loop only on a 200 with an acceptable
        // type. The time limit applies to each wait, not to the whole download.
        for (;;) {
            QNetworkReply *reply = client.get(current);
            auto head = client.waitForHead(stepLimitMs, u"Update download"_s);
            co_await std::move(head);
            const int status = client.statusOrThrow();

            if (isRedirectStatus(status)) {
                QList<QByteArray> locations;
                for (const auto &[name, value] : reply->rawHeaderPairs()) {
                    if (name.compare("location", Qt::CaseInsensitive) == 0)
                        locations.append(value);
                }
                // Exactly one non-empty Location is accepted, since several would leave the target
                // ambiguous. The counter is raised before comparing, so maxRedirects hops are
                // followed and the next one fails.
                if (locations.size() != 1 || locations.first().trimmed().isEmpty() || ++redirects > maxRedirects)
                    throw UpdateInstallError(u"The update download has invalid redirects."_s);
                // A relative Location is resolved against the address that sent it, then checked
                // before it is requested.
                const QUrl next = current.resolved(QUrl::fromEncoded(locations.first().trimmed(), QUrl::StrictMode));
                if (!isSecureUrl(next))
                    throw UpdateInstallError(u"The update download redirected to an insecure URL."_s);
                auto drained = client.waitForFinished(stepLimitMs, u"Update download"_s);
                co_await std::move(drained);
                current = next;
                continue;
            }
            if (status != 200)
                throw UpdateInstallError(u"Update download failed (HTTP %1)."_s.arg(status));
            // A page or JSON answer with status 200 is not an installer. Other types pass, a
            // missing one included.
            const QByteArray type = mediaType(reply->rawHeader("Content-Type"));
            if (type == "text/html" || type == "application/json")
                throw UpdateInstallError(u"The update URL did not return a macOS installer."_s);
            break;
        }

        QNetworkReply *reply = client.reply();
        // Caps unread data at 1 MiB (4 * 256 KiB), so a fast connection cannot fill memory while
        // the disk lags.
        reply->setReadBufferSize(4 * chunkSize);
        bool lengthKnown = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
        // A missing, unreadable or zero length counts as unknown: no progress is reported while
        // reading, and the final size check only demands a non-empty body.
        const bool announcedLength = lengthKnown && announced > 0;

        QFile part(partPath);
        // NewOnly fails rather than overwrite an existing file.
        if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw UpdateInstallError(part.errorString());
        qint64 received = 0;
        for (;;) {
            // Buffered bytes are taken before isFinished is looked at, because a finished reply
            // can still hold unread data and leaving first would cut off the end.
            if (reply->bytesAvailable() > 0) {
                const QByteArray chunk = reply->read(chunkSize);
                if (part.write(chunk) != chunk.size())
                    throw UpdateInstallError(part.errorString());
                received += chunk.size();
                // With 1,000,000 bytes announced, the first full chunk of 262,144 reports about
                // 0.26.
                if (announcedLength && onProgress)
                    onProgress(std::clamp(double(received) / double(announced), 0.0, 1.0));
                continue;
            }
            if (reply->isFinished())
                break;
            auto next = client.waitFor([reply] { return reply->bytesAvailable() > 0 || reply->isFinished(); },
                                       stepLimitMs, u"Update download"_s);
            co_await std::move(next);
        }
        if (reply->error() != QNetworkReply::NoError) {
            // A connection closed before the announced length is a short body, not a network fault.
            if (reply->error() == QNetworkReply::RemoteHostClosedError && announcedLength && received < announced)
                throw UpdateInstallError(u"The update download is incomplete. Please retry."_s);
            client.throwIfFailed();
            throw UpdateInstallError(reply->errorString());
        }
        // Buffered writes can fail as late as flush or close, so both are checked before the file
        // is accepted.
        if (!part.flush())
            throw UpdateInstallError(part.errorString());
        part.close();
        if (part.error() != QFileDevice::NoError)
            throw UpdateInstallError(part.errorString());
        // A body longer than announced fails as well as a shorter one.
        if (received == 0 || (announcedLength && received != announced))
            throw UpdateInstallError(u"The update download is incomplete. Please retry."_s);
        client.dropReply();

        std::error_code renameError;
        // Both names lie in the same folder, so this is a plain rename without copying, and the
        // installer's final name appears only on a complete file.
        std::filesystem::rename(QFile::encodeName(partPath).toStdString(), QFile::encodeName(finalPath).toStdString(),
                                renameError);
        if (renameError)
            throw UpdateInstallError(QString::fromStdString(renameError.message()));

        // The opener gets the address first asked for, not the one redirects led to.
        auto opening = m_openNativeInstaller(finalPath, firstUrl);
        co_await std::move(opening);
        // Reported even when the length was unknown; with a known length 1.0 may already have been
        // reported before the installer opened.
        if (onProgress)
            onProgress(1.0);
    } catch (...) {
        // Also reached when the installer could not be opened, so a complete download is deleted
        // then too and a retry starts afresh.
        client.dropReply();
        QDir(folder).removeRecursively();
        throw;
    }
}

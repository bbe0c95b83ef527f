#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// A failure of the update download or hand-off; what() is the text the update dialog shows.
class APP_EXPORT UpdateInstallError : public std::runtime_error
{
public:
    explicit UpdateInstallError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The runner refused or failed to open the installer (an error answer on the channel).
class APP_EXPORT UpdateChannelError : public std::runtime_error
{
public:
    UpdateChannelError(QString code, QString message);
    const QString &code() const { return m_code; }
    // May be empty.
    const QString &message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

// Creates the HTTP client of one download or manifest fetch; the caller owns it.
using UpdateHttpClientFactory = std::function<QNetworkAccessManager *()>;
// Hands a downloaded installer to whoever opens it; fails when it was not opened.
using NativeInstallerOpener = std::function<QCoro::Task<void>(QString path, QUrl sourceUrl)>;
using DownloadProgress = std::function<void(double fraction)>;

// Downloads an installer over HTTPS into its own private "download-" folder and hands it to
// the runner, which lets the user save and open it. The console never runs or marks the
// download executable itself.
class APP_EXPORT MacosUpdateInstaller
{
public:
    static constexpr std::chrono::seconds stepLimit{30};
    static constexpr int maxRedirects = 5;
    static inline const QString channelName = QStringLiteral("com.korvelin.admin/updates");

    // `updateFolder` is where download folders are made (sharedUpdateFolderPath() in the app).
    MacosUpdateInstaller(UpdateHttpClientFactory clientFactory, QString updateFolder,
                         NativeInstallerOpener openNativeInstaller);

    // Redirects are followed by hand (each must stay on https); the body is streamed to
    // "<name>.part" and renamed once complete. Any failure deletes the download folder.
    // `onProgress` gets received/announced while the answer announced a length, then 1.
    QCoro::Task<void> downloadAndOpen(QString downloadUrl, QString fileName, DownloadProgress onProgress);

    // The given name (else the address's last path segment) made safe for a file name;
    // throws UpdateInstallError unless it ends with ".dmg" or ".pkg" (any case).
    static QString installerFileName(const QString &fileName, const QUrl &url);
    // https, a host, and no user information.
    static bool isSecureUrl(const std::optional<QUrl> &url);

    // Calls "openInstaller" on the updates channel with {"path", "sourceUrl"}.
    static QCoro::Task<void> openNativeInstaller(QString path, QUrl sourceUrl);
    static UpdateHttpClientFactory standardClientFactory();

private:
    UpdateHttpClientFactory m_clientFactory;
    QString m_updateFolder;
    NativeInstallerOpener m_openNativeInstaller;
};

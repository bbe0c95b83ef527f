#include "services/update_service.h"

#include "engine/update_folder.h"
#include "platform/url_launcher.h"
#include "services/admin_session.h"
#include "services/update_http_exchange.h"
#include "api/app_version_api_handler.h"
#include "utils/helper/version_helper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QCoroTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr auto manifestLimitMs = std::chrono::duration_cast<std::chrono::milliseconds>(UpdateService::manifestLimit);

// Clears a flag on every way out of a scope.
class FlagReset
{
public:
    explicit FlagReset(bool &flag)
        : m_flag(flag) { }
    ~FlagReset() { m_flag = false; }

private:
    bool &m_flag;
};

} // namespace

UpdateService &UpdateService::instance()
{
    static UpdateService service;
    return service;
}

void UpdateService::setTestEnvironment(TestEnvironment environment)
{
    m_test = std::move(environment);
}

void UpdateService::resetForTesting()
{
    m_checkedOnce = false;
    m_dialogOpen = false;
    m_checkInProgress = false;
    m_test = {};
}

QString UpdateService::currentVersion() const
{
    return m_test.version.value_or(QStringLiteral(KORVELIN_APP_VERSION)).trimmed();
}

qint64 UpdateService::currentBuildCode() const
{
    const QString text = m_test.buildNumber.value_or(QStringLiteral(KORVELIN_APP_BUILD_NUMBER)).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && jsonread::isStrictIntegerText(text) ? value : 0;
}

bool UpdateService::isBelowTarget(const QString &rawTarget) const
{
    const QString target = rawTarget.trimmed();
    if (target.isEmpty())
        return false;
    if (target.contains(u'.'))
        return VersionHelper::isBelowMinimum(currentVersion(), target);
    if (jsonread::isStrictIntegerText(target)) {
        bool ok = false;
        const qint64 build = target.toLongLong(&ok);
        // A build number beyond 64 bits is above any running build.
        return !ok || currentBuildCode() < build;
    }
    return false;
}

QString UpdateService::manifestUrl() const
{
    return m_test.manifestUrl.value_or(QStringLiteral(KORVELIN_UPDATE_MANIFEST_URL));
}

UpdateHttpClientFactory UpdateService::clientFactory() const
{
    return m_test.clientFactory ? m_test.clientFactory : MacosUpdateInstaller::standardClientFactory();
}

QString UpdateService::updateFolder() const
{
    return m_test.updateFolder ? *m_test.updateFolder : sharedUpdateFolderPath();
}

QCoro::Task<void> UpdateService::checkForUpdate(bool force)
{
    if (m_dialogOpen || m_checkInProgress || (m_checkedOnce && !force))
        co_return;
    m_checkInProgress = true;
    try {
        auto loading = loadVersionInfo();
        const AdminAppVersionInfo info = co_await std::move(loading);
        m_checkedOnce = true;
        if (!info.hasVersionRule()) {
            m_checkInProgress = false;
            co_return;
        }
        const bool belowMinimum = !info.minimumVersion.isEmpty() && isBelowTarget(info.minimumVersion);
        const bool belowLatest = !info.latestVersion.isEmpty() && isBelowTarget(info.latestVersion);
        if (!belowMinimum && !belowLatest) {
            m_checkInProgress = false;
            co_return;
        }
        const bool forced = belowMinimum || info.forceUpdate;
        auto showing = showUpdateDialog(forced, info);
        co_await std::move(showing);
        m_checkInProgress = false;
    } catch (...) {
        // Silent by design: the next unforced check tries again.
        m_checkedOnce = false;
        m_checkInProgress = false;
    }
}

QCoro::Task<AdminAppVersionInfo> UpdateService::loadVersionInfo()
{
    VersionEndpointReader endpoint = []() -> QCoro::Task<bj::object> {
        auto hinting = AdminSession::instance().tenantHintForLogin();
        const std::optional<QString> tenant = co_await std::move(hinting);
        // The hint arrives with the restored session, which is also building the first page:
        // the request (and the TLS set-up of a first one) waits a turn so that page is drawn first.
        auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        auto fetching = AppVersionApiHandler::instance().fetchAdminAppVersionInfo(tenant);
        co_return co_await std::move(fetching);
    };
    VersionManifestReader manifest = []() -> QCoro::Task<std::optional<bj::object>> {
        return UpdateService::instance().fetchDesktopManifest();
    };
    auto loading = loadAdminUpdateInfo(std::move(endpoint), std::move(manifest));
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<bj::object>> UpdateService::fetchDesktopManifest()
{
    const QString address = manifestUrl().trimmed();
    if (address.isEmpty())
        co_return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !MacosUpdateInstaller::isSecureUrl(url))
        co_return std::nullopt;

    UpdateHttpExchange exchange(clientFactory()());
    exchange.get(url, {{"accept", "application/json"}});
    auto head = exchange.waitForHead(manifestLimitMs, u"Update manifest"_s);
    co_await std::move(head);
    const int status = exchange.statusOrThrow();
    if (status < 200 || status > 299)
        co_return std::nullopt;
    auto body = exchange.waitForFinished(manifestLimitMs, u"Update manifest"_s);
    co_await std::move(body);
    exchange.throwIfFailed();
    const std::optional<bj::value> parsed = parseJson(exchange.reply()->readAll());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return bj::object(parsed->get_object());
}

QCoro::Task<bool> UpdateService::openStoreOrInstaller(AdminAppVersionInfo info, DownloadProgress onProgress)
{
    if (!info.downloadUrl.trimmed().isEmpty()) {
        MacosUpdateInstaller installer(clientFactory(), updateFolder(), &MacosUpdateInstaller::openNativeInstaller);
        auto downloading = installer.downloadAndOpen(info.downloadUrl, info.fileName, std::move(onProgress));
        co_await std::move(downloading);
        co_return true;
    }
    const QUrl page(info.websiteUrl.trimmed(), QUrl::StrictMode);
    if (MacosUpdateInstaller::isSecureUrl(page)) {
        auto opening = UrlLauncher::instance().open(page);
        if (co_await std::move(opening))
            co_return false;
    }
    throw UpdateInstallError(u"The macOS update page could not be opened."_s);
}

void UpdateService::quitToInstall()
{
    if (m_test.quit) {
        m_test.quit();
        return;
    }
    QCoreApplication::exit(0);
}

QCoro::Task<void> UpdateService::showUpdateDialog(bool forced, AdminAppVersionInfo info)
{
    if (!m_presenter)
        co_return;
    m_dialogOpen = true;
    FlagReset clearOpen(m_dialogOpen);
    const Presenter presenter = m_presenter;
    auto showing = presenter(forced, std::move(info));
    co_await std::move(showing);
}

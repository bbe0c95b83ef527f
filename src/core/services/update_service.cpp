#include "services/update_service.h"

#include "engine/update_folder.h"
#include "platform/url_launcher.h"
#include "services/admin_session.h"
#include "services/update_http_exchange.h"
#include "api/app_version_api_handler.h"
#include "utils/async/abort_scope.h"
#include "utils/async/outcome.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/version_helper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>
#include <stdexcept>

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

// The check was ended from outside: the window it would have shown its offer in is gone.
class CheckEnded : public std::runtime_error
{
public:
    CheckEnded()
        : std::runtime_error("The update check was ended") { }
};

void throwIfEnded(const AbortScope &run)
{
    if (run.isAborted())
        throw CheckEnded();
}

// The value of `op`, or CheckEnded the moment `run` is aborted, whichever comes first. What
// `op` waits for is its own business: the check's own waits end with the run, and its
// requests are started in scopes the run aborts (exchangeScope).
template<class T>
QCoro::Task<T> untilEnded(QCoro::Task<T> op, std::shared_ptr<AbortScope> run)
{
    auto outcome = std::make_shared<async_detail::Outcome<T>>();
    async_detail::relayInto<T>(std::move(op), outcome);
    if (!outcome->isSettled()) {
        const std::weak_ptr<async_detail::Outcome<T>> waiting = outcome;
        run->add([waiting] {
            if (const std::shared_ptr<async_detail::Outcome<T>> open = waiting.lock())
                open->setError(std::make_exception_ptr(CheckEnded()));
        });
    }
    co_return co_await async_detail::waitMove(outcome);
}

// Resumes once the event loop has gone round (a zero timer, after the work already queued), or
// with CheckEnded the moment `run` is aborted.
QCoro::Task<void> nextTurn(std::shared_ptr<AbortScope> run)
{
    auto turn = std::make_shared<async_detail::Outcome<void>>();
    const QPointer<QTimer> timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [turn, timer] {
        timer->deleteLater();
        turn->setValue();
    });
    run->add([turn, timer] {
        delete timer.data();
        turn->setError(std::make_exception_ptr(CheckEnded()));
    });
    if (timer)
        timer->start(0);
    co_await async_detail::waitCopy(turn);
}

// A scope of its own for one request of the run: the request's own time limit aborts just it,
// and ending the run aborts it as well.
std::shared_ptr<AbortScope> exchangeScope(const std::shared_ptr<AbortScope> &run)
{
    auto scope = std::make_shared<AbortScope>();
    const std::weak_ptr<AbortScope> open = scope;
    run->add([open] {
        if (const std::shared_ptr<AbortScope> exchange = open.lock())
            exchange->abort();
    });
    return scope;
}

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

void UpdateService::setPresenter(Presenter presenter, QObject *host)
{
    QObject::disconnect(m_hostWatch);
    m_presenter = std::move(presenter);
    if (host) {
        m_hostWatch = QObject::connect(host, &QObject::destroyed, [this] {
            m_presenter = {};
            cancelCheck();
        });
    }
}

void UpdateService::cancelCheck()
{
    if (const std::shared_ptr<AbortScope> run = std::exchange(m_run, nullptr))
        run->abort();
}

void UpdateService::resetForTesting()
{
    cancelCheck();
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
    const auto run = std::make_shared<AbortScope>();
    m_run = run;
    const auto forget = qScopeGuard([this, run] {
        if (m_run == run)
            m_run.reset();
    });
    try {
        auto loading = untilEnded(loadVersionInfo(run), run);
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
        auto showing = showUpdateDialog(forced, info, run);
        co_await std::move(showing);
        m_checkInProgress = false;
    } catch (...) {
        // Silent by design, an ended check too: the next unforced check tries again.
        m_checkedOnce = false;
        m_checkInProgress = false;
    }
}

QCoro::Task<AdminAppVersionInfo> UpdateService::loadVersionInfo(std::shared_ptr<AbortScope> run)
{
    VersionEndpointReader endpoint = [run]() -> QCoro::Task<bj::object> {
        // The reader's own copy: the capture lives only as long as the reader object.
        const std::shared_ptr<AbortScope> scope = run;
        auto hinting = untilEnded(AdminSession::instance().tenantHintForLogin(), scope);
        const std::optional<QString> tenant = co_await std::move(hinting);
        // The hint arrives with the restored session, which is also building the first page:
        // the request (and the TLS set-up of a first one) waits a turn so that page is drawn first.
        auto turn = nextTurn(scope);
        co_await std::move(turn);
        throwIfEnded(*scope);
        std::optional<QCoro::Task<bj::object>> fetching;
        {
            const AbortScope::Enter entered(exchangeScope(scope));
            fetching.emplace(AppVersionApiHandler::instance().fetchAdminAppVersionInfo(tenant));
        }
        auto fetched = untilEnded(std::move(*fetching), scope);
        co_return co_await std::move(fetched);
    };
    VersionManifestReader manifest = [run]() -> QCoro::Task<std::optional<bj::object>> {
        return UpdateService::instance().fetchManifest(run);
    };
    auto loading = loadAdminUpdateInfo(std::move(endpoint), std::move(manifest));
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<bj::object>> UpdateService::fetchDesktopManifest()
{
    return fetchManifest(nullptr);
}

QCoro::Task<std::optional<bj::object>> UpdateService::fetchManifest(std::shared_ptr<AbortScope> run)
{
    if (run)
        throwIfEnded(*run);
    const QString address = manifestUrl().trimmed();
    if (address.isEmpty())
        co_return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !MacosUpdateInstaller::isSecureUrl(url))
        co_return std::nullopt;

    const auto exchange = std::make_shared<UpdateHttpExchange>(clientFactory()());
    exchange->get(url, {{"accept", "application/json"}});
    if (run) {
        // Dropping the reply finishes it, which ends the waits below at once.
        const std::weak_ptr<UpdateHttpExchange> open = exchange;
        run->add([open] {
            if (const std::shared_ptr<UpdateHttpExchange> running = open.lock())
                running->dropReply();
        });
    }
    auto head = exchange->waitForHead(manifestLimitMs, u"Update manifest"_s);
    co_await std::move(head);
    const int status = exchange->statusOrThrow();
    if (status < 200 || status > 299)
        co_return std::nullopt;
    auto body = exchange->waitForFinished(manifestLimitMs, u"Update manifest"_s);
    co_await std::move(body);
    exchange->throwIfFailed();
    const std::optional<bj::value> parsed = parseJson(exchange->reply()->readAll());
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

QCoro::Task<void> UpdateService::showUpdateDialog(bool forced, AdminAppVersionInfo info, std::shared_ptr<AbortScope> run)
{
    if (!m_presenter)
        co_return;
    m_dialogOpen = true;
    FlagReset clearOpen(m_dialogOpen);
    const Presenter presenter = m_presenter;
    auto showing = untilEnded(presenter(forced, std::move(info)), run);
    co_await std::move(showing);
}

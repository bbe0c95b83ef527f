#pragma once

#include "app_export.h"
#include "models/admin_app_version_info.h"
#include "services/macos_update_installer.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AbortScope;
class QObject;

// Looks for a newer version of the console and offers it. The rule comes from the back end's
// version answer merged with the update manifest; an update is due when the running build is
// below the minimum (required) or the latest version (optional unless the rule forces it).
// Checks that overlap (start-up, return to the foreground, sign-in) collapse into one: a call
// made while a check runs or its dialog is open returns at once. Every failure is silent.
// The offer itself is drawn by the shell: it registers a presenter, which the check awaits
// until the user has answered; without one a due update is found but not shown. A check is
// work of the window the offer is drawn in, and ends with it (setPresenter's host).
class APP_EXPORT UpdateService
{
public:
    static constexpr std::chrono::seconds manifestLimit{20};

    // Shows the offer (required when `forced`) and completes when it closes, at once when
    // there is nowhere to show it.
    using Presenter = std::function<QCoro::Task<void>(bool forced, AdminAppVersionInfo info)>;

    static UpdateService &instance();

    // `force` re-checks even when a check already succeeded in this process.
    QCoro::Task<void> checkForUpdate(bool force = false);

    // Kept across resetForTesting. `host` is the window the offer is drawn in: when it is
    // destroyed, the presenter goes with it and a check still running ends (cancelCheck).
    void setPresenter(Presenter presenter, QObject *host = nullptr);
    // Ends the running check at once, wherever it waits: its requests are aborted, nothing is
    // shown, and the flags are cleared as after a failed check, so the next one starts afresh.
    void cancelCheck();

    bool hasCheckedOnce() const { return m_checkedOnce; }
    bool isDialogOpen() const { return m_dialogOpen; }
    bool isCheckInProgress() const { return m_checkInProgress; }

    // The running build.
    QString currentVersion() const;
    qint64 currentBuildCode() const;
    // A target with a dot is a dotted version, a whole number a build number; anything else
    // (and a blank target) is never above the running build.
    bool isBelowTarget(const QString &target) const;

    // The manifest object, or nothing when no secure address is configured or the answer is
    // not a 2xx JSON object; network failures and time-outs are thrown.
    QCoro::Task<std::optional<bj::object>> fetchDesktopManifest();

    // Downloads and opens the installer (true), or opens the update page in the browser (false).
    QCoro::Task<bool> openStoreOrInstaller(AdminAppVersionInfo info, DownloadProgress onProgress);

    // Ends the application so the installer can replace it; an orderly quit, so pending
    // writes are flushed on the way out.
    void quitToInstall();

    // Test seams: the running build, the manifest address, the HTTP client (tests trust their
    // own certificate authority through it), the download folder and the quit action.
    struct TestEnvironment {
        std::optional<QString> version;
        std::optional<QString> buildNumber;
        std::optional<QString> manifestUrl;
        UpdateHttpClientFactory clientFactory;
        std::optional<QString> updateFolder;
        std::function<void()> quit;
    };
    void setTestEnvironment(TestEnvironment environment);
    // Ends a running check, clears the flags and the test environment.
    void resetForTesting();

private:
    UpdateService() = default;

    // Each takes the running check's scope: ending the check (cancelCheck) aborts what they
    // started in it and ends their waits.
    QCoro::Task<AdminAppVersionInfo> loadVersionInfo(std::shared_ptr<AbortScope> run);
    QCoro::Task<std::optional<bj::object>> fetchManifest(std::shared_ptr<AbortScope> run);
    QCoro::Task<void> showUpdateDialog(bool forced, AdminAppVersionInfo info, std::shared_ptr<AbortScope> run);
    QString manifestUrl() const;
    UpdateHttpClientFactory clientFactory() const;
    QString updateFolder() const;

    bool m_checkedOnce = false;
    bool m_dialogOpen = false;
    bool m_checkInProgress = false;
    TestEnvironment m_test;
    Presenter m_presenter;
    QMetaObject::Connection m_hostWatch;
    // The running check's scope; null while none runs.
    std::shared_ptr<AbortScope> m_run;
};

#pragma once

// Shared set-up of the sign-in road's tests: in-memory stores, a session whose fan-out into
// other features does nothing, the fake back end as the API, animations off, and a window
// whose navigator is the root navigator.

#include "support/coro_test.h"
#include "support/fake_backend.h"

#include "models/admin_role.h"
#include "platform/connectivity_watch.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "services/admin_session.h"
#include "widgets/app_toast.h"
#include "navigation/app_navigator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

// A session fan-out that touches no other feature.
class QuietFanOut : public SessionFanOut
{
public:
    void resetAdvancedAnalyticsSession() override { }
    void resetNewOrderMonitor() override { }
    QCoro::Task<bool> effectiveRingingEnabled(bool) override { co_return false; }
    QCoro::Task<void> setPushOrderAlertsEnabled(bool) override { co_return; }
    QCoro::Task<void> setAlarmEnabled(bool) override { co_return; }
    void refreshAlarmNow() override { }
    QCoro::Task<void> subscribePushToOrders(QString, QString) override { co_return; }
    QCoro::Task<void> unsubscribePush() override { co_return; }
    QCoro::Task<void> syncPushDeviceToken(QString) override { co_return; }
    void clearPushSessionBinding() override { }
    void clearBranchRuntimeState(std::optional<QString>) override { }
    void clearBrandRuntimeState(std::optional<QString>) override { }
    QCoro::Task<void> resetBranchForSessionChange(QString) override { co_return; }
    QCoro::Task<void> resetBrandForSessionChange(QString) override { co_return; }
    QCoro::Task<void> clearSavedBranchSelection() override { co_return; }
    QCoro::Task<void> clearSavedBrandSelection() override { co_return; }
    QCoro::Task<void> ensureSelectedBranchLoaded() override { co_return; }
    void clearSelectedBranchIfInvalidForApi() override { }
    std::optional<QString> selectedBranchIdForApi() override { return std::nullopt; }
    QCoro::Task<void> setSelectedBranchId(std::optional<QString>) override { co_return; }
    QCoro::Task<void> setSelectedBranchIdForApi(std::optional<QString>) override { co_return; }
    QCoro::Task<void> ensureBrandsLoaded() override { co_return; }
    std::optional<QString> selectedBrandIdForApi() override { return std::nullopt; }
    QCoro::Task<void> refreshBranches() override { co_return; }
    void resetMenuWarmup() override { }
    QCoro::Task<void> clearSavedMenuCatalogs() override { co_return; }
    QCoro::Task<void> refreshTenantCapabilities() override { co_return; }
};

class SigninFixture
{
public:
    // Starts the fake back end and installs everything; `windowSize` is the root window's size.
    explicit SigninFixture(QSize windowSize = QSize(1280, 860));
    ~SigninFixture();

    FakeBackend &backend() { return *m_backend; }
    // Installs a fake clock (once) and returns it; time then moves only by advance().
    FakeClock &clock();
    AppNavigator *navigator() const { return m_navigator; }
    QWidget *window() const { return m_window.get(); }
    FakeConnectivity &connectivity() { return m_connectivity; }
    MemoryPreferencesStore &preferences() { return m_preferences; }
    MemorySecureStore &secrets() { return m_secrets; }

    // Signs in as `role` without the back end (the session stores a made-up token).
    void signInAs(AdminRole role);
    // The login answer the fake back end gives for `role`.
    static QByteArray loginAnswer(const QString &roleText);

    // The toast on screen now, or null.
    static AppToastView *toast() { return AppToast::current(); }

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    MemoryPreferencesStore m_preferences;
    MemorySecureStore m_secrets;
    QuietFanOut m_fanOut;
    FakeConnectivity m_connectivity;
    std::unique_ptr<QWidget> m_window;
    QPointer<AppNavigator> m_navigator;
};

// Lets queued work and deleteLater run.
void settle(int rounds = 3);

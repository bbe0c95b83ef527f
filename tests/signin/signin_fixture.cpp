#include "signin_fixture.h"

#include "platform/clock.h"
#include "screens/admin_auth_gate.h"
#include "widgets/app_feedback.h"
#include "widgets/connectivity_service.h"
#include "services/new_order_monitor_service.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "widgets/app_nav.h"
#include "theme/form_factor.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTest>

void settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

SigninFixture::SigninFixture(QSize windowSize)
    : m_backend(std::make_unique<FakeBackend>()), m_connectivity(NetworkKinds{NetworkKind::wifi})
{
    m_backend->start();
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    ApiHandler::setDefaultTenantIdForTesting(QStringLiteral("t-default"));
    AdminApiService::instance().resetForTesting();
    PreferencesStore::setInstance(&m_preferences);
    SecureStore::setInstance(&m_secrets);
    AdminSession::instance().resetForTesting();
    AdminSession::instance().setFanOut(&m_fanOut);
    ConnectivitySource::setInstance(&m_connectivity);
    AppMotion::setAnimationsEnabled(false);
    applyAppTheme(buildAppTheme());
    AppFeedback::resetForTesting();
    ConnectivityService::resetForTesting();
    AppNav::resetForTesting();
    NewOrderMonitorService::instance().resetForTesting();
    TenantCapabilitiesService::instance().resetForTesting();
    AdminAuthGate::setRestoreFunctionForTesting({});

    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("test-window"));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new AppNavigator(m_window.get());
    layout->addWidget(m_navigator);
    rootNavigatorKey().attach(m_navigator);
    m_window->resize(windowSize);
    m_window->show();
}

SigninFixture::~SigninFixture()
{
    AppFeedback::resetForTesting();
    ConnectivityService::resetForTesting();
    AppNav::resetForTesting();
    NewOrderMonitorService::instance().resetForTesting();
    AdminAuthGate::setRestoreFunctionForTesting({});
    m_window.reset();
    rootNavigatorKey().attach(nullptr);
    settle();
    AdminSession::instance().resetForTesting();
    ConnectivitySource::setInstance(nullptr);
    PreferencesStore::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
    FormFactorRules::setForced(std::nullopt);
    Clock::setInstance(nullptr);
    m_backend.reset();
    settle();
}

QByteArray SigninFixture::loginAnswer(const QString &roleText)
{
    return QByteArrayLiteral(R"({"accessToken":"access-1","refreshToken":"refresh-1","expiresIn":3600,)")
        + QByteArrayLiteral(R"("user":{"id":"u-1","email":"owner@example.com","role":")") + roleText.toUtf8()
        + QByteArrayLiteral(R"(","tenantName":"Cafe Uno"}})");
}

void SigninFixture::signInAs(AdminRole role)
{
    AdminAuthResponse response;
    response.accessToken = QStringLiteral("access-1");
    response.refreshToken = QStringLiteral("refresh-1");
    response.expiresIn = 3600;
    response.tokenTenantId = QStringLiteral("t-1");
    response.user["id"] = "u-1";
    response.user["role"] = jval(adminRoleApiText(role));
    runTaskVoid(AdminSession::instance().signInWithApi(response));
}

FakeClock &SigninFixture::clock()
{
    if (!m_clock) {
        m_clock = std::make_unique<FakeClock>();
        Clock::setInstance(m_clock.get());
    }
    return *m_clock;
}

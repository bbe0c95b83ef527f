#include "services/advanced_analytics_service.h"
#include "services/session_steps.h"

AdvancedAnalyticsService &AdvancedAnalyticsService::instance()
{
    static AdvancedAnalyticsService service;
    return service;
}

void AdvancedAnalyticsService::resetSession()
{
    AdvancedAnalyticsService &service = instance();
    ++service.m_sessionRevision;
    Q_EMIT service.sessionRevisionChanged(service.m_sessionRevision);
}

namespace {

// Its part of the session's sign-in, restore and sign-out, registered as the library loads.
[[maybe_unused]] const bool g_analyticsSessionSteps = [] {
    SessionSteps &steps = SessionSteps::instance();
    steps.resetAdvancedAnalyticsSession = [] { AdvancedAnalyticsService::resetSession(); };
    return true;
}();

} // namespace

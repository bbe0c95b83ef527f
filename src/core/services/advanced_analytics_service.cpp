#include "services/advanced_analytics_service.h"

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

/*
 * Keeps one service object for the whole process and queues its change signal on that object's
 * event loop, one emission per call.
 */
#include "services/marketplace_order_monitoring_service.h"

MarketplaceOrderMonitoringService &MarketplaceOrderMonitoringService::instance()
{
    static MarketplaceOrderMonitoringService *service = new MarketplaceOrderMonitoringService();
    return *service;
}

void MarketplaceOrderMonitoringService::invalidate()
{
    MarketplaceOrderMonitoringService &service = instance();
    QMetaObject::invokeMethod(&service, [&service] { Q_EMIT service.changed(); }, Qt::QueuedConnection);
}

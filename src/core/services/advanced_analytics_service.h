#pragma once

#include "app_export.h"
#include "models/advanced_analytics.h"
#include "utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

// Client side of the advanced analytics endpoints. Each analytics controller owns one; it holds
// no data. The process-wide session revision lives on instance(): the session bumps it when the
// account changes, so every open controller drops what it holds.
class APP_EXPORT AdvancedAnalyticsService : public QObject
{
    Q_OBJECT
public:
    explicit AdvancedAnalyticsService(QObject *parent = nullptr);

    // Holder of the session revision.
    static AdvancedAnalyticsService &instance();

    static void resetSession();
    static int sessionRevision();
    // Tenant, user id and role name joined with "|"; empty parts when unknown.
    static QString currentIdentity();

    // Answers of other tenants fail with AnalyticsFormatError and are never returned. A branch
    // manager's question without a branch is refused without a request.
    QCoro::Task<AnalyticsResponse> fetch(AnalyticsEndpoint endpoint, OrderedMap<QString, QString> query);
    QCoro::Task<AnalyticsScopeOptions> scopes();
    QCoro::Task<QList<AnalyticsRecord>> categories(std::optional<QString> brandId);
    QCoro::Task<QList<AnalyticsRecord>> subcategories(QString categoryId);

Q_SIGNALS:
    void sessionRevisionChanged(int revision);

private:
    QCoro::Task<QString> token();

    int m_sessionRevision = 0;
};

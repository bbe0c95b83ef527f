#pragma once

#include "app_export.h"
#include "models/tenant_capabilities.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The plan of the signed-in tenant and the room left in it. The value is only ever shown for
// the tenant it was loaded for, so an account switch never sees the previous tenant's plan.
class APP_EXPORT TenantCapabilitiesService : public QObject
{
    Q_OBJECT
public:
    static TenantCapabilitiesService &instance();

    // The loaded capabilities when they belong to the session's tenant, else nothing.
    std::optional<TenantCapabilities> current() const;

    // Loads the capabilities of the session's tenant. Never fails: nothing when signed out,
    // when the answer names another tenant, or on any error.
    QCoro::Task<std::optional<TenantCapabilities>> refresh();

    // Current counts per quota kind. Throws AdminApiException without a session, and passes
    // the endpoint's failures on.
    QCoro::Task<bj::object> usage(std::optional<QString> brandId = std::nullopt);

    // Completes when another item of `kind` may be added; otherwise throws the
    // AdminApiException whose message the calling screen shows.
    QCoro::Task<void> requireCapacity(QString kind, std::optional<QString> brandId = std::nullopt);

    // Forgets the loaded value (tests).
    void resetForTesting();

Q_SIGNALS:
    void currentChanged();

private:
    TenantCapabilitiesService() = default;

    void setValue(std::optional<TenantCapabilities> value);

    std::optional<TenantCapabilities> m_value;
    QString m_tenantId;
};

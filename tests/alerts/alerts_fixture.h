#pragma once

#include "support/order_services_fixture.h"

#include <QHash>
#include <QString>

inline const QString kBrandX = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01");
inline const QString kBrandY = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a02");

inline const QByteArray kAccessibleBranchesPath = "/api/v1/menu/branches/me";

// The alert services' fakes with the order listing answering per branch.
class AlertsFixture : public OrderServicesFixture
{
public:
    AlertsFixture();

    // A restored session of that role ("TENANT_OWNER", "RIDER", ...) and tenant.
    void signIn(const QString &role, const QString &tenant = QStringLiteral("t-1"));
    void signOut();

    // "/api/v1/menu/branches/me" answers these branch maps (JSON objects, comma-joined).
    void setAccessibleBranches(const QByteArray &branchMapsJson);
    // "/api/v1/admin/orders" for that branch answers these rows (a JSON array), or `reply`.
    void setOrders(const QString &branchId, const QByteArray &rowsJson);
    void setOrdersReply(const QString &branchId, FakeBackend::Reply reply);
    // Requests to the orders endpoint for that branch so far.
    int orderRequests(const QString &branchId) const;
    int requests(QByteArrayView path) const { return backend.count("GET", path); }

private:
    QHash<QString, FakeBackend::Reply> m_orderReplies;
};

// A branch map as "/api/v1/menu/branches/me" lists it.
QByteArray branchJson(const QString &id, const QString &name, const QString &brandId = {},
                      const QString &brandName = {});

#pragma once

#include "support/fake_backend.h"

#include "platform/alarm_player.h"
#include "platform/desktop_notifier.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "utils/json/json.h"

#include <QHash>
#include <QString>

#include <memory>

// Branch ids that pass the UUID check.
inline const QString kBranchA = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a01");
inline const QString kBranchB = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a02");
inline const QString kBranchC = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a03");
inline const QString kBrandX = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a01");
inline const QString kBrandY = QStringLiteral("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a02");

inline const QByteArray kOrdersPath = "/api/v1/admin/orders";
inline const QByteArray kAccessibleBranchesPath = "/api/v1/menu/branches/me";

// Everything the alert services touch, faked: a loopback back end, in-memory preferences and
// secrets, a hand-driven clock, a recording notifier and silent players. Services are reset
// on construction and destruction.
class AlertsFixture
{
public:
    AlertsFixture();
    ~AlertsFixture();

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

    FakeBackend backend;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
    FakeDesktopNotifier notifier;
    std::shared_ptr<FakeAlarmLog> alarm = std::make_shared<FakeAlarmLog>();

private:
    static void resetServices();

    QHash<QString, FakeBackend::Reply> m_orderReplies;
};

// A branch map as "/api/v1/menu/branches/me" lists it.
QByteArray branchJson(const QString &id, const QString &name, const QString &brandId = {},
                      const QString &brandName = {});
// An order row with an id and a status, plus any further members given as JSON text
// (`extra` without braces, e.g. "\"orderNumber\":\"17\"").
QByteArray orderJson(const QString &id, const QString &status, const QByteArray &extra = {});
// Several rows as one JSON array.
QByteArray rows(std::initializer_list<QByteArray> items);

#pragma once

#include "support/fake_backend.h"

#include "platform/alarm_player.h"
#include "platform/desktop_notifier.h"
#include "platform/fake_clock.h"
#include "platform/preferences_store.h"
#include "platform/secure_store.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>

// Branch ids that pass the UUID check.
inline const QString kBranchA = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a01");
inline const QString kBranchB = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a02");
inline const QString kBranchC = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a03");

inline const QByteArray kOrdersPath = "/api/v1/admin/orders";

// Everything the order, alert and board services touch, faked: a loopback back end, in-memory
// preferences and secrets, a hand-driven clock, a recording notifier and silent players. The
// services are reset on construction and destruction.
class OrderServicesFixture
{
public:
    OrderServicesFixture();
    ~OrderServicesFixture();
    OrderServicesFixture(const OrderServicesFixture &) = delete;
    OrderServicesFixture &operator=(const OrderServicesFixture &) = delete;

    // A saved session restored: this uid, role and tenant, further profile members as JSON
    // text without braces, the access token "tok-<tenant>", and when given the saved branch
    // selection, loaded.
    void restoreSession(const QString &uid, const QString &role, const QString &tenant,
                        const QByteArray &profileExtra = {}, const QString &selectedBranchId = {});

    FakeBackend backend;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
    FakeDesktopNotifier notifier;
    std::shared_ptr<FakeAlarmLog> alarm = std::make_shared<FakeAlarmLog>();

    static void resetServices();
};

bj::object obj(const QByteArray &json);
// An order row with an id and a status (left out when null), plus further members as JSON
// text without braces (e.g. "\"orderNumber\":\"17\"").
QByteArray orderJson(const QString &id, const QString &status, const QByteArray &extra = {});
// Several rows as one JSON array.
QByteArray rows(std::initializer_list<QByteArray> items);

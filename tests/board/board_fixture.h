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

#include <initializer_list>
#include <memory>

inline const QString kBoardBranch = QStringLiteral("0d1f4c2a-6b3e-4c8d-9a1b-2c3d4e5f6a01");
inline const QByteArray kOrdersPath = "/api/v1/admin/orders";

// A signed-in tenant owner with a selected branch, a loopback back end whose order listing
// answers per stage ("NEW", "PREPARING", ...) and page, in-memory stores and a fake clock.
// Services are reset on construction and destruction.
class BoardFixture
{
public:
    explicit BoardFixture(const QString &role = QStringLiteral("TENANT_OWNER"));
    ~BoardFixture();

    // The listing of a stage's page answers these rows (a JSON array) or `reply`.
    void setStage(const QByteArray &bucket, const QByteArray &rowsJson, int page = 0);
    void setStageReply(const QByteArray &bucket, FakeBackend::Reply reply, int page = 0);
    // Every listing answers after this delay.
    void setListingDelay(int ms) { m_delayMs = ms; }
    // GET "/api/v1/admin/orders/<id>" and PUT ".../status".
    void setDetails(const QString &orderId, FakeBackend::Reply reply);
    void setStatusReply(const QString &orderId, FakeBackend::Reply reply);
    // Listing requests for that stage so far.
    int listings(const QByteArray &bucket) const;
    int statusRequests(const QString &orderId) const;

    FakeBackend backend;
    MemoryPreferencesStore prefs;
    MemorySecureStore secrets;
    FakeClock clock;
    FakeDesktopNotifier notifier;
    std::shared_ptr<FakeAlarmLog> alarm = std::make_shared<FakeAlarmLog>();

private:
    static void resetServices();

    QHash<QByteArray, FakeBackend::Reply> m_listings;
    int m_delayMs = 0;
};

bj::object obj(const QByteArray &json);
// A row with an id and a status, plus further members as JSON text without braces.
QByteArray orderJson(const QString &id, const QString &status, const QByteArray &extra = {});
QByteArray rows(std::initializer_list<QByteArray> items);
// n rows "<prefix>1".."<prefix>n" with that status.
QByteArray numberedRows(const QString &prefix, int n, const QString &status);

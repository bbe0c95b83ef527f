#pragma once

#include "support/order_services_fixture.h"

#include <QHash>
#include <QString>

inline const QString kBoardBranch = kBranchA;

// A signed-in tenant owner with a selected branch, a loopback back end whose order listing
// answers per stage ("NEW", "PREPARING", ...) and page, in-memory stores and a fake clock.
class BoardFixture : public OrderServicesFixture
{
public:
    // `refreshToken`: the restored session can renew its access token with it.
    explicit BoardFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &refreshToken = {});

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

private:
    QHash<QByteArray, FakeBackend::Reply> m_listings;
    int m_delayMs = 0;
};

// n rows "<prefix>1".."<prefix>n" with that status.
QByteArray numberedRows(const QString &prefix, int n, const QString &status);

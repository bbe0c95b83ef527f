#pragma once

#include "support/service_session_fixture.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <initializer_list>
#include <utility>

// Marketplace answers for the service tests: an order whose fulfillments each hold `lines`
// marketplace lines ("<branch order>-1", "-2", ...), and the branch orders behind them.
namespace marketplace_test {
using namespace service_test;

inline const QByteArray kMarketplaceBill = R"({"subtotal":100,"discount":0,"deliveryFee":0,"total":100})";

// fulfillments: (branch order id, number of lines); one brand per fulfillment.
inline QByteArray marketplaceOrderJson(const QByteArray &id, std::initializer_list<std::pair<QByteArray, int>> fulfillments,
                                       const QByteArray &scope = "TENANT", const QByteArray &status = "PLACED")
{
    QByteArrayList brands;
    int brand = 0;
    for (const auto &[orderId, lines] : fulfillments) {
        QByteArrayList items;
        for (int i = 1; i <= lines; ++i)
            items.append(R"({"orderItemId":")" + orderId + "-" + QByteArray::number(i)
                         + R"(","name":"Line","quantity":1,"unitPrice":100,"lineTotal":100,"addOns":["own"]})");
        brands.append(R"({"brandId":"brand-)" + QByteArray::number(++brand) + R"(","status":"x","bill":)" + kMarketplaceBill
                      + R"(,"fulfillments":[{"orderId":")" + orderId + R"(","branchId":"x","status":")" + status
                      + R"(","orderNumber":1,"bill":)" + kMarketplaceBill + R"(,"items":[)" + items.join(',') + "]}]}");
    }
    return R"({"id":")" + id + R"(","scope":")" + scope + R"(","createdAt":"2025-03-05T09:07:00Z","bill":)" + kMarketplaceBill
        + R"(,"brands":[)" + brands.join(',') + "]}";
}

// The branch order behind a fulfillment: lines "<id>-1".. carrying a variation and a null note.
inline QByteArray branchOrderJson(const QByteArray &id, const QByteArray &marketplaceId, int lines)
{
    QByteArrayList items;
    for (int i = 1; i <= lines; ++i)
        items.append(R"({"orderItemId":")" + id + "-" + QByteArray::number(i)
                     + R"(","variationName":"Large","note":null,"price":1})");
    return R"({"id":")" + id + R"(","marketplaceOrderId":")" + marketplaceId + R"(","items":[)" + items.join(',') + "]}";
}

// Nobody signed in, nothing saved to restore.
inline void signOut(ServiceSession &session)
{
    AdminSession::instance().resetForTesting();
    runTaskVoid(session.secrets.remove(AdminSession::accessTokenKey));
    runTaskVoid(session.prefs.remove(AdminSession::profileJsonKey));
    if (runTask(AdminSession::instance().getValidAccessToken()))
        qFatal("still signed in");
}

inline QByteArray branchOrderPath(const QByteArray &id)
{
    return "/api/v1/admin/orders/" + id;
}

} // namespace marketplace_test

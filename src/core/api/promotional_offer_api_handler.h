#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The promotional-offer calls as the offers screen, the usage dialog and the offer editor
// reach them. Stateless: each member forwards to AdminApiService::instance(); the named
// arguments keep the service's differing argument orders apart.
class APP_EXPORT PromotionalOfferApiHandler
{
public:
    static PromotionalOfferApiHandler &instance();

    QCoro::Task<QList<bj::object>> list(QString accessToken, std::optional<bool> active,
                                        std::optional<QString> brandId);
    QCoro::Task<bj::object> metadata(QString accessToken);
    QCoro::Task<bj::object> get(QString accessToken, QString offerId);
    QCoro::Task<void> remove(QString accessToken, QString offerId);
    QCoro::Task<bj::object> usage(QString accessToken, QString offerId);
    QCoro::Task<bj::object> setActive(QString accessToken, QString offerId, bool active);
    QCoro::Task<bj::object> replace(QString accessToken, QString offerId, bj::object body);
    QCoro::Task<bj::object> create(QString accessToken, bj::object body);

private:
    PromotionalOfferApiHandler() = default;
};

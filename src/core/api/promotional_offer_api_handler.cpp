/*
 * Gives the promotional offer calls short names and forwards them to the shared AdminApiService.
 * Arguments are moved straight through and the service's task is returned unawaited, so its result
 * or exception goes directly to whoever awaits it. No input is checked on the way.
 */
#include "api/promotional_offer_api_handler.h"
#include "api/admin_api_service.h"

PromotionalOfferApiHandler &PromotionalOfferApiHandler::instance()
{
    static PromotionalOfferApiHandler handler;
    return handler;
}

QCoro::Task<QList<bj::object>> PromotionalOfferApiHandler::list(QString accessToken, std::optional<bool> active,
                                                                std::optional<QString> brandId)
{
    // An unset active or brandId is forwarded unset, which keeps "no filter given" distinct from
    // false or an empty id.
    return AdminApiService::instance().fetchPromotionalOffers(std::move(accessToken), active, std::move(brandId));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::metadata(QString accessToken)
{
    return AdminApiService::instance().fetchPromotionalOfferMetadata(std::move(accessToken));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::get(QString accessToken, QString offerId)
{
    return AdminApiService::instance().fetchPromotionalOffer(std::move(accessToken), std::move(offerId));
}

QCoro::Task<void> PromotionalOfferApiHandler::remove(QString accessToken, QString offerId)
{
    return AdminApiService::instance().deletePromotionalOffer(std::move(accessToken), std::move(offerId));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::usage(QString accessToken, QString offerId)
{
    return AdminApiService::instance().fetchPromotionalOfferUsage(std::move(accessToken), std::move(offerId));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::setActive(QString accessToken, QString offerId, bool active)
{
    // The service takes the flag before the offer id, the reverse of this signature.
    return AdminApiService::instance().setPromotionalOfferActive(std::move(accessToken), active, std::move(offerId));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::replace(QString accessToken, QString offerId, bj::object body)
{
    // Here too the order changes: the service wants the body first and the offer id last.
    return AdminApiService::instance().replacePromotionalOffer(std::move(accessToken), std::move(body),
                                                               std::move(offerId));
}

QCoro::Task<bj::object> PromotionalOfferApiHandler::create(QString accessToken, bj::object body)
{
    // The body goes out as the caller built it; nothing is added or filled in here.
    return AdminApiService::instance().createPromotionalOffer(std::move(accessToken), std::move(body));
}

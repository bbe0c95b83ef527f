// The shared marketplace's homepage sections, default sections and section brand order, the
// tenant's branch visibility, and accepting a marketplace order for some of the tenant's brands.

#include "api/admin_api_service.h"

#include "models/marketplace_visibility_settings.h"
#include "api/admin_api_exchange.h"

#include <QRegularExpression>
#include <QSet>

using namespace adminexchange;

namespace {

ApiPath sections()
{
    return ApiPath("/api/v1/admin/marketplace/home-sections");
}

ApiPath sectionBrandsPath(const QString &sectionId)
{
    return sections().id(sectionId).lit("brands");
}

ApiPath visibilityPath()
{
    return ApiPath("/api/v1/admin/marketplace/branch-visibility-settings");
}

bool validBrandSelection(const QStringList &brandIds)
{
    static const QRegularExpression uuidShape(QStringLiteral(
        "\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    if (brandIds.isEmpty() || brandIds.size() > 100)
        return false;
    QSet<QString> seen;
    for (const QString &id : brandIds) {
        if (seen.contains(id) || !uuidShape.match(id).hasMatch())
            return false;
        seen.insert(id);
    }
    return true;
}

bj::array objectArray(QList<bj::object> objects)
{
    bj::array list;
    for (bj::object &o : objects)
        list.emplace_back(std::move(o));
    return list;
}

} // namespace

// ---- Homepage sections ---------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchMarketplaceHomeSections(QString accessToken)
{
    const QUrl url = uri(sections());
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading homepage sections"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load homepage sections."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchMarketplaceHomeSection(QString accessToken, QString sectionId)
{
    const QUrl url = uri(sections().id(sectionId));
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading homepage section"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load homepage section."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::saveMarketplaceHomeSection(QString accessToken, bj::object section,
                                                                    std::optional<QString> sectionId)
{
    const bool create = !sectionId.has_value();
    const QUrl url = uri(create ? sections() : sections().id(*sectionId));
    QCoro::Task<HttpResponse> exchange = exchangeFor(create ? "POST" : "PUT", url, accessToken,
                                                     bj::value(std::move(section)),
                                                     QStringLiteral("Saving homepage section"));
    const HttpResponse response = co_await std::move(exchange);
    if (create)
        requireStatus(response, {201}, QStringLiteral("Unable to save homepage section."));
    else
        requireStatus(response, {200}, QStringLiteral("Unable to save homepage section."));
    co_return jsonOrThrow(response);
}

QCoro::Task<void> AdminApiService::deleteMarketplaceHomeSection(QString accessToken, QString sectionId)
{
    const QUrl url = uri(sections().id(sectionId));
    QCoro::Task<HttpResponse> exchange = exchangeFor("DELETE", url, accessToken, std::nullopt,
                                                     QStringLiteral("Deleting homepage section"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {204}, QStringLiteral("Unable to delete homepage section."));
}

QCoro::Task<bj::object> AdminApiService::reorderMarketplaceHomeSections(QString accessToken, QStringList sectionIds)
{
    const QUrl url = uri(sections().lit("order"));
    bj::object body;
    body["sectionIds"] = stringArray(sectionIds);
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Reordering homepage sections"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to reorder homepage sections."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::fetchMarketplaceDefaultSections(QString accessToken)
{
    const QUrl url = uri(sections().lit("default-settings"));
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading default sections"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load default sections."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::saveMarketplaceDefaultSections(QString accessToken,
                                                                        QList<bj::object> defaultSections)
{
    const QUrl url = uri(sections().lit("default-settings"));
    bj::object body;
    body["sections"] = objectArray(std::move(defaultSections));
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Saving default sections"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to save default sections."));
    co_return jsonOrThrow(response);
}

// ---- Brands of a section -------------------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::fetchSectionBrands(QString accessToken, std::optional<QString> businessType,
                                                            QString sectionId)
{
    FormQuery query;
    if (businessType)
        query.add(u"businessType", *businessType);
    const QUrl url = uri(sectionBrandsPath(sectionId), query);
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading section brands"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load section brands."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::saveSectionBrandOrder(QString accessToken, QStringList brandIds,
                                                               std::optional<QString> businessType,
                                                               QString expectedUpdatedAt, QString sectionId)
{
    const QUrl url = uri(sectionBrandsPath(sectionId).lit("order"));
    bj::object body;
    body["brandIds"] = stringArray(brandIds);
    body["expectedUpdatedAt"] = jstr(expectedUpdatedAt);
    if (businessType)
        body["businessType"] = jstr(*businessType);
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Saving brand order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to save brand order."));
    co_return jsonOrThrow(response);
}

QCoro::Task<bj::object> AdminApiService::resetSectionBrandOrder(QString accessToken, QString sectionId)
{
    const QUrl url = uri(sectionBrandsPath(sectionId).lit("order"));
    QCoro::Task<HttpResponse> exchange = exchangeFor("DELETE", url, accessToken, std::nullopt,
                                                     QStringLiteral("Resetting brand order"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to reset brand order."));
    co_return jsonOrThrow(response);
}

// ---- Branch visibility ---------------------------------------------------------------------

QCoro::Task<MarketplaceVisibilitySettings> AdminApiService::fetchMarketplaceVisibility(QString accessToken)
{
    const QUrl url = uri(visibilityPath());
    QCoro::Task<HttpResponse> exchange = exchangeFor("GET", url, accessToken, std::nullopt,
                                                     QStringLiteral("Loading marketplace visibility"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to load marketplace visibility."));
    co_return MarketplaceVisibilitySettings::fromMap(jsonOrThrow(response));
}

QCoro::Task<MarketplaceVisibilitySettings> AdminApiService::saveMarketplaceVisibility(
    QString accessToken, MarketplaceVisibilitySettings settings)
{
    // Read back first, so a value the server would refuse never leaves.
    const bj::object body = MarketplaceVisibilitySettings::fromMap(settings.toMap()).toMap();
    const QUrl url = uri(visibilityPath());
    QCoro::Task<HttpResponse> exchange = exchangeFor("PUT", url, accessToken, bj::value(body),
                                                     QStringLiteral("Saving marketplace visibility"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to save marketplace visibility."));
    co_return MarketplaceVisibilitySettings::fromMap(jsonOrThrow(response));
}

// ---- Acceptance on behalf of brands --------------------------------------------------------

QCoro::Task<bj::object> AdminApiService::acceptMarketplaceBrands(QString accessToken, QStringList brandIds,
                                                                 QString orderId)
{
    if (!validBrandSelection(brandIds))
        throw AdminApiException(QStringLiteral("Select between 1 and 100 distinct brands."));
    const QUrl url = uri(ApiPath("/api/v1/admin/marketplace/orders").id(orderId).lit("accept-on-behalf"));
    bj::object body;
    body["brandIds"] = stringArray(brandIds);
    QCoro::Task<HttpResponse> exchange = exchangeFor("POST", url, accessToken, bj::value(std::move(body)),
                                                     QStringLiteral("Accepting brands"));
    const HttpResponse response = co_await std::move(exchange);
    requireStatus(response, {200}, QStringLiteral("Unable to accept the selected brands."));
    co_return jsonOrThrow(response);
}

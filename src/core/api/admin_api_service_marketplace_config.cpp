// The shared marketplace's homepage sections, default sections and section brand order, the
// tenant's branch visibility, and accepting a marketplace order for some of the tenant's brands.

#include "api/admin_api_service.h"

#include "models/marketplace_visibility_settings.h"
#include "api/admin_api_exchange.h"

#include <QRegularExpression>
#include <QSet>

using namespace adminexchange;

namespace {

// Sends the admin requests for the shared marketplace's homepage sections, the brands in them, the
// tenant's branch visibility and order acceptance on behalf of brands. Small helpers build the
// paths, each coroutine fills an EndpointRequest, and send or sendForObject carries it out. The
// coroutines here keep nothing between calls, so each one takes the access token again. Visibility
// passes through MarketplaceVisibilitySettings in both directions, while sections and brands stay
// plain JSON objects. Two calls check their input before a request is built: saving the visibility
// and accepting brands.
ApiPath sections()
{
    return ApiPath("/api/v1/admin/marketplace/home-sections");
}

// Gives the part that reading, ordering and resetting a section's brands have in common. For the
// id "s1" it ends in home-sections/s1/brands, and the two order calls append "order" to that.
ApiPath sectionBrandsPath(const QString &sectionId)
{
    return sections().id(sectionId).lit("brands");
}

ApiPath visibilityPath()
{
    return ApiPath("/api/v1/admin/marketplace/branch-visibility-settings");
}

// Decides whether a brand list may be sent. An empty list or one of 101 entries fails on its size
// before a single id is looked at; after that the first bad or repeated id ends the check.
bool validBrandSelection(const QStringList &brandIds)
{
    // Static, so the pattern is built once and not for each call. \A and \z bind it to the whole
    // text; with $ in place of \z an id followed by a line break would still match.
    static const QRegularExpression uuidShape(QStringLiteral(
        "\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    if (brandIds.isEmpty() || brandIds.size() > 100)
        return false;
    QSet<QString> seen;
    for (const QString &id : brandIds) {
        // Ids are compared and matched as given, without trimming, so an id with a blank around it
        // is refused here and not repaired.
        if (seen.contains(id) || !uuidShape.match(id).hasMatch())
            return false;
        seen.insert(id);
    }
    return true;
}

// Moves each object into the array instead of copying it, and keeps the order. The list is taken
// by value for this: a caller that hands it over with std::move gives up the contents.
bj::array objectArray(QList<bj::object> objects)
{
    bj::array list;
    for (bj::object &o : objects)
        list.emplace_back(std::move(o));
    return list;
}

} // namespace

// ---- Homepage sections ---------------------------------------------------------------------

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::fetchMarketplaceHomeSections(QString accessToken)
{
    // A plain read leaves method and accepted to the defaults of EndpointRequest. The by-value
    // parameters and this local live in the coroutine frame, so they are still there when the task
    // resumes after the exchange.
    const EndpointRequest request{.path = sections(),
                                  .what = QStringLiteral("Loading homepage sections"),
                                  .failureText = QStringLiteral("Unable to load homepage sections.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::fetchMarketplaceHomeSection(QString accessToken, QString sectionId)
{
    const EndpointRequest request{.path = sections().id(sectionId),
                                  .what = QStringLiteral("Loading homepage section"),
                                  .failureText = QStringLiteral("Unable to load homepage section.")};
    co_return co_await sendForObject(accessToken, request);
}

// Whether an id is present decides between creating and updating, not what the section object
// holds. An id that is present but empty still counts as an update.
QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::saveMarketplaceHomeSection(QString accessToken, bj::object section,
                                                                                    std::optional<QString> sectionId)
{
    const bool create = !sectionId.has_value();
    // Method, path and accepted status all hang on the one flag and have to change together.
    // *sectionId is read only in the branch where it holds a value.
    const EndpointRequest request{.method = create ? "POST" : "PUT",
                                  .path = create ? sections() : sections().id(*sectionId),
                                  .body = bj::value(std::move(section)),
                                  .accepted = {create ? 201 : 200},
                                  .what = QStringLiteral("Saving homepage section"),
                                  .failureText = QStringLiteral("Unable to save homepage section.")};
    co_return co_await sendForObject(accessToken, request);
}

// Uses send and not sendForObject, because a 204 answer has no body that could be decoded.
QCoro::Task<void> AdminMarketplaceConfigEndpoints::deleteMarketplaceHomeSection(QString accessToken, QString sectionId)
{
    const EndpointRequest request{.method = "DELETE",
                                  .path = sections().id(sectionId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Deleting homepage section"),
                                  .failureText = QStringLiteral("Unable to delete homepage section.")};
    co_await send(accessToken, request);
}

// Sends the complete order in one request: an id's place in sectionIds is its place in the array.
// Ids are neither trimmed nor checked for repeats here.
QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::reorderMarketplaceHomeSections(QString accessToken, QStringList sectionIds)
{
    bj::object body;
    body["sectionIds"] = stringArray(sectionIds);
    // The literal "order" stands where other calls put a section id, so it is added with lit and
    // not with id.
    const EndpointRequest request{.method = "PUT",
                                  .path = sections().lit("order"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Reordering homepage sections"),
                                  .failureText = QStringLiteral("Unable to reorder homepage sections.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::fetchMarketplaceDefaultSections(QString accessToken)
{
    const EndpointRequest request{.path = sections().lit("default-settings"),
                                  .what = QStringLiteral("Loading default sections"),
                                  .failureText = QStringLiteral("Unable to load default sections.")};
    co_return co_await sendForObject(accessToken, request);
}

// Wraps the list as {"sections": [...]} in the given order. The path is the one
// fetchMarketplaceDefaultSections reads from, so both have to change together.
QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::saveMarketplaceDefaultSections(QString accessToken,
                                                                                        QList<bj::object> defaultSections)
{
    bj::object body;
    body["sections"] = objectArray(std::move(defaultSections));
    const EndpointRequest request{.method = "PUT",
                                  .path = sections().lit("default-settings"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Saving default sections"),
                                  .failureText = QStringLiteral("Unable to save default sections.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Brands of a section -------------------------------------------------------------------

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::fetchSectionBrands(QString accessToken, std::optional<QString> businessType,
                                                                            QString sectionId)
{
    FormQuery query;
    if (businessType)
        query.add(u"businessType", *businessType);
    const EndpointRequest request{.path = sectionBrandsPath(sectionId),
                                  .query = query,
                                  .what = QStringLiteral("Loading section brands"),
                                  .failureText = QStringLiteral("Unable to load section brands.")};
    co_return co_await sendForObject(accessToken, request);
}

// The brands' new order is the order of brandIds. Their ids are not checked for shape or number,
// unlike in acceptMarketplaceBrands.
QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::saveSectionBrandOrder(QString accessToken, QStringList brandIds,
                                                                               std::optional<QString> businessType,
                                                                               QString expectedUpdatedAt, QString sectionId)
{
    bj::object body;
    body["brandIds"] = stringArray(brandIds);
    // The caller's timestamp goes along with each save, unlike businessType, which is left out of
    // the body when not given.
    body["expectedUpdatedAt"] = jstr(expectedUpdatedAt);
    if (businessType)
        body["businessType"] = jstr(*businessType);
    const EndpointRequest request{.method = "PUT",
                                  .path = sectionBrandsPath(sectionId).lit("order"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Saving brand order"),
                                  .failureText = QStringLiteral("Unable to save brand order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::resetSectionBrandOrder(QString accessToken, QString sectionId)
{
    // Resetting is a DELETE on the same path that saveSectionBrandOrder writes to. Unlike the
    // deletion of a section it expects a JSON object as the answer and returns it.
    const EndpointRequest request{.method = "DELETE",
                                  .path = sectionBrandsPath(sectionId).lit("order"),
                                  .what = QStringLiteral("Resetting brand order"),
                                  .failureText = QStringLiteral("Unable to reset brand order.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Branch visibility ---------------------------------------------------------------------

QCoro::Task<MarketplaceVisibilitySettings> AdminMarketplaceConfigEndpoints::fetchMarketplaceVisibility(QString accessToken)
{
    const EndpointRequest request{.path = visibilityPath(),
                                  .what = QStringLiteral("Loading marketplace visibility"),
                                  .failureText = QStringLiteral("Unable to load marketplace visibility.")};
    // The two steps of sendForObject are not enough here, as the decoded object still has to
    // become a typed value; fromMap may refuse it and throw.
    const HttpResponse response = co_await send(accessToken, request);
    co_return MarketplaceVisibilitySettings::fromMap(jsonOrThrow(response));
}

QCoro::Task<MarketplaceVisibilitySettings> AdminMarketplaceConfigEndpoints::saveMarketplaceVisibility(
    QString accessToken, MarketplaceVisibilitySettings settings)
{
    // Read back first, so a value the server would refuse never leaves.
    const bj::object body = MarketplaceVisibilitySettings::fromMap(settings.toMap()).toMap();
    // The body is the map written by the value that fromMap read back, not the caller's own map,
    // so only what the reader keeps is sent. It is const and therefore copied into the request.
    const EndpointRequest request{.method = "PUT",
                                  .path = visibilityPath(),
                                  .body = bj::value(body),
                                  .what = QStringLiteral("Saving marketplace visibility"),
                                  .failureText = QStringLiteral("Unable to save marketplace visibility.")};
    const HttpResponse response = co_await send(accessToken, request);
    // The result is read from the server's answer and not taken from settings, so a caller should
    // go on with the returned value.
    co_return MarketplaceVisibilitySettings::fromMap(jsonOrThrow(response));
}

// ---- Acceptance on behalf of brands --------------------------------------------------------

QCoro::Task<bj::object> AdminMarketplaceConfigEndpoints::acceptMarketplaceBrands(QString accessToken, QStringList brandIds,
                                                                                 QString orderId)
{
    // This runs before the body is built. Since the method is a coroutine, the exception reaches
    // the caller when it awaits the task, not at the call itself.
    if (!validBrandSelection(brandIds))
        throw AdminApiException(QStringLiteral("Select between 1 and 100 distinct brands."));
    bj::object body;
    body["brandIds"] = stringArray(brandIds);
    // The order id goes into the path and is not covered by the check above, which looks at the
    // brand ids only.
    const EndpointRequest request{.method = "POST",
                                  .path = ApiPath("/api/v1/admin/marketplace/orders").id(orderId).lit("accept-on-behalf"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Accepting brands"),
                                  .failureText = QStringLiteral("Unable to accept the selected brands.")};
    co_return co_await sendForObject(accessToken, request);
}

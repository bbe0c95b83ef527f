/*
 * Runs the homepage section requests for one bound account and turns the JSON answers into models.
 * The public methods hand a copy of the bound identity and their arguments to coroutines in the
 * anonymous namespace, which get a token through homeToken, make one request and parse the answer.
 * Brand orders and default settings are also compared with the account once the answer is there,
 * because those answers name their tenant. The other calls rely on the checks homeToken makes
 * around the token.
 */
#include "services/marketplace_home_sections_service.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"

#include <QSet>

const QString MarketplaceHomeSectionsService::accountChangedMessage = QStringLiteral("Account changed. Reopen homepage sections.");
const QString MarketplaceHomeSectionsService::notAllowedMessage = QStringLiteral("Homepage sections are available to marketplace owners.");
const QString MarketplaceHomeSectionsService::unexpectedBrandListMessage = QStringLiteral("Unexpected brand list. Please reopen this section.");

namespace {

using HomeIdentity = MarketplaceHomeSectionsService::Identity;

// Compares the account first, so a user who switched to an account without access still gets the
// account message. A missing profile or missing capabilities refuse the call just as a wrong role
// does. Nothing is loaded here, so the check never suspends and can stand directly before or after
// an await.
void homeCheckAccess(const HomeIdentity &bound)
{
    if (MarketplaceHomeSectionsService::currentIdentity() != bound)
        throw AdminApiException(MarketplaceHomeSectionsService::accountChangedMessage);
    const auto profile = AdminSession::instance().profile();
    const std::optional<TenantCapabilities> caps = TenantCapabilitiesService::instance().current();
    if (profile && profile->role() == AdminRole::tenantOwner && caps && caps->marketplaceEnabled)
        return;
    throw AdminApiException(MarketplaceHomeSectionsService::notAllowedMessage);
}

// Takes the identity by value because the coroutine suspends, and a reference could outlive what
// it points to.
QCoro::Task<QString> homeToken(HomeIdentity bound)
{
    homeCheckAccess(bound);
    const HomeIdentity before = MarketplaceHomeSectionsService::currentIdentity();
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    // The session may have changed during the wait. Checking again before looking at the token
    // makes a switch of account show up as such and not as a missing sign-in.
    homeCheckAccess(bound);
    if (!token || token->isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."));
    if (MarketplaceHomeSectionsService::currentIdentity() != before)
        throw AdminApiException(MarketplaceHomeSectionsService::accountChangedMessage);
    co_return *token;
}

// Refuses an answer that belongs to another tenant, section or type filter before it is parsed, so
// a mixed-up answer gives the brand list message and not a parse error. The ids must be JSON
// strings: a number with the same digits does not match.
SectionBrandOrder homeVerifiedOrder(const HomeIdentity &bound, const bj::object &answer, const QString &sectionId,
                                    const std::optional<QString> &businessType)
{
    homeCheckAccess(bound);
    const bj::value *tenant = answer.if_contains("tenantId");
    const bj::value *section = answer.if_contains("sectionId");
    const bj::value *type = answer.if_contains("businessType");
    const bool tenantMatches = tenant && tenant->is_string() && bound.tenantId == qstr(tenant->get_string());
    const bool sectionMatches = section && section->is_string() && qstr(section->get_string()) == sectionId;
    // The filter has to match both ways. An absent or null type fits only a call without a filter,
    // and a string fits only an equal filter: "A" answered to a call without a filter fails, since
    // an empty optional never equals a string. A type of another JSON kind leaves this false.
    bool typeMatches = false;
    if (!type || type->is_null())
        typeMatches = !businessType.has_value();
    else if (type->is_string())
        typeMatches = businessType == qstr(type->get_string());
    if (!tenantMatches || !sectionMatches || !typeMatches)
        throw MarketplaceHomeFormatError(MarketplaceHomeSectionsService::unexpectedBrandListMessage);
    return SectionBrandOrder::fromMap(answer);
}

// Loads the defaults when updates holds no value and saves them when it does, so both paths share
// the checks on the answer. An empty list still counts as a save, which is why homeSaveDefaults
// turns it away first.
QCoro::Task<MarketplaceDefaultSettings> homeDefaultSettings(HomeIdentity bound,
                                                            std::optional<QList<MarketplaceDefaultSectionUpdate>> updates)
{
    // Noted before the first await, to be compared with the session again after the answer.
    const HomeIdentity noted = MarketplaceHomeSectionsService::currentIdentity();
    const QString token = co_await homeToken(bound);
    bj::object answer;
    if (updates) {
        QList<bj::object> bodies;
        for (const MarketplaceDefaultSectionUpdate &update : *updates)
            bodies.append(update.toMap());
        QCoro::Task<bj::object> call = AdminApiService::instance().saveMarketplaceDefaultSections(token, bodies);
        answer = co_await std::move(call);
    } else {
        QCoro::Task<bj::object> call = AdminApiService::instance().fetchMarketplaceDefaultSections(token);
        answer = co_await std::move(call);
    }
    // The tenant can be compared only once the answer is parsed, so an unreadable answer fails
    // with the parser's error before any account check.
    MarketplaceDefaultSettings settings = MarketplaceDefaultSettings::fromMap(answer);
    homeCheckAccess(bound);
    if (MarketplaceHomeSectionsService::currentIdentity() != noted || noted.tenantId != settings.tenantId)
        throw AdminApiException(MarketplaceHomeSectionsService::accountChangedMessage);
    co_return settings;
}

// Refused before any request unless one to four updates of different types.
QCoro::Task<MarketplaceDefaultSettings> homeSaveDefaults(HomeIdentity bound, QList<MarketplaceDefaultSectionUpdate> updates)
{
    // The set keeps each type once, so a size below the list's reveals a repeat: three updates of
    // which two share a type give 2 against 3 and are refused.
    QSet<int> types;
    for (const MarketplaceDefaultSectionUpdate &update : updates)
        types.insert(int(update.type));
    if (updates.isEmpty() || updates.size() > 4 || types.size() != updates.size())
        throw MarketplaceHomeFormatError(QStringLiteral("Choose one to four different default sections."));
    QCoro::Task<MarketplaceDefaultSettings> saving = homeDefaultSettings(bound, std::move(updates));
    MarketplaceDefaultSettings settings = co_await std::move(saving);
    co_return settings;
}

QCoro::Task<QList<MarketplaceHomeSection>> homeList(HomeIdentity bound)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().fetchMarketplaceHomeSections(token);
    const bj::object answer = co_await std::move(call);
    co_return MarketplaceHomeSection::readList(answer);
}

QCoro::Task<MarketplaceHomeSection> homeGet(HomeIdentity bound, QString sectionId)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().fetchMarketplaceHomeSection(token, sectionId);
    const bj::object answer = co_await std::move(call);
    co_return MarketplaceHomeSection::fromMap(answer);
}

// The section returned is read from the server's answer, not from the body sent.
QCoro::Task<MarketplaceHomeSection> homeSave(HomeIdentity bound, std::optional<QString> sectionId, bj::object body)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().saveMarketplaceHomeSection(token, std::move(body), sectionId);
    const bj::object answer = co_await std::move(call);
    co_return MarketplaceHomeSection::fromMap(answer);
}

QCoro::Task<void> homeDelete(HomeIdentity bound, QString sectionId)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<void> call = AdminApiService::instance().deleteMarketplaceHomeSection(token, sectionId);
    co_await std::move(call);
}

// The result shows the order the server reports, so a caller should display it in place of the ids
// it sent.
QCoro::Task<QList<MarketplaceHomeSection>> homeReorder(HomeIdentity bound, QStringList sectionIds)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().reorderMarketplaceHomeSections(token, sectionIds);
    const bj::object answer = co_await std::move(call);
    co_return MarketplaceHomeSection::readList(answer);
}

// The section and filter are passed to the request without being moved, because the answer is
// checked against them afterwards.
QCoro::Task<SectionBrandOrder> homeBrands(HomeIdentity bound, QString sectionId, std::optional<QString> businessType)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().fetchSectionBrands(token, businessType, sectionId);
    const bj::object answer = co_await std::move(call);
    co_return homeVerifiedOrder(bound, answer, sectionId, businessType);
}

// Section, filter and updatedAt come from the order passed in; only the brand ids are new. Saving
// again from an older copy sends that copy's updatedAt, so keep the order returned here for the
// next save.
QCoro::Task<SectionBrandOrder> homeSaveBrandOrder(HomeIdentity bound, SectionBrandOrder order, QStringList brandIds)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().saveSectionBrandOrder(token, brandIds, order.businessType,
                                                                                     order.updatedAt, order.sectionId);
    const bj::object answer = co_await std::move(call);
    co_return homeVerifiedOrder(bound, answer, order.sectionId, order.businessType);
}

// No filter is sent, so the answer must carry no type or a null one. When this check fails the
// server has already answered the reset.
QCoro::Task<SectionBrandOrder> homeResetBrandOrder(HomeIdentity bound, QString sectionId)
{
    const QString token = co_await homeToken(bound);
    QCoro::Task<bj::object> call = AdminApiService::instance().resetSectionBrandOrder(token, sectionId);
    const bj::object answer = co_await std::move(call);
    co_return homeVerifiedOrder(bound, answer, sectionId, std::nullopt);
}

} // namespace

// Binds the object to whoever is signed in at this moment; another account needs a new object.
MarketplaceHomeSectionsService::MarketplaceHomeSectionsService()
    : m_identity(currentIdentity())
{
}

MarketplaceHomeSectionsService::Identity MarketplaceHomeSectionsService::currentIdentity()
{
    return AdminSession::instance().account();
}

// Holds only for the moment of the call. The requests make their own check, so a caller need not
// ask first.
bool MarketplaceHomeSectionsService::isCurrent() const
{
    return currentIdentity() == m_identity;
}

// Not a coroutine itself: a co_await here would make the running task depend on this object. The
// methods below follow the same pattern, and new ones should too.
QCoro::Task<QList<MarketplaceHomeSection>> MarketplaceHomeSectionsService::list() const
{
    return homeList(m_identity);
}

QCoro::Task<MarketplaceHomeSection> MarketplaceHomeSectionsService::get(QString sectionId) const
{
    return homeGet(m_identity, std::move(sectionId));
}

QCoro::Task<MarketplaceHomeSection> MarketplaceHomeSectionsService::save(std::optional<QString> sectionId, bj::object body) const
{
    return homeSave(m_identity, std::move(sectionId), std::move(body));
}

QCoro::Task<void> MarketplaceHomeSectionsService::deleteSection(QString sectionId) const
{
    return homeDelete(m_identity, std::move(sectionId));
}

QCoro::Task<QList<MarketplaceHomeSection>> MarketplaceHomeSectionsService::reorder(QStringList sectionIds) const
{
    return homeReorder(m_identity, std::move(sectionIds));
}

QCoro::Task<MarketplaceDefaultSettings> MarketplaceHomeSectionsService::defaults() const
{
    return homeDefaultSettings(m_identity, std::nullopt);
}

// The count and type check runs inside the coroutine, so a bad list is reported when the task is
// awaited, not thrown from this call.
QCoro::Task<MarketplaceDefaultSettings> MarketplaceHomeSectionsService::saveDefaults(
    QList<MarketplaceDefaultSectionUpdate> updates) const
{
    return homeSaveDefaults(m_identity, std::move(updates));
}

QCoro::Task<SectionBrandOrder> MarketplaceHomeSectionsService::brands(QString sectionId,
                                                                      std::optional<QString> businessType) const
{
    return homeBrands(m_identity, std::move(sectionId), std::move(businessType));
}

QCoro::Task<SectionBrandOrder> MarketplaceHomeSectionsService::saveBrandOrder(SectionBrandOrder order,
                                                                              QStringList brandIds) const
{
    return homeSaveBrandOrder(m_identity, std::move(order), std::move(brandIds));
}

QCoro::Task<SectionBrandOrder> MarketplaceHomeSectionsService::resetBrandOrder(QString sectionId) const
{
    return homeResetBrandOrder(m_identity, std::move(sectionId));
}

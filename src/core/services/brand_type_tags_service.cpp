/*
 * Runs the business-type calls for one bound account. Each public call hands a copy of the stored
 * identity to a coroutine that builds the request and passes it to send, which gets the token,
 * limits the time and checks account and role again around each wait. Answers that must be a
 * single object go through sendTagsObject before the models are read from them. brandTypeError
 * turns a failure of these calls into text for the user.
 */
#include "services/brand_type_tags_service.h"

#include "api/admin_api_service.h"
#include "api/service_endpoints.h"
#include "services/admin_session.h"
#include "utils/api_path.h"
#include "utils/async/with_timeout.h"

#include <QSet>

const QString BrandTypeTagsService::accountChangedMessage = QStringLiteral("Account changed. Reopen business types.");
const QString BrandTypeTagsService::notAllowedMessage = QStringLiteral("Business types can be managed by the owner.");
const QString BrandTypeTagsService::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString BrandTypeTagsService::unexpectedBrandListMessage = QStringLiteral("Unexpected brand list. Please reopen this business type.");

namespace {

using Identity = BrandTypeTagsService::Identity;

std::optional<AdminRole> signedInRole()
{
    // The role is read from the session's profile at each call, so a changed role takes effect at
    // the next check.
    const auto profile = AdminSession::instance().profile();
    if (!profile)
        return std::nullopt;
    return profile->role();
}

// Throws unless the bound account is still the session's and its role may do this.
void check(const Identity &bound, bool write)
{
    // Compared before the role, so that after an account switch the user is told to reopen the
    // page rather than that the new role is not allowed.
    if (BrandTypeTagsService::currentIdentity() != bound)
        throw AdminApiException(BrandTypeTagsService::accountChangedMessage);
    const std::optional<AdminRole> role = signedInRole();
    // An empty role equals neither value, so a session without a profile is refused for reads and
    // writes alike.
    const bool allowed = write ? role == AdminRole::tenantOwner
                               : (role == AdminRole::tenantOwner || role == AdminRole::branchManager);
    if (!allowed)
        throw AdminApiException(BrandTypeTagsService::notAllowedMessage, 403);
}

QCoro::Task<QString> token(Identity bound, bool write)
{
    // The first check fails early, before any token work. The second catches a switch made during
    // the wait, which could otherwise send this request with another account's token.
    check(bound, write);
    const std::optional<QString> accessToken = co_await AdminSession::instance().getValidAccessToken();
    check(bound, write);
    if (!accessToken || accessToken->isEmpty())
        throw AdminApiException(BrandTypeTagsService::signInAgainMessage);
    co_return *accessToken;
}

FormQuery activeQuery(std::optional<bool> active)
{
    FormQuery query;
    if (active)
        query.add(QStringLiteral("active"), *active ? QStringLiteral("true") : QStringLiteral("false"));
    return query;
}

// One request with the usual headers under the 30 s limit; the check runs again on the answer.
QCoro::Task<std::optional<bj::value>> send(Identity bound, bool write, AuthenticatedJsonRequest request)
{
    request.accessToken = co_await token(bound, write);
    // Copied now, because the request is moved into the call on the next line while the time limit
    // still needs its text.
    const QString what = request.fallbackError;
    QCoro::Task<std::optional<bj::value>> call = AdminApiService::instance().sendAuthenticatedJson(std::move(request));
    std::optional<bj::value> answer = co_await withTimeout(std::move(call), AdminApiService::defaultRequestLimit, what);
    // Throws the answer away if the account or role changed meanwhile. For a write this does not
    // mean the back end refused it: the change may already be made there.
    check(bound, write);
    co_return answer;
}

// send for the answers that are one object: any other answer fails with the request's own text.
QCoro::Task<bj::object> sendTagsObject(Identity bound, bool write, AuthenticatedJsonRequest request)
{
    // Kept aside because send takes the request over, and the text is still needed if the answer
    // has the wrong shape.
    const QString failure = request.fallbackError;
    QCoro::Task<std::optional<bj::value>> call = send(bound, write, std::move(request));
    const std::optional<bj::value> answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw AdminApiException(failure);
    co_return answer->get_object();
}

// A GET of `path`, filtered by `active` when one is given.
AuthenticatedJsonRequest tagsReadRequest(ApiPath path, std::optional<bool> active, QString failure)
{
    AuthenticatedJsonRequest request;
    request.method = QStringLiteral("GET");
    request.path = std::move(path);
    // Without a filter the query is left unset, which asks for active and inactive entries
    // together.
    if (active)
        request.query = activeQuery(active);
    request.fallbackError = std::move(failure);
    return request;
}

QCoro::Task<BrandTypeCatalog> listFor(Identity bound, std::optional<bool> active)
{
    AuthenticatedJsonRequest request = tagsReadRequest(ServiceEndpoints::brandTypeTags(), active, QStringLiteral("Unable to load business types."));
    QCoro::Task<bj::object> read = sendTagsObject(bound, false, std::move(request));
    const bj::object reply = co_await std::move(read);
    co_return BrandTypeCatalog::fromMap(reply);
}

QCoro::Task<BrandTypeTag> getFor(Identity bound, QString tagId)
{
    AuthenticatedJsonRequest request = tagsReadRequest(ServiceEndpoints::brandTypeTags().id(tagId), std::nullopt, QStringLiteral("Unable to load business type."));
    QCoro::Task<bj::object> read = sendTagsObject(bound, false, std::move(request));
    const bj::object reply = co_await std::move(read);
    co_return BrandTypeTag::fromMap(reply);
}

QCoro::Task<BrandTypeTag> saveFor(Identity bound, BrandTypeTagSave save)
{
    AuthenticatedJsonRequest request;
    bj::object body;
    body["name"] = jstr(save.name.trimmed());
    body["isActive"] = save.isActive;
    // The id chooses between update and create: with one, a PUT to that type's path must answer
    // 200 and a given code is ignored; without one, a POST to the collection must answer 201.
    if (save.id) {
        request.method = QStringLiteral("PUT");
        request.path = ServiceEndpoints::brandTypeTags().id(*save.id);
        request.successStatuses = {200};
    } else {
        const QString code = save.code.value_or(QString()).trimmed();
        if (!code.isEmpty())
            body["code"] = jstr(code);
        request.method = QStringLiteral("POST");
        request.path = ServiceEndpoints::brandTypeTags();
        request.successStatuses = {201};
    }
    request.body = bj::value(std::move(body));
    request.fallbackError = QStringLiteral("Unable to save business type.");
    QCoro::Task<bj::object> write = sendTagsObject(bound, true, std::move(request));
    const bj::object reply = co_await std::move(write);
    co_return BrandTypeTag::fromMap(reply);
}

QCoro::Task<void> deleteFor(Identity bound, QString tagId)
{
    AuthenticatedJsonRequest request;
    request.method = QStringLiteral("DELETE");
    request.path = ServiceEndpoints::brandTypeTags().id(tagId);
    request.successStatuses = {204};
    request.fallbackError = QStringLiteral("Unable to delete business type.");
    // Uses send directly, because a 204 answer has no body and sendTagsObject would report that as
    // a failure.
    co_await send(bound, true, std::move(request));
}

// Keeps "not a string" apart from an empty string and converts nothing, so an id sent as the
// number 5 does not match the text "5".
std::optional<QString> textOrAbsent(const bj::value *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return qstr(value->get_string());
}

QCoro::Task<QList<RestaurantBrand>> brandsFor(Identity bound, QString tagId, std::optional<bool> active)
{
    AuthenticatedJsonRequest request = tagsReadRequest(ServiceEndpoints::brandTypeTags().id(tagId).lit("brands"), active, QStringLiteral("Unable to load brands."));
    QCoro::Task<bj::object> read = sendTagsObject(bound, false, std::move(request));
    const bj::object reply = co_await std::move(read);

    // A list for another tenant, type or filter (a stale or misrouted answer) is never shown
    // as this type's brands.
    const bj::value *tag = reply.if_contains("tag");
    const std::optional<QString> replyTagId = tag && tag->is_object() ? textOrAbsent(tag->get_object().if_contains("id")) : std::nullopt;
    const bj::value *replyActive = reply.if_contains("active");
    // Starts as a mismatch, and a flag of some other type leaves it so. A reply without the flag
    // fits only an unfiltered request. With a boolean the filter must be equal: asking for true
    // and getting false fails, and so does asking for no filter and getting true.
    bool activeMatches = false;
    if (!replyActive || replyActive->is_null())
        activeMatches = !active.has_value();
    else if (replyActive->is_bool())
        activeMatches = active == replyActive->get_bool();
    // A reply without a tag id cannot pass, since an empty optional never equals a string.
    if (textOrAbsent(reply.if_contains("tenantId")) != bound.tenantId || replyTagId != tagId || !activeMatches)
        throw AdminApiException(BrandTypeTagsService::unexpectedBrandListMessage);

    const bj::value *list = reply.if_contains("brands");
    // From here on the answer is the right one but malformed, hence the different exception type.
    // One bad entry fails the whole list, so the user is not shown a list that is silently short.
    if (!list || !list->is_array())
        throw BrandTypeReadError(QStringLiteral("Brand list reply without a list of \"brands\"."));
    QList<RestaurantBrand> brands;
    for (const bj::value &entry : list->get_array()) {
        if (!entry.is_object())
            throw BrandTypeReadError(QStringLiteral("Brand list reply with a brand that is not an object."));
        brands.append(RestaurantBrand::fromMap(entry.get_object()));
    }
    co_return brands;
}

} // namespace

// Binds the service to the account of this moment. No method rebinds it, so a new account needs a
// new service object.
BrandTypeTagsService::BrandTypeTagsService()
    : m_identity(currentIdentity())
{
}

BrandTypeTagsService::Identity BrandTypeTagsService::currentIdentity()
{
    return AdminSession::instance().account();
}

bool BrandTypeTagsService::isCurrent() const
{
    return currentIdentity() == m_identity;
}

bool BrandTypeTagsService::canManage() const
{
    return isCurrent() && signedInRole() == AdminRole::tenantOwner;
}

QCoro::Task<BrandTypeCatalog> BrandTypeTagsService::list(std::optional<bool> active) const
{
    // This method is no coroutine itself: the identity is copied into the parameters of listFor,
    // so the running task does not reach back to this object. The other calls work the same way.
    return listFor(m_identity, active);
}

QCoro::Task<BrandTypeTag> BrandTypeTagsService::get(QString tagId) const
{
    return getFor(m_identity, std::move(tagId));
}

QCoro::Task<BrandTypeTag> BrandTypeTagsService::save(BrandTypeTagSave request) const
{
    return saveFor(m_identity, std::move(request));
}

QCoro::Task<void> BrandTypeTagsService::deleteTag(QString tagId) const
{
    return deleteFor(m_identity, std::move(tagId));
}

QCoro::Task<QList<RestaurantBrand>> BrandTypeTagsService::brands(QString tagId, std::optional<bool> active) const
{
    return brandsFor(m_identity, std::move(tagId), active);
}

QString brandTypeError(std::exception_ptr error)
{
    // std::rethrow_exception must not be given a null pointer, so no error gives empty text here.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &api) {
        QStringList lines{api.message()};
        // Seeded with the main message so that a field repeating it adds no line. A message
        // "Invalid" with field texts "Name is required", "Invalid" and "Name is required" gives
        // two lines.
        QSet<QString> seen{api.message()};
        for (const auto &[field, message] : api.fieldErrors()) {
            Q_UNUSED(field);
            if (message.isEmpty() || seen.contains(message))
                continue;
            seen.insert(message);
            lines.append(message);
        }
        return lines.join(u'\n');
    } catch (...) {
        return exceptionText(error);
    }
}

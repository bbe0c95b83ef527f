/*
 * Keeps promotional offers as JSON objects in memory and answers the management requests that
 * list, create, change, switch and delete them. The seed fills three shared stores: the offer
 * list, the usage figures keyed by offer id, and the metadata, which also supplies a validation
 * limit for saving. Saved bodies are checked in full first, then turned from the editor's nested
 * scope into the flat form the list reads. Whether an offer is in effect is worked out for each
 * answer from its switch and dates. Deletion only marks an offer, so handlers that look one up
 * must test for that mark themselves.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <algorithm>

using namespace demo;

// The routes ask only for a signed-in account; the handlers that change offers check the role
// themselves. The offer id is path segment 3, counting from zero after admin, promotional-offers
// and manage.
void DemoBackend::addOfferRoutes()
{
    // "metadata" before the offer id, which would match it too.
    addRoute("GET", {"admin", "promotional-offers", "manage", "metadata"}, Access::signedIn,
             [this](const Call &call) { return offerMetadata(*call.account); });
    addRoute("GET", {"admin", "promotional-offers", "manage"}, Access::signedIn,
             [this](const Call &call) { return listOffers(*call.account, call.query); });
    // Creating and updating share one handler, and the empty id is what marks a new offer.
    addRoute("POST", {"admin", "promotional-offers", "manage"}, Access::signedIn,
             [this](const Call &call) { return saveOffer(*call.account, QString(), call.request); });
    addRoute("GET", {"admin", "promotional-offers", "manage", "*"}, Access::signedIn,
             [this](const Call &call) { return offerAnswer(*call.account, call.path[3]); });
    addRoute("PUT", {"admin", "promotional-offers", "manage", "*"}, Access::signedIn,
             [this](const Call &call) { return saveOffer(*call.account, call.path[3], call.request); });
    addRoute("DELETE", {"admin", "promotional-offers", "manage", "*"}, Access::signedIn,
             [this](const Call &call) { return deleteOffer(*call.account, call.path[3]); });
    addRoute("GET", {"admin", "promotional-offers", "manage", "*", "usage"}, Access::signedIn,
             [this](const Call &call) { return offerUsage(*call.account, call.path[3]); });
    addRoute("PUT", {"admin", "promotional-offers", "manage", "*", "activate"}, Access::signedIn,
             [this](const Call &call) { return switchOffer(*call.account, call.path[3], true); });
    addRoute("PUT", {"admin", "promotional-offers", "manage", "*", "deactivate"}, Access::signedIn,
             [this](const Call &call) { return switchOffer(*call.account, call.path[3], false); });
}

// ---- Seed ----------------------------------------------------------------------------------

namespace {

// Seed dates are day offsets, so the demo's offers stay current whenever the seed is read; a
// negative offset lies in the past. A missing or non-numeric key gives an empty string, which
// callers store as null. The number must be whole, since to_number throws on a value such as 1.5.
QString offerIsoDaysFromNow(const bj::object &entry, bj::string_view key, const QDateTime &now)
{
    const bj::value *days = entry.if_contains(key);
    if (!days || !days->is_number())
        return {};
    return isoUtc(now.addDays(days->to_number<qint64>()));
}

} // namespace

// Clears the stores first, so reading a seed again replaces the offers instead of adding to them.
// The seed must already be a JSON object, because get_object does not check the kind. List entries
// that are not objects are skipped without failing the read.
bool DemoBackend::readOfferSeed(const bj::value &seed, QString *)
{
    const bj::object &root = seed.get_object();
    m_offers.clear();
    m_offerUsage.clear();
    m_offerMetadata = root.if_contains("metadata") && root.at("metadata").is_object() ? root.at("metadata").get_object()
                                                                                      : bj::object();
    // One instant serves the whole read, so offers with equal offsets get identical dates.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const bj::value *list = root.if_contains("offers"); list && list->is_array()) {
        for (const bj::value &value : list->get_array()) {
            if (!value.is_object())
                continue;
            bj::object offer = value.get_object();
            const QString id = textOf(offer, "id");
            // Usage is stored apart from the offer because it is answered by its own route. It has
            // to be copied out before the erase below, which destroys the value this pointer
            // refers to.
            if (const bj::value *usage = offer.if_contains("usage"); usage && usage->is_object())
                m_offerUsage.insert(id, usage->get_object());
            const QString starts = offerIsoDaysFromNow(offer, "startsDaysFromNow", now);
            const QString ends = offerIsoDaysFromNow(offer, "endsDaysFromNow", now);
            offer.erase("usage");
            // The offsets mean something only in the seed; once turned into dates they are dropped
            // so that answers do not carry them.
            offer.erase("startsDaysFromNow");
            offer.erase("endsDaysFromNow");
            // Both keys are always written, with null for an open end, which offerEffectiveNow
            // reads as no limit on that side.
            offer["startsAt"] = starts.isEmpty() ? bj::value(nullptr) : bj::value(js(starts));
            offer["endsAt"] = ends.isEmpty() ? bj::value(nullptr) : bj::value(js(ends));
            m_offers.append(std::move(offer));
        }
    }
    // A reward campaign's single-use codes, one per top customer.
    if (const bj::value *campaign = root.if_contains("campaign"); campaign && campaign->is_object()) {
        const bj::object &c = campaign->get_object();
        const int count = int(integerOf(c, "count", 0));
        // The lower bound of 1 keeps the remainder below from dividing by zero. With the default
        // of 5, codes 5, 10, 15 and so on count as redeemed.
        const int every = std::max<int>(1, int(integerOf(c, "redeemedEvery", 5)));
        const QString ends = offerIsoDaysFromNow(c, "endsDaysFromNow", now);
        for (int i = 1; i <= count; ++i) {
            bj::object offer;
            // The id is built from the counter, so it is the same on each read: the first offer
            // ends in 000000001001, the counter plus 1000 padded to twelve digits.
            const QString id = QStringLiteral("5b0c1d2e-3f40-4a51-8b62-%1").arg(1000 + i, 12, 10, QLatin1Char('0'));
            offer["id"] = js(id);
            offer["name"] = js(QStringLiteral("%1 #%2").arg(textOf(c, "namePrefix")).arg(i));
            // This key is what later makes switchOffer refuse the offer, so it must be present on
            // each generated code.
            offer["campaignId"] = js(textOf(c, "campaignId"));
            offer["description"] = "Single-use reward for one of the best customers.";
            // Multiplying by 7919 scatters the numbers while keeping them repeatable: offer 1 gets
            // 07919 and offer 13 gets 02947, from 102947. As 7919 shares no factor with 100000, no
            // number repeats within the first 100000 offers.
            offer["promoCode"] = js(QStringLiteral("%1-%2").arg(textOf(c, "codePrefix")).arg(i * 7919 % 100000, 5, 10, QLatin1Char('0')));
            const bool redeemed = i % every == 0;
            // A single-use code that has been redeemed is spent, so it starts switched off and is
            // not in effect whatever its dates say.
            offer["isActive"] = !redeemed;
            offer["isAutoApply"] = false;
            offer["startsAt"] = js(isoUtc(now.addDays(-2)));
            offer["endsAt"] = ends.isEmpty() ? bj::value(nullptr) : bj::value(js(ends));
            offer["priority"] = integerOf(c, "priority", 0);
            offer["triggerType"] = "NONE";
            offer["minSubtotalMinor"] = 0;
            offer["benefitType"] = js(textOf(c, "benefitType"));
            offer["benefitValue"] = integerOf(c, "benefitValue", 0);
            offer["maxDiscountMinor"] = integerOf(c, "maxDiscountMinor", 0);
            offer["usageLimitPerCustomer"] = 1;
            offer["stackable"] = false;
            offer["applyToAllBranches"] = true;
            offer["scopeType"] = "TENANT";
            offer["branches"] = bj::array();
            m_offers.append(std::move(offer));
            bj::object usage;
            // These figures must agree with the redeemed flag above. The last use, one day ago,
            // falls after the start two days ago.
            usage["totalRedemptions"] = redeemed ? 1 : 0;
            usage["uniqueCustomers"] = redeemed ? 1 : 0;
            usage["totalDiscountMinor"] = redeemed ? 42500 : 0;
            usage["lastUsedAt"] = redeemed ? bj::value(js(isoUtc(now.addDays(-1)))) : bj::value(nullptr);
            m_offerUsage.insert(id, usage);
        }
    }
    return true;
}

// ---- Answers -------------------------------------------------------------------------------

namespace {

// Active and within its dates right now, as the back end decides it per request.
bool offerEffectiveNow(const bj::object &offer)
{
    // A missing or non-boolean switch counts as off, so a malformed offer is not reported as in
    // effect.
    const bj::value *active = offer.if_contains("isActive");
    if (!active || !active->is_bool() || !active->get_bool())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime starts = parseIso(textOf(offer, "startsAt"));
    const QDateTime ends = parseIso(textOf(offer, "endsAt"));
    // The start is inclusive and the end exclusive: an offer ending at 10:00 is already over at
    // 10:00 sharp. A date that does not parse sets no limit.
    return (!starts.isValid() || starts <= now) && (!ends.isValid() || ends > now);
}

// The state goes on a copy because it depends on the clock; kept in the stored offer it would go
// stale as soon as a start or end date passed.
bj::object offerWithState(const bj::object &offer)
{
    bj::object answer = offer;
    answer["isEffectiveNow"] = offerEffectiveNow(offer);
    return answer;
}

} // namespace

// Returns a pointer into the offer list, so it must not be kept across an append, which can move
// the elements. Deleted offers are found too, and it is up to the caller to turn them away.
bj::object *DemoBackend::offerById(const QString &id)
{
    for (bj::object &offer : m_offers) {
        if (textOf(offer, "id") == id)
            return &offer;
    }
    return nullptr;
}

// The metadata is passed on as the seed gave it, or as an empty object when the seed had none.
// offerBodyFault reads the promo code limit from the same object, so the editor and the check
// share one source.
LoopbackHttpServer::Reply DemoBackend::offerMetadata(const StaffAccount &account) const
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers manage offers."));
    bj::object answer;
    answer["data"] = m_offerMetadata;
    return jsonReply(200, answer);
}

LoopbackHttpServer::Reply DemoBackend::listOffers(const StaffAccount &account, const Query &query) const
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers manage offers."));
    // Only the exact words "true" and "false" filter on the switch; an absent or different value
    // lists both kinds. The test is on isActive alone, so an active offer whose dates have passed
    // still appears under "true".
    const QString active = query.value(QStringLiteral("active"));
    const QString brandId = query.value(QStringLiteral("brandId"));
    bj::array list;
    for (const bj::object &offer : m_offers) {
        if (offer.contains("deleted"))
            continue;
        // The presence test has to come first, because at throws on a missing key.
        const bool isActive = offer.if_contains("isActive") && offer.at("isActive").is_bool() && offer.at("isActive").get_bool();
        if ((active == u"true" && !isActive) || (active == u"false" && isActive))
            continue;
        // A brand filter keeps tenant-wide offers, the brand's own and branch offers.
        const QString offerBrand = textOf(offer, "brandId");
        if (!brandId.isEmpty() && !offerBrand.isEmpty() && offerBrand != brandId)
            continue;
        list.push_back(offerWithState(offer));
    }
    bj::object answer;
    answer["content"] = std::move(list);
    return jsonReply(200, answer);
}

// An unknown id and a deleted offer get the same 404, so a client cannot tell them apart.
LoopbackHttpServer::Reply DemoBackend::offerAnswer(const StaffAccount &, const QString &id)
{
    const bj::object *offer = offerById(id);
    if (!offer || offer->contains("deleted"))
        return message(404, QStringLiteral("Offer not found."));
    bj::object answer;
    answer["data"] = offerWithState(*offer);
    return jsonReply(200, answer);
}

// Unlike the other lookups this one lets deleted offers through, which keeps their redemption
// figures readable. An offer with no usage entry answers with an empty object.
LoopbackHttpServer::Reply DemoBackend::offerUsage(const StaffAccount &, const QString &id)
{
    const bj::object *offer = offerById(id);
    if (!offer)
        return message(404, QStringLiteral("Offer not found."));
    bj::object answer;
    answer["data"] = m_offerUsage.value(id);
    return jsonReply(200, answer);
}

// Sets only the switch, not the dates, so an offer just activated can still come back with
// isEffectiveNow false when it has not started or is already over.
LoopbackHttpServer::Reply DemoBackend::switchOffer(const StaffAccount &account, const QString &id, bool active)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers manage offers."));
    bj::object *offer = offerById(id);
    if (!offer || offer->contains("deleted"))
        return message(404, QStringLiteral("Offer not found."));
    // Presence of the key decides, not its value, and nothing has been changed by the time this
    // refusal is sent.
    if (offer->contains("campaignId"))
        return message(409, QStringLiteral("Campaign offers are managed from their campaign."));
    (*offer)["isActive"] = active;
    bj::object answer;
    answer["data"] = offerWithState(*offer);
    return jsonReply(200, answer);
}

// The entry stays in the list, because offerUsage needs to find it there. Listing, reading,
// switching and saving all treat the mark as not found, and so does a second delete, which gets a
// 404.
LoopbackHttpServer::Reply DemoBackend::deleteOffer(const StaffAccount &account, const QString &id)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers manage offers."));
    bj::object *offer = offerById(id);
    if (!offer || offer->contains("deleted"))
        return message(404, QStringLiteral("Offer not found."));
    // Disabled and hidden; its redemption history stays.
    (*offer)["isActive"] = false;
    (*offer)["deleted"] = true;
    return noContent();
}

namespace {
// The first fault of an offer body as the editor must send it: every key present with its
// type, money as whole minor units, a scope object; (field, message) or none.
std::optional<std::pair<QString, QString>> offerBodyFault(const bj::object &body, const bj::object &metadata)
{
    using Fault = std::pair<QString, QString>;
    const auto has = [&body](const char *key) { return body.contains(key); };
    // Presence is checked for all keys before any type, because the helpers below read with at,
    // which throws on a missing key. A null passes this step and is judged by the type rules.
    for (const char *key : {"name", "description", "promoCode", "isActive", "isAutoApply", "startsAt", "endsAt",
                            "priority", "triggerType", "triggerValue", "minSubtotalMinor", "benefitType",
                            "benefitValue", "maxDiscountMinor", "usageLimitPerCustomer", "stackable", "scope"}) {
        if (!has(key))
            return Fault{QString::fromLatin1(key), QStringLiteral("%1 is required.").arg(QString::fromLatin1(key))};
    }
    const auto isText = [&body](const char *key) { return body.at(key).is_string(); };
    const auto isTextOrNull = [&body](const char *key) { return body.at(key).is_string() || body.at(key).is_null(); };
    // The JSON parser stores 5 as an integer but 5.0 as a double, so 5.0 is refused even though
    // its value is whole.
    const auto isWhole = [&body](const char *key) { return body.at(key).is_int64() || body.at(key).is_uint64(); };
    const auto isBool = [&body](const char *key) { return body.at(key).is_bool(); };
    if (!isText("name") || textOf(body, "name").trimmed().isEmpty())
        return Fault{QStringLiteral("name"), QStringLiteral("Offer name is required.")};
    if (!isTextOrNull("description") || !isTextOrNull("promoCode") || !isTextOrNull("startsAt") || !isTextOrNull("endsAt"))
        return Fault{QStringLiteral("promoCode"), QStringLiteral("Texts must be strings or null.")};
    if (!isBool("isActive") || !isBool("isAutoApply") || !isBool("stackable"))
        return Fault{QStringLiteral("isActive"), QStringLiteral("Switches must be true or false.")};
    // Null is refused for these four, so zero has to be sent as a number. The maximum discount and
    // the trigger value below do accept null.
    for (const char *key : {"priority", "minSubtotalMinor", "benefitValue", "usageLimitPerCustomer"}) {
        if (!isWhole(key))
            return Fault{QString::fromLatin1(key), QStringLiteral("%1 must be a whole number.").arg(QString::fromLatin1(key))};
    }
    if (!(isWhole("maxDiscountMinor") || body.at("maxDiscountMinor").is_null()))
        return Fault{QStringLiteral("maxDiscountMinor"), QStringLiteral("maxDiscountMinor must be a whole number or null.")};
    if (!(isWhole("triggerValue") || body.at("triggerValue").is_null()))
        return Fault{QStringLiteral("triggerValue"), QStringLiteral("triggerValue must be a whole number or null.")};
    if (body.at("promoCode").is_string()) {
        const bj::value *validation = metadata.if_contains("validation");
        // The limit is 20 unless the metadata holds an integer at validation.promoCode.maxLength.
        // Each level is tested before it is opened, so incomplete metadata falls back to the
        // default instead of throwing.
        qint64 limit = 20;
        if (validation && validation->is_object()) {
            const bj::value *code = validation->get_object().if_contains("promoCode");
            if (code && code->is_object() && code->get_object().contains("maxLength") && code->get_object().at("maxLength").is_int64())
                limit = code->get_object().at("maxLength").get_int64();
        }
        if (qint64(body.at("promoCode").get_string().size()) > limit)
            return Fault{QStringLiteral("promoCode"), QStringLiteral("Promo code must be at most %1 characters.").arg(limit)};
    }
    const QString benefit = textOf(body, "benefitType");
    const qint64 value = body.at("benefitValue").to_number<qint64>();
    // The range depends on the benefit type: a percentage of 1 or 100 passes while 0 or 101 is
    // refused, and a fixed amount needs at least 1 minor unit with no upper bound.
    if (benefit == u"PERCENT" && (value < 1 || value > 100))
        return Fault{QStringLiteral("benefitValue"), QStringLiteral("Percentage must be between 1 and 100.")};
    if (benefit == u"FIXED_MINOR" && value < 1)
        return Fault{QStringLiteral("benefitValue"), QStringLiteral("Enter a positive discount amount.")};
    const bj::value &scope = body.at("scope");
    // The tests run left to right, each guarding the next: object before get_object, key before
    // at. saveOffer reads the scope without checking again and relies on this. The brand id only
    // has to be present, so null is fine.
    if (!scope.is_object() || !scope.get_object().contains("applyToAllBranches") || !scope.get_object().contains("brandId") || !scope.get_object().contains("branchIds") || !scope.get_object().at("applyToAllBranches").is_bool() || !scope.get_object().at("branchIds").is_array())
        return Fault{QStringLiteral("scope"), QStringLiteral("scope must hold applyToAllBranches, brandId and branchIds.")};
    // saveOffer calls get_string on each id, which is valid only for string values.
    for (const bj::value &id : scope.get_object().at("branchIds").get_array()) {
        if (!id.is_string())
            return Fault{QStringLiteral("scope"), QStringLiteral("Branch ids must be strings.")};
    }
    const bool all = scope.get_object().at("applyToAllBranches").get_bool();
    // An offer must reach something: all branches, a brand given as a string, or at least one
    // listed branch. A brand alone is enough, even with an empty branch list.
    if (!all && !scope.get_object().at("brandId").is_string() && scope.get_object().at("branchIds").get_array().empty())
        return Fault{QStringLiteral("scope"), QStringLiteral("Select at least one branch.")};
    return std::nullopt;
}
} // namespace

// An empty id creates an offer and any other id replaces that one whole, without merging old
// values. The demand for every key in offerBodyFault is therefore what keeps a stored offer
// complete.
LoopbackHttpServer::Reply DemoBackend::saveOffer(const StaffAccount &account, const QString &id, const Request &request)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers manage offers."));
    std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("The offer must be a JSON object."));
    if (std::optional<std::pair<QString, QString>> wrong = offerBodyFault(*body, m_offerMetadata)) {
        bj::object answer;
        answer["message"] = js(wrong->second);
        bj::object errors;
        errors[js(wrong->first).c_str()] = js(wrong->second);
        answer["errors"] = std::move(errors);
        return jsonReply(400, answer);
    }
    // The offer is a separate copy of the body. The scope reference below points into the body, so
    // it stays valid when "scope" is erased from the copy.
    bj::object offer = *body;
    // What the editor sends is a scope object; the list reads its flat form.
    const bj::object &scope = body->at("scope").get_object();
    offer["applyToAllBranches"] = scope.at("applyToAllBranches");
    offer["brandId"] = scope.at("brandId");
    // The order settles overlaps: a body with applyToAllBranches true and a brand id becomes
    // TENANT, and a brand id beside listed branches becomes BRAND. Only without either does the
    // branch list decide.
    offer["scopeType"] = scope.at("applyToAllBranches").get_bool() ? js(QStringLiteral("TENANT"))
        : scope.at("brandId").is_string()                          ? js(QStringLiteral("BRAND"))
                                                                   : js(QStringLiteral("BRANCHES"));
    bj::array branches;
    for (const bj::value &branchId : scope.at("branchIds").get_array()) {
        bj::object branch;
        branch["branchId"] = branchId;
        // A branch id that is not known is kept with an empty name rather than refused.
        const boost::json::object *known = branchById(QString::fromUtf8(branchId.get_string().c_str()));
        branch["branchName"] = js(known ? textOf(*known, "name") : QString());
        branches.push_back(std::move(branch));
    }
    offer["branches"] = std::move(branches);
    offer.erase("scope");
    if (id.isEmpty()) {
        offer["id"] = js(newUuid());
        m_offers.append(offer);
        // A new offer gets an empty usage entry under its fresh id, ready for the usage route.
        m_offerUsage.insert(textOf(offer, "id"), bj::object());
    } else {
        // Nothing has been stored up to this point, so a 404 leaves the list as it was.
        bj::object *current = offerById(id);
        if (!current || current->contains("deleted"))
            return message(404, QStringLiteral("Offer not found."));
        // The id from the path wins over any id in the body, so an update cannot rename an offer
        // or take another one's place.
        offer["id"] = js(id);
        *current = offer;
    }
    bj::object answer;
    answer["data"] = offerWithState(offer);
    // The empty id tells the cases apart once more: 201 for a new offer, 200 for a replaced one.
    return jsonReply(id.isEmpty() ? 201 : 200, answer);
}

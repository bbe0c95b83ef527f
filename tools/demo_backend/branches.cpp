/*
 * Serves the tenant, brand and branch data of the demo backend and holds the scope rules that the
 * branch settings routes rely on as well. addBranchRoutes ties each path to a member function,
 * which answers from m_tenant, m_brands, m_branches, m_staff, m_riders and m_openingSlots.
 * branchById finds a branch, canSeeBranch decides whether an account may see it, and
 * visibleBranches builds the lists from both. Writes check the role first and validate into a
 * separate object, so shared state changes only once the whole body has been accepted.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QUrl>

using namespace demo;

// Every route here asks just for a signed-in account; narrower rules on role or branch are applied
// inside the handlers. The lambdas hold this, so the backend must outlive its routes. call.path[2]
// is the segment matched by "*".
void DemoBackend::addBranchRoutes()
{
    addRoute("GET", {"menu", "tenant-capabilities"}, Access::signedIn, [this](const Call &) { return tenantCapabilities(); });
    addRoute("GET", {"admin", "onboarding-usage"}, Access::signedIn,
             [this](const Call &call) { return onboardingUsage(call.query); });
    addRoute("GET", {"menu", "branches"}, Access::signedIn,
             [this](const Call &call) { return listBranches(*call.account, call.query); });
    addRoute("GET", {"menu", "branches", "me"}, Access::signedIn,
             [this](const Call &call) { return myBranches(*call.account, call.query); });
    addRoute("GET", {"menu", "brands"}, Access::signedIn, [this](const Call &call) { return listBrands(call.query); });
    addRoute("GET", {"menu", "business-profile"}, Access::signedIn, [this](const Call &) { return businessProfile(); });
    addRoute("GET", {"admin", "branches", "*", "delivery-settings"}, Access::signedIn,
             [this](const Call &call) { return deliverySettings(*call.account, call.path[2]); });
    addRoute("GET", {"admin", "branches", "*", "opening-slots"}, Access::signedIn,
             [this](const Call &call) { return openingSlots(*call.account, call.path[2]); });
    addRoute("POST", {"menu", "branches"}, Access::signedIn,
             [this](const Call &call) { return createBranch(*call.account, call.request); });
    addRoute("PUT", {"menu", "branches", "*"}, Access::signedIn,
             [this](const Call &call) { return updateBranch(*call.account, call.path[2], call.request); });
    addRoute("PUT", {"admin", "business-profile", "social-media-links"}, Access::signedIn,
             [this](const Call &call) { return replaceProfileLinks(*call.account, call.request); });
    addRoute("PUT", {"menu", "brands", "*", "social-media-links"}, Access::signedIn,
             [this](const Call &call) { return replaceBrandLinks(*call.account, call.path[2], call.request); });
}

// ---- Scope ---------------------------------------------------------------------------------

const bj::object *DemoBackend::branchById(const QString &id) const
{
    // Returns a pointer into m_branches, or nullptr for an unknown id. It is for immediate use, as
    // adding a branch can move the elements.
    for (const bj::object &branch : m_branches) {
        if (textOf(branch, "id") == id)
            return &branch;
    }
    return nullptr;
}

bool DemoBackend::canSeeBranch(const StaffAccount &account, const QString &branchId) const
{
    // Comes first so that an id without a branch is refused for owners too, and for accounts whose
    // branchIds still name it.
    if (!branchById(branchId))
        return false;
    return account.role == u"TENANT_OWNER" || account.branchIds.contains(branchId);
}

// Returns copies in the order of m_branches. An empty brandFilter lets every brand through, but
// the account's scope still applies.
bj::array DemoBackend::visibleBranches(const StaffAccount &account, const QString &brandFilter) const
{
    bj::array list;
    for (const bj::object &branch : m_branches) {
        const QString id = textOf(branch, "id");
        if (!canSeeBranch(account, id))
            continue;
        if (!brandFilter.isEmpty() && textOf(branch, "brandId") != brandFilter)
            continue;
        list.push_back(branch);
    }
    return list;
}

LoopbackHttpServer::Reply DemoBackend::openingSlots(const StaffAccount &account, const QString &branchId) const
{
    if (!canSeeBranch(account, branchId))
        return message(404, QStringLiteral("Branch not found."));
    bj::object answer;
    answer["branchId"] = js(branchId);
    // createBranch stores an empty array for each new branch, so a branch without slots yet
    // answers with an empty list.
    answer["slots"] = m_openingSlots.value(branchId);
    return jsonReply(200, answer);
}

// ---- Tenant, brands and branches -----------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::tenantCapabilities() const
{
    // Works on a copy, so adding tenantId below does not alter the stored capabilities.
    bj::value capabilities = m_tenant.contains("capabilities") ? m_tenant.at("capabilities") : bj::object();
    // get_object() further down requires an object, so any other stored type is replaced by an
    // empty one first.
    if (!capabilities.is_object())
        capabilities = bj::object();
    capabilities.get_object()["tenantId"] = js(textOf(m_tenant, "id"));
    return jsonReply(200, capabilities);
}

LoopbackHttpServer::Reply DemoBackend::onboardingUsage(const Query &query) const
{
    const QString brand = query.value(QStringLiteral("brandId")).trimmed();
    // A missing or blank brandId counts the whole tenant. The branch and staff counts share this
    // test; riders need their own, as their brand is found through their branches.
    const auto inBrand = [&brand](const QString &brandId) { return brand.isEmpty() || brandId == brand; };
    qint64 branches = 0;
    for (const bj::object &branch : std::as_const(m_branches))
        branches += inBrand(textOf(branch, "brandId")) ? 1 : 0;
    const auto staffWithRole = [&](const char *role) {
        qint64 n = 0;
        // Staff are matched by the brandId on the account itself, not by the brands of their
        // branches.
        for (const StaffAccount &a : std::as_const(m_staff))
            n += a.role == QLatin1String(role) && inBrand(a.brandId) ? 1 : 0;
        return n;
    };
    bj::object usage;
    usage["brands"] = brand.isEmpty() ? qint64(m_brands.size()) : 1;
    usage["branches"] = branches;
    usage["managers"] = staffWithRole("BRANCH_MANAGER");
    usage["dispatchers"] = staffWithRole("DISPATCHER");
    qint64 riders = 0;
    for (const bj::object &rider : std::as_const(m_riders)) {
        const bj::value *ids = rider.if_contains("branchIds");
        // Without a brand filter every rider counts, even one with no branches. With a filter, one
        // branch of that brand is enough, and a rider working in two of them still adds 1.
        bool inScope = brand.isEmpty();
        // The conditional yields a temporary array that lives as long as the loop, so a rider
        // without a branchIds array simply gives no rounds.
        for (const bj::value &id : ids && ids->is_array() ? ids->get_array() : bj::array()) {
            // An id that matches no branch gives nullptr and is passed over.
            const bj::object *branch = branchById(textOf(&id));
            inScope = inScope || (branch && textOf(*branch, "brandId") == brand);
        }
        riders += inScope ? 1 : 0;
    }
    usage["riders"] = riders;
    return jsonReply(200, usage);
}

LoopbackHttpServer::Reply DemoBackend::listBranches(const StaffAccount &account, const Query &query) const
{
    const bj::array list = visibleBranches(account, query.value(QStringLiteral("brandId")).trimmed());
    bj::object page;
    // The full list goes out as a single page, so the total equals the number of entries in
    // content.
    page["totalElements"] = list.size();
    page["content"] = list;
    return jsonReply(200, page);
}

LoopbackHttpServer::Reply DemoBackend::myBranches(const StaffAccount &account, const Query &query) const
{
    bj::object answer;
    answer["branches"] = visibleBranches(account, query.value(QStringLiteral("brandId")).trimmed());
    return jsonReply(200, answer);
}

LoopbackHttpServer::Reply DemoBackend::listBrands(const Query &query) const
{
    // Only the exact text "false" selects inactive brands; a missing parameter or any other text
    // selects active ones. One call returns one group, not both.
    const bool active = query.value(QStringLiteral("active"), QStringLiteral("true")) != u"false";
    bj::array list;
    for (const bj::object &brand : std::as_const(m_brands)) {
        const bj::value *flag = brand.if_contains("isActive");
        // A brand counts as active unless isActive is explicitly false.
        const bool isActive = !flag || !flag->is_bool() || flag->get_bool();
        if (isActive == active) {
            bj::object copy = brand;
            copy["tenantId"] = js(textOf(m_tenant, "id"));
            list.push_back(std::move(copy));
        }
    }
    // The brand list reader takes "content"; the catalog transfer wizard reads "brands".
    bj::object page;
    page["totalElements"] = list.size();
    // content takes a copy and the size is read above while list is still intact; the move into
    // brands has to stay last, or both would see an emptied list.
    page["content"] = list;
    page["brands"] = std::move(list);
    return jsonReply(200, page);
}

LoopbackHttpServer::Reply DemoBackend::businessProfile() const
{
    bj::object profile;
    profile["businessName"] = js(textOf(m_tenant, "name"));
    profile["contactNumber"] = js(textOf(m_tenant, "contactNumber"));
    const bj::value *links = m_tenant.if_contains("socialMediaLinks");
    // A missing or malformed value becomes an empty object, so clients can rely on the type. The
    // explicit bj::value gives both branches of the conditional the same type.
    profile["socialMediaLinks"] = links && links->is_object() ? *links : bj::value(bj::object());
    return jsonReply(200, profile);
}

LoopbackHttpServer::Reply DemoBackend::deliverySettings(const StaffAccount &account, const QString &branchId) const
{
    const bj::object *branch = branchById(branchId);
    if (!branch || !canSeeBranch(account, branchId))
        return message(404, QStringLiteral("Branch not found."));
    bj::object settings;
    settings["branchId"] = js(branchId);
    const bj::value *radius = branch->if_contains("deliveryRadiusKm");
    // The same 5.0 km that the delivery-settings write uses when the body has no radius.
    settings["activeRadiusKm"] = radius && radius->is_number() ? *radius : bj::value(5.0);
    // Each seeded branch has its own fee rule in minor units.
    const bj::value *fee = branch->if_contains("deliveryFee");
    // Named so that rule can refer to it when the branch has no fee object; each field below then
    // falls back by itself.
    const bj::object noFee;
    const bj::object &rule = fee && fee->is_object() ? fee->get_object() : noFee;
    settings["fixedFeeMinor"] = integerOf(rule, "fixedFeeMinor", 15000);
    const bj::value *upto = rule.if_contains("fixedFeeUptoKm");
    // Kept as a double, unlike the two fees, because a distance may have a fraction of a
    // kilometre.
    settings["fixedFeeUptoKm"] = upto && upto->is_number() ? upto->to_number<double>() : 3.0;
    settings["extraFeePerKmMinor"] = integerOf(rule, "extraFeePerKmMinor", 2000);
    settings["active"] = true;
    return jsonReply(200, settings);
}

// ---- Branch and link writes ----------------------------------------------------------------

namespace {

// The four links of a body, each a trimmed https address or null; false when one is not.
bool demoLinksFrom(const bj::object &body, bj::object *links)
{
    // All or nothing for the caller: the first bad link ends the check with false, and links may
    // then be partly filled and must be dropped. Other keys in the body are ignored.
    for (const char *key : {"facebook", "instagram", "tiktok", "youtube"}) {
        const QString text = textOf(body, key).trimmed();
        // A blank link is stored as null and not skipped, so a save replaces all four and can
        // clear one.
        if (text.isEmpty()) {
            (*links)[key] = nullptr;
            continue;
        }
        const QUrl url(text, QUrl::StrictMode);
        // Beyond a strict parse this asks for the https scheme and a host, and refuses addresses
        // with a user name or password before the host. Plain http links fail here.
        if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty())
            return false;
        (*links)[key] = js(text);
    }
    return true;
}

} // namespace

// Checks a branch body and copies it into branch, returning an empty string on success or the
// message for the client. Fields are written as they pass, so a failure leaves branch half
// changed. Callers must hand in an object that is not yet in m_branches.
QString DemoBackend::applyBranchBody(bj::object &branch, const bj::object &body) const
{
    for (const char *key : {"name", "address", "phone", "email"}) {
        const QString text = textOf(body, key).trimmed();
        if (text.isEmpty())
            return QString::fromLatin1(key) + QStringLiteral(" is required.");
        branch[key] = js(text);
    }
    for (const char *key : {"latitude", "longitude", "deliveryRadiusKm"}) {
        const bj::value *number = body.if_contains(key);
        if (!number || !number->is_number())
            return QStringLiteral("%1 must be a number.").arg(QString::fromLatin1(key));
        branch[key] = *number;
    }
    const QString brandId = textOf(body, "brandId").trimmed();
    // The brand is optional: a blank brandId keeps whatever the branch already has, while one that
    // is given must match an entry of m_brands.
    if (!brandId.isEmpty()) {
        bool known = false;
        for (const bj::object &brand : m_brands)
            known = known || textOf(brand, "id") == brandId;
        if (!known)
            return QStringLiteral("Unknown brand.");
        branch["brandId"] = js(brandId);
    }
    // A missing flag means true. An edit that leaves out "active" therefore sets isActive to true,
    // whatever was stored before.
    const auto flag = [&body](const char *key) {
        const bj::value *value = body.if_contains(key);
        return !value || !value->is_bool() || value->get_bool();
    };
    const bool delivery = flag("deliveryEnabled");
    const bool pickup = flag("pickupEnabled");
    // Written here and in fulfillmentSettings below, the same two places writeModes fills, so both
    // must be kept in step.
    branch["deliveryEnabled"] = delivery;
    branch["pickupEnabled"] = pickup;
    bj::object fulfillment;
    fulfillment["deliveryEnabled"] = delivery;
    fulfillment["pickupEnabled"] = pickup;
    branch["fulfillmentSettings"] = std::move(fulfillment);
    branch["isActive"] = flag("active");
    const bj::value *minimum = body.if_contains("minimumOrderValueOverride");
    bj::object minimumOrder;
    // Without a number the override is stored as null, which the minimum order list treats as
    // following the tenant's default. An edit that omits the field thus drops an earlier override.
    minimumOrder["branchOverride"] = minimum && minimum->is_number() ? *minimum : bj::value(nullptr);
    branch["minimumOrderValue"] = std::move(minimumOrder);
    return QString();
}

LoopbackHttpServer::Reply DemoBackend::createBranch(const StaffAccount &account, const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QStringLiteral("Only the tenant owner can add branches."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send the branch as a JSON object."));
    const bj::value *capabilities = m_tenant.if_contains("capabilities");
    const qint64 limit = capabilities && capabilities->is_object()
        ? integerOf(capabilities->get_object(), "maxBranches", 5)
        : 5;
    // The limit counts the branches of all brands together. With a limit of 5, the fifth branch is
    // added when 4 exist, and the next request gets 409.
    if (m_branches.size() >= limit)
        return message(409, QStringLiteral("The branches limit has been reached."));
    // Built outside m_branches, so a body that fails halfway leaves no trace in the list.
    bj::object branch;
    branch["id"] = js(newUuid());
    const QString problem = applyBranchBody(branch, *body);
    if (!problem.isEmpty())
        return message(400, problem);
    m_openingSlots.insert(textOf(branch, "id"), bj::array());
    m_branches.append(branch);
    say(QStringLiteral("branch added: %1").arg(textOf(branch, "name")));
    return jsonReply(201, branch);
}

LoopbackHttpServer::Reply DemoBackend::updateBranch(const StaffAccount &account, const QString &branchId,
                                                    const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QStringLiteral("Only the tenant owner can edit branches."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send the branch as a JSON object."));
    for (bj::object &branch : m_branches) {
        if (textOf(branch, "id") != branchId)
            continue;
        // Edits a copy of the stored branch: a failed check leaves the original alone, and keys
        // applyBranchBody does not touch, such as id and deliveryFee, are carried over.
        bj::object changed = branch;
        const QString problem = applyBranchBody(changed, *body);
        if (!problem.isEmpty())
            return message(400, problem);
        // Assigned in place, so the branch keeps its position in the lists. changed is moved from
        // here, which is why the reply uses branch.
        branch = std::move(changed);
        return jsonReply(200, branch);
    }
    return message(404, QStringLiteral("Branch not found."));
}

LoopbackHttpServer::Reply DemoBackend::replaceProfileLinks(const StaffAccount &account, const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QStringLiteral("Only the tenant owner can edit the business profile."));
    const std::optional<bj::object> body = bodyObject(request.body);
    bj::object links;
    // The test for a body must come first, as *body needs a value. An unreadable body and a bad
    // link share the same reply.
    if (!body || !demoLinksFrom(*body, &links))
        return message(400, QStringLiteral("Use absolute https links."));
    m_tenant["socialMediaLinks"] = links;
    return jsonReply(200, links);
}

LoopbackHttpServer::Reply DemoBackend::replaceBrandLinks(const StaffAccount &account, const QString &brandId,
                                                         const Request &request)
{
    // A manager may edit just the brand on their own account. This runs before the brand is looked
    // up, so other callers get 403 whether or not the brand exists.
    const bool allowed = account.role == u"TENANT_OWNER"
        || (account.role == u"BRANCH_MANAGER" && account.brandId == brandId);
    if (!allowed)
        return message(403, QStringLiteral("You may not edit this brand's links."));
    const std::optional<bj::object> body = bodyObject(request.body);
    bj::object links;
    if (!body || !demoLinksFrom(*body, &links))
        return message(400, QStringLiteral("Use absolute https links."));
    for (bj::object &brand : m_brands) {
        if (textOf(brand, "id") == brandId) {
            // Replaces the links alone and answers with the whole brand, whereas the profile write
            // answers with just the links.
            brand["socialMediaLinks"] = links;
            return jsonReply(200, brand);
        }
    }
    return message(404, QStringLiteral("Brand not found."));
}

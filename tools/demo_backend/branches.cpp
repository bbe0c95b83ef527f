#include "demo_backend.h"

#include "demo_json.h"

using namespace demo;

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
}

// ---- Scope ---------------------------------------------------------------------------------

const bj::object *DemoBackend::branchById(const QString &id) const
{
    for (const bj::object &branch : m_branches) {
        if (textOf(branch, "id") == id)
            return &branch;
    }
    return nullptr;
}

bool DemoBackend::canSeeBranch(const StaffAccount &account, const QString &branchId) const
{
    if (!branchById(branchId))
        return false;
    return account.role == u"TENANT_OWNER" || account.branchIds.contains(branchId);
}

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
    answer["slots"] = m_openingSlots.value(branchId);
    return jsonReply(200, answer);
}

// ---- Tenant, brands and branches -----------------------------------------------------------

LoopbackHttpServer::Reply DemoBackend::tenantCapabilities() const
{
    bj::value capabilities = m_tenant.contains("capabilities") ? m_tenant.at("capabilities") : bj::object();
    if (!capabilities.is_object())
        capabilities = bj::object();
    capabilities.get_object()["tenantId"] = js(textOf(m_tenant, "id"));
    return jsonReply(200, capabilities);
}

LoopbackHttpServer::Reply DemoBackend::onboardingUsage(const Query &query) const
{
    const QString brand = query.value(QStringLiteral("brandId")).trimmed();
    const auto inBrand = [&brand](const QString &brandId) { return brand.isEmpty() || brandId == brand; };
    qint64 branches = 0;
    for (const bj::object &branch : std::as_const(m_branches))
        branches += inBrand(textOf(branch, "brandId")) ? 1 : 0;
    const auto staffWithRole = [&](const char *role) {
        qint64 n = 0;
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
        bool inScope = brand.isEmpty();
        for (const bj::value &id : ids && ids->is_array() ? ids->get_array() : bj::array()) {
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
    const bool active = query.value(QStringLiteral("active"), QStringLiteral("true")) != u"false";
    bj::array list;
    for (const bj::object &brand : std::as_const(m_brands)) {
        const bj::value *flag = brand.if_contains("isActive");
        const bool isActive = !flag || !flag->is_bool() || flag->get_bool();
        if (isActive == active) {
            bj::object copy = brand;
            copy["tenantId"] = js(textOf(m_tenant, "id"));
            list.push_back(std::move(copy));
        }
    }
    bj::object page;
    page["totalElements"] = list.size();
    page["content"] = std::move(list);
    return jsonReply(200, page);
}

LoopbackHttpServer::Reply DemoBackend::businessProfile() const
{
    bj::object profile;
    profile["businessName"] = js(textOf(m_tenant, "name"));
    profile["contactNumber"] = js(textOf(m_tenant, "contactNumber"));
    profile["socialMediaLinks"] = bj::object();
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
    settings["activeRadiusKm"] = radius && radius->is_number() ? *radius : bj::value(5.0);
    settings["fixedFeeMinor"] = 15000;
    settings["fixedFeeUptoKm"] = 3.0;
    settings["extraFeePerKmMinor"] = 2000;
    settings["active"] = true;
    return jsonReply(200, settings);
}

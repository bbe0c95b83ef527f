#include "demo_backend.h"

#include "demo_json.h"

#include <cmath>

using namespace demo;

namespace {

bool demoSettingsMayRead(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

// A seeded amount in rupees as minor units; null stays null.
bj::value demoSettingsMinor(const bj::value *major)
{
    if (!major || !major->is_number())
        return nullptr;
    return qint64(std::llround(major->to_number<double>() * 100));
}

bj::value demoSettingsMajor(const bj::value *major)
{
    if (!major || !major->is_number())
        return nullptr;
    return major->to_number<double>();
}

} // namespace

// The settings page's reads of one branch and of the tenant: fulfillment modes and the minimum
// order (a tenant default with per-branch overrides). Owners see every branch, managers theirs.
void DemoBackend::addBranchSettingsRoutes()
{
    addRoute("GET", {"admin", "branches", "*", "fulfillment-settings"}, Access::signedIn, [this](const Call &call) {
        const QString branchId = call.path[2];
        const bj::object *branch = branchById(branchId);
        if (!branch || !canSeeBranch(*call.account, branchId))
            return message(404, QStringLiteral("Branch not found."));
        const bj::value *modes = branch->if_contains("fulfillmentSettings");
        const bj::object none;
        const bj::object &settings = modes && modes->is_object() ? modes->get_object() : none;
        bj::object answer;
        answer["branchId"] = js(branchId);
        // Only an explicit false turns a mode off.
        const auto enabled = [&settings](const char *key) {
            const bj::value *flag = settings.if_contains(key);
            return !(flag && flag->is_bool() && !flag->get_bool());
        };
        answer["deliveryEnabled"] = enabled("deliveryEnabled");
        answer["pickupEnabled"] = enabled("pickupEnabled");
        return jsonReply(200, answer);
    });
    addRoute("GET", {"admin", "minimum-order-value"}, Access::signedIn, [this](const Call &call) {
        if (!demoSettingsMayRead(*call.account))
            return message(403, QStringLiteral("You do not have access to minimum order settings."));
        const bj::value *major = m_tenant.if_contains("minimumOrderValue");
        bj::object answer;
        answer["minimumOrderValue"] = demoSettingsMajor(major);
        answer["minimumOrderValueMinor"] = demoSettingsMinor(major);
        answer["source"] = "TENANT_DEFAULT";
        return jsonReply(200, answer);
    });
    addRoute("GET", {"admin", "minimum-order-value", "branches"}, Access::signedIn, [this](const Call &call) {
        if (!demoSettingsMayRead(*call.account))
            return message(403, QStringLiteral("You do not have access to minimum order settings."));
        const bj::value *tenantDefault = m_tenant.if_contains("minimumOrderValue");
        const double fallback = tenantDefault && tenantDefault->is_number() ? tenantDefault->to_number<double>() : 0;
        bj::array list;
        for (const bj::value &entry : visibleBranches(*call.account, QString())) {
            const bj::object &branch = entry.get_object();
            const bj::value *minimum = branch.if_contains("minimumOrderValue");
            const bj::value *branchOverride = minimum && minimum->is_object() ? minimum->get_object().if_contains("branchOverride")
                                                                              : nullptr;
            const bool overridden = branchOverride && branchOverride->is_number();
            const double effective = overridden ? branchOverride->to_number<double>() : fallback;
            bj::object record;
            record["branchId"] = js(textOf(branch, "id"));
            record["branchName"] = js(textOf(branch, "name"));
            record["branchOverride"] = demoSettingsMajor(branchOverride);
            record["branchOverrideMinor"] = demoSettingsMinor(branchOverride);
            record["effectiveValue"] = effective;
            record["effectiveValueMinor"] = qint64(std::llround(effective * 100));
            record["source"] = overridden ? "BRANCH_OVERRIDE" : (fallback > 0 ? "TENANT_DEFAULT" : "DISABLED");
            list.push_back(std::move(record));
        }
        bj::object answer;
        answer["branches"] = std::move(list);
        return jsonReply(200, answer);
    });
}

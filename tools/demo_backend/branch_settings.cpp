/*
 * Registers the routes through which the settings pages read and change a branch's fulfillment
 * modes, minimum order, delivery fee and opening slots, along with the tenant's default minimum
 * order. Each handler settles the caller's role or branch scope first, then checks the body if it
 * takes one, and then works directly on m_tenant, m_branches or m_openingSlots. The writes to one
 * branch share branchToWrite, which both authorises the caller and finds the branch; the two mode
 * writes also share modesOf for checking and writeModes for storing. Minimum orders are stored in
 * major units and delivery fees in minor units, so the two must not be mixed.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <cmath>

using namespace demo;

namespace {

// Looks at the role alone, so a handler for a single branch must also ask canSeeBranch. The write
// handlers use it too, despite its name.
bool demoSettingsMayRead(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

// A seeded amount in rupees as minor units; null stays null.
bj::value demoSettingsMinor(const bj::value *major)
{
    // A missing key, a JSON null and a value of another type all come out as null, so callers can
    // pass the result of if_contains unchecked.
    if (!major || !major->is_number())
        return nullptr;
    // Rounds instead of truncating because the product may fall just below the whole number: 19.99
    // * 100 is 1998.999... in a double, which a plain cast would turn into 1998 and llround turns
    // into 1999.
    return qint64(std::llround(major->to_number<double>() * 100));
}

// The counterpart of demoSettingsMinor with the same null rule, so the two fields of an answer are
// either both numbers or both null. An amount stored as an integer is answered as a double.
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
        // An existing branch outside the caller's scope gets the same 404 as an unknown id, so the
        // reply does not tell the two apart.
        if (!branch || !canSeeBranch(*call.account, branchId))
            return message(404, QStringLiteral("Branch not found."));
        const bj::value *modes = branch->if_contains("fulfillmentSettings");
        // Must be a named local: settings below is a reference and would point to it when the
        // branch has no usable fulfillmentSettings object.
        const bj::object none;
        const bj::object &settings = modes && modes->is_object() ? modes->get_object() : none;
        bj::object answer;
        answer["branchId"] = js(branchId);
        // Only an explicit false turns a mode off.
        const auto enabled = [&settings](const char *key) {
            // A missing flag or one that is not a bool counts as on. A branch storing just
            // deliveryEnabled = false therefore answers delivery false and pickup true.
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
        // Without a numeric tenant default the fallback is 0, which the source field below reports
        // as DISABLED for branches that have no override.
        const double fallback = tenantDefault && tenantDefault->is_number() ? tenantDefault->to_number<double>() : 0;
        bj::array list;
        // The empty filter means every brand. The loop runs over copies, so nothing done to an
        // entry here would reach m_branches.
        for (const bj::value &entry : visibleBranches(*call.account, QString())) {
            const bj::object &branch = entry.get_object();
            const bj::value *minimum = branch.if_contains("minimumOrderValue");
            // The amount sits one level down, inside the minimumOrderValue object. "No override"
            // has two stored forms: the object is absent after a DELETE, or branchOverride is null
            // after a branch save without an amount.
            const bj::value *branchOverride = minimum && minimum->is_object() ? minimum->get_object().if_contains("branchOverride")
                                                                              : nullptr;
            const bool overridden = branchOverride && branchOverride->is_number();
            // With a tenant default of 500, a branch without an override gets 500, 50000 minor
            // units and TENANT_DEFAULT. An override of 0 is still a number, so it wins and gives 0
            // with BRANCH_OVERRIDE.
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

    // ---- Writes: owners everywhere, managers on their own branches -----------------------------
    const auto branchToWrite = [this](const Call &call) -> bj::object * {
        // A refused role, a branch out of scope and an unknown id all end in nullptr, which the
        // callers turn into one 404. The returned pointer leads into m_branches itself, so edits
        // through it take effect at once; it must not be kept beyond the request, since adding a
        // branch can move the elements. Routes capture this lambda by value because the local is
        // gone once registration returns.
        if (!demoSettingsMayRead(*call.account) || !canSeeBranch(*call.account, call.path[2]))
            return nullptr;
        for (bj::object &branch : m_branches) {
            if (textOf(branch, "id") == call.path[2])
                return &branch;
        }
        return nullptr;
    };
    addRoute("PUT", {"admin", "branches", "*", "delivery-settings"}, Access::signedIn, [branchToWrite](const Call &call) {
        bj::object *branch = branchToWrite(call);
        const std::optional<bj::object> body = bodyObject(call.request.body);
        if (!branch)
            return message(404, QStringLiteral("Branch not found."));
        if (!body)
            return message(400, QStringLiteral("Invalid delivery settings."));
        // Fields left out of the body take the given default, not the stored value, so a client
        // has to send the whole rule. A body with just fixedFeeMinor = 12000 stores radius 5.0,
        // limit 3.0 and an extra fee of 0.
        const auto number = [&body](const char *key, double fallback) {
            const bj::value *v = body->if_contains(key);
            return v && v->is_number() ? v->to_number<double>() : fallback;
        };
        (*branch)["deliveryRadiusKm"] = number("activeRadiusKm", 5.0);
        bj::object fee;
        // Fees arrive in minor units already, so they are rounded to a whole number but not
        // multiplied by 100 as the minimum orders are.
        fee["fixedFeeMinor"] = qint64(std::llround(number("fixedFeeMinor", 0)));
        fee["fixedFeeUptoKm"] = number("fixedFeeUptoKm", 3.0);
        fee["extraFeePerKmMinor"] = qint64(std::llround(number("extraFeePerKmMinor", 0)));
        (*branch)["deliveryFee"] = fee;
        // Starts from a copy of the stored rule, so the additions below reach the reply without
        // ending up in the branch's deliveryFee.
        bj::object answer = fee;
        answer["branchId"] = js(textOf(*branch, "id"));
        answer["activeRadiusKm"] = number("activeRadiusKm", 5.0);
        answer["active"] = true;
        return jsonReply(200, answer);
    });
    // The modes are stored twice, inside fulfillmentSettings and as flags on the branch itself,
    // and applyBranchBody does the same. The fulfillment-settings read uses the nested pair, so
    // changing one place alone would make the two disagree.
    const auto writeModes = [](bj::object &branch, bool delivery, bool pickup) {
        bj::object modes;
        modes["deliveryEnabled"] = delivery;
        modes["pickupEnabled"] = pickup;
        branch["fulfillmentSettings"] = modes;
        branch["deliveryEnabled"] = delivery;
        branch["pickupEnabled"] = pickup;
        bj::object answer = modes;
        answer["branchId"] = js(textOf(branch, "id"));
        return answer;
    };
    // Accepts a body only if both flags are present as bools and at least one is true. The outputs
    // are filled before that last test, so a caller must not use them after a false result.
    const auto modesOf = [](const std::optional<bj::object> &body, bool *delivery, bool *pickup) {
        if (!body)
            return false;
        const bj::value *d = body->if_contains("deliveryEnabled");
        const bj::value *p = body->if_contains("pickupEnabled");
        if (!d || !p || !d->is_bool() || !p->is_bool())
            return false;
        *delivery = d->get_bool();
        *pickup = p->get_bool();
        return *delivery || *pickup;
    };
    addRoute("PUT", {"admin", "branches", "*", "fulfillment-settings"}, Access::signedIn,
             [branchToWrite, writeModes, modesOf](const Call &call) {
                 bj::object *branch = branchToWrite(call);
                 if (!branch)
                     return message(404, QStringLiteral("Branch not found."));
                 bool delivery = true;
                 bool pickup = true;
                 // Checked before writeModes runs, so a refused body leaves the branch unchanged.
                 if (!modesOf(bodyObject(call.request.body), &delivery, &pickup))
                     return message(400, QStringLiteral("At least one fulfillment mode must be enabled"));
                 return jsonReply(200, writeModes(*branch, delivery, pickup));
             });
    addRoute("PUT", {"admin", "branches", "fulfillment-settings"}, Access::signedIn,
             [this, writeModes, modesOf](const Call &call) {
                 // No branch is named in this path, so branchToWrite does not fit: the role is
                 // checked once here and the scope for each branch in the loop.
                 if (!demoSettingsMayRead(*call.account))
                     return message(403, QStringLiteral("You do not have access to fulfillment settings."));
                 const std::optional<bj::object> body = bodyObject(call.request.body);
                 bool delivery = true;
                 bool pickup = true;
                 if (!modesOf(body, &delivery, &pickup))
                     return message(400, QStringLiteral("At least one fulfillment mode must be enabled"));
                 // A missing or empty brandId applies the modes to every branch the caller can
                 // see.
                 const QString brandId = body ? textOf(*body, "brandId") : QString();
                 bj::array updated;
                 for (bj::object &branch : m_branches) {
                     // Branches out of scope are skipped without an error. The reply lists just
                     // the changed ones, and the list can be empty with status 200.
                     if (!canSeeBranch(*call.account, textOf(branch, "id")))
                         continue;
                     if (!brandId.isEmpty() && textOf(branch, "brandId") != brandId)
                         continue;
                     updated.push_back(writeModes(branch, delivery, pickup));
                 }
                 bj::object answer;
                 answer["branches"] = std::move(updated);
                 return jsonReply(200, answer);
             });
    addRoute("PUT", {"admin", "minimum-order-value"}, Access::signedIn, [this](const Call &call) {
        // Stricter than the read of the same path: a manager may see the default but not change
        // it, as it reaches every branch without an override.
        if (call.account->role != u"TENANT_OWNER")
            return message(403, QStringLiteral("Only the owner changes the default minimum order."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        const bj::value *value = body ? body->if_contains("minimumOrderValue") : nullptr;
        // Zero passes. As the tenant default it makes the branch list report DISABLED wherever
        // there is no override.
        if (!value || !value->is_number() || value->to_number<double>() < 0)
            return message(400, QStringLiteral("Invalid minimum order value."));
        m_tenant["minimumOrderValue"] = value->to_number<double>();
        bj::object answer;
        answer["minimumOrderValue"] = value->to_number<double>();
        answer["minimumOrderValueMinor"] = qint64(std::llround(value->to_number<double>() * 100));
        return jsonReply(200, answer);
    });
    addRoute("PUT", {"admin", "branches", "*", "minimum-order-value"}, Access::signedIn, [branchToWrite](const Call &call) {
        bj::object *branch = branchToWrite(call);
        if (!branch)
            return message(404, QStringLiteral("Branch not found."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        // Points into body, so body has to stay alive until the last use of value.
        const bj::value *value = body ? body->if_contains("minimumOrderValue") : nullptr;
        if (!value || !value->is_number() || value->to_number<double>() < 0)
            return message(400, QStringLiteral("Invalid minimum order value."));
        // Keeps the nested shape that the branch list looks for; a bare number under
        // minimumOrderValue would be read as no override. Zero is accepted and is a real override,
        // unlike a cleared one.
        bj::object minimum;
        minimum["branchOverride"] = value->to_number<double>();
        (*branch)["minimumOrderValue"] = minimum;
        bj::object answer = minimum;
        answer["branchId"] = js(textOf(*branch, "id"));
        return jsonReply(200, answer);
    });
    // Clearing the override: the branch follows the tenant's default again.
    addRoute("DELETE", {"admin", "branches", "*", "minimum-order-value"}, Access::signedIn, [branchToWrite](const Call &call) {
        bj::object *branch = branchToWrite(call);
        if (!branch)
            return message(404, QStringLiteral("Branch not found."));
        // Erasing a key that is not there does nothing, so repeating the request gives the same
        // reply.
        branch->erase("minimumOrderValue");
        return noContent();
    });
    addRoute("PUT", {"admin", "branches", "*", "opening-slots"}, Access::signedIn, [this, branchToWrite](const Call &call) {
        bj::object *branch = branchToWrite(call);
        if (!branch)
            return message(404, QStringLiteral("Branch not found."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        const bj::value *slots = body ? body->if_contains("slots") : nullptr;
        if (!slots || !slots->is_array())
            return message(400, QStringLiteral("Invalid opening slots."));
        // Slots are kept in their own map under the branch id, not in the branch object, and
        // replace the earlier list as a whole. The openingSlots handler reads them back from
        // there.
        m_openingSlots.insert(call.path[2], slots->get_array());
        bj::object answer;
        answer["branchId"] = js(call.path[2]);
        answer["slots"] = slots->get_array();
        return jsonReply(200, answer);
    });
}

// Loyalty and automatic order progression: the tenant's loyalty programme with branches that
// switch it off for themselves, and each branch's automatic progression with its stage wait.
// Writes stick for the run.

#include "demo_backend.h"
#include "demo_json.h"

#include <QUuid>

// Loads the automation seed into the members and stops at the first bad entry with *error set. The
// seed must already be an object, since get_object requires it. The loyalty object is mandatory;
// either list may be missing, which leaves its map empty. After a false result the entries read so
// far remain, so the members must not be taken as a complete load.
bool DemoBackend::readAutomationSeed(const bj::value &seed, QString *error)
{
    const bj::object &root = seed.get_object();
    const bj::value *loyalty = root.if_contains("loyalty");
    if (!loyalty || !loyalty->is_object()) {
        *error = QStringLiteral("automation.json: loyalty must be an object");
        return false;
    }
    m_loyaltySettings = loyalty->get_object();
    m_branchLoyalty.clear();
    if (const bj::value *list = root.if_contains("branchLoyaltyOverrides"); list && list->is_array()) {
        for (const bj::value &entry : list->get_array()) {
            if (!entry.is_object() || !entry.get_object().if_contains("enabled") || !entry.get_object().at("enabled").is_bool()) {
                *error = QStringLiteral("automation.json: a branch loyalty override needs a branchId and enabled");
                return false;
            }
            // A branch listed twice ends with its last entry, because insert replaces the value
            // under the same key.
            m_branchLoyalty.insert(textOf(entry.get_object(), "branchId"), entry.get_object().at("enabled").get_bool());
        }
    }
    m_autoStage.clear();
    if (const bj::value *list = root.if_contains("autoStage"); list && list->is_array()) {
        for (const bj::value &entry : list->get_array()) {
            const bj::object *setting = entry.if_object();
            // The types are checked before the values are read below. The minutes must be written
            // as a whole number: 15 passes, while 15.0 is parsed as a double and refused.
            if (!setting || !setting->if_contains("enabled") || !setting->at("enabled").is_bool()
                || !setting->if_contains("stageTimeoutMinutes") || !setting->at("stageTimeoutMinutes").is_int64()) {
                *error = QStringLiteral("automation.json: an autoStage entry needs enabled and stageTimeoutMinutes");
                return false;
            }
            m_autoStage.insert(textOf(*setting, "branchId"),
                               {setting->at("enabled").get_bool(), setting->at("stageTimeoutMinutes").get_int64()});
        }
    }
    return true;
}

// Describes one branch's setting for the reading route and both writing routes, so all three
// answer in the same shape. An unknown branch gets an empty name and brand.
bj::object DemoBackend::autoStageRecord(const QString &branchId) const
{
    const bj::object *branch = branchById(branchId);
    // A branch with nothing stored is reported as switched off with a wait of 15 minutes.
    const AutoStage stage = m_autoStage.value(branchId, AutoStage{false, 15});
    bj::object record;
    record["branchId"] = js(branchId);
    record["branchName"] = js(branch ? textOf(*branch, "name") : QString());
    record["brandId"] = js(branch ? textOf(*branch, "brandId") : QString());
    record["enabled"] = stage.enabled;
    record["stageTimeoutMinutes"] = stage.minutes;
    record["updatedAt"] = "2026-12-01T09:00:00Z";
    return record;
}

void DemoBackend::addAutomationRoutes()
{
    addRoute("GET", {"admin", "loyalty", "settings"}, Access::signedIn,
             [this](const Call &) { return jsonReply(200, m_loyaltySettings); });
    addRoute("GET", {"admin", "branches", "*", "loyalty-settings"}, Access::signedIn, [this](const Call &call) {
        // The index counts path segments from 0, so 2 is the wildcard after admin and branches.
        const QString id = call.path.value(2);
        // A branch outside the account's view is answered as not found, not as forbidden.
        if (!canSeeBranch(*call.account, id))
            return message(404, QStringLiteral("Branch not found."));
        // Only a stored boolean true switches the programme on; a missing or differently typed
        // value counts as off.
        const bool tenantOn = m_loyaltySettings.if_contains("enabled") && m_loyaltySettings.at("enabled") == true;
        const auto own = m_branchLoyalty.constFind(id);
        bj::object out;
        out["branchId"] = js(id);
        out["enabled"] = own != m_branchLoyalty.constEnd() ? *own : tenantOn;
        // The branch can switch the programme off for itself but cannot switch it on against the
        // tenant. With the tenant off and an override of true, enabled is true and
        // effectiveEnabled false; with the tenant on and no override, both are true.
        out["effectiveEnabled"] = tenantOn && (own == m_branchLoyalty.constEnd() || *own);
        out["source"] = own != m_branchLoyalty.constEnd() ? "BRANCH_OVERRIDE" : "TENANT_DEFAULT";
        return jsonReply(200, out);
    });
    // The programme as sent, over what was stored; a missing expiry keeps no expiry.
    addRoute("PUT", {"admin", "loyalty", "settings"}, Access::signedIn, [this](const Call &call) {
        if (call.account->role != u"TENANT_OWNER" && call.account->role != u"BRANCH_MANAGER")
            return message(403, QStringLiteral("Only owners and managers change loyalty settings."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        if (!body)
            return message(400, QStringLiteral("A loyalty settings object is required."));
        // Errors are gathered instead of returned one by one, so a single reply names each field
        // that failed.
        bj::object errors;
        const bj::value *enabled = body->if_contains("enabled");
        if (!enabled || !enabled->is_bool())
            errors["enabled"] = "Must be true or false.";
        const bj::value *modes = body->if_contains("redemptionModes");
        if (!modes || !modes->is_array())
            errors["redemptionModes"] = "Must be a list.";
        // False for a missing map, a missing key or a value that is not a number, as well as for 0
        // and below; 0.5 passes. The is_number test must precede to_number, which fails on other
        // kinds.
        const auto positive = [](const bj::value *map, const char *key) {
            const bj::value *value = map && map->is_object() ? map->get_object().if_contains(key) : nullptr;
            return value && value->is_number() && value->to_number<double>() > 0;
        };
        if (!positive(body->if_contains("earning"), "spendAmount") || !positive(body->if_contains("earning"), "points"))
            errors["earning"] = "Spend amount and points must be above 0.";
        if (!errors.empty()) {
            bj::object out;
            out["message"] = "Invalid loyalty settings.";
            out["errors"] = std::move(errors);
            return jsonReply(400, out);
        }
        // Starting from an empty object makes this a replacement, not a merge: a listed key that
        // the body leaves out vanishes from the stored programme, and keys outside the list are
        // dropped.
        bj::object stored;
        for (const char *key : {"enabled", "redemptionModes", "earning", "discountRedemption", "pointsExpiryMonths"}) {
            if (const bj::value *value = body->if_contains(key))
                stored[key] = *value;
        }
        // Reached only when no error was found, so a refused request leaves the previous programme
        // untouched.
        m_loyaltySettings = std::move(stored);
        return jsonReply(200, m_loyaltySettings);
    });
    addRoute("PUT", {"admin", "branches", "*", "loyalty-settings"}, Access::signedIn, [this](const Call &call) {
        const QString id = call.path.value(2);
        if (!canSeeBranch(*call.account, id))
            return message(404, QStringLiteral("Branch not found."));
        if (call.account->role != u"TENANT_OWNER" && call.account->role != u"BRANCH_MANAGER")
            return message(403, QStringLiteral("Only owners and managers change loyalty settings."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        // An unreadable body and a missing key both end as a null pointer and get the same 400.
        const bj::value *enabled = body ? body->if_contains("enabled") : nullptr;
        if (!enabled || !enabled->is_bool())
            return message(400, QStringLiteral("enabled must be true or false."));
        // Saving the value the tenant already has still creates an override, so the branch is then
        // reported as BRANCH_OVERRIDE and its enabled value stops following the tenant's.
        m_branchLoyalty.insert(id, enabled->get_bool());
        const bool tenantOn = m_loyaltySettings.if_contains("enabled") && m_loyaltySettings.at("enabled") == true;
        bj::object out;
        out["branchId"] = js(id);
        out["enabled"] = enabled->get_bool();
        // Must follow the same rule as the reading route above, or a client would see the value
        // change on its next read.
        out["effectiveEnabled"] = tenantOn && enabled->get_bool();
        out["source"] = "BRANCH_OVERRIDE";
        return jsonReply(200, out);
    });

    addRoute("GET", {"admin", "orders", "auto-stage-settings"}, Access::signedIn, [this](const Call &call) {
        const QString brandId = call.query.value(QStringLiteral("brandId")).trimmed();
        // fromString gives a null UUID for text it cannot parse. A blank brandId skips this test
        // and means all brands.
        if (!brandId.isEmpty() && QUuid::fromString(brandId).isNull())
            return message(400, QStringLiteral("brandId must be a UUID."));
        bj::array branches;
        for (const bj::object &branch : std::as_const(m_branches)) {
            const QString id = textOf(branch, "id");
            // Branches outside the account's view are left out silently, so the list can be empty
            // and the reply is still 200.
            if (!canSeeBranch(*call.account, id))
                continue;
            if (!brandId.isEmpty() && textOf(branch, "brandId") != brandId)
                continue;
            branches.push_back(autoStageRecord(id));
        }
        bj::object out;
        out["tenantId"] = js(textOf(m_tenant, "id"));
        out["brandId"] = brandId.isEmpty() ? bj::value(nullptr) : bj::value(js(brandId));
        out["branches"] = std::move(branches);
        return jsonReply(200, out);
    });
    addRoute("PUT", {"admin", "orders", "auto-stage-settings", "branches", "*"}, Access::signedIn, [this](const Call &call) {
        // Segment 4 is the wildcard after admin, orders, auto-stage-settings and branches.
        const QString id = call.path.value(4);
        if (!canSeeBranch(*call.account, id))
            return message(404, QStringLiteral("Branch not found."));
        if (call.account->role != u"TENANT_OWNER" && call.account->role != u"BRANCH_MANAGER")
            return message(403, QStringLiteral("Only owners and managers change automatic order progression."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        bj::object errors;
        const bj::value *enabled = body ? body->if_contains("enabled") : nullptr;
        const bj::value *minutes = body ? body->if_contains("stageTimeoutMinutes") : nullptr;
        if (!enabled || !enabled->is_bool())
            errors["enabled"] = "Must be true or false.";
        // Both ends of the range are allowed: 1 and 1440, a full day, pass, while 0 and 1441 do
        // not. The null and type tests come first because get_int64 needs a value of that kind.
        if (!minutes || !minutes->is_int64() || minutes->get_int64() < 1 || minutes->get_int64() > 1440)
            errors["stageTimeoutMinutes"] = "Must be a whole number of minutes from 1 to 1440.";
        if (!errors.empty()) {
            bj::object out;
            out["message"] = "Invalid automatic order progression settings.";
            out["errors"] = std::move(errors);
            return jsonReply(400, out);
        }
        // Both pointers are known to be set here, since a null one would have put an entry into
        // errors.
        m_autoStage.insert(id, {enabled->get_bool(), minutes->get_int64()});
        return jsonReply(200, autoStageRecord(id));
    });
    // The caller's whole scope at once: every branch the account sees, of one brand when given.
    addRoute("PUT", {"admin", "orders", "auto-stage-settings", "bulk"}, Access::signedIn, [this](const Call &call) {
        // No single branch is named, so the role is checked first and visibility is applied per
        // branch in the loop below.
        if (call.account->role != u"TENANT_OWNER" && call.account->role != u"BRANCH_MANAGER")
            return message(403, QStringLiteral("Only owners and managers change automatic order progression."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        const bj::value *enabled = body ? body->if_contains("enabled") : nullptr;
        const bj::value *minutes = body ? body->if_contains("stageTimeoutMinutes") : nullptr;
        const bj::value *everywhere = body ? body->if_contains("applyToAllBranches") : nullptr;
        const bj::value *brand = body ? body->if_contains("brandId") : nullptr;
        bj::object errors;
        if (!enabled || !enabled->is_bool())
            errors["enabled"] = "Must be true or false.";
        if (!minutes || !minutes->is_int64() || minutes->get_int64() < 1 || minutes->get_int64() > 1440)
            errors["stageTimeoutMinutes"] = "Must be a whole number of minutes from 1 to 1440.";
        // The caller has to state the wide reach outright; leaving the key out or sending false
        // refuses the request.
        if (!everywhere || *everywhere != true)
            errors["applyToAllBranches"] = "Must be true.";
        const QString brandId = brand && brand->is_string() ? textOf(*body, "brandId") : QString();
        // A brandId that is present must be valid: null, an empty string and a number are all
        // refused. Past the error check an empty brandId therefore means that the key was absent,
        // and a mistyped brand cannot widen the change to all brands.
        if (brand && (!brand->is_string() || QUuid::fromString(brandId).isNull()))
            errors["brandId"] = "Must be a UUID.";
        if (!errors.empty()) {
            bj::object out;
            out["message"] = "Invalid automatic order progression settings.";
            out["errors"] = std::move(errors);
            return jsonReply(400, out);
        }
        bj::array branches;
        for (const bj::object &branch : std::as_const(m_branches)) {
            const QString id = textOf(branch, "id");
            if (!canSeeBranch(*call.account, id) || (!brandId.isEmpty() && textOf(branch, "brandId") != brandId))
                continue;
            // The setting is stored before the record is built, because autoStageRecord reads it
            // back from m_autoStage.
            m_autoStage.insert(id, {enabled->get_bool(), minutes->get_int64()});
            branches.push_back(autoStageRecord(id));
        }
        bj::object out;
        out["tenantId"] = js(textOf(m_tenant, "id"));
        out["applyToAllBranches"] = true;
        // The count is taken before the array is moved into the reply on the next line; afterwards
        // it would be lost. It is 0 when no branch matched.
        out["updatedBranchCount"] = std::int64_t(branches.size());
        out["branches"] = std::move(branches);
        return jsonReply(200, out);
    });
}

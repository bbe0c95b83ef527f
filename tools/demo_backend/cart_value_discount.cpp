// The cart value discount: the tenant's default rule and the branches' own rules. Amounts are
// major units as real numbers; writes stick for the run and the branch list follows them.

#include "demo_backend.h"
#include "demo_json.h"

namespace {

// The four fields a rule holds, from a request body or a seed entry; none when one is unusable.
std::optional<bj::object> cartDiscountRuleOf(const bj::object &body, QString *problem)
{
    // Checks the fields in order and stops at the first bad one, with the reason in `problem`; on
    // success `problem` is left untouched. The rule is built anew, so other keys in the input,
    // such as a seed entry's branchId, are not carried into it.
    const bj::value *enabled = body.if_contains("enabled");
    const bj::value *minimum = body.if_contains("minimumCartValue");
    const bj::value *percent = body.if_contains("discountPercent");
    const bj::value *cap = body.if_contains("maximumDiscount");
    if (!enabled || !enabled->is_bool()) {
        *problem = QStringLiteral("enabled must be true or false.");
        return std::nullopt;
    }
    if (!minimum || !minimum->is_number() || minimum->to_number<double>() < 0) {
        *problem = QStringLiteral("Minimum cart value must be zero or more.");
        return std::nullopt;
    }
    // Only a JSON integer passes: 10 is accepted, 10.5 is not. The amounts, by contrast, may be
    // whole or fractional.
    if (!percent || !percent->is_int64() || percent->get_int64() < 1 || percent->get_int64() > 100) {
        *problem = QStringLiteral("Discount percent must be a whole number from 1 to 100.");
        return std::nullopt;
    }
    // The only optional field: absent or null means no cap, while 0 is refused.
    if (cap && !cap->is_null() && (!cap->is_number() || cap->to_number<double>() <= 0)) {
        *problem = QStringLiteral("Maximum discount must be more than zero.");
        return std::nullopt;
    }
    bj::object rule;
    rule["enabled"] = enabled->get_bool();
    // Stored as a real number even when a whole one was sent, so replies hold one number kind for
    // amounts.
    rule["minimumCartValue"] = minimum->to_number<double>();
    rule["discountPercent"] = percent->get_int64();
    rule["maximumDiscount"] = cap && !cap->is_null() ? bj::value(cap->to_number<double>()) : bj::value(nullptr);
    rule["currency"] = "PKR";
    return rule;
}

} // namespace

// The tenant default is required and the branch list is optional. One unusable override fails the
// whole load, and by then the default and the earlier overrides have already been replaced, so a
// false result should not be followed by use of these values.
bool DemoBackend::readCartValueDiscountSeed(const bj::value &seed, QString *error)
{
    const bj::object &root = seed.get_object();
    QString problem;
    const bj::value *tenant = root.if_contains("tenantDefault");
    const std::optional<bj::object> rule = tenant && tenant->is_object() ? cartDiscountRuleOf(tenant->get_object(), &problem)
                                                                         : std::nullopt;
    if (!rule) {
        *error = QStringLiteral("cart_value_discount.json: tenantDefault: %1").arg(problem);
        return false;
    }
    m_cartDiscountDefault = *rule;
    m_cartDiscountOverrides.clear();
    if (const bj::value *list = root.if_contains("branchOverrides"); list && list->is_array()) {
        for (const bj::value &entry : list->get_array()) {
            const std::optional<bj::object> own = entry.is_object() ? cartDiscountRuleOf(entry.get_object(), &problem)
                                                                    : std::nullopt;
            if (!own) {
                *error = QStringLiteral("cart_value_discount.json: branchOverrides: %1").arg(problem);
                return false;
            }
            // The branch id is read from the raw entry because the checked rule no longer holds
            // it.
            m_cartDiscountOverrides.insert(textOf(entry.get_object(), "branchId"), *own);
        }
    }
    return true;
}

void DemoBackend::addCartValueDiscountRoutes()
{
    // The effective rule is worked out on each read and never stored, so a new default shows at
    // once on branches without their own rule. An override wins as a whole, even when disabled: a
    // 10 percent default with a disabled override means no discount for that branch. The handlers
    // below copy this lambda, and with it `this`, so the backend must outlive its routes.
    const auto branchAnswer = [this](const QString &branchId) {
        bj::object out;
        out["branchId"] = js(branchId);
        out["tenantDefault"] = m_cartDiscountDefault;
        const auto own = m_cartDiscountOverrides.constFind(branchId);
        out["hasOverride"] = own != m_cartDiscountOverrides.constEnd();
        out["branchOverride"] = own != m_cartDiscountOverrides.constEnd() ? bj::value(*own) : bj::value(nullptr);
        out["effective"] = own != m_cartDiscountOverrides.constEnd() ? *own : m_cartDiscountDefault;
        return out;
    };
    const auto ownerOnly = [](const Call &call) { return call.account->role == u"TENANT_OWNER"; };

    addRoute("GET", {"admin", "cart-value-discount"}, Access::signedIn, [this, ownerOnly](const Call &call) {
        if (!ownerOnly(call))
            return message(403, QStringLiteral("Only the owner can see the tenant's cart value discount."));
        return jsonReply(200, m_cartDiscountDefault);
    });
    addRoute("PUT", {"admin", "cart-value-discount"}, Access::signedIn, [this, ownerOnly](const Call &call) {
        if (!ownerOnly(call))
            return message(403, QStringLiteral("Only the owner can change the tenant's cart value discount."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        // Preset for a body that is not an object; cartDiscountRuleOf overwrites it when a field
        // is at fault.
        QString problem = QStringLiteral("The request body must be a JSON object.");
        const std::optional<bj::object> rule = body ? cartDiscountRuleOf(*body, &problem) : std::nullopt;
        if (!rule)
            return message(400, problem);
        // Branches with a rule of their own keep it; the others follow the new default.
        m_cartDiscountDefault = *rule;
        return jsonReply(200, m_cartDiscountDefault);
    });
    addRoute("GET", {"admin", "cart-value-discount", "branches"}, Access::signedIn, [this, branchAnswer](const Call &call) {
        bj::array list;
        for (const bj::object &branch : std::as_const(m_branches)) {
            const QString id = textOf(branch, "id");
            // Branches the account cannot see are left out of the list without an error.
            if (canSeeBranch(*call.account, id))
                list.push_back(branchAnswer(id));
        }
        bj::object out;
        out["branches"] = std::move(list);
        return jsonReply(200, out);
    });
    addRoute("GET", {"admin", "branches", "*", "cart-value-discount"}, Access::signedIn, [this, branchAnswer](const Call &call) {
        const QString id = call.path.value(2);
        // An unknown branch and one the account may not see get the same answer, so the reply does
        // not reveal which ids exist.
        if (!branchById(id) || !canSeeBranch(*call.account, id))
            return message(404, QStringLiteral("Branch not found."));
        return jsonReply(200, branchAnswer(id));
    });
    addRoute("PUT", {"admin", "branches", "*", "cart-value-discount"}, Access::signedIn, [this, branchAnswer](const Call &call) {
        const QString id = call.path.value(2);
        if (!branchById(id) || !canSeeBranch(*call.account, id))
            return message(404, QStringLiteral("Branch not found."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        QString problem = QStringLiteral("The request body must be a JSON object.");
        const std::optional<bj::object> rule = body ? cartDiscountRuleOf(*body, &problem) : std::nullopt;
        if (!rule)
            return message(400, problem);
        // Replaces the branch's whole rule without merging: a body that omits maximumDiscount
        // removes an earlier cap.
        m_cartDiscountOverrides.insert(id, *rule);
        return jsonReply(200, branchAnswer(id));
    });
}

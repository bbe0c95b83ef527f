// Payment-method settings of the tenant's branches. A setting covers the branches it lists
// (ids or objects with an id), its own branch, or every branch when it applies to all; a read
// for a branch answers every setting that covers it, in stored order.
//
// A write replaces what it covers: a branch keeps one setting of each method beside the
// tenant-wide one, and one charge rule of each name. The console creates a new setting or rule
// whenever it names several branches, so without this every save would stack another copy.

#include "demo_backend.h"
#include "demo_json.h"

#include <QUuid>

#include <functional>

namespace {

// The branch ids a stored setting names, its list first, then its own branch.
QStringList billingCoveredBranches(const bj::object &setting)
{
    // Ids are trimmed, and blanks and repeats dropped: a list of "b1", an object with id "b2" and
    // "b1" again, plus an own branch "b3", gives b1, b2, b3. The applyToAllBranches flag is not
    // looked at here, so callers test it separately.
    QStringList ids;
    const auto add = [&ids](const bj::value &value) {
        QString id = value.is_object() ? textOf(value.get_object(), "id") : textOf(&value);
        id = id.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    };
    if (const bj::value *list = setting.if_contains("branchIds"); list && list->is_array()) {
        for (const bj::value &entry : list->get_array())
            add(entry);
    }
    if (const bj::value *own = setting.if_contains("branchId"); own && !own->is_null())
        add(*own);
    return ids;
}

// Takes `released` out of what a stored setting or rule covers; whether anything is left. An
// entry that applied to every branch becomes a list of the rest of `allBranchIds`.
bool billingRelease(bj::object &entry, const QStringList &released, const QStringList &allBranchIds)
{
    // Only a literal true counts; a missing flag or another kind of value means the entry covers
    // just the branches it names.
    const bool forAll = entry.if_contains("applyToAllBranches") && entry.at("applyToAllBranches") == true;
    // For a tenant-wide entry the named branches come first and the rest of allBranchIds follow.
    // For other entries allBranchIds is not used, which is why savePayment can pass an empty list.
    QStringList kept = billingCoveredBranches(entry);
    if (forAll) {
        for (const QString &id : allBranchIds) {
            if (!kept.contains(id))
                kept.append(id);
        }
    }
    // removeAll stands on the left of the || so that it runs for each released id; the other way
    // round, the first hit would stop further removals.
    bool touched = false;
    for (const QString &id : released)
        touched = kept.removeAll(id) > 0 || touched;
    // Nothing in common: the entry stays exactly as it was, including a tenant-wide flag or a list
    // that holds objects.
    if (!touched)
        return true;
    // The rest is written back as plain ids. A tenant-wide entry over b1, b2 and b3 that releases
    // b2 ends with the flag false and the list b1, b3.
    bj::array list;
    for (const QString &id : std::as_const(kept))
        list.push_back(js(id));
    entry["applyToAllBranches"] = false;
    entry["branchIds"] = list;
    // The own branch counts as covered too, so a released one has to be cleared here or the next
    // billingCoveredBranches would bring it back.
    if (const bj::value *own = entry.if_contains("branchId"); own && !own->is_null() && !kept.contains(textOf(own).trimmed()))
        entry["branchId"] = nullptr;
    // False means the entry covers no branch any more; it is still in the caller's list, and the
    // caller has to remove it.
    return !kept.isEmpty();
}

} // namespace

// Needs a seed already known to be a JSON object. The payment settings are required, while the
// charges and the owner-only branches may be absent and then stay empty.
bool DemoBackend::readBillingSeed(const bj::value &seed, QString *error)
{
    m_paymentSettings.clear();
    const bj::value *list = seed.get_object().if_contains("paymentMethodSettings");
    if (!list || !list->is_array()) {
        *error = QStringLiteral("billing.json: paymentMethodSettings must be a list");
        return false;
    }
    for (const bj::value &entry : list->get_array()) {
        // Settings are looked up by id, and savePayment uses an empty id for "create". A stored
        // setting with an empty id would be taken for the target of every create.
        if (!entry.is_object() || textOf(entry.get_object(), "id").isEmpty()) {
            *error = QStringLiteral("billing.json: every payment method setting needs an id");
            return false;
        }
        m_paymentSettings.append(entry.get_object());
    }
    // Both are emptied before the optional lists are read, so a second read replaces the old data
    // instead of adding to it.
    m_orderCharges.clear();
    m_chargesOwnerOnly.clear();
    if (const bj::value *charges = seed.get_object().if_contains("orderCharges"); charges && charges->is_array()) {
        for (const bj::value &entry : charges->get_array()) {
            if (!entry.is_object() || textOf(entry.get_object(), "id").isEmpty()) {
                *error = QStringLiteral("billing.json: every order charge needs an id");
                return false;
            }
            m_orderCharges.append(entry.get_object());
        }
    }
    // These ids feed mayManage in addBillingRoutes, which keeps the charges of such a branch for
    // the owner.
    if (const bj::value *owned = seed.get_object().if_contains("chargesOwnerOnlyBranchIds"); owned && owned->is_array()) {
        for (const bj::value &id : owned->get_array())
            m_chargesOwnerOnly.insert(textOf(&id));
    }
    return true;
}

namespace {

// A charge rule from a request body, or the reason it is refused.
std::optional<bj::object> billingChargeOf(const bj::object &body, const std::function<bool(const QString &)> &knownBranch,
                                          QString *problem)
{
    // Checks run in a fixed order and the first that fails sets `problem`; on success `problem` is
    // left alone. Nothing is stored here: the caller adds the id and saves the rule.
    const QString name = textOf(body, "name").trimmed();
    const QString kind = textOf(body, "chargeKind");
    const QString type = textOf(body, "deductionType");
    if (name.isEmpty()) {
        *problem = QStringLiteral("Charge name is required.");
        return std::nullopt;
    }
    // The comparison is exact, so "tax" in lower case is refused.
    if (!QStringList{"TAX", "FEE", "DEDUCTION"}.contains(kind)) {
        *problem = QStringLiteral("chargeKind must be TAX, FEE or DEDUCTION.");
        return std::nullopt;
    }
    if (!QStringList{"PERCENTAGE", "FIXED_PRICE"}.contains(type)) {
        *problem = QStringLiteral("deductionType must be PERCENTAGE or FIXED_PRICE.");
        return std::nullopt;
    }
    const bj::value *branches = body.if_contains("branchIds");
    if (!branches || !branches->is_array() || branches->get_array().empty()) {
        *problem = QStringLiteral("Select at least one branch.");
        return std::nullopt;
    }
    // Unlike stored entries, a request must give plain string ids; an object with an id is
    // refused. knownBranch tests only that the branch exists, and the caller checks access
    // afterwards.
    for (const bj::value &id : branches->get_array()) {
        if (!id.is_string() || !knownBranch(textOf(&id))) {
            *problem = QStringLiteral("Unknown branch in branchIds.");
            return std::nullopt;
        }
    }
    const bj::value *values = body.if_contains("paymentMethodValues");
    if (!values || !values->is_array() || values->get_array().empty()) {
        *problem = QStringLiteral("Select at least one payment method.");
        return std::nullopt;
    }
    // One bad entry refuses the whole rule.
    for (const bj::value &entry : values->get_array()) {
        // An entry that is not an object leaves both pointers null, which the condition below
        // turns into a refusal.
        const bj::value *method = entry.is_object() ? entry.get_object().if_contains("paymentMethod") : nullptr;
        const bj::value *value = entry.is_object() ? entry.get_object().if_contains("value") : nullptr;
        // The order matters: the null and is_number tests come before to_number, which would fail
        // on other kinds of value. For a percentage 0 and 100 pass and 100.5 does not; a fixed
        // price has no upper limit.
        if (!method || !QStringList{"CASH", "ONLINE", "CARD"}.contains(textOf(method)) || !value || !value->is_number()
            || value->to_number<double>() < 0 || (type == u"PERCENTAGE" && value->to_number<double>() > 100)) {
            *problem = QStringLiteral("Each payment method value needs CASH, ONLINE or CARD and a value from 0 (at most 100 for a percentage).");
            return std::nullopt;
        }
    }
    // Has to be sent as a boolean; there is no default for a missing flag.
    const bj::value *active = body.if_contains("isActive");
    if (!active || !active->is_bool()) {
        *problem = QStringLiteral("isActive must be true or false.");
        return std::nullopt;
    }
    // Built field by field, so unknown keys in the body are dropped. The flag is false because a
    // rule from a request names its branches; tenant-wide rules can come only from the seed.
    bj::object rule;
    rule["name"] = js(name);
    rule["chargeKind"] = js(kind);
    rule["deductionType"] = js(type);
    rule["applyToAllBranches"] = false;
    rule["branchIds"] = *branches;
    rule["paymentMethodValues"] = *values;
    rule["description"] = js(textOf(body, "description"));
    rule["isActive"] = active->get_bool();
    return rule;
}

} // namespace

// The handlers capture `this`, so the routes must not be called after the backend is gone. The
// shared lambdas are locals of this method, and the routes that use them therefore capture copies.
void DemoBackend::addBillingRoutes()
{
    addRoute("GET", {"admin", "payment-method-settings"}, Access::signedIn, [this](const Call &call) {
        // Without a branchId the filter below lets every setting through. With one, the account
        // must be able to see the branch, otherwise the answer is 404.
        const QString branchId = call.query.value(QStringLiteral("branchId")).trimmed();
        if (!branchId.isEmpty() && !canSeeBranch(*call.account, branchId))
            return message(404, QStringLiteral("Branch not found."));
        bj::array list;
        for (const bj::object &setting : std::as_const(m_paymentSettings)) {
            const bool forAll = setting.if_contains("applyToAllBranches") && setting.at("applyToAllBranches") == true;
            if (branchId.isEmpty() || forAll || billingCoveredBranches(setting).contains(branchId))
                list.push_back(setting);
        }
        return jsonReply(200, list);
    });

    // Writes: a setting for one branch, several, or all; what is stored is what the next
    // read of a covered branch answers.
    const auto savePayment = [this](const Call &call, const QString &id) {
        // An empty id means create. Stored ids are not empty, so the loop then finds nothing and
        // index stays -1, which later selects the append and the 201.
        qsizetype index = -1;
        for (qsizetype i = 0; i < m_paymentSettings.size(); ++i) {
            if (textOf(m_paymentSettings.at(i), "id") == id)
                index = i;
        }
        if (!id.isEmpty() && index < 0)
            return message(404, QStringLiteral("Payment method setting not found."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        if (!body)
            return message(400, QStringLiteral("The request body must be a JSON object."));
        const QString method = textOf(*body, "paymentMethod");
        if (!QStringList{"CASH", "ONLINE", "CARD"}.contains(method))
            return message(400, QStringLiteral("paymentMethod must be CASH, ONLINE or CARD."));
        // Both flags have to be present as booleans, which is what lets the lines below use at()
        // and get_bool() without further tests.
        for (const char *flag : {"isEnabled", "applyToAllBranches"}) {
            const bj::value *value = body->if_contains(flag);
            if (!value || !value->is_bool())
                return message(400, QStringLiteral("%1 must be true or false.").arg(QString::fromLatin1(flag)));
        }
        const bool forAll = body->at("applyToAllBranches").get_bool();
        // Branches are collected from both branchIds and branchId of the body, so a request with
        // only its own branch is enough.
        const QStringList covered = billingCoveredBranches(*body);
        if (!forAll && covered.isEmpty())
            return message(400, QStringLiteral("Select at least one branch."));
        // A single branch outside the account's reach refuses the whole write. Ids sent along with
        // a tenant-wide setting are checked as well.
        for (const QString &branchId : covered) {
            if (!canSeeBranch(*call.account, branchId))
                return message(403, QStringLiteral("You cannot change payment methods of every branch given."));
        }
        if (forAll && call.account->role != u"TENANT_OWNER")
            return message(403, QStringLiteral("Only the owner applies a payment method to all branches."));
        // The account details are required only while online payment is switched on; a disabled
        // setting may leave them blank.
        if (method == u"ONLINE" && body->at("isEnabled") == true) {
            for (const char *key : {"accountMethodName", "accountTitle", "accountNumber", "bankName"}) {
                if (textOf(*body, key).trimmed().isEmpty())
                    return message(400, QStringLiteral("%1 is required for online payment.").arg(QString::fromLatin1(key)));
            }
        }
        // The body is stored whole and replaces the earlier setting without merging, so fields
        // left out of an update are gone. The id is written after the copy, so one sent in the
        // body has no effect.
        bj::object stored = *body;
        stored["id"] = js(id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id);
        stored["isActive"] = true;
        // The first change to stored data; the refusals are all above, so a rejected request
        // leaves the settings untouched.
        if (index < 0)
            m_paymentSettings.append(stored);
        else
            m_paymentSettings[index] = stored;
        // The method's other settings give up the branches this one now covers; one for every
        // branch replaces them all. A tenant-wide setting stays as the default of the branches
        // that have none of their own.
        const QString storedId = textOf(stored, "id");
        // Runs from the end because removeAt shifts the later elements; going forward, the entry
        // after a removed one would be skipped.
        for (qsizetype i = m_paymentSettings.size() - 1; i >= 0; --i) {
            bj::object &other = m_paymentSettings[i];
            // The setting just saved must not release its own branches, and settings of other
            // payment methods are independent of it.
            if (textOf(other, "id") == storedId || textOf(other, "paymentMethod") != method)
                continue;
            const bool otherForAll = other.if_contains("applyToAllBranches") && other.at("applyToAllBranches") == true;
            // billingRelease also edits `other`, so the order of the tests decides what changes.
            // Saving CASH for b2 turns a CASH setting for b1 and b2 into one for b1 and removes
            // one for b2 alone; a tenant-wide one is never passed to billingRelease.
            if (forAll || (!otherForAll && !billingRelease(other, covered, {})))
                m_paymentSettings.removeAt(i);
        }
        return jsonReply(index < 0 ? 201 : 200, stored);
    };
    addRoute("POST", {"admin", "payment-method-settings"}, Access::signedIn,
             [savePayment](const Call &call) { return savePayment(call, QString()); });
    addRoute("PUT", {"admin", "payment-method-settings", "*"}, Access::signedIn,
             [savePayment](const Call &call) { return savePayment(call, call.path.value(2)); });

    // A manager sees and writes only the charges of their own branches; some branches keep
    // them for the owner.
    const auto mayManage = [this](const StaffAccount &account, const QString &branchId) {
        // Being able to see the branch comes first, for the owner as well; the owner-only set then
        // shuts out the other roles.
        if (!canSeeBranch(account, branchId))
            return false;
        return account.role == u"TENANT_OWNER" || !m_chargesOwnerOnly.contains(branchId);
    };
    // Returns the place in m_orderCharges, or -1 when there is none. The cast on the last return
    // is needed because both returns of a lambda must deduce to the same type.
    const auto chargeIndex = [this](const QString &id) {
        for (qsizetype i = 0; i < m_orderCharges.size(); ++i) {
            if (textOf(m_orderCharges.at(i), "id") == id)
                return i;
        }
        return qsizetype(-1);
    };
    addRoute("GET", {"admin", "order-charges"}, Access::signedIn, [this, mayManage](const Call &call) {
        const QString branchId = call.query.value(QStringLiteral("branchId")).trimmed();
        // Two different refusals: a branch the account cannot see is answered as not found, while
        // a visible one whose charges belong to the owner gives 403.
        if (!branchId.isEmpty() && !canSeeBranch(*call.account, branchId))
            return message(404, QStringLiteral("Branch not found."));
        if (!branchId.isEmpty() && !mayManage(*call.account, branchId))
            return message(403, QStringLiteral("Only the owner manages the charges of this branch."));
        bj::array list;
        for (const bj::object &rule : std::as_const(m_orderCharges)) {
            const bool forAll = rule.if_contains("applyToAllBranches") && rule.at("applyToAllBranches") == true;
            if (branchId.isEmpty() || forAll || billingCoveredBranches(rule).contains(branchId))
                list.push_back(rule);
        }
        return jsonReply(200, list);
    });
    const auto save = [this, mayManage, chargeIndex](const Call &call, const QString &id) {
        // As with payment settings, an empty id means create; an unknown id is refused before the
        // body is read.
        const qsizetype index = id.isEmpty() ? -1 : chargeIndex(id);
        if (!id.isEmpty() && index < 0)
            return message(404, QStringLiteral("Order charge not found."));
        const std::optional<bj::object> body = bodyObject(call.request.body);
        // Starts as the message for a body that does not parse; billingChargeOf replaces it only
        // when it ran and refused the rule.
        QString problem = QStringLiteral("The request body must be a JSON object.");
        const StaffAccount &account = *call.account;
        // Tests existence only. An unknown branch therefore ends in 400 from billingChargeOf, and
        // an existing one the account may not manage in 403 from the loop below.
        const auto known = [this](const QString &branchId) { return branchById(branchId) != nullptr; };
        std::optional<bj::object> rule = body ? billingChargeOf(*body, known, &problem) : std::nullopt;
        if (!rule)
            return message(400, problem);
        for (const QString &branchId : billingCoveredBranches(*rule)) {
            if (!mayManage(account, branchId))
                return message(403, QStringLiteral("You cannot manage the charges of every branch given."));
        }
        // An update keeps its id. billingChargeOf leaves the id out, so it has to be set before
        // the rule is stored and before the loop below compares ids.
        const QString ruleId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
        (*rule)["id"] = js(ruleId);
        if (index < 0)
            m_orderCharges.append(*rule);
        else
            m_orderCharges[index] = *rule;
        // Rules of the same name give up the branches this one now covers, a tenant-wide one
        // included: a branch is never charged the same tax twice.
        QStringList allBranchIds;
        // billingRelease needs every branch id to turn a tenant-wide rule into a list of the
        // branches it still covers.
        for (const bj::object &branch : std::as_const(m_branches))
            allBranchIds.append(textOf(branch, "id"));
        // Names are compared trimmed and without regard to case, so "VAT" and " vat " are the same
        // charge. The kind of charge plays no part in the match.
        const QString name = textOf(*rule, "name").trimmed();
        const QStringList covered = billingCoveredBranches(*rule);
        // Backwards for the same reason as in savePayment: a removal must not shift entries still
        // to be visited.
        for (qsizetype i = m_orderCharges.size() - 1; i >= 0; --i) {
            bj::object &other = m_orderCharges[i];
            if (textOf(other, "id") == ruleId || textOf(other, "name").trimmed().compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // Here tenant-wide rules give way too, unlike payment settings. With branches b1, b2
            // and b3, saving "Service" for b2 turns a tenant-wide "Service" into a rule for b1 and
            // b3; a rule left with no branch is removed.
            if (!billingRelease(other, covered, allBranchIds))
                m_orderCharges.removeAt(i);
        }
        // index was not updated after the append, so it is still -1 for a new rule and selects
        // 201.
        return jsonReply(index < 0 ? 201 : 200, *rule);
    };
    addRoute("POST", {"admin", "order-charges"}, Access::signedIn, [save](const Call &call) { return save(call, QString()); });
    addRoute("PUT", {"admin", "order-charges", "*"}, Access::signedIn,
             [save](const Call &call) { return save(call, call.path.value(2)); });
    addRoute("DELETE", {"admin", "order-charges", "*"}, Access::signedIn, [this, mayManage, chargeIndex](const Call &call) {
        const qsizetype index = chargeIndex(call.path.value(2));
        if (index < 0)
            return message(404, QStringLiteral("Order charge not found."));
        // Access is judged by the branches the stored rule names; one the account may not manage
        // refuses the whole delete, and no branch is taken out of the rule.
        for (const QString &branchId : billingCoveredBranches(m_orderCharges.at(index))) {
            if (!mayManage(*call.account, branchId))
                return message(403, QStringLiteral("You cannot manage the charges of every branch of this rule."));
        }
        // Nothing has changed the list since the lookup, so the index still points at the same
        // rule.
        m_orderCharges.removeAt(index);
        return noContent();
    });
}

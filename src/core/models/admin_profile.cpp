/*
 * Builds the signed-in user's profile from a server answer or from the saved session, and writes
 * it back for saving. Both readers gather branch ids through the same helpers, which flatten
 * nested shapes into one list without blanks or duplicates. Order carries meaning in that list:
 * the first id is the primary branch, so the single branch id must be added before the lists.
 * toJson restores that order before saving, so fromJson finds the same primary branch.
 */
#include "models/admin_profile.h"

#include <initializer_list>
#include <string_view>

namespace {

// Returns a pointer to a JSON null when the key holds one, unlike firstPresentOf, which passes
// over nulls; callers of this one must handle null themselves.
const bj::value *member(const bj::object &obj, std::string_view key)
{
    return obj.if_contains(key);
}

const bj::value *firstPresentOf(const bj::object &obj, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *v = obj.if_contains(key);
        if (v && !v->is_null())
            return v;
    }
    return nullptr;
}

// Keeps the first position of a repeated id, which is what lets the primary branch stay in front.
void appendUnique(QStringList &ids, const QString &id)
{
    if (!id.isEmpty() && !ids.contains(id))
        ids.append(id);
}

// Branch ids arrive as plain ids, lists, branch objects, or lists of those, depending on
// which endpoint produced the user object.
void collectBranchIds(const bj::value *raw, QStringList &ids)
{
    if (!raw || raw->is_null())
        return;
    if (const bj::array *list = raw->if_array()) {
        for (const bj::value &element : *list)
            collectBranchIds(&element, ids);
        return;
    }
    if (const bj::object *obj = raw->if_object()) {
        // Goes back through the function because the member found may itself be a list or an
        // object. An object with none of these keys yields a null pointer and adds nothing.
        collectBranchIds(firstPresentOf(*obj, {"id", "branchId", "branchID", "branch_id"}), ids);
        return;
    }
    // Trimmed before the duplicate check, so " b1" and "b1" count as one branch.
    appendUnique(ids, jsonread::text(raw).trimmed());
}

// Keeps "not given" apart from "given but empty": only an absent or null value becomes nullopt.
std::optional<QString> optionalText(const bj::value *v)
{
    if (!v || v->is_null())
        return std::nullopt;
    return jsonread::text(v);
}

} // namespace

AdminProfile::AdminProfile(Fields fields)
    : m_fields(std::move(fields))
{
}

AdminProfile AdminProfile::fromApiUser(const QString &tenantId, const bj::object &user)
{
    Fields f;

    // With "branchId" "b2" and "branchIds" ["b1", "b2"] the result is ["b2", "b1"] and the primary
    // branch is b2.
    QStringList branchIds;
    if (const bj::value *candidate = firstPresentOf(user, {"branchId", "branchID", "branch_id"}))
        appendUnique(branchIds, jsonread::text(candidate).trimmed());
    // Every key is read and the results merged, so ids spread over several members all count.
    // Without a single branch id, the first id found here becomes the primary one.
    for (std::string_view key : {"branchIds", "branchIDs", "branch_ids", "branches",
                                 "assignedBranchIds", "assignedBranches"}) {
        collectBranchIds(member(user, key), branchIds);
    }
    if (!branchIds.isEmpty())
        f.branchId = branchIds.first();
    f.branchIds = branchIds;

    const bj::value *name = firstPresentOf(
        user, {"tenantName", "restaurantName", "restaurant_name", "tenant_name"});
    // The nested tenant object is consulted only when the user object itself has no name under any
    // of the four keys.
    if (!name) {
        const bj::value *tenant = member(user, "tenant");
        if (tenant && tenant->is_object())
            name = firstPresentOf(tenant->get_object(), {"name", "tenantName"});
    }
    f.restaurantName = jsonread::text(name).trimmed();

    f.uid = jsonread::text(firstPresentOf(user, {"id", "uid"}));
    f.email = jsonread::text(firstPresentOf(user, {"email"}));
    f.role = adminRoleFromString(jsonread::text(firstPresentOf(user, {"userRole", "role"})));
    f.restaurantId = tenantId.trimmed();
    f.brandId = optionalText(member(user, "brandId"));
    // Set without looking at the user object; the role is what tells the users apart.
    f.isAdmin = true;
    return AdminProfile(std::move(f));
}

AdminProfile AdminProfile::fromJson(const bj::object &saved)
{
    Fields f;

    const QString savedBranchId = jsonread::text(member(saved, "branchId")).trimmed();
    QStringList branchIds;
    appendUnique(branchIds, savedBranchId);
    // Unlike the server reader, only the first list key present is used.
    collectBranchIds(firstPresentOf(saved, {"branchIds", "branchIDs", "branch_ids", "branches"}),
                     branchIds);
    f.branchIds = branchIds;
    // Sessions with a list but no single id still get a primary branch, the first of the list.
    if (!savedBranchId.isEmpty())
        f.branchId = savedBranchId;
    else if (!branchIds.isEmpty())
        f.branchId = branchIds.first();

    f.uid = jsonread::text(member(saved, "uid"));
    f.email = jsonread::text(member(saved, "email"));
    f.restaurantId = jsonread::text(member(saved, "restaurantId"));
    f.restaurantName = jsonread::text(member(saved, "restaurantName"));
    f.role = adminRoleFromString(jsonread::text(member(saved, "role")));
    // Sessions saved before the flag existed were all administrators; only the JSON value
    // true counts when it is there.
    const bj::value *isAdmin = member(saved, "isAdmin");
    f.isAdmin = !isAdmin || isAdmin->is_null() || (isAdmin->is_bool() && isAdmin->get_bool());
    f.brandId = optionalText(member(saved, "brandId"));
    return AdminProfile(std::move(f));
}

bj::object AdminProfile::toJson() const
{
    bj::object out;
    out["uid"] = jval(m_fields.uid);
    out["email"] = jval(m_fields.email);
    out["isAdmin"] = m_fields.isAdmin;
    out["role"] = jval(adminRoleApiText(m_fields.role));
    out["restaurantId"] = jval(m_fields.restaurantId);
    out["restaurantName"] = jval(m_fields.restaurantName);
    out["branchId"] = jval(m_fields.branchId.value_or(QString()));
    // Left out when there is none, so that reading the session back gives nullopt again.
    if (m_fields.brandId)
        out["brandId"] = jval(*m_fields.brandId);

    // The Fields constructor takes its lists unchecked, so blanks, duplicates and order are put
    // right here: primary b2 with ["b1", "b2"] is saved as ["b2", "b1"].
    QStringList ids;
    if (m_fields.branchId)
        appendUnique(ids, m_fields.branchId->trimmed());
    for (const QString &id : m_fields.branchIds)
        appendUnique(ids, id.trimmed());
    bj::array list;
    for (const QString &id : ids)
        list.push_back(jval(id));
    out["branchIds"] = std::move(list);
    return out;
}

// Covers every member of Fields, with branchIds compared in order. A new field has to be added
// here and in toJson and fromJson, or changes to it go unnoticed or get lost on saving.
bool AdminProfile::operator==(const AdminProfile &other) const
{
    const Fields &a = m_fields;
    const Fields &b = other.m_fields;
    return a.uid == b.uid && a.email == b.email && a.isAdmin == b.isAdmin && a.role == b.role
        && a.restaurantId == b.restaurantId && a.restaurantName == b.restaurantName
        && a.branchId == b.branchId && a.brandId == b.brandId && a.branchIds == b.branchIds;
}

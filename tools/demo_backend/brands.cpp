/*
 * Registers the demo backend's routes for brands, assignments and brand staff, and answers them
 * from lists held in memory. A route passes the signed-in account, the ids cut from the path and
 * sometimes the request to a handler, which checks the role itself, then looks up the target,
 * validates the body and only then changes anything. Brands live in m_brands, accounts in m_staff,
 * brand assignments in m_brandAssignments and logo bytes in m_brandLogos, so a write by one
 * handler shows in the next read by another. Limits come from the tenant's capabilities and count
 * active entries only.
 */
#include "demo_backend.h"

#include "demo_json.h"

#include <QUrl>

using namespace demo;

// Brand writes, the default brand, direct brand and branch assignments, and the staff
// accounts of a brand. Writes are for the owner only; everything sticks for the run.
void DemoBackend::addBrandRoutes()
{
    // The signed-in check admits every role, so the handlers must refuse the wrong ones
    // themselves. An empty id tells writeBrand to create; the PUT route below passes the id from
    // path segment 2, counted from 0, to update.
    addRoute("POST", {"menu", "brands"}, Access::signedIn,
             [this](const Call &call) { return writeBrand(*call.account, QString(), call.request); });
    addRoute("PUT", {"menu", "brands", "*"}, Access::signedIn,
             [this](const Call &call) { return writeBrand(*call.account, call.path[2], call.request); });
    addRoute("GET", {"menu", "brands", "*"}, Access::signedIn,
             [this](const Call &call) { return readBrand(*call.account, call.path[2]); });
    addRoute("PUT", {"menu", "brands", "*", "preparation-time"}, Access::signedIn,
             [this](const Call &call) { return writePreparationTime(*call.account, call.path[2], call.request); });
    addRoute("PUT", {"admin", "default-brand"}, Access::signedIn,
             [this](const Call &call) { return setDefaultBrand(*call.account, call.request); });
    addRoute("GET", {"menu", "brands", "*", "assignments"}, Access::signedIn,
             [this](const Call &call) { return brandAssignments(*call.account, call.path[2]); });
    // Segment 4 is the assignment kind here, "managers" or "staff", while in the DELETE route
    // below the same position holds a user id.
    addRoute("POST", {"menu", "brands", "*", "assignments", "*"}, Access::signedIn,
             [this](const Call &call) { return assignBrandUsers(*call.account, call.path[2], call.path[4], call.request); });
    addRoute("DELETE", {"menu", "brands", "*", "assignments", "*"}, Access::signedIn,
             [this](const Call &call) { return unassignBrandUser(*call.account, call.path[2], call.path[4]); });
    addRoute("GET", {"menu", "branches", "*", "assignments"}, Access::signedIn,
             [this](const Call &call) { return branchAssignments(*call.account, call.path[2]); });
    addRoute("DELETE", {"menu", "branches", "*", "assignments", "*"}, Access::signedIn,
             [this](const Call &call) { return unassignBranchUser(*call.account, call.path[2], call.path[4]); });
    addRoute("GET", {"admin", "brands", "*", "users"}, Access::signedIn,
             [this](const Call &call) { return brandUsers(*call.account, call.path[2]); });
    // As with brands, the empty user id selects creation in saveBrandUser; the PUT route supplies
    // segment 4 to edit an existing account.
    addRoute("POST", {"admin", "brands", "*", "users"}, Access::signedIn,
             [this](const Call &call) { return saveBrandUser(*call.account, call.path[2], QString(), call.request); });
    addRoute("PUT", {"admin", "brands", "*", "users", "*"}, Access::signedIn,
             [this](const Call &call) { return saveBrandUser(*call.account, call.path[2], call.path[4], call.request); });
    addRoute("DELETE", {"admin", "brands", "*", "users", "*"}, Access::signedIn,
             [this](const Call &call) { return deleteBrandUser(*call.account, call.path[2], call.path[4]); });
}

namespace {

const char *const kDemoOwnerOnly = "Only the tenant owner can do this.";

// The quota kind of a staff role; empty for the owner and unknown roles.
QString demoQuotaKind(const QString &role)
{
    // The returned word serves twice: roomFor builds the capability key from it, and saveBrandUser
    // puts it into the limit message. Renaming one changes which capability is read.
    if (role == u"BRANCH_MANAGER")
        return QStringLiteral("managers");
    if (role == u"DISPATCHER")
        return QStringLiteral("dispatchers");
    if (role == u"RIDER")
        return QStringLiteral("riders");
    return QString();
}

} // namespace

// Returns a pointer into m_brands, so edits through it are stored at once. Don't hold it across an
// append or removal, which may move the entries. Null means no brand has this id.
bj::object *DemoBackend::brandById(const QString &id)
{
    for (bj::object &brand : m_brands) {
        if (textOf(brand, "id") == id)
            return &brand;
    }
    return nullptr;
}

// Handlers read limits through here, so a tenant without a capabilities object still gets the
// caller's fallback, 5 in the calls for brands and staff.
qint64 DemoBackend::capabilityLimit(const char *key, qint64 fallback) const
{
    const bj::value *capabilities = m_tenant.if_contains("capabilities");
    return capabilities && capabilities->is_object() ? integerOf(capabilities->get_object(), key, fallback) : fallback;
}

qint64 DemoBackend::activeBrandCount() const
{
    qint64 n = 0;
    for (const bj::object &brand : m_brands) {
        const bj::value *flag = brand.if_contains("isActive");
        // A brand counts as active unless its flag is a real boolean false: a missing flag or one
        // of another type adds 1.
        n += !flag || !flag->is_bool() || flag->get_bool() ? 1 : 0;
    }
    return n;
}

// Creates a brand when brandId is empty and otherwise patches the stored one. Both cases share the
// field code through one pointer, and every refusal comes before the first write, so a rejected
// request leaves the brand as it was.
LoopbackHttpServer::Reply DemoBackend::writeBrand(const StaffAccount &account, const QString &brandId,
                                                  const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    // JSON, or multipart with the JSON in "data" and the logo in "logo".
    QByteArray json = request.body;
    QByteArray logo;
    // A plain JSON request has no such parts and keeps the body as it came. If a part name occurs
    // twice, the last one wins.
    for (const auto &part : request.parts) {
        if (part.name == "data")
            json = part.body;
        else if (part.name == "logo")
            logo = part.body;
    }
    const std::optional<bj::object> body = bodyObject(json);
    if (!body)
        return message(400, QStringLiteral("Send the brand as a JSON object."));
    bj::object *brand = brandId.isEmpty() ? nullptr : brandById(brandId);
    if (!brandId.isEmpty() && !brand)
        return message(404, QStringLiteral("Brand not found."));
    // A new brand was never active, so creating it as active has to pass the limit below.
    const bool wasActive = brand && textOf(*brand, "isActive") != u"false";
    const bj::value *activeFlag = body->if_contains("isActive");
    // A boolean in the body decides; without one an existing brand keeps its state and a new one
    // starts active.
    const bool becomesActive = activeFlag && activeFlag->is_bool() ? activeFlag->get_bool() : (brand ? wasActive : true);
    // Only the step from inactive to active needs a free place. With a limit of 5 and five active
    // brands, a sixth active brand or a reactivation gets 409, while renaming one of the five, or
    // adding an inactive brand, goes through.
    if (becomesActive && !wasActive && activeBrandCount() >= capabilityLimit("maxBrands", 5))
        return message(409, QStringLiteral("The brands limit has been reached."));
    // The name is required on creation only, since an update may send just the fields it changes.
    if (!brand && textOf(*body, "name").trimmed().isEmpty())
        return message(400, QStringLiteral("Enter a business name."));

    // A new brand is built in this local object and enters m_brands only at the end, when it is
    // complete.
    bj::object created;
    if (!brand) {
        created["id"] = js(newUuid());
        // Positions count from 0, as the console writes them when it reorders: a new brand comes last.
        created["sortOrder"] = qint64(m_brands.size());
        created["isActive"] = true;
        brand = &created;
    }
    // Only these keys are copied, and only when they hold strings. Other keys in the body are
    // ignored, so a client can't overwrite the id this way.
    for (const char *key : {"name", "slug", "description", "businessType", "ownerName", "ownerContact", "contactNumber",
                            "featuredContentType"}) {
        if (const bj::value *value = body->if_contains(key); value && value->is_string())
            (*brand)[key] = *value;
    }
    // The parsed number must be an integer; 2.0 parses as a double and leaves the order unchanged.
    if (const bj::value *order = body->if_contains("sortOrder"); order && order->is_int64())
        (*brand)["sortOrder"] = *order;
    if (activeFlag && activeFlag->is_bool())
        (*brand)["isActive"] = activeFlag->get_bool();
    // This runs before the upload below, so a request that both removes and sends a logo ends with
    // the new logo.
    if (const bj::value *remove = body->if_contains("removeLogo"); remove && remove->is_bool() && remove->get_bool())
        (*brand)["logoUrl"] = "";
    const QString id = textOf(*brand, "id");
    // The bytes are kept under the brand id, which is also the file name in the URL and the key
    // brandLogo looks up. The counter grows with each upload, so the URL differs every time and a
    // client that caches by URL loads the new picture.
    if (!logo.isEmpty()) {
        m_brandLogos.insert(id, logo);
        (*brand)["logoUrl"] = js(QStringLiteral("http://127.0.0.1:%1/files/brand-logos/%2.png?v=%3")
                                     .arg(port())
                                     .arg(id)
                                     .arg(++m_logoVersion));
    }
    // The address tells the two cases apart: brand points at the local object only for a creation.
    // The append stores a copy, so it must follow all field writes above.
    if (brand == &created) {
        m_brands.append(created);
        say(QStringLiteral("brand added: %1 (%2)").arg(textOf(created, "name"), id));
        return jsonReply(201, created);
    }
    return jsonReply(200, *brand);
}

// The owner, or a manager of that brand, reads a brand and sets its preparation estimate.
LoopbackHttpServer::Reply DemoBackend::readBrand(const StaffAccount &account, const QString &brandId)
{
    bj::object *brand = brandById(brandId);
    if (!brand)
        return message(404, QStringLiteral("Brand not found."));
    // A manager is matched by the account's own brandId, not by branches as in brandAssignments.
    // The 404 comes first, so an unknown id gives the same answer to every role.
    if (account.role != u"TENANT_OWNER" && !(account.role == u"BRANCH_MANAGER" && account.brandId == brandId))
        return message(403, QStringLiteral("Only the owner or this brand's manager can read it."));
    // The additions go on a copy, so that the tenant id and the explicit null for an unset
    // estimate don't end up in the stored brand.
    bj::object copy = *brand;
    copy["tenantId"] = js(textOf(m_tenant, "id"));
    if (!copy.contains("standardPreparationTime"))
        copy["standardPreparationTime"] = nullptr;
    return jsonReply(200, copy);
}

// Sets or clears the estimate: an object stores a range and null removes it. The key itself must
// be present, so a body without it gets 400 instead of clearing the value.
LoopbackHttpServer::Reply DemoBackend::writePreparationTime(const StaffAccount &account, const QString &brandId,
                                                            const Request &request)
{
    bj::object *brand = brandById(brandId);
    if (!brand)
        return message(404, QStringLiteral("Brand not found."));
    if (account.role != u"TENANT_OWNER" && !(account.role == u"BRANCH_MANAGER" && account.brandId == brandId))
        return message(403, QStringLiteral("Only the owner or this brand's manager can change its estimate."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *range = body ? body->if_contains("standardPreparationTime") : nullptr;
    if (!range || !(range->is_null() || range->is_object()))
        return message(400, QStringLiteral("standardPreparationTime is required."));
    if (range->is_object()) {
        const bj::value *minimum = range->get_object().if_contains("minMinutes");
        const bj::value *maximum = range->get_object().if_contains("maxMinutes");
        // Both ends must be integers with 1 <= minimum <= maximum <= 1440. So 20 to 35 passes, as
        // does 30 to 30, while 0 to 20 and 35 to 20 are refused.
        if (!minimum || !maximum || !minimum->is_int64() || !maximum->is_int64() || minimum->get_int64() < 1
            || maximum->get_int64() < minimum->get_int64() || maximum->get_int64() > 1440)
            return message(400, QStringLiteral("Use a preparation range between 1 and 1440 minutes."));
        // Copying just the two checked numbers drops any other keys the client put into the range.
        bj::object kept;
        kept["minMinutes"] = minimum->get_int64();
        kept["maxMinutes"] = maximum->get_int64();
        (*brand)["standardPreparationTime"] = std::move(kept);
    } else {
        (*brand)["standardPreparationTime"] = nullptr;
    }
    say(QStringLiteral("Preparation estimate of %1 set").arg(textOf(*brand, "name")));
    bj::object answer;
    answer["brandId"] = js(brandId);
    answer["standardPreparationTime"] = (*brand)["standardPreparationTime"];
    return jsonReply(200, answer);
}

// Stores the default brand inside the tenant's capabilities, the same object capabilityLimit
// reads. A blank id clears the default, and any other id must belong to a known brand.
LoopbackHttpServer::Reply DemoBackend::setDefaultBrand(const StaffAccount &account, const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString id = body ? textOf(*body, "defaultBrandId").trimmed() : QString();
    if (!id.isEmpty() && !brandById(id))
        return message(404, QStringLiteral("Brand not found."));
    // Indexing creates the entry as null when it is missing, and anything but an object is
    // replaced by an empty one. Without that, get_object below would fail.
    bj::value &capabilities = m_tenant["capabilities"];
    if (!capabilities.is_object())
        capabilities = bj::object();
    capabilities.get_object()["defaultBrandId"] = id.isEmpty() ? bj::value(nullptr) : bj::value(js(id));
    bj::object answer;
    answer["defaultBrandId"] = capabilities.get_object()["defaultBrandId"];
    return jsonReply(200, answer);
}

// The common shape of an account in the replies of this class. The id and the full name each
// appear under two keys with the same value; the password and the sign-in name are left out.
bj::object DemoBackend::accountJson(const StaffAccount &account) const
{
    bj::object user;
    user["id"] = js(account.id);
    user["userId"] = js(account.id);
    user["fullName"] = js(account.fullName);
    user["name"] = js(account.fullName);
    user["email"] = js(account.email);
    user["phone"] = js(account.phone);
    user["role"] = js(account.role);
    user["isActive"] = account.active;
    bj::array branches;
    for (const QString &id : account.branchIds)
        branches.push_back(js(id));
    user["branchIds"] = std::move(branches);
    return user;
}

LoopbackHttpServer::Reply DemoBackend::brandAssignments(const StaffAccount &account, const QString &brandId)
{
    // A branch manager reads the assignments of a brand one of their branches belongs to (the
    // catalog transfer wizard offers them that brand); changing them stays the owner's.
    const bool managesBrand = account.role == u"BRANCH_MANAGER"
        && std::any_of(account.branchIds.cbegin(), account.branchIds.cend(), [this, &brandId](const QString &id) {
                                  const bj::object *branch = branchById(id);
                                  return branch && textOf(*branch, "brandId") == brandId;
                              });
    if (account.role != u"TENANT_OWNER" && !managesBrand)
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    // The owner reaches this check with any id, while a manager who passed above has a branch that
    // names the brand.
    if (!brandById(brandId))
        return message(404, QStringLiteral("Brand not found."));
    bj::array list;
    // A brand without assignments yields an empty list here. The lookup by value doesn't add an
    // entry to the map.
    for (const auto &[userId, kind] : m_brandAssignments.value(brandId)) {
        const StaffAccount *user = accountById(userId);
        // If the account can't be found, the entry still appears with only its user id and role.
        bj::object entry = user ? accountJson(*user) : bj::object();
        entry["userId"] = js(userId);
        // This replaces the staff role written by accountJson with the role in the assignment, so
        // a dispatcher assigned under "managers" is listed as MANAGER.
        entry["role"] = js(kind == u"managers" ? QStringLiteral("MANAGER") : QStringLiteral("STAFF"));
        list.push_back(std::move(entry));
    }
    bj::object answer;
    answer["content"] = std::move(list);
    return jsonReply(200, answer);
}

// Adds users to a brand under one kind and replies with the full list from brandAssignments, so
// the caller sees the result without a second request.
LoopbackHttpServer::Reply DemoBackend::assignBrandUsers(const StaffAccount &account, const QString &brandId,
                                                        const QString &kind, const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    if (!brandById(brandId))
        return message(404, QStringLiteral("Brand not found."));
    if (kind != u"managers" && kind != u"staff")
        return message(404, QStringLiteral("No such assignment kind."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("userIds") : nullptr;
    if (!ids || !ids->is_array() || ids->get_array().empty())
        return message(400, QStringLiteral("Select at least one user."));
    QList<QPair<QString, QString>> &list = m_brandAssignments[brandId];
    // All ids are checked before the second loop changes the list. One unknown user therefore
    // rejects the whole request, and nobody is assigned halfway.
    for (const bj::value &id : ids->get_array()) {
        const QString userId = textOf(&id);
        if (!accountById(userId))
            return message(400, QStringLiteral("Unknown user %1.").arg(userId));
    }
    for (const bj::value &id : ids->get_array()) {
        const QString userId = textOf(&id);
        // Removing first keeps one entry per user and brand. If the list holds ("a", "staff") and
        // the request sends "a" twice under "managers", it ends with the single entry ("a",
        // "managers").
        list.removeIf([&userId](const QPair<QString, QString> &entry) { return entry.first == userId; });
        list.append({userId, kind});
    }
    return brandAssignments(account, brandId);
}

LoopbackHttpServer::Reply DemoBackend::unassignBrandUser(const StaffAccount &account, const QString &brandId,
                                                         const QString &userId)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    // The number of removed entries decides the reply, so removing the same user a second time
    // gives 404.
    const qsizetype removed = m_brandAssignments[brandId].removeIf(
        [&userId](const QPair<QString, QString> &entry) { return entry.first == userId; });
    return removed ? noContent() : message(404, QStringLiteral("No such assignment."));
}

// Branch assignments have no map of their own: they are the branchIds of the accounts, so this
// scans m_staff for accounts that list the branch.
LoopbackHttpServer::Reply DemoBackend::branchAssignments(const StaffAccount &account, const QString &branchId)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    if (!branchById(branchId))
        return message(404, QStringLiteral("Branch not found."));
    bj::array list;
    for (const StaffAccount &user : std::as_const(m_staff)) {
        if (user.branchIds.contains(branchId))
            list.push_back(accountJson(user));
    }
    bj::object answer;
    answer["assignments"] = std::move(list);
    return jsonReply(200, answer);
}

LoopbackHttpServer::Reply DemoBackend::unassignBranchUser(const StaffAccount &account, const QString &branchId,
                                                          const QString &userId)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    for (StaffAccount &user : m_staff) {
        // The removal runs only for the matching account because the id is compared first. When
        // the branch isn't in that account's list nothing is removed, and the loop runs out into
        // the 404.
        if (user.id == userId && user.branchIds.removeAll(branchId) > 0)
            return noContent();
    }
    return message(404, QStringLiteral("No such assignment."));
}

LoopbackHttpServer::Reply DemoBackend::brandUsers(const StaffAccount &account, const QString &brandId)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    if (!brandById(brandId))
        return message(404, QStringLiteral("Brand not found."));
    bj::array list;
    for (const StaffAccount &user : std::as_const(m_staff)) {
        // Inactive accounts are listed too, including those deleteBrandUser has switched off;
        // isActive in the entry tells them apart.
        if (user.brandId == brandId)
            list.push_back(accountJson(user));
    }
    return jsonReply(200, list);
}

// Tells whether one more active account of this role fits into the brand. Roles without a quota
// kind, such as the owner, never fit.
bool DemoBackend::roomFor(const QString &role, const QString &brandId, const QString &exceptUserId) const
{
    const QString kind = demoQuotaKind(role);
    if (kind.isEmpty())
        return false;
    qint64 used = 0;
    // The account being saved is left out, so it can't take up the place it is asking for.
    // Inactive accounts and those of other brands don't count.
    for (const StaffAccount &user : m_staff)
        used += user.active && user.role == role && user.brandId == brandId && user.id != exceptUserId ? 1 : 0;
    // Builds the capability name by raising the first letter: "managers" becomes "maxManagers" and
    // "riders" becomes "maxRiders".
    const QByteArray key = "max" + kind.left(1).toUpper().toLatin1() + kind.mid(1).toLatin1();
    return used < capabilityLimit(key.constData(), 5);
}

// Creates an account when userId is empty and otherwise edits one of this brand. The role is read
// only on creation, so an edit can't move an account to another role or brand.
LoopbackHttpServer::Reply DemoBackend::saveBrandUser(const StaffAccount &account, const QString &brandId,
                                                     const QString &userId, const Request &request)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    if (!brandById(brandId))
        return message(404, QStringLiteral("Brand not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send the account as a JSON object."));
    const bool creating = userId.isEmpty();
    const bj::value *wrapped = body->if_contains("user");
    // A creation may wrap the account fields in "user", with branchIds beside it at the top level;
    // an edit is read from the top level only.
    const bj::object fields = creating && wrapped && wrapped->is_object() ? wrapped->get_object() : *body;
    const bj::value *activeFlag = fields.if_contains("isActive");
    // Without a boolean flag the account counts as active, for edits as well as creations, so a
    // client that edits an inactive account has to send false to keep it so.
    const bool active = !activeFlag || !activeFlag->is_bool() || activeFlag->get_bool();
    const QString email = textOf(fields, "email").trimmed();

    // Points at the local account or at the stored one, so the checks and writes below serve both
    // cases.
    StaffAccount *target = nullptr;
    StaffAccount fresh;
    if (creating) {
        fresh.id = newUuid();
        fresh.role = textOf(fields, "role");
        fresh.brandId = brandId;
        if (demoQuotaKind(fresh.role).isEmpty())
            return message(400, QStringLiteral("Choose a manager, dispatcher or rider role."));
        if (textOf(fields, "password").isEmpty())
            return message(400, QStringLiteral("Enter an initial password."));
        target = &fresh;
    } else {
        for (StaffAccount &user : m_staff) {
            // The brand has to match as well, so an account can't be edited through the path of
            // another brand.
            if (user.id == userId && user.brandId == brandId)
                target = &user;
        }
        if (!target)
            return message(404, QStringLiteral("Account not found."));
    }
    for (const StaffAccount &user : std::as_const(m_staff)) {
        // Emails are unique over all brands, ignoring case, but any number of accounts may have
        // none. The account itself is skipped, so saving it with its own email works.
        if (user.id != target->id && !email.isEmpty() && user.email.compare(email, Qt::CaseInsensitive) == 0)
            return message(409, QStringLiteral("This email is already in use."));
    }
    // The quota is checked on creation and reactivation only. With a limit of 5 and five active
    // riders, a sixth gets 409, but changing the phone of one of the five passes. The writes start
    // after this last check.
    if (active && !(target->active && !creating) && !roomFor(target->role, brandId, target->id))
        return message(409, QStringLiteral("The %1 limit has been reached.").arg(demoQuotaKind(target->role)));

    target->fullName = textOf(fields, "fullName").trimmed();
    target->email = email;
    // The sign-in name follows the email; clearing the email keeps the previous name, so the
    // account can still be identified.
    target->username = email.isEmpty() ? target->username : email;
    target->phone = textOf(fields, "phone").trimmed();
    // An edit without a password keeps the current one; a creation without one was refused above.
    if (const QString password = textOf(fields, "password"); !password.isEmpty())
        target->password = password;
    target->active = active;
    // An inactive account holds no branches, and reactivating it doesn't bring them back.
    if (!active)
        target->branchIds.clear();
    if (creating && active) {
        const bj::value *ids = body->if_contains("branchIds");
        for (const bj::value &id : ids && ids->is_array() ? ids->get_array() : bj::array()) {
            const bj::object *branch = branchById(textOf(&id));
            // Unknown branches and branches of another brand are skipped without an error, so the
            // account gets only those of its own brand.
            if (branch && textOf(*branch, "brandId") == brandId)
                target->branchIds.append(textOf(&id));
        }
    }
    if (creating) {
        // An account created without an email signs in with its generated id, which the log line
        // below shows.
        if (target->username.isEmpty())
            target->username = target->id;
        m_staff.append(fresh);
        say(QStringLiteral("account added: %1 %2 (%3), signs in as %4")
                .arg(fresh.role, fresh.fullName, fresh.id, fresh.username));
        return jsonReply(201, accountJson(fresh));
    }
    return jsonReply(200, accountJson(*target));
}

// Switches the account off and takes away its access instead of removing the entry, so its place
// in the quota becomes free. Repeating the call succeeds again, because the account is still
// found.
LoopbackHttpServer::Reply DemoBackend::deleteBrandUser(const StaffAccount &account, const QString &brandId,
                                                       const QString &userId)
{
    if (account.role != u"TENANT_OWNER")
        return message(403, QString::fromLatin1(kDemoOwnerOnly));
    for (StaffAccount &user : m_staff) {
        if (user.id != userId || user.brandId != brandId)
            continue;
        // Deleting keeps the account and its history; it only loses access.
        user.active = false;
        user.branchIds.clear();
        // The lists of all brands are cleared of this user, since an account of one brand may be
        // assigned to others.
        for (auto &list : m_brandAssignments)
            list.removeIf([&userId](const QPair<QString, QString> &entry) { return entry.first == userId; });
        return noContent();
    }
    return message(404, QStringLiteral("Account not found."));
}

// Finds the bytes saved by writeBrand from the file name in the logo URL: "abc.png" looks up
// "abc". An unknown name gives an empty array.
QByteArray DemoBackend::brandLogo(const QString &name) const
{
    QString id = name;
    if (id.endsWith(QStringLiteral(".png")))
        id.chop(4);
    return m_brandLogos.value(id);
}

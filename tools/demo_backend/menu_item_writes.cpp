// Menu item writes of the item editor: create, update (also a subcategory-only update), the
// branch override kept per branch, and delete. Pictures are stored and served on loopback;
// every write raises the item's update time so the next delta carries it.

#include "demo_backend.h"

#include "demo_json.h"

#include <QRegularExpression>

using namespace demo;

namespace {

// Accepts hex digits in either case, grouped 8-4-4-4-12 with hyphens. The pattern ends in \z
// rather than $, because $ would also match just before a trailing newline and let such an id
// through.
bool itemWriteIsUuid(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
    return uuid.match(text).hasMatch();
}

// The write routes ask only for a signed-in account, so the role is decided here. The
// create/update, override and delete handlers each call this before touching any data and answer
// 403 when it returns false. The role text must match exactly.
bool itemWriteMay(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

const QString kItemWriteAccess = QStringLiteral("You do not have access to change menu items.");

// Finds the JSON of a write in either of two request shapes: a multipart form whose "data" part
// holds the object beside the pictures, or a plain JSON body. The first "data" part wins, and once
// it is found the raw body is not tried, even if that part fails to parse. An empty optional makes
// the callers answer 400.
std::optional<bj::object> itemWriteBody(const LoopbackHttpServer::RecordedRequest &request)
{
    for (const auto &part : request.parts) {
        if (part.name == "data")
            return bodyObject(part.body);
    }
    return bodyObject(request.body);
}

// Returns the bytes of the first part with this name. A missing part and a part without content
// both give an empty array, which callers read as "no picture sent".
QByteArray itemWritePart(const LoopbackHttpServer::RecordedRequest &request, const QString &name)
{
    // Without this check an empty name would match a part that has no name of its own.
    if (name.isEmpty())
        return {};
    for (const auto &part : request.parts) {
        if (part.name == name.toUtf8())
            return part.body;
    }
    return {};
}

} // namespace

void DemoBackend::addMenuItemWriteRoutes()
{
    // Create and update share one handler. The empty item id passed here is what selects the
    // create branch in menuItemWrite.
    addRoute("POST", {"menu", "items"}, Access::signedIn, [this](const Call &call) { return menuItemWrite(call, QString()); });
    addRoute("PUT", {"menu", "items", "*"}, Access::signedIn, [this](const Call &call) { return menuItemWrite(call, call.path[2]); });
    addRoute("DELETE", {"menu", "items", "*"}, Access::signedIn, [this](const Call &call) { return menuItemRemove(call, call.path[2]); });
    // The indexes follow the positions of the wildcards in the pattern: 2 is the branch id and 4
    // is the item id.
    addRoute("PUT", {"menu", "branches", "*", "items", "*", "override"}, Access::signedIn,
             [this](const Call &call) { return menuItemOverride(call, call.path[2], call.path[4]); });
}

// Option pictures named by "imagePartName" are stored under new option ids.
void DemoBackend::menuItemStoreOptionPictures(const Request &request, bj::value &groups, const char *optionsKey)
{
    if (!groups.is_array())
        return;
    for (bj::value &groupValue : groups.as_array()) {
        if (!groupValue.is_object())
            continue;
        bj::object &group = groupValue.as_object();
        // An id sent by the client is kept, so editing an existing group does not change its
        // identity; only a group without one gets a new id. Options below follow the same rule.
        if (!group.contains("id"))
            group["id"] = js(newUuid());
        bj::value *options = group.if_contains(optionsKey);
        if (!options || !options->is_array())
            continue;
        for (bj::value &optionValue : options->as_array()) {
            if (!optionValue.is_object())
                continue;
            bj::object &option = optionValue.as_object();
            if (!option.contains("id"))
                option["id"] = js(newUuid());
            const QByteArray picture = itemWritePart(request, textOf(option, "imagePartName"));
            // The part name means something only within this request, so it is removed before the
            // groups are merged into the stored item, whether or not a picture was found.
            option.erase("imagePartName");
            if (picture.isEmpty())
                continue;
            const QString id = textOf(option, "id");
            // The option id is the picture's key, so a new picture for the same option replaces
            // the earlier one.
            m_menuPictures.insert(id, picture);
            option["imageUrl"] = js(QStringLiteral("http://127.0.0.1:%1/files/menu-images/%2.png").arg(port()).arg(id));
            option["imageUpdatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
        }
    }
}

// Creates an item when itemId is empty, otherwise updates the one with that id. Both paths end
// with item pointing into m_menuItems and then share the same merge, so an update changes only
// what the body names. The list must not grow or shrink while that pointer is in use.
LoopbackHttpServer::Reply DemoBackend::menuItemWrite(const Call &call, const QString &itemId)
{
    if (!itemWriteMay(*call.account))
        return message(403, kItemWriteAccess);
    std::optional<bj::object> body = itemWriteBody(call.request);
    if (!body)
        return message(400, QStringLiteral("Send the item as a JSON object."));
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    bj::object *item = nullptr;
    if (itemId.isEmpty()) {
        const QString categoryId = textOf(*body, "categoryId");
        if (!itemWriteIsUuid(categoryId))
            return message(400, QStringLiteral("categoryId must be a valid UUID."));
        const bj::object *category = menuCategoryById(categoryId);
        if (!category)
            return message(404, QStringLiteral("Category not found."));
        // Each level is checked before at() is called, since at() throws on a missing key. Only a
        // literal JSON true turns the requirement on.
        const bool brandRequired = m_tenant.contains("capabilities") && m_tenant.at("capabilities").is_object()
            && m_tenant.at("capabilities").as_object().contains("brandRequired")
            && m_tenant.at("capabilities").as_object().at("brandRequired") == bj::value(true);
        if (brandRequired && textOf(*body, "brandId").isEmpty())
            return message(400, QStringLiteral("Select a business before adding menu items."));
        if (textOf(*body, "name").trimmed().isEmpty())
            return message(400, QStringLiteral("Item name is required."));
        // These are defaults laid down before the merge below, so a body that sends isAvailable as
        // false, for example, still overrides the value set here.
        bj::object created;
        created["id"] = js(newUuid());
        created["brandId"] = category->at("brandId");
        created["categoryName"] = category->at("name");
        // As every seeded item: a body without a subcategory leaves the item outside any.
        created["subcategoryId"] = nullptr;
        created["isAvailable"] = true;
        created["trackInventory"] = false;
        created["createdAt"] = js(now);
        m_menuItems.append(std::move(created));
        item = &m_menuItems.last();
    } else {
        for (bj::object &candidate : m_menuItems) {
            if (textOf(candidate, "id") == itemId)
                item = &candidate;
        }
        if (!item)
            return message(404, QStringLiteral("Menu item not found."));
    }
    // This has to run before the merge, because it edits the groups inside the body and the merge
    // then copies them with their ids and image URLs in place. Variation groups keep their options
    // under "variations", add-on groups under "options".
    if (bj::value *groups = body->if_contains("variationGroups"))
        menuItemStoreOptionPictures(call.request, *groups, "variations");
    if (bj::value *groups = body->if_contains("addOnGroups"))
        menuItemStoreOptionPictures(call.request, *groups, "options");
    // Copies the body field by field onto the item. A body of basePrice 12 and clearSubcategory
    // stores price 12 and a null subcategoryId, and neither sent name becomes a field of the item.
    // The keys excluded in the last branch are not stored.
    for (const auto &entry : *body) {
        const std::string_view key = entry.key();
        if (key == "basePrice")
            (*item)["price"] = entry.value();
        else if (key == "clearSubcategory")
            (*item)["subcategoryId"] = nullptr;
        else if (key != "availabilityScope" && key != "branchId" && key != "clearDiscountSchedule" && key != "clearDiscountRecurrence")
            (*item)[key] = entry.value();
    }
    // The item carries its own copy of the category name, so it is refreshed whenever a categoryId
    // is sent. Running after the merge lets the looked-up name win over a categoryName in the
    // body.
    if (const bj::value *category = body->if_contains("categoryId")) {
        if (const bj::object *found = menuCategoryById(textOf(category)))
            (*item)["categoryName"] = found->at("name");
    }
    if (body->contains("clearDiscountSchedule")) {
        (*item)["discountStartsAt"] = nullptr;
        (*item)["discountEndsAt"] = nullptr;
    }
    if (body->contains("clearDiscountRecurrence"))
        (*item)["discountRecurrence"] = nullptr;
    const QByteArray picture = itemWritePart(call.request, QStringLiteral("image"));
    const QString id = textOf(*item, "id");
    if (!picture.isEmpty()) {
        m_menuPictures.insert(id, picture);
        (*item)["imageUrl"] = js(QStringLiteral("/files/menu-images/") + id + QStringLiteral(".png"));
        (*item)["imageUpdatedAt"] = js(now);
    }
    (*item)["updatedAt"] = js(now);
    optionTemplateResolveItems(false);
    return jsonReply(itemId.isEmpty() ? 201 : 200, menuItemJson(*item, QString(), true));
}

LoopbackHttpServer::Reply DemoBackend::menuItemOverride(const Call &call, const QString &branchId, const QString &itemId)
{
    if (!itemWriteMay(*call.account))
        return message(403, kItemWriteAccess);
    // Branch, item and body are all checked before the override map is indexed, because indexing
    // creates an entry and a refused request would otherwise leave an empty one behind.
    if (!branchById(branchId))
        return message(404, QStringLiteral("Branch not found."));
    bj::object *item = nullptr;
    for (bj::object &candidate : m_menuItems) {
        if (textOf(candidate, "id") == itemId)
            item = &candidate;
    }
    if (!item)
        return message(404, QStringLiteral("Menu item not found."));
    std::optional<bj::object> body = itemWriteBody(call.request);
    if (!body || body->empty())
        return message(400, QStringLiteral("No branch item fields to update."));
    // One entry per branch and item pair, keyed "branch|item"; menuItemApplyOverride builds the
    // same key to read it. Fields are merged into what is already there, so a request that sends
    // only isAvailable keeps an earlier priceOverride.
    bj::object &stored = m_itemBranchOverrides[branchId + u'|' + itemId];
    for (const auto &entry : *body)
        stored[entry.key()] = entry.value();
    const QByteArray picture = itemWritePart(call.request, QStringLiteral("image"));
    if (!picture.isEmpty()) {
        // The branch picture gets a key of its own, item id then branch id, so it does not replace
        // the item's main picture, which is stored under the item id alone.
        const QString pictureId = itemId + u'-' + branchId;
        m_menuPictures.insert(pictureId, picture);
        stored["imageUrl"] = js(QStringLiteral("/files/menu-images/") + pictureId + QStringLiteral(".png"));
    }
    // The percentage is also kept as an integer by item and then branch, apart from the override
    // entry. menuItemApplyOverride skips discountPercent, so it does not reach the view from
    // there.
    if (const bj::value *percent = body->if_contains("discountPercent"))
        m_itemBranchDiscounts[itemId].insert(branchId, percent->to_number<qint64>());
    (*item)["updatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    bj::object shown = menuItemJson(*item, branchId, true);
    optionTemplateItemView(shown, branchId);
    return jsonReply(200, shown);
}

// A branch's override merged into its view of the item.
void DemoBackend::menuItemApplyOverride(bj::object &shown, const QString &branchId) const
{
    // An empty branch id stands for the item's general view, to which no override applies.
    if (branchId.isEmpty())
        return;
    const auto found = m_itemBranchOverrides.constFind(branchId + u'|' + textOf(shown, "id"));
    if (found == m_itemBranchOverrides.constEnd())
        return;
    for (const auto &entry : *found) {
        const std::string_view key = entry.key();
        // The reason, the percentage and the recurrence are held back from the view. The two
        // discount dates are skipped here too, but are copied after the loop.
        if (key == "reason" || key == "discountPercent" || key == "discountStartsAt" || key == "discountEndsAt" || key == "discountRecurrence")
            continue;
        // An overridden price is shown twice: as priceOverride, and as the price itself in place
        // of the item's own. With an item price of 10 and an override of 8, both fields read 8.
        if (key == "priceOverride") {
            shown["priceOverride"] = entry.value();
            shown["price"] = entry.value();
        } else if (key == "isAvailable") {
            shown["isAvailable"] = entry.value();
        } else if (key == "imageUrl") {
            // The override stores only the path of its picture; host and current port are put in
            // front when the view is built.
            shown["imageUrl"] = js(QStringLiteral("http://127.0.0.1:%1").arg(port()) + textOf(&entry.value()));
        } else {
            shown[key] = entry.value();
        }
    }
    if (const bj::value *start = found->if_contains("discountStartsAt"))
        shown["discountStartsAt"] = *start;
    if (const bj::value *end = found->if_contains("discountEndsAt"))
        shown["discountEndsAt"] = *end;
}

LoopbackHttpServer::Reply DemoBackend::menuItemRemove(const Call &call, const QString &itemId)
{
    if (!itemWriteMay(*call.account))
        return message(403, kItemWriteAccess);
    for (qsizetype i = 0; i < m_menuItems.size(); ++i) {
        if (textOf(m_menuItems[i], "id") == itemId) {
            m_menuItems.removeAt(i);
            m_menuPictures.remove(itemId);
            // The item leaves the list at once, so its id and the time of deletion are recorded
            // separately. A second delete of the same id finds nothing and gets 404, without
            // adding another record.
            m_menuDeletions.append({itemId, QDateTime::currentDateTimeUtc()});
            return noContent();
        }
    }
    return message(404, QStringLiteral("Menu item not found."));
}

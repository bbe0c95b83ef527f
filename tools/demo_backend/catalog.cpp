/*
 * Plans and applies catalog transfers on menu lists that belong to someone else, and keeps the
 * branch item settings itself in m_overrides. A request body passes refusal() first; preview()
 * then only counts and lists what would happen, while execute() hands the same body to apply(),
 * which changes the lists in place. apply() leans on those checks and dereferences looked-up rows
 * untested, so it must not see an unchecked body. Results stay in memory under their request id
 * and transfer id, for replays and for transfer(). useMenu() has to run before a transfer is
 * applied, because the menu pointers start out null.
 */
#include "catalog.h"

#include "demo_json.h"

#include <QDir>
#include <QSet>

#include <algorithm>

using namespace demo;

namespace {

// A value that is present but not a JSON boolean, such as the number 1 or the string "true",
// counts as missing and gives the fallback.
bool catalogFlag(const bj::object &row, bj::string_view key, bool fallback = true)
{
    const bj::value *v = row.if_contains(key);
    return v && v->is_bool() ? v->get_bool() : fallback;
}

// Keeps the entries in the order sent. A missing "ids", or one that is not an array, gives an
// empty list, which refusal() turns away.
QStringList catalogIds(const bj::object &body)
{
    QStringList ids;
    if (const bj::value *list = body.if_contains("ids"); list && list->is_array()) {
        for (const bj::value &id : list->get_array())
            ids.append(textOf(&id));
    }
    return ids;
}

// Looks up body[map][id], where the id is that of the source row. The name is trimmed first, so an
// override of blanks only keeps the fallback, which callers set to the source name.
QString catalogOverride(const bj::object &body, bj::string_view map, const QString &id, const QString &fallback)
{
    const bj::value *overrides = body.if_contains(map);
    if (!overrides || !overrides->is_object())
        return fallback;
    const QString name = textOf(overrides->get_object().if_contains(js(id))).trimmed();
    return name.isEmpty() ? fallback : name;
}

// preview() and execute() ask this before they parse the body, so another role gets 403 even for a
// malformed request.
bool catalogManager(const QString &role)
{
    return role == u"TENANT_OWNER" || role == u"BRANCH_MANAGER";
}

} // namespace

// `error` must point to a string, since it is written without a test.
bool DemoCatalog::loadSeed(const QString &seedDirectory, QString *error)
{
    bj::value seed;
    if (!readJsonFile(QDir(seedDirectory).filePath(QStringLiteral("catalog.json")), &seed, error))
        return false;
    const bj::value *overrides = seed.is_object() ? seed.get_object().if_contains("itemOverrides") : nullptr;
    if (!overrides || !overrides->is_array()) {
        *error = QStringLiteral("catalog.json holds no \"itemOverrides\" list");
        return false;
    }
    // Cleared only after the file has parsed and its list was found, so a failed load leaves the
    // earlier settings in place.
    m_overrides.clear();
    for (const bj::value &row : overrides->get_array()) {
        if (row.is_object())
            m_overrides.append(row.get_object());
    }
    return true;
}

// Linear search that returns the first match, or nullptr. The pointer leads into the list itself
// and is good only until that list is changed, so apply() copies the row before it appends or
// removes.
const bj::object *DemoCatalog::find(const QList<bj::object> &list, const QString &id) const
{
    for (const bj::object &row : list) {
        if (textOf(row, "id") == id)
            return &row;
    }
    return nullptr;
}

// Works on its own copy of the item, so the brand's price and availability in the menu stay as
// they are. An empty branch id gives the item back unchanged.
bj::object DemoCatalog::forBranch(bj::object item, const QString &branchId) const
{
    if (branchId.isEmpty())
        return item;
    for (const bj::object &o : m_overrides) {
        // There is no early exit, so if two rows matched the same branch and item, the later one
        // would win. at() throws when a key is absent, so a matching row has to carry both "price"
        // and "isAvailable".
        if (textOf(o, "branchId") == branchId && textOf(o, "itemId") == textOf(item, "id")) {
            item["price"] = o.at("price");
            item["isAvailable"] = o.at("isAvailable");
        }
    }
    return item;
}

// Returns the reason a transfer cannot go ahead, or an empty string when it can. preview() and
// execute() share it, so both judge a body by the same rules against the menu as it is at that
// moment.
QString DemoCatalog::refusal(const bj::object &body, bool branchSettings) const
{
    const QStringList ids = catalogIds(body);
    if (ids.isEmpty())
        return QStringLiteral("Select what to transfer.");
    // Settings copies need nothing more than two different branches: ids without a setting in the
    // source branch are simply not copied.
    if (branchSettings)
        return textOf(body, "sourceBranchId") == textOf(body, "destinationBranchId")
            ? QStringLiteral("Choose two different branches.")
            : QString();
    const bool items = textOf(body, "resourceType") == u"ITEMS";
    const QString source = textOf(body, "sourceBrandId");
    // Checks each id, because preview() and apply() dereference the result of find() for these
    // ids. One record that has gone, or now belongs to another brand, refuses the whole transfer,
    // so nothing is applied in part.
    for (const QString &id : ids) {
        const bj::object *row = find(items ? *m_menu.items : *m_menu.categories, id);
        if (!row || textOf(*row, "brandId") != source)
            return QStringLiteral("Some selected records are not in the source brand any more.");
    }
    // Only items need a destination category; a category transfer brings its own categories along.
    if (items) {
        const bj::object *target = find(*m_menu.categories, textOf(body, "destinationCategoryId"));
        if (!target || textOf(*target, "brandId") != textOf(body, "destinationBrandId"))
            return QStringLiteral("The destination category is not in the destination brand.");
        const QString subcategory = textOf(body, "destinationSubcategoryId");
        // The subcategory is optional. When one is given it must belong to the chosen category, or
        // the copied item would point at a subcategory its category does not hold.
        if (!subcategory.isEmpty()) {
            bool held = false;
            for (const bj::value &sub : target->at("subcategories").as_array())
                held = held || textOf(sub.as_object(), "id") == subcategory;
            if (!held)
                return QStringLiteral("The destination subcategory is not in the destination category.");
        }
    }
    return QString();
}

// Changes nothing and needs no "requestId". A body that refusal() rejects gets 422 here, against
// 409 from execute(). A name conflict is no refusal: it comes back in a 200 answer with
// "canExecute" false.
DemoCatalog::Reply DemoCatalog::preview(const Request &request, bool branchSettings, const QString &role) const
{
    if (!catalogManager(role))
        return message(403, QStringLiteral("Only owners and assigned managers can transfer catalogs."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send a JSON object."));
    const QString problem = refusal(*body, branchSettings);
    if (!problem.isEmpty())
        return message(422, problem);
    const QStringList ids = catalogIds(*body);
    bj::object answer;
    bj::array warnings;
    bj::array itemRows;
    bj::array categoryRows;
    bj::array conflicts;
    bj::array linked;
    if (branchSettings) {
        qint64 source = 0;
        qint64 destination = 0;
        // Counts the selected items' settings on both sides. With A, B and C selected, settings
        // for A and B in the source and for C in the destination, "itemCount" is 2 and
        // "destinationOverrideCount" is 1; "overridesToClear" is 1 with "replaceExisting" and 0
        // without it.
        for (const bj::object &o : m_overrides) {
            const bool selected = ids.contains(textOf(o, "itemId"));
            source += selected && textOf(o, "branchId") == textOf(*body, "sourceBranchId") ? 1 : 0;
            destination += selected && textOf(o, "branchId") == textOf(*body, "destinationBranchId") ? 1 : 0;
        }
        answer["destinationOverrideCount"] = destination;
        answer["overridesToClear"] = catalogFlag(*body, "replaceExisting", false) ? destination : 0;
        answer["selectedCount"] = qint64(ids.size());
        answer["itemCount"] = source;
    } else {
        const bool items = textOf(*body, "resourceType") == u"ITEMS";
        const QString destinationBrand = textOf(*body, "destinationBrandId");
        // Names are lower-cased here and again at the lookup, so "Latte" conflicts with "LATTE".
        // Items are compared with items only, and categories with categories only.
        QSet<QString> takenNames;
        for (const bj::object &row : items ? *m_menu.items : *m_menu.categories) {
            if (textOf(row, "brandId") == destinationBrand)
                takenNames.insert(textOf(row, "name").toLower());
        }
        qint64 itemCount = 0;
        for (const QString &id : ids) {
            // Not null: refusal() has just found the same id in the same list.
            const bj::object *row = find(items ? *m_menu.items : *m_menu.categories, id);
            const QString name = textOf(*row, "name");
            const QString target = catalogOverride(*body, items ? "itemNameOverrides" : "categoryNameOverrides", id, name);
            bj::object out;
            out["sourceId"] = js(id);
            out["name"] = js(name);
            out["destinationName"] = js(target);
            if (items) {
                out["inventoryLinked"] = catalogFlag(*row, "trackInventory", false);
                if (catalogFlag(*row, "trackInventory", false))
                    linked.push_back(js(id));
                itemRows.push_back(std::move(out));
                ++itemCount;
            } else {
                categoryRows.push_back(std::move(out));
                // A category takes its items along, so they are counted too: two categories
                // holding 4 and 3 items give an "itemCount" of 7 and a "categoryCount" of 2.
                for (const bj::object &item : std::as_const(*m_menu.items))
                    itemCount += textOf(item, "categoryId") == id ? 1 : 0;
            }
            // Tests the name after the override is applied, so giving the record a new name in the
            // request resolves the conflict.
            if (takenNames.contains(target.toLower())) {
                bj::object conflict;
                conflict["code"] = items ? "ITEM_NAME_CONFLICT" : "CATEGORY_NAME_CONFLICT";
                conflict["message"] = js(QStringLiteral("\"%1\" already exists in the destination brand.").arg(target));
                conflict["sourceId"] = js(id);
                conflicts.push_back(std::move(conflict));
            }
        }
        if (!linked.empty() && !catalogFlag(*body, "resetInventoryTracking", false))
            warnings.push_back("Items that track inventory keep their recipes only within their own brand.");
        answer["selectedCount"] = qint64(ids.size());
        answer["itemCount"] = itemCount;
        answer["categoryCount"] = items ? 0 : qint64(ids.size());
        answer["inFlightOrderCount"] = 0;
    }
    // Has to be read before `conflicts` is moved into the answer below.
    answer["canExecute"] = conflicts.empty();
    answer["warnings"] = std::move(warnings);
    answer["inventoryLinkedItemIds"] = std::move(linked);
    answer["items"] = std::move(itemRows);
    answer["categories"] = std::move(categoryRows);
    answer["conflicts"] = std::move(conflicts);
    return jsonReply(200, answer);
}

// Carries the transfer out and returns the result that execute() stores. Callers must have an
// empty refusal() for the same body and a "requestId" in it, since at() throws on a missing key.
bj::object DemoCatalog::apply(const bj::object &body, bool branchSettings)
{
    const QStringList ids = catalogIds(body);
    // Taken once, so "completedAt", the new "updatedAt" values and the recorded deletions of one
    // transfer all share the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bj::value nowText = js(isoUtc(now));
    QList<bj::object> &menuItems = *m_menu.items;
    QList<bj::object> &menuCategories = *m_menu.categories;
    bj::object result;
    result["transferId"] = js(newUuid());
    result["requestId"] = body.at("requestId");
    result["isReplay"] = false;
    result["completedAt"] = nowText;
    result["warnings"] = bj::array();
    bj::array itemMappings;
    bj::array categoryMappings;
    bj::array subcategoryMappings;
    if (branchSettings) {
        const QString from = textOf(body, "sourceBranchId");
        const QString to = textOf(body, "destinationBranchId");
        QSet<QString> touched;
        qint64 cleared = 0;
        // Clears the destination's settings for all selected items, including those the source
        // branch has no setting for. Without the flag, only items that get a copy lose their old
        // destination setting.
        if (catalogFlag(body, "replaceExisting", false)) {
            cleared = m_overrides.removeIf([&](const bj::object &o) {
                const bool clear = textOf(o, "branchId") == to && ids.contains(textOf(o, "itemId"));
                if (clear)
                    touched.insert(textOf(o, "itemId"));
                return clear;
            });
        }
        qint64 copied = 0;
        // Loops over a snapshot, because the body removes rows from m_overrides and appends to it,
        // which would invalidate iterators into the live list.
        const QList<bj::object> sources = m_overrides;
        for (const bj::object &o : sources) {
            if (textOf(o, "branchId") != from || !ids.contains(textOf(o, "itemId")))
                continue;
            // The old destination row goes before the copy is added, so the branch ends up with
            // one setting for the item. These replaced rows are not counted in `cleared`.
            m_overrides.removeIf([&](const bj::object &d) {
                return textOf(d, "branchId") == to && textOf(d, "itemId") == textOf(o, "itemId");
            });
            bj::object copy = o;
            copy["branchId"] = js(to);
            m_overrides.append(copy);
            touched.insert(textOf(o, "itemId"));
            ++copied;
        }
        // A branch's own settings are part of the item it syncs.
        for (bj::object &item : menuItems) {
            if (touched.contains(textOf(item, "id")))
                item["updatedAt"] = nowText;
        }
        result["operation"] = "COPY_SETTINGS";
        result["sourceBranchId"] = js(from);
        result["destinationBranchId"] = js(to);
        result["copiedOverrideCount"] = copied;
        result["clearedOverrideCount"] = cleared;
        // With A, B and C selected, settings for A and B in the source and no "replaceExisting", 2
        // are copied, 0 cleared and 1 is unchanged.
        result["unchangedItemCount"] = qint64(ids.size()) - copied;
    } else {
        const bool items = textOf(body, "resourceType") == u"ITEMS";
        const bool move = textOf(body, "operation") == u"MOVE";
        const bool reset = catalogFlag(body, "resetInventoryTracking", false);
        const QString destinationBrand = textOf(body, "destinationBrandId");
        bj::array resetIds;
        qint64 archivedItems = 0;
        qint64 archivedCategories = 0;
        // Takes an item out of the menu and records its id and time as a deletion. `itemId` must
        // not refer into a row of menuItems, as that row is destroyed before the id is appended.
        const auto removeItem = [&](const QString &itemId) {
            menuItems.removeIf([&itemId](const bj::object &row) { return textOf(row, "id") == itemId; });
            m_menu.deletions->append({itemId, now});
            ++archivedItems;
        };
        // Appends a copy under a new id and notes the source and destination ids in itemMappings.
        // Fields not set here carry over from the source, including the image fields when no
        // picture is stored for it. It may reallocate menuItems, so `item` must not refer into
        // that list.
        const auto copyItem = [&](const bj::object &item, const bj::object &category, const bj::value &subcategory,
                                  const QString &name) {
            const QString sourceId = textOf(item, "id");
            const QString newId = newUuid();
            bj::object copy = item;
            copy["id"] = js(newId);
            copy["brandId"] = js(destinationBrand);
            copy["categoryId"] = category.at("id");
            copy["categoryName"] = category.at("name");
            copy["subcategoryId"] = subcategory;
            copy["name"] = js(name);
            copy["createdAt"] = nowText;
            copy["updatedAt"] = nowText;
            // The copy gets a picture of its own, so it outlives a moved original.
            if (m_menu.pictures->contains(sourceId)) {
                m_menu.pictures->insert(newId, m_menu.pictures->value(sourceId));
                copy["imageUrl"] = js(QStringLiteral("/files/menu-images/") + newId + QStringLiteral(".png"));
                copy["imageUpdatedAt"] = nowText;
            }
            // The ids gathered here are those of the copies, not of the sources. Without the
            // reset, the copy keeps its "trackInventory" value.
            if (reset && catalogFlag(item, "trackInventory", false)) {
                copy["trackInventory"] = false;
                resetIds.push_back(copy["id"]);
            }
            bj::object mapping;
            mapping["sourceId"] = js(sourceId);
            mapping["destinationId"] = copy["id"];
            itemMappings.push_back(std::move(mapping));
            menuItems.append(std::move(copy));
        };
        for (const QString &id : ids) {
            if (items) {
                // Held by value, because copyItem() appends to menuItems and would leave a pointer
                // from find() dangling.
                const bj::object item = *find(menuItems, id);
                const bj::object target = *find(menuCategories, textOf(body, "destinationCategoryId"));
                const bj::value *sub = body.if_contains("destinationSubcategoryId");
                copyItem(item, target, sub && sub->is_string() ? *sub : bj::value(nullptr),
                         catalogOverride(body, "itemNameOverrides", id, textOf(item, "name")));
                // The source is removed after its copy exists, so a move is a copy plus a recorded
                // deletion, and the item has a new id afterwards.
                if (move)
                    removeItem(id);
                continue;
            }
            const bj::object category = *find(menuCategories, id);
            const QString newCategoryId = newUuid();
            bj::object copy = category;
            copy["id"] = js(newCategoryId);
            copy["brandId"] = js(destinationBrand);
            copy["name"] = js(catalogOverride(body, "categoryNameOverrides", id, textOf(category, "name")));
            copy["createdAt"] = nowText;
            copy["updatedAt"] = nowText;
            // Puts the copy last in the destination brand. Positions 1, 2 and 5 there give 6, and
            // a second selected category then gets 7, because the first copy is already in the
            // list. A brand without categories starts at 1.
            qint64 lastPosition = 0;
            for (const bj::object &row : std::as_const(menuCategories)) {
                if (textOf(row, "brandId") == destinationBrand)
                    lastPosition = std::max(lastPosition, row.at("displayOrder").to_number<qint64>());
            }
            copy["displayOrder"] = lastPosition + 1;
            // Needed further down, where each copied item is pointed at the copy of its old
            // subcategory.
            QHash<QString, QString> newSubcategoryIds; // source id → copy id
            bj::array subcategories;
            for (const bj::value &sub : category.at("subcategories").as_array()) {
                bj::object subCopy = sub.as_object();
                const QString newSubId = newUuid();
                newSubcategoryIds.insert(textOf(subCopy, "id"), newSubId);
                bj::object mapping;
                mapping["sourceId"] = subCopy.at("id");
                mapping["destinationId"] = js(newSubId);
                subcategoryMappings.push_back(std::move(mapping));
                subCopy["id"] = js(newSubId);
                subCopy["categoryId"] = js(newCategoryId);
                subcategories.push_back(std::move(subCopy));
            }
            copy["subcategories"] = std::move(subcategories);
            menuCategories.append(copy);
            bj::object mapping;
            mapping["sourceId"] = js(id);
            mapping["destinationId"] = js(newCategoryId);
            categoryMappings.push_back(std::move(mapping));
            // A snapshot again: copyItem() and removeItem() both change menuItems while this loop
            // runs.
            const QList<bj::object> sourceItems = menuItems;
            for (const bj::object &item : sourceItems) {
                if (textOf(item, "categoryId") != id)
                    continue;
                // An item without a subcategory, or with one its category does not list, finds no
                // entry here and its copy gets a null "subcategoryId".
                const QString newSub = newSubcategoryIds.value(textOf(item, "subcategoryId"));
                copyItem(item, copy, newSub.isEmpty() ? bj::value(nullptr) : bj::value(js(newSub)),
                         catalogOverride(body, "itemNameOverrides", textOf(item, "id"), textOf(item, "name")));
                if (move)
                    removeItem(textOf(item, "id"));
            }
            // The category goes after its items. Only the items are written to the deletions list.
            if (move) {
                menuCategories.removeIf([&id](const bj::object &row) { return textOf(row, "id") == id; });
                ++archivedCategories;
            }
        }
        result["operation"] = js(textOf(body, "operation"));
        result["sourceBrandId"] = body.at("sourceBrandId");
        result["destinationBrandId"] = js(destinationBrand);
        result["inventoryResetItemIds"] = std::move(resetIds);
        result["archivedItemCount"] = archivedItems;
        result["archivedCategoryCount"] = archivedCategories;
    }
    result["itemMappings"] = std::move(itemMappings);
    result["categoryMappings"] = std::move(categoryMappings);
    result["subcategoryMappings"] = std::move(subcategoryMappings);
    return result;
}

// Runs a transfer and remembers its result. A body that is not a JSON object ends in the same 400
// as a missing "requestId", so `body` holds a value from there on.
DemoCatalog::Reply DemoCatalog::execute(const Request &request, bool branchSettings, const QString &role)
{
    if (!catalogManager(role))
        return message(403, QStringLiteral("Only owners and assigned managers can transfer catalogs."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString requestId = body ? textOf(*body, "requestId") : QString();
    if (requestId.isEmpty())
        return message(400, QStringLiteral("requestId is required."));
    Reply reply;
    // Has to come before refusal(): after a move the source records are gone, and a repeat of the
    // same request would be refused with 409. The request id alone decides; the repeated body is
    // not compared. The flag is set on a copy, so the stored result keeps "isReplay" false.
    if (m_byRequest.contains(requestId)) {
        bj::object replay = m_byRequest.value(requestId);
        replay["isReplay"] = true;
        reply = jsonReply(200, replay);
    } else {
        // A refusal is not stored, so the same "requestId" can be sent again once the problem is
        // solved. It also returns before the switch below, which then stays set for the next
        // answer.
        const QString problem = refusal(*body, branchSettings);
        if (!problem.isEmpty())
            return message(409, problem);
        const bj::object result = apply(*body, branchSettings);
        m_byRequest.insert(requestId, result);
        m_byTransfer.insert(textOf(result, "transferId"), result);
        say(QStringLiteral("Catalog transfer %1 (%2) applied").arg(textOf(result, "transferId"), textOf(result, "operation")));
        reply = jsonReply(201, result);
    }
    // Comes after the result is stored, so a client that lost its answer can repeat the request
    // and get the replay. The switch works once, and a replay can use it up too.
    if (m_dropNext) {
        m_dropNext = false;
        reply.closeMidway = true;
        say(QStringLiteral("Catalog transfer answer cut off on purpose (demo switch)"));
    }
    return reply;
}

// Gives the result as first stored, so "isReplay" is false here even if the request was repeated
// since.
DemoCatalog::Reply DemoCatalog::transfer(const QString &transferId) const
{
    if (!m_byTransfer.contains(transferId))
        return message(404, QStringLiteral("Transfer not found."));
    return jsonReply(200, m_byTransfer.value(transferId));
}

QList<QPair<QString, QByteArray>> DemoCatalog::csvFiles() const
{
    // Quotes a field only when it holds a comma, a quote or a line feed, and doubles the quotes
    // inside: Tea, "Large" becomes "Tea, ""Large""". It has to run on each field before the join,
    // or the separating commas would be quoted as well.
    const auto field = [](QString text) {
        if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n'))
            text = u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        return text;
    };
    QByteArray categories = "id,brandId,name,isActive\n";
    // The field order must match the header line above; nothing else ties the two together.
    for (const bj::object &c : std::as_const(*m_menu.categories))
        categories += QStringList{field(textOf(c, "id")), field(textOf(c, "brandId")), field(textOf(c, "name")),
                                  field(textOf(c, "isActive"))}
                          .join(u',')
                          .toUtf8()
            + '\n';
    QByteArray items = "id,brandId,categoryId,subcategoryId,name,price,isActive\n";
    for (const bj::object &i : std::as_const(*m_menu.items))
        items += QStringList{field(textOf(i, "id")), field(textOf(i, "brandId")), field(textOf(i, "categoryId")),
                             field(textOf(i, "subcategoryId")), field(textOf(i, "name")), field(textOf(i, "price")), field(textOf(i, "isActive"))}
                     .join(u',')
                     .toUtf8()
            + '\n';
    return {{QStringLiteral("categories.csv"), categories}, {QStringLiteral("items.csv"), items}};
}

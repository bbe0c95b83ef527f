/*
 * Serves the demo back end's inventory API from memory: ingredients, recipes, and for each branch
 * its settings, stock balances and an append-only ledger. The backend's routes build a Scope for
 * the caller and pass the path to handle(), which can simulate a bad network around route(), and
 * route() picks the handler. Movements, counts, transfers and synced batches all go through
 * linesOf(), which turns request lines into signed deltas, and then applyWrite(), which checks
 * them, posts balance and ledger together and remembers the answer by clientMutationId. The
 * handlers share m_branches, m_ingredients, m_recipes and m_results, so loadSeed() has to run
 * first. Menu items stay with the backend and are reached through the callback given to setMenu().
 */
#include "inventory.h"

#include "demo_backend.h"
#include "demo_json.h"
#include "paging.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace demo;

namespace {

// Sent with 409 when the version a client read is no longer the stored one, by threshold() and
// applyWrite().
const QString kStockNotConfirmed = QStringLiteral("Stock changed on another device. Reload and try again.");

// Accepts a JSON number or a string holding one, so " 2.5 " reads as 2.5. Anything else, a missing
// value included, gives the fallback; callers pass -1 where a missing quantity has to fail their
// range check.
double inventoryNumberOf(const bj::value *value, double fallback = 0)
{
    if (value && value->is_number())
        return value->to_number<double>();
    if (value && value->is_string()) {
        bool ok = false;
        const double n = qs(value->get_string()).trimmed().toDouble(&ok);
        return ok && std::isfinite(n) ? n : fallback;
    }
    return fallback;
}

double inventoryNumberOf(const bj::object &object, bj::string_view key, double fallback = 0)
{
    return inventoryNumberOf(object.if_contains(key), fallback);
}

// Only a real JSON boolean counts: the string "true" or the number 1 gives the fallback, just like
// a missing key.
bool inventoryFlagOf(const bj::object &object, bj::string_view key, bool fallback)
{
    const bj::value *value = object.if_contains(key);
    return value && value->is_bool() ? value->get_bool() : fallback;
}

// The version the client last saw, or nothing if it sent none or sent something other than a
// number. What a missing version means depends on the caller: compared directly with a stored
// version, an empty optional is unequal and leads to a 409, while applyWrite() and the recipe PUT
// test for it first and skip the check.
std::optional<qint64> inventoryVersionOf(const bj::object &object)
{
    const bj::value *value = object.if_contains("expectedVersion");
    if (!value || !value->is_number())
        return std::nullopt;
    return qint64(value->to_number<double>());
}

// Quantities rounded to the metadata's scale, so sums do not drift.
double inventoryRounded(double quantity)
{
    // Six decimals are kept: 0.1 + 0.2 is 0.30000000000000004 in binary and comes back as 0.3, so
    // a balance that should reach exactly zero does so and does not fail a "less than zero" test
    // by a hair.
    return std::round(quantity * 1e6) / 1e6;
}

QString inventoryNowIso()
{
    return isoUtc(QDateTime::currentDateTimeUtc());
}

LoopbackHttpServer::Reply inventoryMessage(int status, const QString &text)
{
    return message(status, text);
}

} // namespace

// ---- Seed ----------------------------------------------------------------------------------------

bool DemoInventory::loadSeed(const QString &seedDirectory, QString *error)
{
    bj::value seed;
    // Nothing in the inventory changes until the file has been read and found to be an object, so
    // a failed load leaves the members as they were.
    if (!readJsonFile(QDir(seedDirectory).filePath(QStringLiteral("inventory.json")), &seed, error))
        return false;
    if (!seed.is_object()) {
        *error = QStringLiteral("inventory.json is not an object");
        return false;
    }
    const bj::object &root = seed.get_object();
    // Reads a list leniently: a missing key or a value that is not an array gives an empty list,
    // and elements that are not objects are skipped.
    const auto listOf = [&root](bj::string_view key) {
        QList<bj::object> list;
        if (const bj::value *value = root.if_contains(key); value && value->is_array()) {
            for (const bj::value &element : value->get_array()) {
                if (element.is_object())
                    list.append(element.get_object());
            }
        }
        return list;
    };
    m_metadata = root.contains("metadata") && root.at("metadata").is_object() ? root.at("metadata").get_object()
                                                                              : bj::object();
    m_ingredients = listOf("ingredients");
    m_recipes.clear();
    for (bj::object recipe : listOf("recipes")) {
        // The id is new on each load and replaces one the seed may carry, so nothing in the seed
        // can refer to a recipe by id. Recipes are found by their itemId instead.
        recipe["id"] = js(newUuid());
        recipe["createdAt"] = js(QStringLiteral("2026-11-20T09:00:00Z"));
        recipe["updatedAt"] = js(QStringLiteral("2026-11-28T16:30:00Z"));
        m_recipes.append(std::move(recipe));
    }
    m_branches.clear();
    if (const bj::value *branches = root.if_contains("branches"); branches && branches->is_object()) {
        // The member key is the branch id; the same id has to be known to the backend, since
        // route() also asks the scope for the branch's brand.
        for (const auto &member : branches->get_object()) {
            if (!member.value().is_object())
                continue;
            const bj::object &source = member.value().get_object();
            Branch branch;
            if (const bj::value *settings = source.if_contains("settings"); settings && settings->is_object())
                branch.settings = settings->get_object();
            // Stock and ledger have the same shape, so one loop reads both and the key decides
            // which list an element joins.
            for (const char *key : {"stock", "ledger"}) {
                const bj::value *list = source.if_contains(key);
                if (!list || !list->is_array())
                    continue;
                for (const bj::value &element : list->get_array()) {
                    if (element.is_object())
                        (key == std::string_view("stock") ? branch.stock : branch.ledger).append(element.get_object());
                }
            }
            // The counter continues from the highest number in the seeded ledger: entries numbered
            // 3, 7 and 8 leave it at 8, and the next posted entry gets 9. Starting lower would
            // hand out numbers that syncing clients have already passed, and syncChanges() would
            // not send them those entries.
            for (const bj::object &entry : std::as_const(branch.ledger))
                branch.sequence = std::max(branch.sequence, integerOf(entry, "syncSequence"));
            m_branches.insert(qs(member.key()), std::move(branch));
        }
    }
    return true;
}

// ---- Dispatch ------------------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoInventory::handle(const Request &request, const QStringList &path, const Query &query,
                                                const Scope &scope)
{
    // The simulated network trouble applies only to requests that change stock: transfers, synced
    // batches, movements and counts. Reads and edits to settings, thresholds, ingredients or
    // recipes are answered normally.
    const bool stockWrite = request.method == "POST"
        && (path.value(0) == u"transfers" || path.value(0) == u"sync"
            || (path.size() == 3 && (path[2] == u"movements" || path[2] == u"stock-counts")));
    // Dropped before route() runs, so the write has not been applied and a retry is its first real
    // attempt.
    if (stockWrite && m_network == Network::drop) {
        Reply cut;
        cut.closeWithoutAnswer = true;
        return cut;
    }
    Reply reply = route(request, path, query, scope);
    // Stalled after route() has run, so the write may already be applied although the client gets
    // no timely answer. A retry with the same clientMutationId then finds the stored result and
    // does not move the stock twice.
    if (stockWrite && m_network == Network::stall)
        reply.stall = true;
    return reply;
}

// Tenant-wide paths are tried first and branch paths last, once the branch has been checked.
// Handlers called from the branch part can therefore rely on the branch existing and being visible
// to the caller.
LoopbackHttpServer::Reply DemoInventory::route(const Request &request, const QStringList &path, const Query &query,
                                               const Scope &scope)
{
    // Kept for ingredientJson() and recipeJson(), which add the tenant id to their answers, so it
    // has to be set before any handler runs.
    m_tenantId = scope.tenantId;
    const QByteArray &method = request.method;
    const auto notFound = [&request] {
        return inventoryMessage(404, QStringLiteral("No endpoint %1 %2.").arg(QString::fromLatin1(request.method), QString::fromUtf8(request.path)));
    };
    if (path == QStringList{QStringLiteral("metadata")} && method == "GET")
        return jsonReply(200, m_metadata);
    if (path.value(0) == u"transfers" && path.size() == 1 && method == "POST")
        return transfer(request, scope);
    if (path == QStringList{QStringLiteral("sync"), QStringLiteral("mutations")} && method == "POST")
        return syncMutations(request, scope);
    // Ingredients and recipes are passed on whatever the method or depth, and their handlers
    // refuse what they do not know.
    if (path.value(0) == u"ingredients")
        return ingredients(request, path, query, scope);
    if (path.value(0) == u"recipes")
        return recipes(request, path, query, scope);
    if (path.value(0) == u"items" && path.size() == 3 && path[2] == u"tracking" && method == "PUT")
        return tracking(request, path[1]);
    if (path.value(0) != u"branches" || path.size() < 3)
        return notFound();

    const QString branchId = path[1];
    // This check also protects the handlers' m_branches[branchId]: on a missing key that lookup
    // would insert an empty branch. An unknown branch is 404, and only a known one the caller may
    // not see is 403.
    if (!m_branches.contains(branchId) || scope.brandOfBranch(branchId).isEmpty())
        return inventoryMessage(404, QStringLiteral("Branch not found."));
    if (!scope.canSeeBranch(branchId))
        return inventoryMessage(403, QStringLiteral("You do not have access to this branch."));
    const QString what = path[2];
    if (path.size() == 3) {
        if (what == u"settings" && (method == "GET" || method == "PUT"))
            return settings(request, branchId);
        if (what == u"stock" && method == "GET")
            return stock(branchId);
        if (what == u"movements" && method == "POST")
            return movement(request, branchId);
        if (what == u"stock-counts" && method == "POST")
            return stockCount(request, branchId);
        if (what == u"ledger" && method == "GET")
            return ledger(branchId, query);
        if (what == u"alerts" && method == "GET")
            return alerts(branchId);
        if (what == u"usage" && method == "GET")
            return usage(branchId, query);
    }
    // The longer branch paths are sync/changes, four segments in all, and stock/(ingredient
    // id)/threshold, five in all, where path[3] is the ingredient id.
    if (path.size() == 4 && what == u"sync" && path[3] == u"changes" && method == "GET")
        return syncChanges(branchId, query);
    if (path.size() == 5 && what == u"stock" && path[4] == u"threshold" && method == "PATCH")
        return threshold(request, branchId, path[3]);
    return notFound();
}

// ---- Records as the API shows them ---------------------------------------------------------------

const bj::object *DemoInventory::ingredientById(const QString &id) const
{
    // The pointer leads into m_ingredients, so it must not be kept across an append or a removal
    // there. Null is a normal result: ledger entries outlive a deleted ingredient.
    for (const bj::object &ingredient : m_ingredients) {
        if (textOf(ingredient, "id") == id)
            return &ingredient;
    }
    return nullptr;
}

const bj::object *DemoInventory::menuItemById(const QString &id) const
{
    // Null both when no menu callback has been set and when the callback finds no such item.
    return m_menuItem ? m_menuItem(id) : nullptr;
}

// Finds the branch's row for an ingredient and, only if `create` is set, appends an empty one. The
// pointer leads into branch.stock and a later append may move the rows, so use it before asking
// for another. Readers and checks pass false so that looking at stock adds no rows.
bj::object *DemoInventory::balance(Branch &branch, const QString &ingredientId, bool create)
{
    for (bj::object &row : branch.stock) {
        if (textOf(row, "ingredientId") == ingredientId)
            return &row;
    }
    if (!create)
        return nullptr;
    const bj::object *ingredient = ingredientById(ingredientId);
    bj::object row;
    row["ingredientId"] = js(ingredientId);
    row["onHandQuantity"] = 0.0;
    // A new row takes over the ingredient's default threshold, so the ingredient must already be
    // in m_ingredients when its first balance is made.
    row["lowStockThreshold"] = ingredient ? inventoryNumberOf(*ingredient, "defaultLowStockThreshold") : 0.0;
    // Version 0 matches what applyWrite() assumes for a row that does not exist yet; the first
    // posting raises it to 1.
    row["version"] = 0;
    branch.stock.append(std::move(row));
    return &branch.stock.last();
}

// Joins a stored row with its ingredient's name, SKU and unit at read time, so renaming an
// ingredient shows up without touching the stock rows. The row must have an ingredientId, because
// at() throws without one.
bj::object DemoInventory::balanceJson(const QString &branchId, const bj::object &row) const
{
    const bj::object *ingredient = ingredientById(textOf(row, "ingredientId"));
    const double onHand = inventoryNumberOf(row, "onHandQuantity");
    const double threshold = inventoryNumberOf(row, "lowStockThreshold");
    bj::object out;
    out["branchId"] = js(branchId);
    out["ingredientId"] = row.at("ingredientId");
    out["ingredientName"] = js(ingredient ? textOf(*ingredient, "name") : QString());
    out["sku"] = js(ingredient ? textOf(*ingredient, "sku") : QString());
    out["baseUnit"] = js(ingredient ? textOf(*ingredient, "baseUnit") : QString());
    out["onHandQuantity"] = onHand;
    out["lowStockThreshold"] = threshold;
    // Reaching the threshold already counts as low: 5 on hand with a threshold of 5 is low, 5.1 is
    // not. A threshold of 0 turns the warning off, even for an empty or negative balance.
    out["lowStock"] = threshold > 0 && onHand <= threshold;
    out["version"] = integerOf(row, "version");
    // Rows that no write has touched have no updatedAt of their own and show this fixed time.
    out["updatedAt"] = js(textOf(row, "updatedAt").isEmpty() ? QStringLiteral("2026-12-10T06:00:00Z")
                                                             : textOf(row, "updatedAt"));
    return out;
}

// Builds the answer for one entry in both the paged ledger and the sync feed. The ingredient is
// looked up now, so entries of a deleted one remain but have no name or unit. Fields read with
// at() must be present in seeded entries too; reason and deviceId may be missing and become null.
bj::object DemoInventory::ledgerJson(const QString &branchId, const bj::object &entry) const
{
    const bj::object *ingredient = ingredientById(textOf(entry, "ingredientId"));
    bj::object out;
    out["id"] = entry.at("id");
    out["branchId"] = js(branchId);
    out["ingredientId"] = entry.at("ingredientId");
    out["ingredientName"] = js(ingredient ? textOf(*ingredient, "name") : QString());
    out["baseUnit"] = js(ingredient ? textOf(*ingredient, "baseUnit") : QString());
    out["syncSequence"] = integerOf(entry, "syncSequence");
    out["movementType"] = entry.at("movementType");
    out["quantityDelta"] = inventoryNumberOf(entry, "quantityDelta");
    out["reason"] = entry.contains("reason") ? entry.at("reason") : bj::value(nullptr);
    out["occurredAt"] = entry.at("occurredAt");
    out["deviceId"] = entry.contains("deviceId") ? entry.at("deviceId") : bj::value(nullptr);
    return out;
}

bj::object DemoInventory::ingredientJson(const bj::object &ingredient) const
{
    // The tenant id goes on a copy, so stored ingredients stay without it.
    bj::object out = ingredient;
    out["tenantId"] = js(m_tenantId);
    return out;
}

// Brand, item name and the tracking flag come from the menu item and not from the recipe, so they
// follow the menu. If the item is gone, the brand is null, the name is blank and tracking is off,
// but the recipe is still shown.
bj::object DemoInventory::recipeJson(const bj::object &recipe) const
{
    const bj::object *item = menuItemById(textOf(recipe, "itemId"));
    bj::object out;
    out["id"] = recipe.at("id");
    out["tenantId"] = js(m_tenantId);
    out["brandId"] = item && item->contains("brandId") ? item->at("brandId") : bj::value(nullptr);
    out["itemId"] = recipe.at("itemId");
    out["itemName"] = js(item ? textOf(*item, "name") : QString());
    out["name"] = recipe.contains("name") ? recipe.at("name") : bj::value(nullptr);
    out["yieldQuantity"] = inventoryNumberOf(recipe, "yieldQuantity", 1);
    out["active"] = inventoryFlagOf(recipe, "active", true);
    out["inventoryTrackingEnabled"] = item ? inventoryFlagOf(*item, "trackInventory", false) : false;
    out["version"] = integerOf(recipe, "version");
    bj::array components;
    if (const bj::value *list = recipe.if_contains("components"); list && list->is_array()) {
        for (const bj::value &element : list->get_array()) {
            if (!element.is_object())
                continue;
            const bj::object &component = element.get_object();
            const bj::object *ingredient = ingredientById(textOf(component, "ingredientId"));
            bj::object c;
            c["ingredientId"] = component.at("ingredientId");
            c["ingredientName"] = js(ingredient ? textOf(*ingredient, "name") : QString());
            c["baseUnit"] = js(ingredient ? textOf(*ingredient, "baseUnit") : QString());
            // A component without a trigger belongs to the item itself and is used whatever
            // options are chosen, so it is shown as BASE_ITEM with a null reference.
            c["triggerType"] = component.contains("triggerType") ? component.at("triggerType") : bj::value("BASE_ITEM");
            c["triggerReferenceId"] = component.contains("triggerReferenceId") ? component.at("triggerReferenceId") : bj::value(nullptr);
            c["quantityBase"] = inventoryNumberOf(component, "quantityBase");
            c["wastePercent"] = inventoryNumberOf(component, "wastePercent");
            components.push_back(std::move(c));
        }
    }
    out["components"] = std::move(components);
    out["createdAt"] = recipe.at("createdAt");
    out["updatedAt"] = recipe.at("updatedAt");
    return out;
}

// Every option of the item a component can reference: variations, their upgrades, add-ons, in
// the groups the menu stores them in or in the flat lists of items saved without groups.
bj::array DemoInventory::optionsOf(const bj::object &item) const
{
    bj::array options;
    // Adds one option in the shape the recipe editor reads. The group only supplies a label and an
    // id, and an empty group object stands for none.
    const auto add = [&options](const char *type, const bj::object &group, const QString &fallbackGroupName,
                                const bj::object &option) {
        const QString id = textOf(option, "id");
        // Components refer to an option by id, so one without an id could not be referenced and is
        // left out.
        if (id.isEmpty())
            return;
        QString groupName = textOf(group, "name");
        // The label is the group's name, then its title, then the caller's fallback, such as
        // "Add-ons".
        if (groupName.isEmpty())
            groupName = textOf(group, "title");
        bj::object o;
        o["triggerType"] = type;
        o["triggerReferenceId"] = js(id);
        // Items edited before options had ids of their own list them under an older selection id.
        const QString selection = textOf(option, "selectionId");
        o["selectionReferenceId"] = js(selection.isEmpty() ? id : selection);
        const QString groupId = textOf(group, "id");
        // Options from the flat lists have no group, which is shown as null and not as an empty
        // id.
        o["groupReferenceId"] = groupId.isEmpty() ? bj::value(nullptr) : bj::value(js(groupId));
        o["groupName"] = js(groupName.isEmpty() ? fallbackGroupName : groupName);
        o["optionName"] = js(textOf(option, "name"));
        o["source"] = "DIRECT";
        options.push_back(std::move(o));
    };
    // Reads any list of objects under `key`, so it serves for groups as well as for the options
    // inside them; a missing list is empty and its loop does nothing.
    const auto groups = [](const bj::object &owner, bj::string_view key) {
        QList<bj::object> list;
        if (const bj::value *value = owner.if_contains(key); value && value->is_array()) {
            for (const bj::value &element : value->get_array()) {
                if (element.is_object())
                    list.append(element.get_object());
            }
        }
        return list;
    };
    // A variation is followed directly by the upgrades nested in it. Upgrades are reached only
    // through their variation, so both the grouped and the flat variations go through here.
    const auto addVariation = [&](const bj::object &group, const bj::object &option) {
        add("VARIATION", group, QStringLiteral("Options"), option);
        for (const bj::object &upgradeGroup : groups(option, "upgradeGroups")) {
            for (const bj::object &upgrade : groups(upgradeGroup, "options"))
                add("UPGRADE", upgradeGroup, QString(), upgrade);
        }
    };
    const bj::object noGroup;
    for (const bj::object &group : groups(item, "variationGroups")) {
        for (const bj::object &option : groups(group, "variations"))
            addVariation(group, option);
    }
    // The flat lists are read in addition to the groups, so an item that fills both has the
    // options of both listed.
    for (const bj::object &option : groups(item, "variations"))
        addVariation(noGroup, option);
    for (const bj::object &group : groups(item, "addOnGroups")) {
        for (const bj::object &option : groups(group, "options"))
            add("ADD_ON", group, QStringLiteral("Add-ons"), option);
    }
    for (const bj::object &option : groups(item, "addOns"))
        add("ADD_ON", noGroup, QStringLiteral("Add-ons"), option);
    return options;
}

// ---- Settings, stock, ledger ---------------------------------------------------------------------

LoopbackHttpServer::Reply DemoInventory::settings(const Request &request, const QString &branchId)
{
    Branch &branch = m_branches[branchId];
    // Refers to the live branch, so when it is called after the changes below it shows the new
    // values and version.
    const auto answer = [&branch, &branchId] {
        bj::object out = branch.settings;
        out["branchId"] = js(branchId);
        out["updatedAt"] = js(QStringLiteral("2026-12-01T08:00:00Z"));
        return out;
    };
    if (request.method == "GET")
        return jsonReply(200, answer());
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    // A body without expectedVersion is refused as well, because an empty optional never equals a
    // number. Overwriting settings without having read them is therefore not possible.
    if (inventoryVersionOf(*body) != integerOf(branch.settings, "version"))
        return inventoryMessage(409, QStringLiteral("Inventory settings changed on another device. Reload and try again."));
    const QString trigger = textOf(*body, "deductionTrigger");
    bool knownTrigger = false;
    // The permitted triggers come from the seed's metadata, which must have this list: at() and
    // as_array() throw otherwise.
    for (const bj::value &known : m_metadata.at("deductionTriggers").as_array())
        knownTrigger = knownTrigger || textOf(&known) == trigger;
    if (!knownTrigger)
        return inventoryMessage(400, QStringLiteral("Unknown deduction trigger %1.").arg(trigger));
    // The inner lookup is the fallback of the outer one: a flag missing from the body keeps its
    // stored value, and one that was never stored becomes false. No refusal is possible from here
    // on, so the settings change as a whole.
    for (const char *flag : {"enabled", "allowNegativeStock", "autoRestoreOnCancel", "lowStockAlertsEnabled"})
        branch.settings[flag] = inventoryFlagOf(*body, flag, inventoryFlagOf(branch.settings, flag, false));
    branch.settings["deductionTrigger"] = js(trigger);
    branch.settings["version"] = integerOf(branch.settings, "version") + 1;
    return jsonReply(200, answer());
}

LoopbackHttpServer::Reply DemoInventory::stock(const QString &branchId)
{
    const Branch &branch = m_branches[branchId];
    QList<bj::object> rows;
    for (const bj::object &row : branch.stock) {
        const bj::object *ingredient = ingredientById(textOf(row, "ingredientId"));
        // Rows of inactive or deleted ingredients are left out of the list, but they stay stored
        // and come back when the ingredient is made active again.
        if (ingredient && inventoryFlagOf(*ingredient, "active", true))
            rows.append(balanceJson(branchId, row));
    }
    // Compares case-sensitively, so "Zucchini" comes before "apple"; equal names keep their stored
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const bj::object &a, const bj::object &b) {
        return QString::compare(textOf(a, "ingredientName"), textOf(b, "ingredientName")) < 0;
    });
    bj::array list;
    for (bj::object &row : rows)
        list.push_back(std::move(row));
    bj::object out;
    out["branchId"] = js(branchId);
    out["stock"] = std::move(list);
    return jsonReply(200, out);
}

LoopbackHttpServer::Reply DemoInventory::threshold(const Request &request, const QString &branchId,
                                                   const QString &ingredientId)
{
    Branch &branch = m_branches[branchId];
    // Does not create a row: a threshold can only be set where the ingredient already has a
    // balance.
    bj::object *row = balance(branch, ingredientId, false);
    if (!row)
        return inventoryMessage(404, QStringLiteral("This ingredient has no stock at the branch."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    // The version covers the whole row, so a stock movement since the client's last read also
    // makes a threshold edit stale. A missing version is refused too.
    if (inventoryVersionOf(*body) != integerOf(*row, "version"))
        return inventoryMessage(409, kStockNotConfirmed);
    // The fallback of -1 makes a missing or unreadable threshold fail the next check; 0 is
    // accepted and turns the low-stock warning off.
    const double value = inventoryNumberOf(*body, "thresholdQuantity", -1);
    if (value < 0)
        return inventoryMessage(400, QStringLiteral("The threshold must be zero or more."));
    (*row)["lowStockThreshold"] = inventoryRounded(value);
    (*row)["version"] = integerOf(*row, "version") + 1;
    (*row)["updatedAt"] = js(inventoryNowIso());
    return jsonReply(200, balanceJson(branchId, *row));
}

LoopbackHttpServer::Reply DemoInventory::ledger(const QString &branchId, const Query &query)
{
    Reply refusal;
    // pagingOf() fills the refusal when the page parameters are unusable, and that answer is
    // returned as it is.
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    const Branch &branch = m_branches[branchId];
    // Entries are appended as they are posted, so walking backwards gives the newest posting
    // first. This is posting order: a late-synced entry with an old occurredAt still comes near
    // the top. Pointers avoid copying the ledger, and only the entries of the chosen page need
    // converting.
    QList<const bj::object *> newestFirst;
    for (qsizetype i = branch.ledger.size() - 1; i >= 0; --i)
        newestFirst.append(&branch.ledger[i]);
    return jsonReply(200, pageOf(newestFirst, *paging, [this, &branchId](const bj::object &entry) { return ledgerJson(branchId, entry); }));
}

LoopbackHttpServer::Reply DemoInventory::alerts(const QString &branchId)
{
    const Branch &branch = m_branches[branchId];
    bj::array list;
    // Alerts are on unless the setting says otherwise. They are worked out from the balances on
    // each request and not stored, so one disappears as soon as the stock is above its threshold
    // or the threshold is 0.
    if (inventoryFlagOf(branch.settings, "lowStockAlertsEnabled", true)) {
        for (const bj::object &row : branch.stock) {
            const bj::object shown = balanceJson(branchId, row);
            if (!shown.at("lowStock").as_bool())
                continue;
            bj::object alert;
            // Built from the ends of the two ids and not drawn at random, so the same alert has
            // the same id on every request.
            alert["id"] = js(QStringLiteral("alert-%1-%2").arg(branchId.right(4), textOf(row, "ingredientId").right(4)));
            alert["branchId"] = js(branchId);
            alert["ingredientId"] = shown.at("ingredientId");
            alert["ingredientName"] = shown.at("ingredientName");
            alert["baseUnit"] = shown.at("baseUnit");
            alert["thresholdQuantity"] = shown.at("lowStockThreshold");
            alert["observedQuantity"] = shown.at("onHandQuantity");
            alert["status"] = "OPEN";
            list.push_back(std::move(alert));
        }
    }
    bj::object out;
    out["alerts"] = std::move(list);
    return jsonReply(200, out);
}

// Sums what left the branch in a period, per ingredient. Actual usage is every negative entry
// except transfers, and theoretical usage only the sale deductions. With deductions of -8 and
// waste of -2, actual is 10, theoretical 8, the variance 2 and the percentage 25.
LoopbackHttpServer::Reply DemoInventory::usage(const QString &branchId, const Query &query)
{
    const QDateTime from = parseIso(query.value(QStringLiteral("from")));
    const QDateTime to = parseIso(query.value(QStringLiteral("to")));
    // An unreadable instant is refused before any comparison. Equal instants are let through and
    // give an empty period.
    if (!from.isValid() || !to.isValid() || to < from)
        return inventoryMessage(400, QStringLiteral("from and to must be ISO 8601 instants, from before to."));
    struct Use {
        double theoretical = 0;
        double actual = 0;
    };
    QHash<QString, Use> uses;
    // QHash has no fixed order, so the ids are also listed as they first appear, to keep the rows
    // in ledger order.
    QStringList order;
    for (const bj::object &entry : m_branches[branchId].ledger) {
        const QDateTime at = parseIso(textOf(entry, "occurredAt"));
        const double delta = inventoryNumberOf(entry, "quantityDelta");
        const QString type = textOf(entry, "movementType");
        // The period includes `from` but not `to`, so an entry exactly on the border of two
        // adjoining periods is counted once, in the later one. Transfers only relocate stock
        // between branches and are not use, and increases are skipped altogether.
        if (at < from || at >= to || delta >= 0 || type.startsWith(u"TRANSFER"))
            continue;
        const QString id = textOf(entry, "ingredientId");
        if (!uses.contains(id))
            order.append(id);
        Use &use = uses[id];
        // The deltas here are below zero, so subtracting them adds to the usage: -2 raises it by
        // 2.
        use.actual -= delta;
        if (type == u"SALE_DEDUCTION")
            use.theoretical -= delta;
    }
    bj::array rows;
    for (const QString &id : std::as_const(order)) {
        const Use use = uses.value(id);
        const bj::object *ingredient = ingredientById(id);
        bj::object row;
        row["ingredientId"] = js(id);
        row["ingredientName"] = js(ingredient ? textOf(*ingredient, "name") : QString());
        row["baseUnit"] = js(ingredient ? textOf(*ingredient, "baseUnit") : QString());
        row["theoreticalUsage"] = inventoryRounded(use.theoretical);
        row["actualUsage"] = inventoryRounded(use.actual);
        row["variance"] = inventoryRounded(use.actual - use.theoretical);
        // Without sale deductions there is nothing to divide by, so the percentage is null.
        // Otherwise the factor 10000 and the division by 100 keep two decimals: 1 over 3 becomes
        // 33.33.
        if (use.theoretical > 0)
            row["variancePercent"] = std::round((use.actual - use.theoretical) / use.theoretical * 10000) / 100;
        else
            row["variancePercent"] = nullptr;
        rows.push_back(std::move(row));
    }
    bj::object out;
    out["branchId"] = js(branchId);
    out["from"] = js(isoUtc(from));
    out["to"] = js(isoUtc(to));
    out["ingredients"] = std::move(rows);
    return jsonReply(200, out);
}

// Hands a client the ledger entries after the sequence it already has, a batch at a time; it
// passes nextSequence back as afterSequence. This relies on the ledger being in ascending
// sequence, which post() in applyWrite() maintains by appending with the next number and which a
// seeded ledger must follow too.
LoopbackHttpServer::Reply DemoInventory::syncChanges(const QString &branchId, const Query &query)
{
    // A missing or unreadable number becomes 0, which reads from the start.
    const qint64 after = query.value(QStringLiteral("afterSequence")).toLongLong();
    // 200 entries if no limit is given. A limit of 0 or one that is not a number becomes 1, so a
    // batch always has room for an entry and the client can move forward; anything above 500
    // becomes 500.
    const qint64 limit = std::clamp<qint64>(query.value(QStringLiteral("limit"), QStringLiteral("200")).toLongLong(), 1, 500);
    const Branch &branch = m_branches[branchId];
    bj::array changes;
    // If there is nothing new the client gets its own position back and does not lose its place.
    qint64 next = after;
    bool more = false;
    for (const bj::object &entry : branch.ledger) {
        const qint64 sequence = integerOf(entry, "syncSequence");
        if (sequence <= after)
            continue;
        // Tested only once a further entry has been found, so hasMore is true only if something
        // remains. With entries 1 to 3, after 0 and limit 2, the answer holds 1 and 2 with
        // nextSequence 2 and more to come; the next call returns 3 and no more.
        if (qint64(changes.size()) == limit) {
            more = true;
            break;
        }
        changes.push_back(ledgerJson(branchId, entry));
        next = sequence;
    }
    bj::object out;
    out["branchId"] = js(branchId);
    out["afterSequence"] = after;
    out["nextSequence"] = next;
    out["hasMore"] = more;
    out["changes"] = std::move(changes);
    return jsonReply(200, out);
}

// ---- Stock writes --------------------------------------------------------------------------------

std::optional<QList<DemoInventory::Line>> DemoInventory::linesOf(const bj::value *lines, const char *quantityKey,
                                                                 int sign, const QString &branchId, bool counted,
                                                                 WriteRefusal *error)
{
    // An empty list is refused as well, since it would record a write that changes nothing.
    if (!lines || !lines->is_array() || lines->get_array().empty()) {
        *error = {400, QStringLiteral("Add at least one line.")};
        return std::nullopt;
    }
    QList<Line> out;
    for (const bj::value &element : lines->get_array()) {
        if (!element.is_object()) {
            *error = {400, QStringLiteral("Every line must be an object.")};
            return std::nullopt;
        }
        const bj::object &line = element.get_object();
        Line read;
        read.ingredientId = textOf(line, "ingredientId");
        // Checking the ingredient here lets applyWrite() dereference it without a test when it
        // words its refusal.
        if (!ingredientById(read.ingredientId)) {
            *error = {400, QStringLiteral("Unknown ingredient %1.").arg(read.ingredientId)};
            return std::nullopt;
        }
        // A missing quantity becomes -1, which fails both forms of the test below.
        const double quantity = inventoryNumberOf(line, quantityKey, -1);
        // A count may be zero, because an empty shelf is a valid finding. Movements and transfers
        // must be above zero, and their direction comes from `sign`, so clients send positive
        // amounts.
        if (counted ? quantity < 0 : quantity <= 0) {
            *error = {400, counted ? QStringLiteral("Counted quantities must be zero or more.") : QStringLiteral("Quantities must be more than zero.")};
            return std::nullopt;
        }
        // A count is stored as the difference from the present balance: 12 on hand and 9.5 counted
        // gives -2.5. Without a row the balance counts as 0, so the delta is the whole count. The
        // balance must not change between this step and applyWrite().
        if (counted) {
            const bj::object *row = balance(m_branches[branchId], read.ingredientId, false);
            read.delta = quantity - (row ? inventoryNumberOf(*row, "onHandQuantity") : 0.0);
        } else {
            read.delta = sign * quantity;
        }
        // Only carried along here; whether it is compared is up to applyWrite().
        read.expectedVersion = inventoryVersionOf(line);
        out.append(read);
    }
    return out;
}

// Works in two passes over the lines: the first computes the resulting balances and may refuse,
// the second posts them and cannot refuse. A secondary branch makes it a transfer, where each line
// is posted again with the opposite sign. The lines must come from linesOf() for the same branch,
// and callers look up clientMutationId in m_results beforehand.
std::optional<bj::object> DemoInventory::applyWrite(const QString &clientMutationId, const QString &branchId,
                                                    const QString &secondaryBranchId, const QString &movementType,
                                                    const QString &secondaryMovementType, const QString &reason,
                                                    const QString &occurredAt, const QList<Line> &lines,
                                                    bool checkVersions, const QString &deviceId, WriteRefusal *error)
{
    // Everything is checked before anything changes: a write applies whole or not at all.
    Branch &branch = m_branches[branchId];
    const bool negativeAllowed = inventoryFlagOf(branch.settings, "allowNegativeStock", false);
    // Running balances by ingredient, because one write may name an ingredient twice. With 10 on
    // hand and two lines of -6, the first leaves 4 and the second would leave -2, so the write is
    // refused; each line checked alone against 10 would have passed.
    QHash<QString, double> after;
    for (const Line &line : lines) {
        const bj::object *row = balance(branch, line.ingredientId, false);
        // Compared only if the caller asks for it and the line carries a version. An ingredient
        // without a row counts as version 0, so a client that has seen no balance can send 0.
        if (checkVersions && line.expectedVersion && *line.expectedVersion != (row ? integerOf(*row, "version") : 0)) {
            *error = {409, kStockNotConfirmed};
            return std::nullopt;
        }
        const double base = after.contains(line.ingredientId) ? after.value(line.ingredientId)
                                                              : (row ? inventoryNumberOf(*row, "onHandQuantity") : 0.0);
        const double next = inventoryRounded(base + line.delta);
        // Only the primary branch is tested: in a transfer the other side gains stock.
        if (next < 0 && !negativeAllowed) {
            const bj::object *ingredient = ingredientById(line.ingredientId);
            *error = {400, QStringLiteral("Insufficient stock for %1: %2 %3 on hand.").arg(textOf(*ingredient, "name"), QString::number(base), textOf(*ingredient, "baseUnit"))};
            return std::nullopt;
        }
        after.insert(line.ingredientId, next);
    }
    // Besides refusing unknown targets, this ensures that m_branches[secondaryBranchId] in the
    // second pass finds an existing entry. Inserting one there could move the branches and leave
    // `branch` dangling.
    if (!secondaryBranchId.isEmpty() && !m_branches.contains(secondaryBranchId)) {
        *error = {400, QStringLiteral("Unknown target branch.")};
        return std::nullopt;
    }

    // All entries of a write share one time. A client that worked offline can send when it really
    // happened, while the row's updatedAt shows when the write was applied here.
    const QString at = occurredAt.isEmpty() ? inventoryNowIso() : occurredAt;
    // Changes one balance and appends its ledger entry in the same step, so the two stay in
    // agreement. The row is created if the branch has none. Each call raises the row's version by
    // one, so an ingredient named on two lines goes up by two.
    const auto post = [&](const QString &id, Branch &target, const Line &line, double delta, const QString &type) {
        bj::object *row = balance(target, line.ingredientId, true);
        (*row)["onHandQuantity"] = inventoryRounded(inventoryNumberOf(*row, "onHandQuantity") + delta);
        (*row)["version"] = integerOf(*row, "version") + 1;
        (*row)["updatedAt"] = js(inventoryNowIso());
        bj::object entry;
        entry["id"] = js(newUuid());
        entry["ingredientId"] = js(line.ingredientId);
        entry["movementType"] = js(type);
        entry["quantityDelta"] = inventoryRounded(delta);
        entry["reason"] = js(reason);
        entry["occurredAt"] = js(at);
        // Raised before use and counted per branch, so each entry gets a number above those
        // already in that ledger, as syncChanges() needs.
        entry["syncSequence"] = ++target.sequence;
        entry["deviceId"] = deviceId.isEmpty() ? bj::value(nullptr) : bj::value(js(deviceId));
        target.ledger.append(std::move(entry));
        Q_UNUSED(id);
    };
    bj::array balances;
    for (const Line &line : lines) {
        post(branchId, branch, line, line.delta, movementType);
        // The row exists by now because post() created it if needed, so the pointer can be
        // dereferenced. The answer carries the new balance and version, which lets the client go
        // on without reloading.
        balances.push_back(balanceJson(branchId, *balance(branch, line.ingredientId, false)));
        if (!secondaryBranchId.isEmpty()) {
            Branch &target = m_branches[secondaryBranchId];
            // The negated delta moves the same amount the other way: -5 at the source is +5 at the
            // target, and the total over both branches stays the same.
            post(secondaryBranchId, target, line, -line.delta, secondaryMovementType);
            balances.push_back(balanceJson(secondaryBranchId, *balance(target, line.ingredientId, false)));
        }
    }
    bj::object result;
    result["mutationId"] = js(newUuid());
    result["clientMutationId"] = js(clientMutationId);
    result["status"] = "APPLIED";
    result["branchId"] = js(branchId);
    result["secondaryBranchId"] = secondaryBranchId.isEmpty() ? bj::value(nullptr) : bj::value(js(secondaryBranchId));
    result["message"] = nullptr;
    result["balances"] = std::move(balances);
    // Stored only after a successful write. A refused one leaves no trace, so the client can
    // correct it and send it again under the same id.
    m_results.insert(clientMutationId, result);
    return result;
}

// Turns the outcome of applyWrite() into an answer: 201 with the result, or the status and text of
// the refusal.
LoopbackHttpServer::Reply DemoInventory::writeAnswer(const std::optional<bj::object> &result,
                                                     const WriteRefusal &error) const
{
    if (!result)
        return inventoryMessage(error.status, error.message);
    return jsonReply(201, *result);
}

LoopbackHttpServer::Reply DemoInventory::movement(const Request &request, const QString &branchId)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    const QString id = textOf(*body, "clientMutationId").trimmed();
    if (id.isEmpty())
        return inventoryMessage(400, QStringLiteral("clientMutationId is required."));
    // A repeat is answered before anything else in the body is examined. The first attempt raised
    // the row versions, so checking the repeat again could refuse it as stale although it had
    // succeeded. The ids are shared by all kinds of write and all branches.
    if (m_results.contains(id))
        return jsonReply(201, m_results.value(id));
    const QString type = textOf(*body, "movementType");
    // The type alone decides the direction: a WASTE of 3 becomes -3 and a RECEIPT of 3 becomes +3.
    const QStringList increases{QStringLiteral("RECEIPT"), QStringLiteral("ADJUSTMENT_IN")};
    const QStringList decreases{QStringLiteral("WASTE"), QStringLiteral("ADJUSTMENT_OUT"),
                                QStringLiteral("RETURN_TO_SUPPLIER")};
    if (!increases.contains(type) && !decreases.contains(type))
        return inventoryMessage(400, QStringLiteral("Unknown movement type %1.").arg(type));
    WriteRefusal error;
    const std::optional<QList<Line>> lines = linesOf(body->if_contains("lines"), "quantity", increases.contains(type) ? 1 : -1, branchId, false, &error);
    if (!lines)
        return inventoryMessage(error.status, error.message);
    // Versions are checked here because the user acts on balances currently on screen. The empty
    // second branch makes it a movement within one branch.
    const std::optional<bj::object> result = applyWrite(id, branchId, QString(), type, QString(), textOf(*body, "reason"), textOf(*body, "occurredAt"),
                                                        *lines, true, textOf(*body, "deviceId"), &error);
    return writeAnswer(result, error);
}

LoopbackHttpServer::Reply DemoInventory::stockCount(const Request &request, const QString &branchId)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    const QString id = textOf(*body, "clientMutationId").trimmed();
    if (id.isEmpty())
        return inventoryMessage(400, QStringLiteral("clientMutationId is required."));
    if (m_results.contains(id))
        return jsonReply(201, m_results.value(id));
    WriteRefusal error;
    const std::optional<QList<Line>> lines = linesOf(body->if_contains("lines"), "countedQuantity", 1, branchId, true, &error);
    if (!lines)
        return inventoryMessage(error.status, error.message);
    // Versions are not compared: a count states what is on the shelf, whatever the balance was. A
    // count that matches the balance still posts an entry with a delta of 0 and raises the
    // version.
    const std::optional<bj::object> result = applyWrite(id, branchId, QString(), QStringLiteral("STOCK_COUNT"), QString(), textOf(*body, "reason"),
                                                        textOf(*body, "occurredAt"), *lines, false, textOf(*body, "deviceId"), &error);
    return writeAnswer(result, error);
}

LoopbackHttpServer::Reply DemoInventory::transfer(const Request &request, const Scope &scope)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    const QString id = textOf(*body, "clientMutationId").trimmed();
    if (id.isEmpty())
        return inventoryMessage(400, QStringLiteral("clientMutationId is required."));
    if (m_results.contains(id))
        return jsonReply(201, m_results.value(id));
    const QString from = textOf(*body, "fromBranchId");
    const QString to = textOf(*body, "toBranchId");
    // The caller must be able to see the branch that gives the stock, while the receiving one only
    // has to exist. A hidden source is reported as not found, just like an unknown one.
    if (!m_branches.contains(from) || !m_branches.contains(to) || !scope.canSeeBranch(from))
        return inventoryMessage(404, QStringLiteral("Branch not found."));
    if (from == to)
        return inventoryMessage(400, QStringLiteral("Choose another branch to transfer to."));
    WriteRefusal error;
    // The sign of -1 describes the source branch, whose balances and versions are the ones
    // checked; applyWrite() reverses it for the target.
    const std::optional<QList<Line>> lines = linesOf(body->if_contains("lines"), "quantity", -1, from, false, &error);
    if (!lines)
        return inventoryMessage(error.status, error.message);
    const std::optional<bj::object> result = applyWrite(id, from, to, QStringLiteral("TRANSFER_OUT"), QStringLiteral("TRANSFER_IN"), textOf(*body, "reason"),
                                                        textOf(*body, "occurredAt"), *lines, true, textOf(*body, "deviceId"), &error);
    return writeAnswer(result, error);
}

// Applies a batch of changes made offline, each on its own and in the order sent. A refused change
// does not stop or undo the others, and a later one already sees the stock left by those before
// it. The answer is 200 even if some were rejected, so clients have to read each status.
LoopbackHttpServer::Reply DemoInventory::syncMutations(const Request &request, const Scope &scope)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *mutations = body ? body->if_contains("mutations") : nullptr;
    if (!mutations || !mutations->is_array())
        return inventoryMessage(400, QStringLiteral("mutations must be a list."));
    // The limit comes from the metadata, or is 100 if that does not say. A larger batch is refused
    // as a whole before any of it is applied.
    const qint64 batchLimit = integerOf(m_metadata, "maxSyncBatchSize", 100);
    if (qint64(mutations->get_array().size()) > batchLimit)
        return inventoryMessage(400, QStringLiteral("At most %1 changes can be synced per request.").arg(batchLimit));
    const QString deviceId = textOf(*body, "deviceId");
    bj::array results;
    for (const bj::value &element : mutations->get_array()) {
        // Something that is not an object is treated as an empty envelope and rejected for its
        // missing id, so there is still one result for each change sent, in the same order.
        const bj::object envelope = element.is_object() ? element.get_object() : bj::object();
        const QString id = textOf(envelope, "clientMutationId").trimmed();
        bj::object result;
        result["clientMutationId"] = js(id);
        const auto reject = [&result](const QString &why) {
            result["status"] = "REJECTED";
            result["message"] = js(why);
        };
        if (id.isEmpty()) {
            reject(QStringLiteral("clientMutationId is required."));
        } else if (m_results.contains(id)) {
            // The change was applied earlier, perhaps in this same batch. Only its mutationId is
            // repeated and not its balances, which may be out of date by now.
            result["status"] = "DUPLICATE";
            result["mutationId"] = m_results.value(id).at("mutationId");
            result["message"] = nullptr;
        } else {
            const QString type = textOf(envelope, "type");
            const QString branchId = textOf(envelope, "branchId");
            const QString movementType = textOf(envelope, "movementType");
            const bool increase = movementType == u"RECEIPT" || movementType == u"ADJUSTMENT_IN";
            WriteRefusal error;
            std::optional<QList<Line>> lines;
            std::optional<bj::object> applied;
            // Each change names its own branch, so access is checked here and not in route(). Of
            // the error only the text reaches the client; the status number has no place in a
            // batch result.
            if (!m_branches.contains(branchId) || !scope.canSeeBranch(branchId)) {
                error = {404, QStringLiteral("Branch not found.")};
            } else if (type == u"MOVEMENT") {
                lines = linesOf(envelope.if_contains("movementLines"), "quantity", increase ? 1 : -1, branchId, false, &error);
                // For all three kinds of synced change versions are not compared, since the client
                // was offline while the balances moved on. The rule against negative stock still
                // applies.
                if (lines)
                    applied = applyWrite(id, branchId, QString(), movementType, QString(), textOf(envelope, "reason"),
                                         textOf(envelope, "occurredAt"), *lines, false, deviceId, &error);
            } else if (type == u"STOCK_COUNT") {
                lines = linesOf(envelope.if_contains("countLines"), "countedQuantity", 1, branchId, true, &error);
                if (lines)
                    applied = applyWrite(id, branchId, QString(), QStringLiteral("STOCK_COUNT"), QString(),
                                         textOf(envelope, "reason"), textOf(envelope, "occurredAt"), *lines, false,
                                         deviceId, &error);
            } else if (type == u"TRANSFER") {
                lines = linesOf(envelope.if_contains("movementLines"), "quantity", -1, branchId, false, &error);
                if (lines)
                    applied = applyWrite(id, branchId, textOf(envelope, "targetBranchId"), QStringLiteral("TRANSFER_OUT"),
                                         QStringLiteral("TRANSFER_IN"), textOf(envelope, "reason"),
                                         textOf(envelope, "occurredAt"), *lines, false, deviceId, &error);
            } else {
                error = {400, QStringLiteral("Unknown change type %1.").arg(type)};
            }
            // The result of applyWrite() replaces the prepared one entirely; it carries the
            // clientMutationId itself.
            if (applied)
                result = *applied;
            else
                reject(error.message);
        }
        results.push_back(std::move(result));
    }
    bj::object out;
    out["results"] = std::move(results);
    return jsonReply(200, out);
}

// ---- Ingredients ---------------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoInventory::ingredients(const Request &request, const QStringList &path,
                                                     const Query &query, const Scope &scope)
{
    const QString branchId = query.value(QStringLiteral("branchId"));
    if (path.size() == 1 && request.method == "GET") {
        Reply refusal;
        const std::optional<Paging> paging = pagingOf(query, &refusal);
        if (!paging)
            return refusal;
        QString brand = query.value(QStringLiteral("brandId"));
        // An explicit brandId wins, and the branch is used only to find a brand when none is
        // given.
        if (brand.isEmpty() && !branchId.isEmpty())
            brand = scope.brandOfBranch(branchId);
        QList<const bj::object *> matching;
        for (const bj::object &ingredient : m_ingredients) {
            const QString own = textOf(ingredient, "brandId");
            // An ingredient without a brand is shared by all of them and always listed. Without a
            // brand to filter by, everything is.
            if (own.isEmpty() || brand.isEmpty() || own == brand)
                matching.append(&ingredient);
        }
        // Sorted before the page is cut out, so the pages follow one alphabetical order, here
        // ignoring case.
        std::stable_sort(matching.begin(), matching.end(), [](const bj::object *a, const bj::object *b) {
            return QString::compare(textOf(*a, "name"), textOf(*b, "name"), Qt::CaseInsensitive) < 0;
        });
        return jsonReply(200, pageOf(matching, *paging, [this](const bj::object &i) { return ingredientJson(i); }));
    }
    // Parsed before the method is known, but only POST and PUT insist on it; a DELETE works
    // without a body.
    const std::optional<bj::object> body = bodyObject(request.body);
    if (path.size() == 1 && request.method == "POST") {
        if (!body)
            return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
        const QString name = textOf(*body, "name").trimmed();
        if (name.isEmpty())
            return inventoryMessage(400, QStringLiteral("Ingredient name is required."));
        const QString unit = textOf(*body, "baseUnit");
        bool knownUnit = false;
        // As with the deduction triggers, the metadata must hold this list, or at() throws.
        for (const bj::value &known : m_metadata.at("baseUnits").as_array())
            knownUnit = knownUnit || textOf(&known) == unit;
        if (!knownUnit)
            return inventoryMessage(400, QStringLiteral("Unknown base unit %1.").arg(unit));
        // Starts from the whole body, so further fields the client sends are kept. Id, trimmed
        // name, version and creation time are then set over whatever it sent, and expectedVersion
        // is dropped because it belongs to the request and not to the record.
        bj::object ingredient = *body;
        ingredient.erase("expectedVersion");
        ingredient["id"] = js(newUuid());
        ingredient["name"] = js(name);
        ingredient["version"] = 1;
        ingredient["createdAt"] = js(inventoryNowIso());
        // Has to come before the balances are made: balance() looks the ingredient up by id to
        // copy its default threshold.
        m_ingredients.append(ingredient);
        // Every branch the ingredient fits starts with an empty balance.
        const QString brand = textOf(ingredient, "brandId");
        for (auto it = m_branches.begin(); it != m_branches.end(); ++it) {
            // An ingredient with a brand gets rows only in that brand's branches, one without a
            // brand in all of them. The row is created with version 0 and set to 1 at once, so it
            // differs from "no row yet".
            if (brand.isEmpty() || scope.brandOfBranch(it.key()) == brand)
                (*balance(it.value(), textOf(ingredient, "id"), true))["version"] = 1;
        }
        return jsonReply(201, ingredientJson(ingredient));
    }
    if (path.size() != 2)
        return inventoryMessage(404, QStringLiteral("No such ingredient endpoint."));
    const QString id = path[1];
    // An index and not a pointer, because DELETE removes by position.
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_ingredients.size(); ++i) {
        if (textOf(m_ingredients[i], "id") == id)
            index = i;
    }
    if (index < 0)
        return inventoryMessage(404, QStringLiteral("Ingredient not found."));
    if (request.method == "PUT") {
        if (!body)
            return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
        bj::object &ingredient = m_ingredients[index];
        // As for settings, a missing version counts as stale.
        if (inventoryVersionOf(*body) != integerOf(ingredient, "version"))
            return inventoryMessage(409, QStringLiteral("This ingredient was changed by someone else. Reload and try again."));
        // Only these fields can change, and a key missing from the body keeps its value. The base
        // unit is not among them: balances, ledger entries and recipe quantities are stored in it
        // and would silently change their meaning.
        for (const char *key : {"sku", "name", "description", "purchaseUnit", "purchaseToBaseFactor",
                                "defaultLowStockThreshold", "costPerBaseUnitMinor", "active"}) {
            if (body->contains(key))
                ingredient[key] = body->at(key);
        }
        ingredient["version"] = integerOf(ingredient, "version") + 1;
        return jsonReply(200, ingredientJson(ingredient));
    }
    if (request.method == "DELETE") {
        // One name for each recipe that uses the ingredient, the menu item's if it still exists.
        // The break stops after the first matching component, so a recipe using the ingredient
        // twice is counted once.
        QStringList usedBy;
        for (const bj::object &recipe : std::as_const(m_recipes)) {
            for (const bj::value &component : recipe.at("components").as_array()) {
                if (component.is_object() && textOf(component.get_object(), "ingredientId") == id) {
                    const bj::object *item = menuItemById(textOf(recipe, "itemId"));
                    usedBy.append(item ? textOf(*item, "name") : textOf(recipe, "name"));
                    break;
                }
            }
        }
        const bool force = query.value(QStringLiteral("force")) == u"true";
        // Without force=true the delete is refused and the recipes are named. The names are filled
        // in by the last arg() call, so a "%1" inside one is not taken for a placeholder.
        if (!usedBy.isEmpty() && !force)
            return inventoryMessage(409, QStringLiteral("This ingredient is used by %1 recipe%2: %3. Remove it from "
                                                        "those recipes first, or delete it anyway.")
                                             .arg(usedBy.size())
                                             .arg(usedBy.size() == 1 ? QString() : QStringLiteral("s"))
                                             .arg(usedBy.join(QStringLiteral(", "))));
        // Reached with recipes still using the ingredient only when forced; their components go
        // first so that none is left pointing at a missing ingredient. A recipe may end up with no
        // components, but it is not deleted.
        for (bj::object &recipe : m_recipes) {
            bj::array kept;
            for (const bj::value &component : recipe.at("components").as_array()) {
                if (!component.is_object() || textOf(component.get_object(), "ingredientId") != id)
                    kept.push_back(component);
            }
            recipe["components"] = std::move(kept);
        }
        m_ingredients.removeAt(index);
        // The balances go in every branch, but the ledgers keep their entries, since removing
        // those would leave gaps in the history clients sync.
        for (Branch &branch : m_branches) {
            branch.stock.removeIf([&id](const bj::object &row) { return textOf(row, "ingredientId") == id; });
        }
        return noContent();
    }
    return inventoryMessage(404, QStringLiteral("No such ingredient endpoint."));
}

// ---- Recipes and tracking ------------------------------------------------------------------------

LoopbackHttpServer::Reply DemoInventory::recipes(const Request &request, const QStringList &path, const Query &query,
                                                 const Scope &scope)
{
    if (path.size() == 1 && request.method == "GET") {
        const QString branchId = query.value(QStringLiteral("branchId"));
        const QString brand = branchId.isEmpty() ? QString() : scope.brandOfBranch(branchId);
        bj::array list;
        for (const bj::object &recipe : std::as_const(m_recipes)) {
            const bj::object *item = menuItemById(textOf(recipe, "itemId"));
            const QString own = item ? textOf(*item, "brandId") : QString();
            // Without a branch all recipes are listed. Recipes whose item is gone or has no brand
            // appear for every branch.
            if (brand.isEmpty() || own.isEmpty() || own == brand)
                list.push_back(recipeJson(recipe));
        }
        bj::object out;
        out["recipes"] = std::move(list);
        return jsonReply(200, out);
    }
    if (path.size() < 3 || path[1] != u"items")
        return inventoryMessage(404, QStringLiteral("No such recipe endpoint."));
    const QString itemId = path[2];
    // The item must exist for every call below, so deleting a recipe also needs its menu item to
    // be there still.
    const bj::object *item = menuItemById(itemId);
    if (!item)
        return inventoryMessage(404, QStringLiteral("Menu item not found."));
    // An item has at most one recipe through this API: PUT replaces the one found here and appends
    // only if there is none.
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_recipes.size(); ++i) {
        if (textOf(m_recipes[i], "itemId") == itemId)
            index = i;
    }
    if (path.size() == 4 && path[3] == u"configuration" && request.method == "GET") {
        const bj::array options = optionsOf(*item);
        // Keys join type and id, such as "ADD_ON:42", so an id used as an upgrade does not pass as
        // an add-on. Both the option's own id and its older selection id are entered, which keeps
        // recipes saved with either one valid.
        QSet<QString> known;
        for (const bj::value &option : options) {
            const QString type = textOf(option.get_object(), "triggerType") + u':';
            known.insert(type + textOf(option.get_object(), "triggerReferenceId"));
            known.insert(type + textOf(option.get_object(), "selectionReferenceId"));
        }
        bj::object validation;
        // An item without a recipe has a status of its own, so that the editor can tell it from a
        // recipe that is valid.
        if (index < 0) {
            validation["status"] = "NO_RECIPE";
            validation["recipeId"] = nullptr;
            validation["invalidComponents"] = bj::array();
        } else {
            bj::array invalid;
            for (const bj::value &element : m_recipes[index].at("components").as_array()) {
                const bj::object &component = element.get_object();
                const QString type = textOf(component, "triggerType");
                const QString reference = textOf(component, "triggerReferenceId");
                const bj::object *ingredient = ingredientById(textOf(component, "ingredientId"));
                QString code;
                QString why;
                // A missing ingredient is reported first, so each component has at most one issue.
                // BASE_ITEM components depend on no option and need no reference.
                if (!ingredient) {
                    code = QStringLiteral("INGREDIENT_NOT_FOUND");
                    why = QStringLiteral("The ingredient of this component was deleted.");
                } else if (type != u"BASE_ITEM" && !known.contains(type + u':' + reference)) {
                    code = QStringLiteral("OPTION_NOT_FOUND");
                    why = QStringLiteral("The option this component uses was removed from the item.");
                }
                if (code.isEmpty())
                    continue;
                bj::object bad;
                bad["ingredientId"] = component.at("ingredientId");
                bad["ingredientName"] = js(ingredient ? textOf(*ingredient, "name") : QString());
                bad["triggerType"] = js(type);
                bad["triggerReferenceId"] = reference.isEmpty() ? bj::value(nullptr) : bj::value(js(reference));
                bad["issueCode"] = js(code);
                bad["message"] = js(why);
                invalid.push_back(std::move(bad));
            }
            validation["status"] = invalid.empty() ? "VALID" : "INVALID";
            validation["recipeId"] = m_recipes[index].at("id");
            validation["invalidComponents"] = std::move(invalid);
        }
        bj::object out;
        out["itemId"] = js(itemId);
        out["itemName"] = item->at("name");
        out["options"] = options;
        out["recipeValidation"] = std::move(validation);
        return jsonReply(200, out);
    }
    if (path.size() != 3)
        return inventoryMessage(404, QStringLiteral("No such recipe endpoint."));
    if (request.method == "DELETE") {
        if (index < 0)
            return inventoryMessage(404, QStringLiteral("This item has no recipe."));
        m_recipes.removeAt(index);
        return noContent();
    }
    if (request.method != "PUT")
        return inventoryMessage(404, QStringLiteral("No such recipe endpoint."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return inventoryMessage(400, QStringLiteral("The request body must be a JSON object."));
    const std::optional<qint64> expected = inventoryVersionOf(*body);
    // Unlike settings and ingredients, a missing version is accepted here and the stored recipe is
    // replaced. For an item without a recipe the version is not looked at.
    if (index >= 0 && expected && *expected != integerOf(m_recipes[index], "version"))
        return inventoryMessage(409, QStringLiteral("This recipe was changed by someone else. Reload and try again."));
    // Built completely before the recipe is touched, so one bad component refuses the request and
    // leaves the stored recipe unchanged.
    bj::array components;
    if (const bj::value *list = body->if_contains("components"); list && list->is_array()) {
        for (const bj::value &element : list->get_array()) {
            if (!element.is_object())
                return inventoryMessage(400, QStringLiteral("Every component must be an object."));
            const bj::object &component = element.get_object();
            if (!ingredientById(textOf(component, "ingredientId")))
                return inventoryMessage(400, QStringLiteral("Unknown ingredient %1.").arg(textOf(component, "ingredientId")));
            // The console sends "quantity"; older clients sent "quantityBase".
            const double quantity = inventoryNumberOf(component, component.contains("quantity") ? "quantity" : "quantityBase");
            // The quantity has no special fallback, so a missing one reads as 0 and is refused
            // here too.
            if (quantity <= 0)
                return inventoryMessage(400, QStringLiteral("Component quantities must be more than zero."));
            // Stored in upper case because the configuration check compares types exactly; an
            // empty one becomes BASE_ITEM.
            const QString type = textOf(component, "triggerType").toUpper();
            bj::object stored;
            stored["ingredientId"] = component.at("ingredientId");
            stored["quantityBase"] = quantity;
            stored["wastePercent"] = inventoryNumberOf(component, "wastePercent");
            stored["triggerType"] = js(type.isEmpty() ? QStringLiteral("BASE_ITEM") : type);
            // A null or missing reference is not stored, and recipeJson() shows it as null again.
            if (const bj::value *reference = component.if_contains("triggerReferenceId"); reference && reference->is_string())
                stored["triggerReferenceId"] = *reference;
            components.push_back(std::move(stored));
        }
    }
    // Starting from a copy of the old recipe keeps its id, itemId and creation time, which the
    // request cannot change.
    bj::object recipe = index >= 0 ? m_recipes[index] : bj::object();
    if (index < 0) {
        recipe["id"] = js(newUuid());
        recipe["itemId"] = js(itemId);
        recipe["createdAt"] = js(inventoryNowIso());
        // Raised to 1 below, in the same step that raises the version of an existing recipe.
        recipe["version"] = 0;
    }
    // PUT replaces and does not merge: a body without a name takes the item's, a missing yield
    // becomes 1, a missing active flag true, and a missing component list empties the recipe.
    recipe["name"] = body->contains("name") ? body->at("name") : item->at("name");
    recipe["yieldQuantity"] = inventoryNumberOf(*body, "yieldQuantity", 1);
    recipe["active"] = inventoryFlagOf(*body, "active", true);
    recipe["components"] = std::move(components);
    recipe["version"] = integerOf(recipe, "version") + 1;
    recipe["updatedAt"] = js(inventoryNowIso());
    if (index >= 0)
        m_recipes[index] = recipe;
    else
        m_recipes.append(recipe);
    return jsonReply(200, recipeJson(recipe));
}

// Switches tracking on the menu item itself, where recipeJson() reads it back. No version is
// expected, so the last request wins.
LoopbackHttpServer::Reply DemoInventory::tracking(const Request &request, const QString &itemId)
{
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *flag = body ? body->if_contains("inventoryTrackingEnabled") : nullptr;
    if (!flag || !flag->is_bool())
        return inventoryMessage(400, QStringLiteral("inventoryTrackingEnabled must be true or false."));
    // Calls the callback directly because menuItemById() returns a const item and this one is
    // about to be changed.
    bj::object *item = m_menuItem ? m_menuItem(itemId) : nullptr;
    if (!item)
        return inventoryMessage(404, QStringLiteral("Menu item not found."));
    (*item)["trackInventory"] = flag->get_bool();
    // A menu change: the next delta sync carries the item with its new flag.
    (*item)["updatedAt"] = js(inventoryNowIso());
    bj::object out;
    out["itemId"] = js(itemId);
    out["inventoryTrackingEnabled"] = flag->get_bool();
    return jsonReply(200, out);
}

// ---- Routes ------------------------------------------------------------------------------------

void DemoBackend::addInventoryRoutes()
{
    // One handler serves all inventory routes. The scope is rebuilt for each call, so branch
    // visibility always follows the account making the request. That account is dereferenced
    // without a test, so the routes below must stay limited to signed-in callers.
    const auto answer = [this](const Call &call) {
        DemoInventory::Scope scope;
        scope.tenantId = textOf(m_tenant, "id");
        const StaffAccount *account = call.account;
        scope.canSeeBranch = [this, account](const QString &branchId) { return canSeeBranch(*account, branchId); };
        scope.brandOfBranch = [this](const QString &branchId) {
            // An unknown branch gives an empty brand, which route() takes to mean that the branch
            // does not exist.
            const bj::object *branch = branchById(branchId);
            return branch ? textOf(*branch, "brandId") : QString();
        };
        if (account->role != u"TENANT_OWNER" && account->role != u"BRANCH_MANAGER")
            return message(403, QStringLiteral("Inventory is for owners and branch managers."));
        // The first two segments, "admin" and "inventory", are cut off, so DemoInventory sees
        // paths such as "branches", id, "stock".
        return m_inventory.handle(call.request, call.path.mid(2), call.query, scope);
    };
    // Gives the inventory a pointer to the backend's own item and not to a copy, so that the flag
    // set by tracking() reaches the menu. It is valid only until m_menuItems changes, and the
    // inventory should look it up anew for each request.
    m_inventory.setMenu([this](const QString &itemId) -> bj::object * {
        for (bj::object &item : m_menuItems) {
            if (textOf(item, "id") == itemId)
                return &item;
        }
        return nullptr;
    });
    // One pattern per path length, from one to five segments after "inventory"; the longest path
    // route() answers, the stock threshold, has five. A deeper endpoint needs another pattern
    // here. All five methods are registered at each length, and route() and its handlers answer
    // 404 for combinations they do not serve.
    for (const char *method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        addRoute(method, {"admin", "inventory", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "inventory", "*", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "inventory", "*", "*", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "inventory", "*", "*", "*", "*"}, Access::signedIn, answer);
        addRoute(method, {"admin", "inventory", "*", "*", "*", "*", "*"}, Access::signedIn, answer);
    }
}

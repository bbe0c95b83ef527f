#include "catalog.h"

#include "demo_json.h"
#include "paging.h"

#include <QDir>
#include <QSet>

using namespace demo;

namespace {

bool catalogFlag(const bj::object &row, bj::string_view key, bool fallback = true)
{
    const bj::value *v = row.if_contains(key);
    return v && v->is_bool() ? v->get_bool() : fallback;
}

QStringList catalogIds(const bj::object &body)
{
    QStringList ids;
    if (const bj::value *list = body.if_contains("ids"); list && list->is_array()) {
        for (const bj::value &id : list->get_array())
            ids.append(textOf(&id));
    }
    return ids;
}

QString catalogOverride(const bj::object &body, bj::string_view map, const QString &id, const QString &fallback)
{
    const bj::value *overrides = body.if_contains(map);
    if (!overrides || !overrides->is_object())
        return fallback;
    const QString name = textOf(overrides->get_object().if_contains(js(id))).trimmed();
    return name.isEmpty() ? fallback : name;
}

DemoCatalog::Reply catalogList(const char *key, const QList<bj::object> &rows)
{
    bj::array list;
    for (const bj::object &row : rows)
        list.push_back(row);
    bj::object answer;
    answer[key] = std::move(list);
    return jsonReply(200, answer);
}

bool catalogManager(const QString &role)
{
    return role == u"TENANT_OWNER" || role == u"BRANCH_MANAGER";
}

} // namespace

bool DemoCatalog::loadSeed(const QString &seedDirectory, QString *error)
{
    bj::value seed;
    if (!readJsonFile(QDir(seedDirectory).filePath(QStringLiteral("catalog.json")), &seed, error))
        return false;
    if (!seed.is_object()) {
        *error = QStringLiteral("catalog.json is not an object");
        return false;
    }
    const auto rows = [&seed](bj::string_view key) {
        QList<bj::object> out;
        if (const bj::value *list = seed.get_object().if_contains(key); list && list->is_array()) {
            for (const bj::value &row : list->get_array()) {
                if (row.is_object())
                    out.append(row.get_object());
            }
        }
        return out;
    };
    m_assignments = rows("assignments");
    m_categories = rows("categories");
    m_subcategories = rows("subcategories");
    m_items = rows("items");
    m_overrides = rows("itemOverrides");
    return true;
}

const bj::object *DemoCatalog::find(const QList<bj::object> &list, const QString &id) const
{
    for (const bj::object &row : list) {
        if (textOf(row, "id") == id)
            return &row;
    }
    return nullptr;
}

DemoCatalog::Reply DemoCatalog::categories(const Query &query) const
{
    const QString brand = query.value(QStringLiteral("brandId"));
    const bool activeOnly = query.value(QStringLiteral("active")) == u"true";
    QList<bj::object> rows;
    for (const bj::object &category : m_categories) {
        if (textOf(category, "brandId") == brand && (!activeOnly || catalogFlag(category, "isActive")))
            rows.append(category);
    }
    return catalogList("categories", rows);
}

DemoCatalog::Reply DemoCatalog::subcategories(const QString &categoryId) const
{
    QList<bj::object> rows;
    for (const bj::object &sub : m_subcategories) {
        if (textOf(sub, "categoryId") == categoryId)
            rows.append(sub);
    }
    return catalogList("subcategories", rows);
}

DemoCatalog::Reply DemoCatalog::items(const Query &query) const
{
    const QString brand = query.value(QStringLiteral("brandId"));
    const QString branch = query.value(QStringLiteral("branchId"));
    Reply refused;
    const std::optional<Paging> paging = pagingOf(query, &refused);
    if (!paging)
        return refused;
    QList<const bj::object *> matching;
    for (const bj::object &item : m_items) {
        if (textOf(item, "brandId") == brand)
            matching.append(&item);
    }
    // A branch sees its own settings over the brand's.
    const auto show = [this, &branch](const bj::object &item) {
        bj::object row = item;
        for (const bj::object &o : m_overrides) {
            if (!branch.isEmpty() && textOf(o, "branchId") == branch && textOf(o, "itemId") == textOf(item, "id")) {
                row["priceMinor"] = o.at("priceMinor");
                row["isAvailable"] = o.at("isAvailable");
            }
        }
        return row;
    };
    bj::object answer = pageOf(matching, *paging, show);
    answer["last"] = qint64(paging->page + 1) * paging->size >= matching.size();
    return jsonReply(200, answer);
}

DemoCatalog::Reply DemoCatalog::assignments(const QString &brandId) const
{
    QList<bj::object> rows;
    for (const bj::object &a : m_assignments) {
        if (textOf(a, "brandId") == brandId)
            rows.append(a);
    }
    return catalogList("content", rows);
}

QString DemoCatalog::refusal(const bj::object &body, bool branchSettings) const
{
    const QStringList ids = catalogIds(body);
    if (ids.isEmpty())
        return QStringLiteral("Select what to transfer.");
    if (branchSettings)
        return textOf(body, "sourceBranchId") == textOf(body, "destinationBranchId")
            ? QStringLiteral("Choose two different branches.")
            : QString();
    const bool items = textOf(body, "resourceType") == u"ITEMS";
    const QString source = textOf(body, "sourceBrandId");
    for (const QString &id : ids) {
        const bj::object *row = find(items ? m_items : m_categories, id);
        if (!row || textOf(*row, "brandId") != source)
            return QStringLiteral("Some selected records are not in the source brand any more.");
    }
    if (items) {
        const bj::object *target = find(m_categories, textOf(body, "destinationCategoryId"));
        if (!target || textOf(*target, "brandId") != textOf(body, "destinationBrandId"))
            return QStringLiteral("The destination category is not in the destination brand.");
    }
    return QString();
}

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
        QSet<QString> takenNames;
        for (const bj::object &row : items ? m_items : m_categories) {
            if (textOf(row, "brandId") == destinationBrand)
                takenNames.insert(textOf(row, "name").toLower());
        }
        qint64 itemCount = 0;
        for (const QString &id : ids) {
            const bj::object *row = find(items ? m_items : m_categories, id);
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
                for (const bj::object &item : m_items)
                    itemCount += textOf(item, "categoryId") == id ? 1 : 0;
            }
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
    answer["canExecute"] = conflicts.empty();
    answer["warnings"] = std::move(warnings);
    answer["inventoryLinkedItemIds"] = std::move(linked);
    answer["items"] = std::move(itemRows);
    answer["categories"] = std::move(categoryRows);
    answer["conflicts"] = std::move(conflicts);
    return jsonReply(200, answer);
}

bj::object DemoCatalog::apply(const bj::object &body, bool branchSettings)
{
    const QStringList ids = catalogIds(body);
    bj::object result;
    result["transferId"] = js(newUuid());
    result["requestId"] = body.at("requestId");
    result["isReplay"] = false;
    result["completedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    result["warnings"] = bj::array();
    bj::array itemMappings;
    bj::array categoryMappings;
    if (branchSettings) {
        const QString from = textOf(body, "sourceBranchId");
        const QString to = textOf(body, "destinationBranchId");
        qint64 cleared = 0;
        if (catalogFlag(body, "replaceExisting", false)) {
            cleared = m_overrides.removeIf([&](const bj::object &o) {
                return textOf(o, "branchId") == to && ids.contains(textOf(o, "itemId"));
            });
        }
        qint64 copied = 0;
        const QList<bj::object> sources = m_overrides;
        for (const bj::object &o : sources) {
            if (textOf(o, "branchId") != from || !ids.contains(textOf(o, "itemId")))
                continue;
            m_overrides.removeIf([&](const bj::object &d) {
                return textOf(d, "branchId") == to && textOf(d, "itemId") == textOf(o, "itemId");
            });
            bj::object copy = o;
            copy["branchId"] = js(to);
            m_overrides.append(copy);
            ++copied;
        }
        result["operation"] = "COPY_SETTINGS";
        result["sourceBranchId"] = js(from);
        result["destinationBranchId"] = js(to);
        result["copiedOverrideCount"] = copied;
        result["clearedOverrideCount"] = cleared;
        result["unchangedItemCount"] = qint64(ids.size()) - copied;
    } else {
        const bool items = textOf(body, "resourceType") == u"ITEMS";
        const bool move = textOf(body, "operation") == u"MOVE";
        const bool reset = catalogFlag(body, "resetInventoryTracking", false);
        const QString destinationBrand = textOf(body, "destinationBrandId");
        bj::array resetIds;
        qint64 archivedItems = 0;
        qint64 archivedCategories = 0;
        const auto copyItem = [&](const bj::object &item, const QString &categoryId, const bj::value &subcategory,
                                  const QString &name) {
            bj::object copy = item;
            copy["id"] = js(newUuid());
            copy["brandId"] = js(destinationBrand);
            copy["categoryId"] = js(categoryId);
            copy["subcategoryId"] = subcategory;
            copy["name"] = js(name);
            if (reset && catalogFlag(item, "trackInventory", false)) {
                copy["trackInventory"] = false;
                resetIds.push_back(copy["id"]);
            }
            bj::object mapping;
            mapping["sourceId"] = item.at("id");
            mapping["destinationId"] = copy["id"];
            itemMappings.push_back(std::move(mapping));
            m_items.append(std::move(copy));
        };
        for (const QString &id : ids) {
            if (items) {
                const bj::object item = *find(m_items, id);
                const bj::value sub = body.contains("destinationSubcategoryId") ? body.at("destinationSubcategoryId") : nullptr;
                copyItem(item, textOf(body, "destinationCategoryId"), sub,
                         catalogOverride(body, "itemNameOverrides", id, textOf(item, "name")));
                if (move) {
                    m_items.removeIf([&id](const bj::object &row) { return textOf(row, "id") == id; });
                    ++archivedItems;
                }
                continue;
            }
            bj::object category = *find(m_categories, id);
            const QString newCategoryId = newUuid();
            bj::object copy = category;
            copy["id"] = js(newCategoryId);
            copy["brandId"] = js(destinationBrand);
            copy["name"] = js(catalogOverride(body, "categoryNameOverrides", id, textOf(category, "name")));
            m_categories.append(copy);
            bj::object mapping;
            mapping["sourceId"] = js(id);
            mapping["destinationId"] = js(newCategoryId);
            categoryMappings.push_back(std::move(mapping));
            const QList<bj::object> sourceItems = m_items;
            for (const bj::object &item : sourceItems) {
                if (textOf(item, "categoryId") != id)
                    continue;
                copyItem(item, newCategoryId, bj::value(nullptr),
                         catalogOverride(body, "itemNameOverrides", textOf(item, "id"), textOf(item, "name")));
                if (move) {
                    const QString itemId = textOf(item, "id");
                    m_items.removeIf([&itemId](const bj::object &row) { return textOf(row, "id") == itemId; });
                    ++archivedItems;
                }
            }
            if (move) {
                m_categories.removeIf([&id](const bj::object &row) { return textOf(row, "id") == id; });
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
    result["subcategoryMappings"] = bj::array();
    return result;
}

DemoCatalog::Reply DemoCatalog::execute(const Request &request, bool branchSettings, const QString &role)
{
    if (!catalogManager(role))
        return message(403, QStringLiteral("Only owners and assigned managers can transfer catalogs."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString requestId = body ? textOf(*body, "requestId") : QString();
    if (requestId.isEmpty())
        return message(400, QStringLiteral("requestId is required."));
    Reply reply;
    if (m_byRequest.contains(requestId)) {
        bj::object replay = m_byRequest.value(requestId);
        replay["isReplay"] = true;
        reply = jsonReply(200, replay);
    } else {
        const QString problem = refusal(*body, branchSettings);
        if (!problem.isEmpty())
            return message(409, problem);
        const bj::object result = apply(*body, branchSettings);
        m_byRequest.insert(requestId, result);
        m_byTransfer.insert(textOf(result, "transferId"), result);
        say(QStringLiteral("Catalog transfer %1 (%2) applied").arg(textOf(result, "transferId"), textOf(result, "operation")));
        reply = jsonReply(201, result);
    }
    if (m_dropNext) {
        m_dropNext = false;
        reply.closeMidway = true;
        say(QStringLiteral("Catalog transfer answer cut off on purpose (demo switch)"));
    }
    return reply;
}

DemoCatalog::Reply DemoCatalog::transfer(const QString &transferId) const
{
    if (!m_byTransfer.contains(transferId))
        return message(404, QStringLiteral("Transfer not found."));
    return jsonReply(200, m_byTransfer.value(transferId));
}

QList<QPair<QString, QByteArray>> DemoCatalog::csvFiles() const
{
    const auto field = [](QString text) {
        if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n'))
            text = u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        return text;
    };
    QByteArray categories = "id,brandId,name,isActive\n";
    for (const bj::object &c : m_categories)
        categories += QStringList{field(textOf(c, "id")), field(textOf(c, "brandId")), field(textOf(c, "name")),
                                  field(textOf(c, "isActive"))}
                          .join(u',')
                          .toUtf8()
            + '\n';
    QByteArray items = "id,brandId,categoryId,name,priceMinor,isActive\n";
    for (const bj::object &i : m_items)
        items += QStringList{field(textOf(i, "id")), field(textOf(i, "brandId")), field(textOf(i, "categoryId")),
                             field(textOf(i, "name")), field(textOf(i, "priceMinor")), field(textOf(i, "isActive"))}
                     .join(u',')
                     .toUtf8()
            + '\n';
    return {{QStringLiteral("categories.csv"), categories}, {QStringLiteral("items.csv"), items}};
}

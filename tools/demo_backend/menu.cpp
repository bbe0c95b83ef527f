/*
 * Loads the menu into the backend's lists and answers the HTTP routes that read and change it.
 * readMenuSeed fills the categories, items and pictures, and addMenuRoutes ties paths to handlers.
 * Item reads go through menuItemJson, which lays branch values over a copy of the stored item.
 * Write handlers check role and input before they change anything, then raise update times where
 * items or categories changed, often through menuTouchCategory. Branch flags and order positions
 * live apart in m_menuBranchFlags, and items removed with their category leave an id and a time in
 * m_menuDeletions for menuSync.
 */
#include "demo_backend.h"

#include "demo_json.h"
#include "paging.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTimeZone>

#include <algorithm>

using namespace demo;

// The demo's one menu: categories with their subcategories and items per brand, from
// seed/menu.json. Items carry "updatedAt"; a write (a bulk move here, a catalog transfer in
// catalog.cpp) raises it, and the sync endpoint hands out every item changed after the caller's
// checkpoint, so the console's delta sync picks writes up. Asked for a branch, an item shows
// that branch's own price and availability.

namespace {

// "Wed, 16 Dec 2026 17:10:00 GMT"
QByteArray menuHttpDate(const QDateTime &time)
{
    // The C locale keeps day and month names English on any machine. The quoted 'GMT' is plain
    // text in the pattern, so the time has to be converted to UTC first for the label to be true.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// A plate seen from above, in the category's colour: every item gets a picture of its own.
QByteArray menuPicture(const QString &itemId, int categoryIndex)
{
    // The hash serves as a fixed source of variety: the same id gives the same picture on every
    // run. SHA-1 yields 20 bytes, and the highest index read below is 17 (12 + 5), so a new detail
    // may use bytes 18 and 19 but no more.
    const QByteArray digest = QCryptographicHash::hash(itemId.toUtf8(), QCryptographicHash::Sha1);
    // Plain char may be signed, and a negative byte would make the remainders below negative; the
    // cast keeps each value in 0 to 255.
    const auto byte = [&](int i) { return static_cast<unsigned char>(digest[i]); };
    QImage image(160, 160, QImage::Format_RGB32);
    // Hues step by 36 degrees, so ten categories differ before the colours repeat: index 3 gives
    // 108, index 10 gives 0 again.
    image.fill(QColor::fromHsv((categoryIndex * 36) % 360, 90, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 247));
    painter.drawEllipse(QPointF(80, 80), 66, 66);
    painter.setBrush(QColor(226, 224, 218));
    painter.drawEllipse(QPointF(80, 80), 52, 52);
    // The ranges keep the food in warm tones whatever the hash: hue 10 to 59, saturation and value
    // 150 to 239.
    const QColor food = QColor::fromHsv((byte(0) % 50) + 10, 150 + byte(1) % 90, 150 + byte(2) % 90);
    painter.setBrush(food);
    // The offset is -4 to +4 on each axis, so the food sits slightly off centre but stays well
    // inside the inner circle of radius 52.
    painter.drawEllipse(QPointF(80 + (byte(3) % 9) - 4, 80 + (byte(4) % 9) - 4), 34, 30);
    // Six garnishes, in turn green (hue 100 to 139) and a darker shade of the food. Centres fall
    // between 56 and 103 on both axes and radii are at most 9, so none leaves the inner circle
    // around (80, 80).
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(i % 2 ? food.darker(140) : QColor::fromHsv(100 + byte(5 + i) % 40, 160, 160));
        painter.drawEllipse(QPointF(56 + byte(6 + i) % 48, 56 + byte(12 + i % 6) % 48), 5 + byte(i) % 5, 4 + byte(i + 1) % 5);
    }
    // Painting has to be finished before the image is encoded below.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Registers the drawing instead of doing it at once. The key holds both inputs of the picture, the
// item id and the category index, so two different pictures never share one. The lambda captures
// copies, because the parameters are references that may be gone by the time it runs.
QByteArray seededMenuPicture(const QString &itemId, int categoryIndex)
{
    return deferredPicture(QStringLiteral("menu/%1/%2").arg(itemId).arg(categoryIndex),
                           [itemId, categoryIndex] { return menuPicture(itemId, categoryIndex); });
}

// An empty brand id means no filter, so a caller that could not work out a brand sees the items or
// categories of all brands.
bool menuInScope(const bj::object &item, const QString &brandId)
{
    return brandId.isEmpty() || textOf(item, "brandId") == brandId;
}

// The schedule keys of a discount write, as the console means them: the two clear flags null
// the stored values, a key that is sent replaces its value, and keys left out change nothing.
void menuApplyDiscountSchedule(bj::object &record, const bj::object &body)
{
    // A flag counts only as a real JSON true; a missing key, false or the string "true" all read
    // as not set.
    const auto flag = [&body](std::string_view key) {
        const bj::value *value = body.if_contains(key);
        return value && value->is_bool() && value->as_bool();
    };
    // The clear flag wins over values in the same body: with clearDiscountSchedule true and a
    // discountStartsAt sent, both times end up null. Without it, start and end are replaced
    // independently, and a null that is sent is stored as null.
    if (flag("clearDiscountSchedule")) {
        record["discountStartsAt"] = nullptr;
        record["discountEndsAt"] = nullptr;
    } else {
        for (const char *key : {"discountStartsAt", "discountEndsAt"})
            if (const bj::value *value = body.if_contains(key))
                record[key] = *value;
    }
    // The recurrence has its own flag, so a write can drop the repetition and keep the start and
    // end times, or the reverse. Values are copied as they came, which is why callers run
    // menuScheduleMalformed on the body first.
    if (flag("clearDiscountRecurrence"))
        record["discountRecurrence"] = nullptr;
    else if (const bj::value *value = body.if_contains("discountRecurrence"))
        record["discountRecurrence"] = *value;
}

// A schedule key that is neither null nor of its kind.
bool menuScheduleMalformed(const bj::object &body)
{
    // Null passes because it is a valid way to empty a key, and a missing key passes because it
    // changes nothing. Only the JSON kind is looked at here; the text of a time is not parsed.
    for (const char *key : {"discountStartsAt", "discountEndsAt"})
        if (const bj::value *value = body.if_contains(key); value && !value->is_null() && !value->is_string())
            return true;
    const bj::value *recurrence = body.if_contains("discountRecurrence");
    return recurrence && !recurrence->is_null() && !recurrence->is_object();
}

} // namespace

// Builds the stored categories and items from the parsed seed, walking brands, then their
// categories, then items. Returns false with a message in error when no item came out. The seed
// must have the expected shape: get_array and get_object assume the kind, and at() throws when a
// required key is missing.
bool DemoBackend::readMenuSeed(const bj::value &seed, QString *error)
{
    // One clock reading serves the whole load, so all seeded times and discount windows are
    // measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Seeded as made a week ago and last changed a day ago, so the first sync is a plain snapshot.
    const QString created = isoUtc(now.addDays(-7));
    const QString updated = isoUtc(now.addDays(-1));
    // Counts categories across all brands and does not restart per brand, so neighbouring
    // categories get different picture colours even where one brand ends and the next begins.
    int categoryIndex = 0;
    for (const bj::value &brandValue : seed.get_array()) {
        const bj::object &brand = brandValue.get_object();
        const QString brandId = textOf(brand, "brandId");
        for (const bj::value &categoryValue : brand.at("categories").get_array()) {
            const bj::object &seedCategory = categoryValue.get_object();
            const QString categoryId = textOf(seedCategory, "id");
            // Seed items name their subcategory by its name, while stored items need its id. The
            // map is built anew for each category, so two categories may both have a subcategory
            // of the same name without mixing them up.
            QHash<QString, QString> subcategoryIds; // name → id
            bj::array subcategories;
            for (const bj::value &sub : seedCategory.at("subcategories").get_array()) {
                bj::object subcategory = sub.get_object();
                subcategory["categoryId"] = js(categoryId);
                subcategoryIds.insert(textOf(subcategory, "name"), textOf(subcategory, "id"));
                subcategories.push_back(std::move(subcategory));
            }
            bj::object category;
            // These keys are required in the seed; the schedule keys after them are optional and
            // become null, so every stored category has them and readers need not test for their
            // presence.
            for (const char *key : {"id", "name", "description", "isActive", "isFeatured", "displayOrder", "discountPercent"})
                category[key] = seedCategory.at(key);
            for (const char *key : {"discountStartsAt", "discountEndsAt", "discountRecurrence"})
                category[key] = seedCategory.contains(key) ? seedCategory.at(key) : bj::value(nullptr);
            category["brandId"] = js(brandId);
            category["subcategories"] = std::move(subcategories);
            category["createdAt"] = js(created);
            category["updatedAt"] = js(updated);
            const QString categoryName = textOf(seedCategory, "name");
            int position = 0;
            for (const bj::value &itemValue : seedCategory.at("items").get_array()) {
                const bj::object &seedItem = itemValue.get_object();
                const QString itemId = textOf(seedItem, "id");
                bj::object item;
                item["id"] = js(itemId);
                item["name"] = seedItem.at("name");
                item["description"] = seedItem.at("description");
                item["itemType"] = "FOOD";
                item["price"] = seedItem.at("price");
                // Optional item keys get a default here: no discount, active, available, not
                // featured, inventory not tracked.
                item["discountPercent"] = seedItem.contains("discountPercent") ? seedItem.at("discountPercent") : bj::value(0);
                // The seed gives the start relative to the load, so the demo shows an upcoming or
                // running discount on any day. A value of 90 starts it 5400 seconds after the
                // load, a negative one has it already running; either way it ends two days after
                // the load.
                if (const bj::value *startsIn = seedItem.if_contains("discountStartsInMinutes")) {
                    item["discountStartsAt"] = js(isoUtc(now.addSecs(60 * startsIn->to_number<qint64>())));
                    item["discountEndsAt"] = js(isoUtc(now.addDays(2)));
                }
                item["isActive"] = seedItem.contains("isActive") ? seedItem.at("isActive") : bj::value(true);
                item["isAvailable"] = seedItem.contains("isAvailable") ? seedItem.at("isAvailable") : bj::value(true);
                item["isFeatured"] = seedItem.contains("isFeatured") ? seedItem.at("isFeatured") : bj::value(false);
                item["trackInventory"] = seedItem.contains("trackInventory") ? seedItem.at("trackInventory") : bj::value(false);
                // Option data as the walk-in counter reads it, in today's and the older flat shapes.
                for (const char *key : {"variationGroups", "addOnGroups", "variations", "addOns"}) {
                    if (const bj::value *options = seedItem.if_contains(key))
                        item[key] = *options;
                }
                // Remembers the items whose option data menuItemJson leaves in list answers; for
                // all others it strips those keys unless the full item is asked for.
                if (const bj::value *listed = seedItem.if_contains("optionsInList"); listed && listed->as_bool())
                    m_menuOptionsListed.insert(itemId);
                item["brandId"] = js(brandId);
                item["categoryId"] = js(categoryId);
                item["categoryName"] = js(categoryName);
                // A missing or unknown subcategory name finds no entry and yields an empty id,
                // which is stored as null: the item then sits in the category without a
                // subcategory.
                const QString subcategoryId = subcategoryIds.value(textOf(seedItem, "subcategory"));
                item["subcategoryId"] = subcategoryId.isEmpty() ? bj::value(nullptr) : bj::value(js(subcategoryId));
                // Positions start at 1 in each category and follow the order of the seed.
                item["displayOrder"] = ++position;
                // Stored as a path without a host; menuItemJson puts the address and port in front
                // when the item is sent.
                item["imageUrl"] = js(QStringLiteral("/files/menu-images/") + itemId + QStringLiteral(".png"));
                item["imageUpdatedAt"] = js(created);
                item["createdAt"] = js(created);
                item["updatedAt"] = js(updated);
                m_menuPictures.insert(itemId, seededMenuPicture(itemId, categoryIndex));
                m_menuItems.append(std::move(item));
            }
            m_menuCategories.append(std::move(category));
            ++categoryIndex;
        }
    }
    // This check has to come before the generated items are added, because menuGenerateItems takes
    // its brand from the first item and needs the list to be non-empty.
    if (m_menuItems.isEmpty()) {
        *error = QStringLiteral("menu.json holds no items");
        return false;
    }
    if (m_options.menuItems > 0)
        menuGenerateItems(m_options.menuItems);
    return true;
}

// A large menu for trying the console at size: 40 more categories of the first brand, each
// with two subcategories, and `count` items spread over them (the pictures are made on demand).
void DemoBackend::menuGenerateItems(int count)
{
    // Requires at least one seeded item; first() must not be called on an empty list.
    const QString brandId = textOf(m_menuItems.first(), "brandId");
    const QString stamp = isoUtc(QDateTime::currentDateTimeUtc().addDays(-1));
    // Builds ids that are the same on every run. The kind (1 category, 2 subcategory, 3 item) goes
    // into the first block in hex and n into the last as twelve decimal digits: uuid(2, 7) is
    // 5e000002-0000-4000-8000-000000000007. The separate kinds keep equal numbers from clashing.
    const auto uuid = [](int kind, int n) {
        return QStringLiteral("%1-0000-4000-8000-%2").arg(0x5e000000 + kind, 8, 16, QLatin1Char('0')).arg(n, 12, 10, QLatin1Char('0'));
    };
    const QStringList dishes{QStringLiteral("Karahi"), QStringLiteral("Tikka"), QStringLiteral("Biryani"),
                             QStringLiteral("Naan"), QStringLiteral("Kebab"), QStringLiteral("Pulao"),
                             QStringLiteral("Haleem"), QStringLiteral("Nihari")};
    QList<QString> subcategoryIds;
    for (int c = 0; c < 40; ++c) {
        bj::object category;
        const QString id = uuid(1, c);
        category["id"] = js(id);
        category["name"] = js(QStringLiteral("Kitchen %1").arg(c + 1));
        category["description"] = js(QStringLiteral("Generated section %1").arg(c + 1));
        category["isActive"] = true;
        category["isFeatured"] = false;
        // Positions run from 100 to 139, which puts these categories behind seeded ones with
        // smaller numbers.
        category["displayOrder"] = 100 + c;
        category["discountPercent"] = 0;
        for (const char *key : {"discountStartsAt", "discountEndsAt", "discountRecurrence"})
            category[key] = nullptr;
        category["brandId"] = js(brandId);
        bj::array subcategories;
        for (int s = 0; s < 2; ++s) {
            bj::object sub;
            // Category c owns subcategory numbers 2c and 2c + 1, so category 3 has 6 and 7. The
            // item loop below works out the same numbers again instead of looking them up, so the
            // two formulas must stay in step.
            sub["id"] = js(uuid(2, c * 2 + s));
            sub["categoryId"] = js(id);
            sub["name"] = js(s == 0 ? QStringLiteral("Classics") : QStringLiteral("Specials"));
            sub["displayOrder"] = s + 1;
            sub["isActive"] = true;
            subcategories.push_back(std::move(sub));
        }
        category["subcategories"] = std::move(subcategories);
        category["createdAt"] = js(stamp);
        category["updatedAt"] = js(stamp);
        m_menuCategories.append(std::move(category));
    }
    // Everything about an item follows from its number. Item 43 goes to category 3 (43 % 40), is
    // named "Naan 44", costs 250 + 6 * 25 = 400 and stands at position 2 (43 / 40 + 1). Items are
    // dealt out in turn, so with count below 40 the last categories stay empty.
    for (int i = 0; i < count; ++i) {
        const int c = i % 40;
        bj::object item;
        const QString id = uuid(3, i);
        item["id"] = js(id);
        item["name"] = js(QStringLiteral("%1 %2").arg(dishes.at(i % dishes.size())).arg(i + 1));
        // Every third item has an empty description, so the console also meets items without one.
        item["description"] = js(i % 3 == 0 ? QString() : QStringLiteral("Slow-cooked house recipe number %1").arg(i + 1));
        item["itemType"] = "FOOD";
        item["price"] = 250 + (i % 37) * 25;
        item["discountPercent"] = i % 11 == 0 ? 10 : 0;
        item["isActive"] = true;
        // Every thirteenth item, starting with the first, is unavailable; every eleventh carries a
        // 10 percent discount. Item 0 is both.
        item["isAvailable"] = i % 13 != 0;
        item["isFeatured"] = false;
        item["trackInventory"] = false;
        item["brandId"] = js(brandId);
        item["categoryId"] = js(uuid(1, c));
        item["categoryName"] = js(QStringLiteral("Kitchen %1").arg(c + 1));
        // The remainder by 3 picks the first subcategory, the second, or none. Item 43 has
        // remainder 1 and gets number 3 * 2 + 1 = 7, the "Specials" of its category 3. As 3 does
        // not divide 40, a category sees all three cases once it has three items.
        item["subcategoryId"] = i % 3 == 2 ? bj::value(nullptr) : bj::value(js(uuid(2, c * 2 + (i % 3))));
        item["displayOrder"] = i / 40 + 1;
        item["imageUrl"] = js(QStringLiteral("/files/menu-images/") + id + QStringLiteral(".png"));
        item["imageUpdatedAt"] = js(stamp);
        item["createdAt"] = js(stamp);
        item["updatedAt"] = js(stamp);
        m_menuPictures.insert(id, seededMenuPicture(id, c));
        m_menuItems.append(std::move(item));
    }
}

// Binds each path to its handler. The index into call.path counts all segments from "menu" on, so
// the first "*" of an item or category route is path[2] and the subcategory id is path[4]. The
// routes ask only for a signed-in account; the write handlers check the role themselves, so a new
// write route needs that check in its handler too.
void DemoBackend::addMenuRoutes()
{
    addRoute("GET", {"menu", "items", "sync"}, Access::signedIn, [this](const Call &call) { return menuSync(call.query); });
    addRoute("GET", {"menu", "items"}, Access::signedIn, [this](const Call &call) { return menuItemPage(call.query); });
    addRoute("GET", {"menu", "items", "*"}, Access::signedIn,
             [this](const Call &call) { return menuItemDetail(call.path[2], call.query); });
    addRoute("GET", {"menu", "categories"}, Access::signedIn, [this](const Call &call) { return menuCategoryList(call.query); });
    addRoute("GET", {"menu", "categories", "*", "subcategories"}, Access::signedIn,
             [this](const Call &call) { return menuSubcategoryList(call.path[2], call.query); });
    addRoute("GET", {"menu", "home", "featured-content"}, Access::signedIn,
             [this](const Call &call) { return menuFeaturedContent(call.query); });
    addRoute("PUT", {"menu", "home", "featured-content"}, Access::signedIn,
             [this](const Call &call) { return menuSetFeaturedContent(*call.account, call.request); });
    addRoute("PUT", {"menu", "items", "bulk-move"}, Access::signedIn,
             [this](const Call &call) { return menuBulkMove(*call.account, call.request); });
    addRoute("PUT", {"menu", "items", "*", "availability"}, Access::signedIn,
             [this](const Call &call) { return menuItemFlag(*call.account, call.path[2], call.request, "isAvailable"); });
    addRoute("PUT", {"menu", "items", "*", "featured"}, Access::signedIn,
             [this](const Call &call) { return menuItemFlag(*call.account, call.path[2], call.request, "isFeatured"); });
    addRoute("PUT", {"menu", "categories", "*", "items", "display-order"}, Access::signedIn,
             [this](const Call &call) { return menuItemOrder(*call.account, call.path[2], call.request); });
    addRoute("PUT", {"menu", "categories", "*", "discount"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryDiscount(*call.account, call.path[2], call.request); });
    // The empty id tells menuCategoryWrite to create; the PUT route below hands the same method an
    // id to change. The subcategory routes use the same convention.
    addRoute("POST", {"menu", "categories"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryWrite(*call.account, QString(), call.request); });
    addRoute("PUT", {"menu", "categories", "*"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryWrite(*call.account, call.path[2], call.request); });
    addRoute("PUT", {"menu", "categories", "*", "featured"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryFeatured(*call.account, call.path[2], call.request); });
    addRoute("PATCH", {"menu", "categories", "display-order", "bulk"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryOrder(*call.account, call.request); });
    addRoute("DELETE", {"menu", "categories", "*"}, Access::signedIn,
             [this](const Call &call) { return menuCategoryDelete(*call.account, call.path[2]); });
    addRoute("POST", {"menu", "categories", "*", "subcategories"}, Access::signedIn,
             [this](const Call &call) { return menuSubcategoryWrite(*call.account, call.path[2], QString(), call.request); });
    addRoute("PUT", {"menu", "categories", "*", "subcategories", "*"}, Access::signedIn,
             [this](const Call &call) { return menuSubcategoryWrite(*call.account, call.path[2], call.path[4], call.request); });
    addRoute("DELETE", {"menu", "categories", "*", "subcategories", "*"}, Access::signedIn,
             [this](const Call &call) { return menuSubcategoryDelete(*call.account, call.path[2], call.path[4]); });
}

// A category's discount: the percentage and its schedule. The demo keeps one discount per
// category, so a branch-scoped write changes it for every branch.
LoopbackHttpServer::Reply DemoBackend::menuCategoryDiscount(const StaffAccount &account, const QString &categoryId,
                                                            const Request &request)
{
    // The role is tested before the body is read or the category looked up, so an account without
    // the right gets 403 whatever else it sent.
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("You do not have access to change category discounts."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // The kind check has to precede the loop, since menuApplyDiscountSchedule stores the values as
    // sent.
    if (!body || menuScheduleMalformed(*body))
        return message(400, QStringLiteral("Invalid discount request."));
    for (bj::object &category : m_menuCategories) {
        if (textOf(category, "id") != categoryId)
            continue;
        // A missing or non-numeric percentage leaves the stored one, so a write can change the
        // schedule alone. Fractions are cut off and the result is held to 0 to 100: 12.9 becomes
        // 12, 150 becomes 100.
        if (const bj::value *percent = body->if_contains("discountPercent"); percent && percent->is_number())
            category["discountPercent"] = std::clamp<qint64>(qint64(percent->to_number<double>()), 0, 100);
        menuApplyDiscountSchedule(category, *body);
        category["updatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
        return jsonReply(200, category);
    }
    return message(404, QStringLiteral("Category not found."));
}

// Finds the brand a read is about: an explicit brandId wins, else the brand of the given branch.
// The result is empty when neither is sent or the branch is unknown, which menuInScope takes as
// all brands.
QString DemoBackend::menuBrandOf(const Query &query) const
{
    const QString brandId = query.value(QStringLiteral("brandId"));
    if (!brandId.isEmpty())
        return brandId;
    if (const bj::object *branch = branchById(query.value(QStringLiteral("branchId"))))
        return textOf(*branch, "brandId");
    return {};
}

// Builds the item as a client sees it, on a copy, so the stored item stays untouched. The layers
// go on in a fixed order: the catalog's branch view, then the override, then the flags set by
// menuItemFlag and menuItemOrder. Later layers replace earlier ones, so a flag set for the branch
// has the last word. With full set, the option data stays in whatever the item.
bj::object DemoBackend::menuItemJson(const bj::object &item, const QString &branchId, bool full) const
{
    bj::object shown = m_catalog.forBranch(item, branchId);
    menuItemApplyOverride(shown, branchId);
    if (!branchId.isEmpty()) {
        // Flags are keyed by branch id, a bar and item id, the same form the writers use. Each
        // entry is an object of keys to lay over the item, so a new kind of branch flag shows up
        // here without further code.
        if (const auto flags = m_menuBranchFlags.constFind(branchId + u'|' + textOf(item, "id")); flags != m_menuBranchFlags.constEnd()) {
            for (const auto &entry : *flags)
                shown[entry.key()] = entry.value();
        }
    }
    // Lists carry option data for a few items only; the item's own answer always has it.
    if (!full && !m_menuOptionsListed.contains(textOf(item, "id"))) {
        for (const char *key : {"variationGroups", "addOnGroups", "variations", "addOns"})
            shown.erase(key);
    }
    // Read from the shown copy rather than the stored item, so it follows whatever the branch
    // layers did to trackInventory.
    shown["inventoryTrackingEnabled"] = shown.contains("trackInventory") ? shown.at("trackInventory") : bj::value(false);
    const QString image = textOf(item, "imageUrl");
    // Only a bare path gets the local address and the current port; an imageUrl that is already
    // complete, or empty, passes as it is.
    if (image.startsWith(QLatin1Char('/')))
        shown["imageUrl"] = js(QStringLiteral("http://127.0.0.1:%1").arg(port()) + image);
    return shown;
}

// The delta sync: a snapshot without "cacheUpdatedAt", else what changed after it. A pass is
// read in pages of "size" behind opaque cursors; every page of one pass names the same
// "syncUntil", which the console sends back as its next checkpoint.
LoopbackHttpServer::Reply DemoBackend::menuSync(const Query &query)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString brandId = menuBrandOf(query);
    const QString branchId = query.value(QStringLiteral("branchId"));
    // The page size is 50 by default and held to 1 to 200. Text that is no number converts to 0
    // and so becomes 1, which also means a page always advances.
    const int size = std::clamp(query.value(QStringLiteral("size"), QStringLiteral("50")).toInt(), 1, 200);
    // Left invalid when no checkpoint was sent; the code below reads an invalid checkpoint as a
    // request for a full snapshot.
    QDateTime checkpoint;
    if (query.contains(QStringLiteral("cacheUpdatedAt"))) {
        checkpoint = parseIso(query.value(QStringLiteral("cacheUpdatedAt")));
        if (!checkpoint.isValid())
            return message(400, QStringLiteral("cacheUpdatedAt must be an ISO 8601 time."));
    }
    // Cursor "<offset>.<syncUntil in ms>"; the first page starts a pass at now.
    int offset = 0;
    QDateTime syncUntil = now;
    if (query.contains(QStringLiteral("cursor"))) {
        // Later pages take syncUntil from the cursor instead of the clock. An item changed while a
        // pass is being read is then newer than the checkpoint the console ends up with, so the
        // next delta brings it. Both flags start false, so a cursor without exactly two parts is
        // refused like one with bad numbers.
        const QStringList parts = query.value(QStringLiteral("cursor")).split(QLatin1Char('.'));
        bool offsetOk = false;
        bool untilOk = false;
        if (parts.size() == 2) {
            offset = parts[0].toInt(&offsetOk);
            syncUntil = QDateTime::fromMSecsSinceEpoch(parts[1].toLongLong(&untilOk), QTimeZone::utc());
        }
        if (!offsetOk || !untilOk || offset < 0)
            return message(400, QStringLiteral("Unknown cursor."));
    }
    // The list is built again for every page and the cursor holds only an offset into it. The
    // caller therefore has to repeat the same brand, branch and cacheUpdatedAt with each cursor,
    // or the offset would count through a different list.
    QList<const bj::object *> matching;
    for (const bj::object &item : m_menuItems) {
        if (!menuInScope(item, brandId))
            continue;
        // Strictly newer only: an item whose update time equals the checkpoint counts as already
        // delivered.
        if (checkpoint.isValid() && parseIso(textOf(item, "updatedAt")) <= checkpoint)
            continue;
        matching.append(&item);
    }
    bj::array items;
    for (int i = offset; i < matching.size() && i < offset + size; ++i)
        items.push_back(menuItemJson(*matching[i], branchId));
    // With 120 matches and size 50, the page at offset 50 holds items 50 to 99; 100 is below 120,
    // so the next cursor starts with "100.". The page at 100 holds the last 20 and gets no cursor.
    const bool hasNext = offset + size < matching.size();
    bj::object pagination;
    pagination["hasNext"] = hasNext;
    if (hasNext)
        pagination["nextCursor"] = js(QStringLiteral("%1.%2").arg(offset + size).arg(syncUntil.toMSecsSinceEpoch()));
    bj::object answer;
    answer["items"] = std::move(items);
    bj::array deleted;
    // Deletions go out once per pass, with its first page. A snapshot lists none, as the caller
    // starts from nothing. The records hold only an id and a time, so the brand filter does not
    // apply to them.
    if (offset == 0 && checkpoint.isValid()) {
        for (const auto &[id, at] : std::as_const(m_menuDeletions)) {
            if (at > checkpoint)
                deleted.push_back(js(id));
        }
    }
    answer["deletedItemIds"] = std::move(deleted);
    answer["pagination"] = std::move(pagination);
    answer["syncUntil"] = js(isoUtc(syncUntil));
    answer["configurationsIncluded"] = true;
    Reply reply = jsonReply(200, answer);
    // The time of this answer, not of the pass: on later pages it is newer than syncUntil.
    reply.headers.append({QByteArrayLiteral("Date"), menuHttpDate(now)});
    return reply;
}

// The plain paged list, for consoles that do not sync.
LoopbackHttpServer::Reply DemoBackend::menuItemPage(const Query &query)
{
    Reply refusal;
    // When the paging parameters are not accepted, pagingOf returns nothing and the prepared
    // refusal is sent in its place.
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    const QString brandId = menuBrandOf(query);
    // Holds pointers into m_menuItems, so the list must not grow or shrink until the page has been
    // built.
    QList<const bj::object *> matching;
    for (const bj::object &item : m_menuItems) {
        if (menuInScope(item, brandId))
            matching.append(&item);
    }
    const QString branchId = query.value(QStringLiteral("branchId"));
    return jsonReply(200, pageOf(matching, *paging, [this, &branchId](const bj::object &item) {
                         return menuItemJson(item, branchId);
                     }));
}

// Answers one item with its full option data, unlike the lists. The option template view is
// applied to the copy from menuItemJson, so nothing of it reaches the stored item. A branchId in
// the query selects that branch's values.
LoopbackHttpServer::Reply DemoBackend::menuItemDetail(const QString &itemId, const Query &query)
{
    for (const bj::object &item : std::as_const(m_menuItems)) {
        if (textOf(item, "id") == itemId) {
            const QString branchId = query.value(QStringLiteral("branchId"));
            bj::object shown = menuItemJson(item, branchId, true);
            optionTemplateItemView(shown, branchId);
            return jsonReply(200, shown);
        }
    }
    bj::object refusal;
    refusal["message"] = "Menu item not found.";
    return jsonReply(404, refusal);
}

// Lists stored categories whole, subcategories included. Only an explicit brandId narrows the
// list; a branchId is not looked at here.
LoopbackHttpServer::Reply DemoBackend::menuCategoryList(const Query &query)
{
    const QString brandId = query.value(QStringLiteral("brandId"));
    const QString active = query.value(QStringLiteral("active"));
    bj::array categories;
    for (const bj::object &category : m_menuCategories) {
        if (!menuInScope(category, brandId))
            continue;
        const bool isActive = category.at("isActive").as_bool();
        // Filters only on the exact words "true" and "false"; with anything else, or nothing,
        // active and inactive categories both pass.
        if ((active == u"true" && !isActive) || (active == u"false" && isActive))
            continue;
        categories.push_back(category);
    }
    bj::object answer;
    answer["categories"] = std::move(categories);
    return jsonReply(200, answer);
}

// Lists a category's subcategories, leaving out inactive ones unless includeInactive is exactly
// "true". One whose isActive is missing or not a boolean counts as active, the same rule as in
// menuSubcategoryActive.
LoopbackHttpServer::Reply DemoBackend::menuSubcategoryList(const QString &categoryId, const Query &query)
{
    const bool includeInactive = query.value(QStringLiteral("includeInactive")) == u"true";
    for (const bj::object &category : std::as_const(m_menuCategories)) {
        if (textOf(category, "id") != categoryId)
            continue;
        bj::array subcategories;
        for (const bj::value &sub : category.at("subcategories").as_array()) {
            const bj::value *active = sub.as_object().if_contains("isActive");
            if (includeInactive || !active || !active->is_bool() || active->as_bool())
                subcategories.push_back(sub);
        }
        bj::object answer;
        answer["subcategories"] = std::move(subcategories);
        return jsonReply(200, answer);
    }
    return message(404, QStringLiteral("No category %1.").arg(categoryId));
}

// Each brand keeps what its customer home screen features (in the brand list too); without a
// brand the tenant's own setting answers.
LoopbackHttpServer::Reply DemoBackend::menuFeaturedContent(const Query &query)
{
    const QString brandId = menuBrandOf(query);
    bj::object answer;
    answer["brandId"] = brandId.isEmpty() ? bj::value(nullptr) : bj::value(js(brandId));
    // Stays null when no brand was given or the id is unknown; both cases fall back to the
    // tenant's setting, and "scope" tells the caller which one answered.
    const bj::object *brand = brandId.isEmpty() ? nullptr : brandById(brandId);
    const QString stored = brand ? textOf(*brand, "featuredContentType") : textOf(m_tenant, "featuredContentType");
    // Anything other than CATEGORIES, including a setting never stored, is reported as ITEMS, so
    // the console gets one of two known values.
    answer["featuredContentType"] = stored == u"CATEGORIES" ? "CATEGORIES" : "ITEMS";
    answer["scope"] = brand ? "BRAND" : "TENANT";
    return jsonReply(200, answer);
}

// Stores what the home screen features, for one brand when brandId is a string, else for the
// tenant. A null or missing brandId means the tenant, while an unknown brand is refused with 404
// and does not fall back to it.
LoopbackHttpServer::Reply DemoBackend::menuSetFeaturedContent(const StaffAccount &account, const Request &request)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("Only owners and managers change featured content."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *type = body ? body->if_contains("featuredContentType") : nullptr;
    // An absent body, a missing key and a non-string all become an empty string here, which the
    // next test refuses. That test is also what makes it valid to dereference body after it.
    const QString wanted = type && type->is_string() ? qs(type->get_string()) : QString();
    if (wanted != u"ITEMS" && wanted != u"CATEGORIES")
        return message(400, QStringLiteral("featuredContentType must be ITEMS or CATEGORIES."));
    const bj::value *brandValue = body->if_contains("brandId");
    bj::object answer;
    if (brandValue && brandValue->is_string()) {
        bj::object *brand = brandById(qs(brandValue->get_string()));
        if (!brand)
            return message(404, QStringLiteral("Brand not found."));
        (*brand)["featuredContentType"] = js(wanted);
        answer["brandId"] = *brandValue;
        answer["scope"] = "BRAND";
    } else {
        m_tenant["featuredContentType"] = js(wanted);
        answer["brandId"] = nullptr;
        answer["scope"] = "TENANT";
    }
    answer["featuredContentType"] = js(wanted);
    return jsonReply(200, answer);
}

// Moves items into a category (and a subcategory of it, or none) and confirms each item's
// placement in request order.
LoopbackHttpServer::Reply DemoBackend::menuBulkMove(const StaffAccount &account, const Request &request)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("You do not have access to move items."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("itemIds") : nullptr;
    // All checks down to the timestamp run before the first write, so a refused request has moved
    // nothing, even if only its last id was bad.
    if (!ids || !ids->is_array() || ids->as_array().empty() || ids->as_array().size() > 1000)
        return message(400, QStringLiteral("Select between 1 and 1,000 items."));
    QStringList itemIds;
    for (const bj::value &id : ids->as_array()) {
        // Duplicates are refused because each item is confirmed once and counted once; a repeated
        // id would blur the moved and unchanged totals.
        if (!id.is_string() || itemIds.contains(qs(id.as_string())))
            return message(400, QStringLiteral("Select distinct items with valid IDs."));
        itemIds.append(qs(id.as_string()));
    }
    QString categoryId = textOf(*body, "categoryId");
    const QString subcategoryId = textOf(*body, "subcategoryId");
    const bj::value *clear = body->if_contains("clearSubcategory");
    const bool clearSubcategory = clear && clear->is_bool() && clear->as_bool();
    if (clearSubcategory && !subcategoryId.isEmpty())
        return message(400, QStringLiteral("Choose a subcategory or clear the assignment, not both."));
    // A destination may be a category, a subcategory alone, or clearSubcategory alone. In the last
    // case items stay in their categories and only lose the subcategory, so category stays null
    // below.
    if (categoryId.isEmpty() && subcategoryId.isEmpty() && !clearSubcategory)
        return message(400, QStringLiteral("Choose a destination or No subcategory / Others."));
    const bj::object *category = nullptr;
    for (const bj::object &candidate : std::as_const(m_menuCategories)) {
        const bool holdsSubcategory = [&] {
            for (const bj::value &sub : candidate.at("subcategories").as_array())
                if (textOf(sub.as_object(), "id") == subcategoryId)
                    return true;
            return false;
        }();
        // A given category id decides the match. Without one, the category is found through the
        // subcategory it holds, so a caller may send the subcategory alone.
        if ((!categoryId.isEmpty() && textOf(candidate, "id") == categoryId)
            || (categoryId.isEmpty() && !subcategoryId.isEmpty() && holdsSubcategory)) {
            category = &candidate;
            if (!subcategoryId.isEmpty() && !holdsSubcategory)
                return message(400, QStringLiteral("The subcategory does not belong to this category."));
            break;
        }
    }
    // With clearSubcategory alone there is no destination to find, so a null category is an error
    // only when some id was sent.
    if (!category && (!categoryId.isEmpty() || !subcategoryId.isEmpty()))
        return message(404, QStringLiteral("The destination category no longer exists."));
    QList<bj::object *> items;
    for (const QString &id : std::as_const(itemIds)) {
        bj::object *found = nullptr;
        for (bj::object &item : m_menuItems) {
            if (textOf(item, "id") == id)
                found = &item;
        }
        if (!found)
            return message(404, QStringLiteral("Some selected items no longer exist. Refresh the menu."));
        // An item's brand is fixed by this move, so a destination of another brand is a conflict.
        // Without a destination category nothing can cross brands and the test is skipped.
        if (category && textOf(*found, "brandId") != textOf(*category, "brandId"))
            return message(409, QStringLiteral("Items can only move into a category of their own brand."));
        // Pointers to the stored items, in request order. They stay valid because nothing below
        // adds or removes items.
        items.append(found);
    }
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    bj::array confirmations;
    QStringList affected;
    qint64 moved = 0;
    for (bj::object *item : std::as_const(items)) {
        const QString previousCategory = textOf(*item, "categoryId");
        // Copied rather than referenced, because the stored value may be overwritten below and the
        // confirmation still has to report the former one.
        const bj::value previousSubcategory = item->at("subcategoryId");
        const QString targetCategory = category ? textOf(*category, "id") : previousCategory;
        const bj::value targetSubcategory = !subcategoryId.isEmpty() ? bj::value(js(subcategoryId))
            : clearSubcategory                                       ? bj::value(nullptr)
                                                                     : previousSubcategory;
        const bool changed = targetCategory != previousCategory || targetSubcategory != previousSubcategory;
        // An item already in place is left alone and keeps its update time, so the next sync does
        // not send it again. A change of subcategory alone counts as a move.
        if (changed) {
            ++moved;
            (*item)["categoryId"] = js(targetCategory);
            if (category)
                (*item)["categoryName"] = category->at("name");
            (*item)["subcategoryId"] = targetSubcategory;
            (*item)["updatedAt"] = js(now);
            // Both ends of a move are affected, each named once. A change within one category adds
            // that single id.
            for (const QString &id : {previousCategory, targetCategory}) {
                if (!affected.contains(id))
                    affected.append(id);
            }
        }
        bj::object confirmation;
        confirmation["itemId"] = item->at("id");
        confirmation["brandId"] = item->at("brandId");
        confirmation["previousCategoryId"] = js(previousCategory);
        confirmation["previousSubcategoryId"] = previousSubcategory;
        confirmation["categoryId"] = js(targetCategory);
        confirmation["subcategoryId"] = targetSubcategory;
        confirmation["changed"] = changed;
        confirmation["updatedAt"] = changed ? js(now) : item->at("updatedAt");
        confirmations.push_back(std::move(confirmation));
    }
    bj::array affectedIds;
    for (const QString &id : std::as_const(affected))
        affectedIds.push_back(js(id));
    bj::object answer;
    answer["tenantId"] = js(textOf(m_tenant, "id"));
    answer["requestedItemCount"] = items.size();
    answer["movedItemCount"] = moved;
    // Moved and unchanged always add up to the requested count: 5 items of which 3 changed give 3
    // and 2.
    answer["unchangedItemCount"] = items.size() - moved;
    answer["affectedCategoryIds"] = std::move(affectedIds);
    answer["items"] = std::move(confirmations);
    return jsonReply(200, answer);
}

// ---------------------------------------------------------------- category manager writes

namespace {

bool menuMayWriteCategories(const DemoBackend::StaffAccount &account)
{
    return account.role == u"TENANT_OWNER" || account.role == u"BRANCH_MANAGER";
}

// Shared by the category and subcategory handlers, so they all refuse in the same words.
const QString kMenuCategoryAccess = QStringLiteral("You do not have access to change categories.");

// Missing or not a boolean: active.
bool menuSubcategoryActive(const bj::object &subcategory)
{
    const bj::value *active = subcategory.if_contains("isActive");
    return !active || !active->is_bool() || active->as_bool();
}

} // namespace

// Returns the stored category itself, not a copy, so callers change it in place; null when the id
// is unknown. The pointer holds only until a category is added to or removed from the list.
bj::object *DemoBackend::menuCategoryById(const QString &categoryId)
{
    for (bj::object &category : m_menuCategories) {
        if (textOf(category, "id") == categoryId)
            return &category;
    }
    return nullptr;
}

// Marks a category as changed and carries the change to its items. The sync hands out items, not
// categories, so their update times have to rise for a new category name to reach the console.
// Call it last, after the category has its final name, because that name is copied into each item
// here.
void DemoBackend::menuTouchCategory(bj::object &category)
{
    const bj::string now = js(isoUtc(QDateTime::currentDateTimeUtc()));
    category["updatedAt"] = now;
    const QString categoryId = textOf(category, "id");
    for (bj::object &item : m_menuItems) {
        if (textOf(item, "categoryId") == categoryId) {
            item["categoryName"] = category.at("name");
            item["updatedAt"] = now;
        }
    }
}

// A new category (no id) or changes to one: JSON, or multipart with the JSON in "data" and the
// picture in "image", which the demo then serves.
LoopbackHttpServer::Reply DemoBackend::menuCategoryWrite(const StaffAccount &account, const QString &categoryId,
                                                         const Request &request)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    // A plain request is JSON as a whole; in a multipart one the "data" part takes its place.
    // Parts with other names are ignored, and when a name repeats the last part counts.
    QByteArray json = request.body;
    QByteArray image;
    for (const auto &part : request.parts) {
        if (part.name == "data")
            json = part.body;
        else if (part.name == "image")
            image = part.body;
    }
    const std::optional<bj::object> body = bodyObject(json);
    if (!body || menuScheduleMalformed(*body))
        return message(400, QStringLiteral("Send the category as a JSON object."));
    // Points either at the new local object or at the stored category, so the field updates below
    // serve both cases. A new one is filled with defaults first and joins the list only at the
    // end, once all checks have passed.
    bj::object *category = nullptr;
    bj::object created;
    if (categoryId.isEmpty()) {
        // Only a new category must bring a name; a change may leave it out.
        if (textOf(*body, "name").trimmed().isEmpty())
            return message(400, QStringLiteral("Category name is required."));
        created["id"] = js(newUuid());
        created["name"] = "";
        created["description"] = "";
        created["isActive"] = true;
        created["isFeatured"] = false;
        created["displayOrder"] = 0;
        created["discountPercent"] = 0;
        for (const char *key : {"discountStartsAt", "discountEndsAt", "discountRecurrence"})
            created[key] = nullptr;
        created["brandId"] = nullptr;
        created["subcategories"] = bj::array();
        created["createdAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
        category = &created;
    } else {
        category = menuCategoryById(categoryId);
        if (!category)
            return message(404, QStringLiteral("Category not found."));
    }
    // A blank name is ignored rather than stored, so an existing category cannot lose its name. A
    // new one has passed the check above and gets its name here, trimmed.
    if (const QString name = textOf(*body, "name").trimmed(); !name.isEmpty())
        (*category)["name"] = js(name);
    if (const bj::value *description = body->if_contains("description"); description && description->is_string())
        (*category)["description"] = *description;
    for (const char *key : {"displayOrder", "isActive", "isFeatured"}) {
        // Null is treated like a missing key, so these fields keep their stored or default value.
        if (const bj::value *value = body->if_contains(key); value && !value->is_null())
            (*category)[key] = *value;
    }
    if (const bj::value *brand = body->if_contains("brandId"); brand && brand->is_string())
        (*category)["brandId"] = *brand;
    if (const bj::value *percent = body->if_contains("discountPercent"); percent && percent->is_number())
        (*category)["discountPercent"] = std::clamp<qint64>(qint64(percent->to_number<double>()), 0, 100);
    menuApplyDiscountSchedule(*category, *body);
    const QString id = textOf(*category, "id");
    // Removal comes before the upload below, so a request with both removeImage and a picture ends
    // with the new picture. Category pictures share the map with item pictures, under the
    // category's id.
    if (const bj::value *remove = body->if_contains("removeImage"); remove && remove->is_bool() && remove->as_bool()) {
        m_menuPictures.remove(id);
        (*category)["imageUrl"] = "";
    }
    // The rising version number changes the address with every upload, so a client that caches by
    // address fetches the new picture instead of showing the old one.
    if (!image.isEmpty()) {
        m_menuPictures.insert(id, image);
        (*category)["imageUrl"] = js(QStringLiteral("http://127.0.0.1:%1/files/menu-images/%2.png?v=%3")
                                         .arg(port())
                                         .arg(id)
                                         .arg(++m_menuImageVersion));
    }
    // The new object is moved into the list, after which the local one must not be used; the
    // pointer is set to the stored copy so that the steps below act on that.
    if (categoryId.isEmpty()) {
        m_menuCategories.append(std::move(created));
        category = &m_menuCategories.last();
    }
    menuTouchCategory(*category);
    return jsonReply(categoryId.isEmpty() ? 201 : 200, *category);
}

// Sets only the category's featured mark. The items' update times rise with it through
// menuTouchCategory, though their own featured marks do not change.
LoopbackHttpServer::Reply DemoBackend::menuCategoryFeatured(const StaffAccount &account, const QString &categoryId,
                                                            const Request &request)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *featured = body ? body->if_contains("isFeatured") : nullptr;
    // A missing body, a missing key and a value such as "true" in quotes all end here, before the
    // category is looked up.
    if (!featured || !featured->is_bool())
        return message(400, QStringLiteral("isFeatured must be true or false."));
    bj::object *category = menuCategoryById(categoryId);
    if (!category)
        return message(404, QStringLiteral("Category not found."));
    (*category)["isFeatured"] = featured->as_bool();
    menuTouchCategory(*category);
    return jsonReply(200, *category);
}

// Positions 1, 2, 3 … in the order given; categories not named keep theirs.
LoopbackHttpServer::Reply DemoBackend::menuCategoryOrder(const StaffAccount &account, const Request &request)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    const std::optional<bj::object> body = bodyObject(request.body);
    const bj::value *ids = body ? body->if_contains("categoryIds") : nullptr;
    if (!ids || !ids->is_array() || ids->as_array().empty())
        return message(400, QStringLiteral("categoryIds must be a non-empty list."));
    // All ids are resolved before any position is written, so one unknown id leaves the whole
    // order as it was. The pointers stay valid because the list itself is not changed here.
    QList<bj::object *> ordered;
    for (const bj::value &id : ids->as_array()) {
        bj::object *category = id.is_string() ? menuCategoryById(qs(id.as_string())) : nullptr;
        if (!category)
            return message(404, QStringLiteral("Category not found."));
        ordered.append(category);
    }
    bj::array answer;
    for (int i = 0; i < ordered.size(); ++i) {
        (*ordered[i])["displayOrder"] = i + 1;
        // Touching comes before the copy into the answer, so the answer carries the new position
        // and the new update time.
        menuTouchCategory(*ordered[i]);
        answer.push_back(*ordered[i]);
    }
    bj::object reply;
    reply["categories"] = std::move(answer);
    return jsonReply(200, reply);
}

// Deleting a category deletes its items too; the next delta lists them as deleted.
LoopbackHttpServer::Reply DemoBackend::menuCategoryDelete(const StaffAccount &account, const QString &categoryId)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    for (int i = 0; i < m_menuCategories.size(); ++i) {
        if (textOf(m_menuCategories[i], "id") != categoryId)
            continue;
        m_menuCategories.removeAt(i);
        m_menuPictures.remove(categoryId);
        // One time for the whole deletion, so a checkpoint sees either all of its items as deleted
        // or none.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Walks backwards because removeAt shifts everything behind the removed item down by one;
        // going forwards would skip the item after each removal. The id is recorded first, while
        // the item still exists.
        for (int j = m_menuItems.size() - 1; j >= 0; --j) {
            if (textOf(m_menuItems[j], "categoryId") == categoryId) {
                m_menuDeletions.append({textOf(m_menuItems[j], "id"), now});
                m_menuItems.removeAt(j);
            }
        }
        return noContent();
    }
    return message(404, QStringLiteral("Category not found."));
}

// A new subcategory (no id: 201) or changes to one (200); an active name is unique within its
// category, in any letter case.
LoopbackHttpServer::Reply DemoBackend::menuSubcategoryWrite(const StaffAccount &account, const QString &categoryId,
                                                            const QString &subcategoryId, const Request &request)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    bj::object *category = menuCategoryById(categoryId);
    if (!category)
        return message(404, QStringLiteral("Category not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    if (!body)
        return message(400, QStringLiteral("Send the subcategory as a JSON object."));
    // A reference into the stored category, so appending to it or editing an element changes the
    // menu directly.
    bj::array &subcategories = (*category)["subcategories"].as_array();
    bj::object *target = nullptr;
    bj::object created;
    if (subcategoryId.isEmpty()) {
        if (textOf(*body, "name").trimmed().isEmpty())
            return message(400, QStringLiteral("Subcategory name is required."));
        created["id"] = js(newUuid());
        created["categoryId"] = js(categoryId);
        created["name"] = "";
        created["displayOrder"] = 0;
        created["isActive"] = true;
        created["createdAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
        target = &created;
    } else {
        for (bj::value &sub : subcategories) {
            if (textOf(sub.as_object(), "id") == subcategoryId)
                target = &sub.as_object();
        }
        if (!target)
            return message(404, QStringLiteral("Subcategory not found."));
    }
    const QString name = textOf(*body, "name").trimmed();
    const bj::value *activeValue = body->if_contains("isActive");
    // The checks look at the state after the write, not at what was sent. Switching an inactive
    // "Soups" back on while an active "soups" exists is therefore a conflict, even though the body
    // holds no name.
    const bool activeAfter = activeValue && activeValue->is_bool() ? activeValue->as_bool() : menuSubcategoryActive(*target);
    const QString nameAfter = name.isEmpty() ? textOf(*target, "name") : name;
    // Applies to the resulting name in any letter case, and to inactive subcategories as well.
    if (nameAfter.compare(QStringLiteral("others"), Qt::CaseInsensitive) == 0)
        return message(400, QStringLiteral("Others is reserved for unassigned items."));
    // Inactive subcategories may share a name, so the test runs only when the target will be
    // active, and only against active ones. The id comparison keeps a subcategory from clashing
    // with itself when it is saved under its own name.
    if (activeAfter) {
        for (const bj::value &sub : subcategories) {
            const bj::object &other = sub.as_object();
            if (textOf(other, "id") != textOf(*target, "id") && menuSubcategoryActive(other)
                && textOf(other, "name").trimmed().compare(nameAfter, Qt::CaseInsensitive) == 0)
                return message(409, QStringLiteral("An active subcategory already has this name."));
        }
    }
    if (!name.isEmpty())
        (*target)["name"] = js(name);
    if (activeValue && activeValue->is_bool())
        (*target)["isActive"] = activeValue->as_bool();
    // Only a JSON integer is taken; 2.5 or "2" leaves the stored position unchanged.
    if (const bj::value *order = body->if_contains("displayOrder"); order && order->is_int64())
        (*target)["displayOrder"] = order->as_int64();
    // Copied before the append: target may point at created, which is emptied by the move, or into
    // the array.
    bj::object answer = *target;
    if (subcategoryId.isEmpty())
        subcategories.push_back(std::move(created));
    // Also raises the update time of all items in the category, so the next delta sends them
    // again.
    menuTouchCategory(*category);
    return jsonReply(subcategoryId.isEmpty() ? 201 : 200, answer);
}

// Items of a deleted subcategory stay in the category without one.
LoopbackHttpServer::Reply DemoBackend::menuSubcategoryDelete(const StaffAccount &account, const QString &categoryId,
                                                             const QString &subcategoryId)
{
    if (!menuMayWriteCategories(account))
        return message(403, kMenuCategoryAccess);
    bj::object *category = menuCategoryById(categoryId);
    if (!category)
        return message(404, QStringLiteral("Category not found."));
    bj::array &subcategories = (*category)["subcategories"].as_array();
    for (auto it = subcategories.begin(); it != subcategories.end(); ++it) {
        if (textOf(it->as_object(), "id") != subcategoryId)
            continue;
        // Erasing makes the iterator and the loop's end invalid, which is harmless only because
        // this branch returns without going round again.
        subcategories.erase(it);
        // Runs before menuTouchCategory, so by the time the category's items are marked as changed
        // they already have no subcategory, and the next delta shows them that way.
        for (bj::object &item : m_menuItems) {
            if (textOf(item, "subcategoryId") == subcategoryId)
                item["subcategoryId"] = nullptr;
        }
        menuTouchCategory(*category);
        return noContent();
    }
    return message(404, QStringLiteral("Subcategory not found."));
}

// An item's availability or featured mark: for one branch ("scope" "BRANCH" with its
// "branchId"), else for the whole tenant. The item's update time rises, so the next sync has it.
LoopbackHttpServer::Reply DemoBackend::menuItemFlag(const StaffAccount &account, const QString &itemId,
                                                    const Request &request, const char *key)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("You do not have access to change menu items."));
    const std::optional<bj::object> body = bodyObject(request.body);
    // The same key names the field in the body, in the stored item and in the branch flags. The
    // routes pass "isAvailable" or "isFeatured".
    const bj::value *value = body ? body->if_contains(key) : nullptr;
    if (!value || !value->is_bool())
        return message(400, QStringLiteral("Send %1 as true or false.").arg(QString::fromUtf8(key)));
    bj::object *item = nullptr;
    for (bj::object &candidate : m_menuItems) {
        if (textOf(candidate, "id") == itemId)
            item = &candidate;
    }
    if (!item)
        return message(404, QStringLiteral("Menu item not found."));
    // Only the exact word BRANCH limits the change to one branch; any other scope, or none,
    // changes the item for the tenant.
    const bool branchScope = textOf(*body, "scope") == u"BRANCH";
    const QString branchId = textOf(*body, "branchId");
    if (branchScope) {
        if (!branchById(branchId))
            return message(400, QStringLiteral("A valid branch is required."));
        // Stored beside the item, whose own value stays as it is for other branches. The entry is
        // created on first use, and menuItemJson lays it over the item when this branch is asked
        // for.
        m_menuBranchFlags[branchId + u'|' + itemId][key] = value->as_bool();
    } else {
        (*item)[key] = value->as_bool();
        // A tenant-wide change replaces what each branch had set.
        for (auto flags = m_menuBranchFlags.begin(); flags != m_menuBranchFlags.end(); ++flags) {
            // Finds the item's entry in each branch by the end of the key. The bar is part of the
            // match, so an id that merely ends in the same characters is not hit. Only this one
            // key is dropped; another flag or the branch's order position remains.
            if (flags.key().endsWith(u'|' + itemId))
                flags->erase(key);
        }
    }
    (*item)["updatedAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    // The answer shows the item as the changed scope sees it: with the branch's values after a
    // branch write, without them otherwise.
    return jsonReply(200, menuItemJson(*item, branchScope ? branchId : QString()));
}

// The order of a category's items in one branch: every listed item must be of that category.
// The answer gives each item's "customPosition".
LoopbackHttpServer::Reply DemoBackend::menuItemOrder(const StaffAccount &account, const QString &categoryId,
                                                     const Request &request)
{
    if (account.role != u"TENANT_OWNER" && account.role != u"BRANCH_MANAGER")
        return message(403, QStringLiteral("You do not have access to change menu items."));
    if (!menuCategoryById(categoryId))
        return message(404, QStringLiteral("Category not found."));
    const std::optional<bj::object> body = bodyObject(request.body);
    const QString branchId = body ? textOf(*body, "branchId") : QString();
    // The body test comes first and stops the expression, so the body is not dereferenced when it
    // is absent.
    if (!body || textOf(*body, "scope") != u"BRANCH" || !branchById(branchId))
        return message(400, QStringLiteral("Item order is saved for one branch."));
    const bj::value *ids = body->if_contains("itemIds");
    if (!ids || !ids->is_array() || ids->as_array().empty())
        return message(400, QStringLiteral("Send the category's item IDs in their new order."));
    QList<bj::object *> items;
    for (const bj::value &id : ids->as_array()) {
        bj::object *found = nullptr;
        for (bj::object &candidate : m_menuItems) {
            if (id.is_string() && textOf(candidate, "id") == qs(id.as_string()))
                found = &candidate;
        }
        // Refuses unknown ids, values that are not strings, items of other categories and repeats.
        // The list need not name every item of the category; those left out keep any position they
        // had. As in the bulk move, nothing is written until all ids have passed.
        if (!found || textOf(*found, "categoryId") != categoryId || items.contains(found))
            return message(400, QStringLiteral("Every ordered item must belong to this category once."));
        items.append(found);
    }
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    bj::array answer;
    // Positions count from 0 here, unlike the display order of categories, which starts at 1: the
    // third id gets 2. The position is kept for the branch only, but the item's own update time
    // rises, so the next delta carries it to that branch's console as "categoryOrderPosition".
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString itemId = textOf(*items.at(i), "id");
        m_menuBranchFlags[branchId + u'|' + itemId]["categoryOrderPosition"] = qint64(i);
        (*items[i])["updatedAt"] = js(now);
        bj::object entry;
        entry["itemId"] = js(itemId);
        entry["customPosition"] = qint64(i);
        answer.push_back(std::move(entry));
    }
    bj::object reply;
    reply["categoryId"] = js(categoryId);
    reply["items"] = std::move(answer);
    return jsonReply(200, reply);
}

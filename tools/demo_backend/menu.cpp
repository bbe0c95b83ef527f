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

// The menu: categories with their subcategories and items per brand, from seed/menu.json. Items
// carry "updatedAt"; a write raises it, and the sync endpoint hands out every
// item changed after the caller's checkpoint, so the console's delta sync picks writes up.

namespace {

// "Wed, 16 Dec 2026 17:10:00 GMT"
QByteArray menuHttpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// A plate seen from above, in the category's colour: every item gets a picture of its own.
QByteArray menuPicture(const QString &itemId, int categoryIndex)
{
    const QByteArray digest = QCryptographicHash::hash(itemId.toUtf8(), QCryptographicHash::Sha1);
    const auto byte = [&](int i) { return static_cast<unsigned char>(digest[i]); };
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((categoryIndex * 36) % 360, 90, 235));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 247));
    painter.drawEllipse(QPointF(80, 80), 66, 66);
    painter.setBrush(QColor(226, 224, 218));
    painter.drawEllipse(QPointF(80, 80), 52, 52);
    const QColor food = QColor::fromHsv((byte(0) % 50) + 10, 150 + byte(1) % 90, 150 + byte(2) % 90);
    painter.setBrush(food);
    painter.drawEllipse(QPointF(80 + (byte(3) % 9) - 4, 80 + (byte(4) % 9) - 4), 34, 30);
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(i % 2 ? food.darker(140) : QColor::fromHsv(100 + byte(5 + i) % 40, 160, 160));
        painter.drawEllipse(QPointF(56 + byte(6 + i) % 48, 56 + byte(12 + i % 6) % 48), 5 + byte(i) % 5, 4 + byte(i + 1) % 5);
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool menuInScope(const bj::object &item, const QString &brandId)
{
    return brandId.isEmpty() || textOf(item, "brandId") == brandId;
}

} // namespace

bool DemoBackend::readMenuSeed(const bj::value &seed, QString *error)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Seeded as made a week ago and last changed a day ago, so the first sync is a plain snapshot.
    const QString created = isoUtc(now.addDays(-7));
    const QString updated = isoUtc(now.addDays(-1));
    int categoryIndex = 0;
    for (const bj::value &brandValue : seed.get_array()) {
        const bj::object &brand = brandValue.get_object();
        const QString brandId = textOf(brand, "brandId");
        for (const bj::value &categoryValue : brand.at("categories").get_array()) {
            const bj::object &seedCategory = categoryValue.get_object();
            const QString categoryId = textOf(seedCategory, "id");
            QHash<QString, QString> subcategoryIds; // name → id
            bj::array subcategories;
            for (const bj::value &sub : seedCategory.at("subcategories").get_array()) {
                bj::object subcategory = sub.get_object();
                subcategory["categoryId"] = js(categoryId);
                subcategoryIds.insert(textOf(subcategory, "name"), textOf(subcategory, "id"));
                subcategories.push_back(std::move(subcategory));
            }
            bj::object category;
            for (const char *key : {"id", "name", "description", "isActive", "isFeatured", "displayOrder", "discountPercent"})
                category[key] = seedCategory.at(key);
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
                item["discountPercent"] = seedItem.contains("discountPercent") ? seedItem.at("discountPercent") : bj::value(0);
                if (const bj::value *startsIn = seedItem.if_contains("discountStartsInMinutes")) {
                    item["discountStartsAt"] = js(isoUtc(now.addSecs(60 * startsIn->to_number<qint64>())));
                    item["discountEndsAt"] = js(isoUtc(now.addDays(2)));
                }
                item["isActive"] = seedItem.contains("isActive") ? seedItem.at("isActive") : bj::value(true);
                item["isAvailable"] = seedItem.contains("isAvailable") ? seedItem.at("isAvailable") : bj::value(true);
                item["isFeatured"] = seedItem.contains("isFeatured") ? seedItem.at("isFeatured") : bj::value(false);
                item["brandId"] = js(brandId);
                item["categoryId"] = js(categoryId);
                item["categoryName"] = js(categoryName);
                const QString subcategoryId = subcategoryIds.value(textOf(seedItem, "subcategory"));
                item["subcategoryId"] = subcategoryId.isEmpty() ? bj::value(nullptr) : bj::value(js(subcategoryId));
                item["displayOrder"] = ++position;
                item["imageUrl"] = js(QStringLiteral("/files/menu-images/") + itemId + QStringLiteral(".png"));
                item["imageUpdatedAt"] = js(created);
                item["createdAt"] = js(created);
                item["updatedAt"] = js(updated);
                m_menuPictures.insert(itemId, menuPicture(itemId, categoryIndex));
                m_menuItems.append(std::move(item));
            }
            m_menuCategories.append(std::move(category));
            ++categoryIndex;
        }
    }
    if (m_menuItems.isEmpty()) {
        *error = QStringLiteral("menu.json holds no items");
        return false;
    }
    return true;
}

void DemoBackend::addMenuRoutes()
{
    addRoute("GET", {"menu", "items", "sync"}, Access::signedIn, [this](const Call &call) { return menuSync(call.query); });
    addRoute("GET", {"menu", "items"}, Access::signedIn, [this](const Call &call) { return menuItemPage(call.query); });
    addRoute("GET", {"menu", "categories"}, Access::signedIn, [this](const Call &call) { return menuCategoryList(call.query); });
}

QString DemoBackend::menuBrandOf(const Query &query) const
{
    const QString brandId = query.value(QStringLiteral("brandId"));
    if (!brandId.isEmpty())
        return brandId;
    if (const bj::object *branch = branchById(query.value(QStringLiteral("branchId"))))
        return textOf(*branch, "brandId");
    return {};
}

bj::object DemoBackend::menuItemJson(const bj::object &item) const
{
    bj::object shown = item;
    const QString image = textOf(item, "imageUrl");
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
    const int size = std::clamp(query.value(QStringLiteral("size"), QStringLiteral("50")).toInt(), 1, 200);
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
    QList<const bj::object *> matching;
    for (const bj::object &item : m_menuItems) {
        if (!menuInScope(item, brandId))
            continue;
        if (checkpoint.isValid() && parseIso(textOf(item, "updatedAt")) <= checkpoint)
            continue;
        matching.append(&item);
    }
    bj::array items;
    for (int i = offset; i < matching.size() && i < offset + size; ++i)
        items.push_back(menuItemJson(*matching[i]));
    const bool hasNext = offset + size < matching.size();
    bj::object pagination;
    pagination["hasNext"] = hasNext;
    if (hasNext)
        pagination["nextCursor"] = js(QStringLiteral("%1.%2").arg(offset + size).arg(syncUntil.toMSecsSinceEpoch()));
    bj::object answer;
    answer["items"] = std::move(items);
    bj::array deleted;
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
    reply.headers.append({QByteArrayLiteral("Date"), menuHttpDate(now)});
    return reply;
}

// The plain paged list, for consoles that do not sync.
LoopbackHttpServer::Reply DemoBackend::menuItemPage(const Query &query)
{
    Reply refusal;
    const std::optional<Paging> paging = pagingOf(query, &refusal);
    if (!paging)
        return refusal;
    const QString brandId = menuBrandOf(query);
    QList<const bj::object *> matching;
    for (const bj::object &item : m_menuItems) {
        if (menuInScope(item, brandId))
            matching.append(&item);
    }
    return jsonReply(200, pageOf(matching, *paging, [this](const bj::object &item) { return menuItemJson(item); }));
}

LoopbackHttpServer::Reply DemoBackend::menuCategoryList(const Query &query)
{
    const QString brandId = query.value(QStringLiteral("brandId"));
    const QString active = query.value(QStringLiteral("active"));
    bj::array categories;
    for (const bj::object &category : m_menuCategories) {
        if (!menuInScope(category, brandId))
            continue;
        const bool isActive = category.at("isActive").as_bool();
        if ((active == u"true" && !isActive) || (active == u"false" && isActive))
            continue;
        categories.push_back(category);
    }
    bj::object answer;
    answer["categories"] = std::move(categories);
    return jsonReply(200, answer);
}

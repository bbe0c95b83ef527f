/*
 * Sends menu writes through the API client to a demo back end process and reads the results back,
 * with and without a branch, to see where each change shows. The slots share the process and its
 * menu but log in separately. Qt Test runs them in declaration order, so the check of the seeded
 * menu comes before the slots that write to it. The item made by the second slot is deleted there,
 * and the last slot works on seeded items.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/menu_api_handler.h"
#include "models/admin_menu_sync.h"
#include "screen_models/edit_menu/menu_list_rules.h"
#include "utils/json/json.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Brand of the first two demo branches; the third belongs to another one.
const QString kItemDemoBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kItemDemoBranch = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
// Receives the created item and also serves the ordering test, which needs at least two of its
// items in the branch.
const QString kItemDemoCategory = QStringLiteral("97e0bb61-661e-59f7-9f88-590f311fbb60");

// Encodes a plain 720 by 720 picture in memory. Different colours give different bytes, so a
// mix-up between the item's picture and the option's picture shows in the comparison.
QByteArray itemDemoPng(QColor colour)
{
    QImage image(720, 720, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file name from which Qt could derive it.
    image.save(&buffer, "PNG");
    return bytes;
}

// Fetches a picture with a plain GET outside the API client, so no token is sent. The wait runs
// the event loop for at most five seconds; after a failure or timeout the body is whatever has
// arrived, and the caller's comparison with the picture fails.
QByteArray itemDemoDownload(const QString &url)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(url)));
    // Created before the event loop runs again, so the finished signal cannot be missed.
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(5000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

} // namespace

// The demo back end's item writes as the item editor sends them: create with pictures, update,
// a branch override seen only in that branch, and delete reported by the next delta.
class MenuItemWritesDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        m_url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        QVERIFY2(!m_url.isEmpty(), "the demo back end did not start");
        // Set before the first login, since each slot's requests go to this address under this
        // tenant.
        ApiHandler::setBaseUrlForTesting(QUrl(m_url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        AdminApiService::instance().resetForTesting();
    }

    void cleanupTestCase()
    {
        // The overrides are static and would carry over to the next test class, so they are
        // cleared here; the process is stopped last.
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    // The customer home features at most six items, and the menu list refuses a seventh: every
    // branch's seeded menu stays within that, so starring an item works from the first start.
    void seededFeaturedItemsFitTheHome()
    {
        AdminApiService &api = AdminApiService::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        // Each branch is paired with its own brand, because the sync request takes both.
        const QList<std::pair<QString, QString>> branches{
            {kItemDemoBranch, kItemDemoBrand},
            {QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000002"), kItemDemoBrand},
            {QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000003"), QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002")}};
        for (const auto &[branch, brand] : branches) {
            const AdminMenuSync menu = runTask(api.fetchMenuItemsSync(token, {branch, brand}));
            QVERIFY(!menu.items.isEmpty());
            const auto featured = std::count_if(menu.items.cbegin(), menu.items.cend(), [](const bj::object &item) {
                // A flag that is absent or not a boolean counts as not featured, so the cast below
                // is reached only for a real boolean.
                const bj::value *flag = item.if_contains("isFeatured");
                return flag && flag->is_bool() && flag->as_bool();
            });
            // The lower bound matters as well: a menu whose flags were lost would count 0 and must
            // not pass as within the limit.
            QVERIFY2(featured > 0 && featured <= menulist::featuredLimit,
                     qPrintable(QStringLiteral("%1 featured at %2").arg(featured).arg(branch)));
        }
    }

    // Takes one item through its whole life. Each step depends on the id from the create call, and
    // the closing delta depends on the cursor read before it.
    void createUpdateOverrideDelete()
    {
        AdminApiService &api = AdminApiService::instance();
        MenuApiHandler &menu = MenuApiHandler::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        // Read for its cursor, before the item exists, so that the delta at the end spans both its
        // creation and its deletion.
        const AdminMenuSync first = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kItemDemoBrand}));

        const QByteArray picture = itemDemoPng(QColor(180, 90, 30));
        const QByteArray optionPicture = itemDemoPng(QColor(30, 90, 180));
        // The price of the only variation equals the base price, 900. The variation names its
        // picture by part name, and the add-on group carries just a template id.
        bj::object body{{"categoryId", kItemDemoCategory.toStdString()},
                        {"name", "Paneer Karahi"},
                        {"description", nullptr},
                        {"basePrice", 900},
                        {"discountPercent", 0},
                        {"itemType", "PIZZA"},
                        {"isFeatured", false},
                        {"displayOrder", 1},
                        {"isActive", true},
                        {"variationGroups", bj::array{bj::object{{"title", "Size"}, {"displayOrder", 0}, {"isActive", true}, {"isTemplateLinked", false}, {"variations", bj::array{bj::object{{"name", "Half"}, {"price", 900}, {"isDefault", true}, {"imagePartName", "item_create_variation_0_1_image"}}}}}}},
                        {"addOnGroups", bj::array{bj::object{{"templateId", "a0d10001-5c1e-4b7a-9d2e-300000000002"}, {"isTemplateLinked", true}}}},
                        {"availabilityScope", "ALL_BRANCHES"},
                        {"loyaltyRewardEnabled", false},
                        {"loyaltyPointsPrice", nullptr},
                        {"brandId", kItemDemoBrand.toStdString()}};
        // The part name must equal the imagePartName in the body, since that is what ties the
        // uploaded picture to its variation.
        AdminMultipartFilePart optionPart{QStringLiteral("item_create_variation_0_1_image"), optionPicture, QStringLiteral("half.png")};
        AdminApiService::MenuItemUpload upload{body, picture, QStringLiteral("paneer-karahi.png"), {optionPart}};
        const bj::object created = runTask(menu.createMenuItemMultipart(token, upload));
        const QString itemId = jsonread::text(created.if_contains("id"));
        QVERIFY(!itemId.isEmpty());
        // Compares byte for byte, so the back end has to hand back the file as it was sent, not
        // encoded anew.
        QCOMPARE(itemDemoDownload(jsonread::text(created.if_contains("imageUrl"))), picture);
        // The linked add-on group comes back resolved from its template.
        const bj::object read = runTask(menu.fetchMenuItemById(token, {std::nullopt, kItemDemoBrand}, itemId));
        // The request contained no name for this group, so "Dips" can only have come from the
        // template.
        QCOMPARE(jsonread::text(read.at("addOnGroups").as_array()[0].as_object().if_contains("name")), QStringLiteral("Dips"));
        // A reference into the object read above, which has to stay alive while it is used.
        const bj::object &half = read.at("variationGroups").as_array()[0].as_object().at("variations").as_array()[0].as_object();
        QCOMPARE(itemDemoDownload(jsonread::text(half.if_contains("imageUrl"))), optionPicture);

        // Update, then a subcategory-only update.
        bj::object update = body;
        update["name"] = "Paneer Karahi Special";
        update.erase("availabilityScope");
        runTask(menu.updateMenuItemMultipart(token, update, itemId));
        // Sends a single field. The name checked below is still the one from the update before,
        // which shows that fields left out of a body keep their values.
        runTask(menu.updateMenuItemMultipart(token, bj::object{{"subcategoryId", "d5a2a7c4-4670-54f9-bba9-d84e090d12dd"}}, itemId));
        const bj::object updated = runTask(menu.fetchMenuItemById(token, {std::nullopt, kItemDemoBrand}, itemId));
        QCOMPARE(jsonread::text(updated.if_contains("name")), QStringLiteral("Paneer Karahi Special"));
        QCOMPARE(jsonread::text(updated.if_contains("subcategoryId")), QStringLiteral("d5a2a7c4-4670-54f9-bba9-d84e090d12dd"));

        // The override shows in its branch only.
        AdminApiService::BranchItemOverrideInput input{kItemDemoBranch, bj::object{{"priceOverride", 1100}, {"reason", "Admin menu update"}, {"discountPercent", 5}}, std::nullopt, QString(), itemId};
        runTask(menu.upsertBranchItemOverride(token, input));
        const bj::object branchView = runTask(menu.fetchMenuItemById(token, {kItemDemoBranch, kItemDemoBrand}, itemId));
        QCOMPARE(jsonread::text(branchView.if_contains("price")), QStringLiteral("1100"));
        QCOMPARE(jsonread::text(branchView.if_contains("discountSource")), QStringLiteral("BRANCH"));
        const bj::object baseView = runTask(menu.fetchMenuItemById(token, {std::nullopt, kItemDemoBrand}, itemId));
        QCOMPARE(jsonread::text(baseView.if_contains("price")), QStringLiteral("900"));

        runTaskVoid(menu.deleteMenuItem(token, itemId));
        // The item was created after this cursor and is already gone, yet the delta still has to
        // list its id so that clients can drop it.
        const AdminMenuSync delta = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kItemDemoBrand}, first.cursor));
        QVERIFY(delta.deletedIds.contains(itemId));
    }

    // The menu list's writes: a branch's availability and featured marks stay in that branch
    // until a tenant-wide change replaces them, and item order is kept per branch.
    void branchFlagsAndItemOrder()
    {
        AdminApiService &api = AdminApiService::instance();
        MenuApiHandler &menu = MenuApiHandler::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        // Synced for the branch, so the ids collected below are items this branch has. Their order
        // is that of the answer.
        const AdminMenuSync all = runTask(api.fetchMenuItemsSync(token, {kItemDemoBranch, kItemDemoBrand}));
        QStringList inCategory;
        for (const bj::object &item : all.items) {
            if (jsonread::text(item.if_contains("categoryId")) == kItemDemoCategory)
                inCategory.append(jsonread::text(item.if_contains("id")));
        }
        QVERIFY(inCategory.size() >= 2);
        const QString itemId = inCategory.first();
        // Reads the item anew on each call, so it sees the state after the latest write. Without a
        // branch it reads the tenant's view. An absent or non-boolean flag reads as false.
        const auto flagOf = [&](const std::optional<QString> &branch, const char *key) {
            const bj::object read = runTask(menu.fetchMenuItemById(token, {branch, kItemDemoBrand}, itemId));
            const bj::value *value = read.if_contains(key);
            return value && value->is_bool() && value->as_bool();
        };

        // The fields are the branch, the new value, the item and the scope of the change.
        AdminApiService::MenuItemFlagInput off{kItemDemoBranch, false, itemId, QStringLiteral("BRANCH")};
        runTask(menu.setItemAvailability(token, off));
        AdminApiService::MenuItemFlagInput featured{kItemDemoBranch, true, itemId, QStringLiteral("BRANCH")};
        runTask(menu.setItemFeatured(token, featured));
        // The branch now differs from the tenant: the item is unavailable in the branch but still
        // available without one.
        QVERIFY(!flagOf(kItemDemoBranch, "isAvailable"));
        QVERIFY(flagOf(kItemDemoBranch, "isFeatured"));
        QVERIFY(flagOf(std::nullopt, "isAvailable"));
        // A tenant-wide change replaces what the branch had set.
        AdminApiService::MenuItemFlagInput everywhere{std::nullopt, true, itemId, QStringLiteral("TENANT")};
        runTask(menu.setItemAvailability(token, everywhere));
        QVERIFY(flagOf(kItemDemoBranch, "isAvailable"));
        // The tenant-wide write concerned availability only, so the featured mark set for the
        // branch must survive it.
        QVERIFY(flagOf(kItemDemoBranch, "isFeatured"));

        // With two or more items a reversed list always differs from the one read: A, B, C is sent
        // as C, B, A, and C must come back first.
        QStringList reversed = inCategory;
        std::reverse(reversed.begin(), reversed.end());
        const bj::object order = runTask(menu.replaceCategoryItemDisplayOrder(token, kItemDemoBranch, kItemDemoCategory, reversed));
        const bj::array &positions = order.at("items").as_array();
        QCOMPARE(positions.size(), size_t(reversed.size()));
        QCOMPARE(jsonread::text(positions[0].as_object().if_contains("itemId")), reversed.first());
        // Positions count from 0, so the first id sent gets "0".
        QCOMPARE(jsonread::text(positions[0].as_object().if_contains("customPosition")), QStringLiteral("0"));

        // An item of another category in the list is refused, and nothing else changes.
        QString stranger;
        // The loop keeps the last item found outside the category; which one it is does not
        // matter.
        for (const bj::object &item : all.items) {
            if (jsonread::text(item.if_contains("categoryId")) != kItemDemoCategory)
                stranger = jsonread::text(item.if_contains("id"));
        }
        QVERIFY(!stranger.isEmpty());
        // The first id is a valid one, so the refusal shows that one foreign item is enough to
        // turn down the list.
        const QStringList mixed{reversed.first(), stranger};
        // outcomeOf gives the result of the call as text, in which the back end's message can be
        // looked up.
        const QString refused = service_test::outcomeOf(menu.replaceCategoryItemDisplayOrder(token, kItemDemoBranch, kItemDemoCategory, mixed));
        QVERIFY2(refused.contains(QStringLiteral("Every ordered item must belong to this category once.")), qPrintable(refused));
    }

private:
    // One process for the whole class, so changes made by one slot are visible to the next.
    DemoBackendProcess m_backend;
    QString m_url;
};

KORVELIN_TEST(MenuItemWritesDemoTest)
#include "menu_item_writes_demo_test.moc"

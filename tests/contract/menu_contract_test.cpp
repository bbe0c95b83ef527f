/*
 * Exercises the admin menu API end to end and judges each answer through the app's own model
 * classes, so a response counts as good when the screens can read it. Each row pairs a name and a
 * role with a lambda that receives a Probe, which supplies the token, runs the request and
 * collects the checks. The lambdas capture nothing, so a row fetches or creates what it needs
 * itself, apart from the fixed ids at the top, which must already exist in the backend. Helpers
 * above the class build request bodies and turn raw JSON maps into items and categories. Rows that
 * write usually take the id from the create answer, change the entry and then remove it by that
 * id.
 */
#include "contract/contract.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/category_api_handler.h"
#include "api/menu_api_handler.h"
#include "models/admin_menu_sync.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "models/menu_subcategory.h"
#include "screen_models/edit_menu/edit_menu_item_model.h"
#include "screen_models/edit_menu/menu_category.h"
#include "screen_models/edit_menu/menu_item_admin.h"
#include "screen_models/edit_menu/variation_drafts.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QTest>

using namespace contract;

namespace {

// These ids must match the backend's seeded data. They also depend on each other: the editor row
// expects the karahi to sit in kCurries under kChickenSubcategory, and the move row puts the
// jalfrezi back into that same subcategory.
const QString kCurries = QStringLiteral("97e0bb61-661e-59f7-9f88-590f311fbb60");
const QString kRiceBowls = QStringLiteral("0c3e792e-6bbd-56da-b085-4e7cb995827c");
const QString kChickenSubcategory = QStringLiteral("2fc3569b-49e1-588d-9263-07b410bc2089");
const QString kChickenKarahi = QStringLiteral("fbeb05bc-7673-5bb1-9796-f7bb72edfb3f");
const QString kButterChicken = QStringLiteral("925e02bd-688a-578b-9a21-713fc26ed097");
const QString kChickenJalfrezi = QStringLiteral("a551ba23-0e18-54cb-9f93-9c423f258270");

// The menu screen's reading of a list of item maps.
void menuContractCheckItems(Probe &p, const QList<bj::object> &maps, int atLeast)
{
    // The lower bound matters because the two count comparisons below hold trivially for an empty
    // list, where 0 equals 0.
    p.check(maps.size() >= atLeast, QStringLiteral("%1 items instead of at least %2").arg(maps.size()).arg(atLeast));
    // Prices and categories are counted over the whole list and compared once at the end, so many
    // bad items give one message with a number instead of one message each.
    int priced = 0;
    int categorised = 0;
    for (const bj::object &map : maps) {
        const MenuItemAdmin item = MenuItemAdmin::fromMap(map);
        p.text(item.id, QStringLiteral("item id"));
        p.text(item.name, QStringLiteral("item name"));
        // A price of zero counts as missing. With 120 maps and one item at 0, priced ends at 119
        // and the comparison with 120 fails.
        priced += item.price > 0 ? 1 : 0;
        categorised += item.categoryId.isEmpty() ? 0 : 1;
    }
    p.same(priced, int(maps.size()), QStringLiteral("items with a price"));
    p.same(categorised, int(maps.size()), QStringLiteral("items with a category"));
}

// Reads the brand's items with no branch given, where other rows pass a branch id in the first
// field. Only the items are kept, and the sync cursor is dropped.
QList<MenuItemAdmin> menuContractItems(Probe &p)
{
    QList<MenuItemAdmin> out;
    const AdminMenuSync sync = p.run(p.api().fetchMenuItemsSync(p.token(), {std::nullopt, kPotBrand}));
    for (const bj::object &map : sync.items)
        out.append(MenuItemAdmin::fromMap(map));
    return out;
}

// The category list of the menu screen and the pickers.
QList<MenuCategory> menuContractCategories(Probe &p, const QList<MenuItemAdmin> &items, QStringList *listedIds = nullptr)
{
    // The request is made once and its maps serve two purposes: the raw ids for the caller and the
    // input of the merge. Ids are taken before merging because the merged list is also built from
    // the items and can hold categories the answer did not list.
    const QList<bj::object> maps = p.run(CategoryApiHandler::instance().fetchCategories(p.token(), kPotBrand));
    if (listedIds) {
        // Ids are appended in the order of the answer and the list is not cleared first, so
        // callers pass an empty one. The reorder row sends this order straight back.
        for (const bj::object &map : maps)
            listedIds->append(textAt(map, "id"));
    }
    return menulib::mergeCategoriesFromApi(items, maps);
}

// Stands in for the editor's user interface so that EditMenuItemModel can run without a window.
// Every question gets the answer of a user who backs out, and messages are recorded so that the
// row can report what the editor would have shown.
class MenuContractEditorUi : public EditMenuItemUi
{
public:
    // The second argument is ignored, so any message counts the same, whatever the flag says about
    // it.
    void showSnack(const QString &message, bool) override { messages.append(message); }
    // The coroutines finish without awaiting anything, so a model that awaits a picker goes on
    // with no file.
    QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QByteArray>> pickImageFile() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QByteArray>> cropSquareImage(QByteArray, QString) override { co_return std::nullopt; }
    // Declining means that a delete started through the model would not be confirmed, which keeps
    // the seeded item in place.
    QCoro::Task<bool> confirmDeleteItem(QString) override { co_return false; }
    // Nothing to close here: the model lives on the row's stack, and the row calls close() on it
    // directly.
    void closeEditor(bool) override { }

    QStringList messages;
};

// Full item body shared by create and update. An update therefore sends every field again, not
// just the changed one, and both requests place the item in kCurries at the same price.
bj::object menuContractItemBody(const QString &name)
{
    // The default variation costs the same 700 as basePrice below. The row that reads the item
    // back expects exactly this number, so change all three together.
    bj::object variation{{"name", "Regular"}, {"price", 700}, {"isDefault", true}};
    bj::object group{{"title", "Size"}, {"displayOrder", 0}, {"isActive", true}, {"isTemplateLinked", false}, {"variations", bj::array{variation}}};
    // Qt strings are converted to std::string because the JSON object does not take QString. A
    // nullptr is sent as an explicit JSON null, which differs from leaving the key out, and the
    // empty add-on list is sent as an empty array.
    return bj::object{{"categoryId", kCurries.toStdString()},
                      {"name", name.toStdString()},
                      {"description", nullptr},
                      {"basePrice", 700},
                      {"discountPercent", 0},
                      {"itemType", "PIZZA"},
                      {"isFeatured", false},
                      {"displayOrder", 20},
                      {"isActive", true},
                      {"variationGroups", bj::array{group}},
                      {"addOnGroups", bj::array()},
                      {"availabilityScope", "ALL_BRANCHES"},
                      {"loyaltyRewardEnabled", false},
                      {"loyaltyPointsPrice", nullptr},
                      {"brandId", kPotBrand.toStdString()}};
}

// Creates an item from the shared body and hands back only its id. An answer without an id is
// reported here, but the empty id is still returned to the caller.
QString menuContractNewItem(Probe &p, const QString &name)
{
    // Filled by position: the body comes first and the remaining three members stay empty. A
    // member added to the struct ahead of these would shift the values.
    AdminApiService::MenuItemUpload upload{menuContractItemBody(name), std::nullopt, QString(), {}};
    const bj::object created = p.run(MenuApiHandler::instance().createMenuItemMultipart(p.token(), upload));
    const QString id = textAt(created, "id");
    p.text(id, QStringLiteral("new item id"));
    return id;
}

// Same pattern as the item helper: the id from the create answer is what the caller needs for its
// later update and delete.
QString menuContractNewCategory(Probe &p, const QString &name)
{
    AdminApiService::CategoryCreateInput input;
    input.brandId = kPotBrand;
    input.name = name;
    input.description = QStringLiteral("Made by the contract test.");
    input.displayOrder = 30;
    const bj::object created = p.run(CategoryApiHandler::instance().createCategory(p.token(), input));
    const QString id = textAt(created, "id");
    p.text(id, QStringLiteral("new category id"));
    return id;
}

} // namespace

// Menu categories, subcategories, item reads (sync, pages, one item in the editor) and item writes.
class MenuContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // A row's name is the API call or calls it covers. Since nothing is handed from one row to the
    // next except through the backend and the service singletons, a row that changes a singleton
    // has to put back what later rows could trip over.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchCategories"), Role::owner,
             [](Probe &p) {
                 QStringList listed;
                 // The items are fetched first, as an argument, and the categories second. listed
                 // then holds what the API returned, while categories holds the merged result.
                 const QList<MenuCategory> categories = menuContractCategories(p, menuContractItems(p), &listed);
                 // The nine active seeded categories (the screens ask for active ones only).
                 p.same(int(listed.size()), 9, QStringLiteral("categories listed"));
                 for (const MenuCategory &category : categories) {
                     // Categories that are in the merged list but not in the answer are passed
                     // over, because the checks below are about data the API must supply.
                     if (!listed.contains(category.id))
                         continue;
                     // A name equal to the label worked out from the key is indistinguishable from
                     // a fallback, so it is treated as if the API had sent no usable name.
                     p.check(category.name != menulib::categoryLabel(category.key), category.key + QStringLiteral(" has no name of its own"));
                     p.check(category.hasOrder, category.name + QStringLiteral(" has no position"));
                     p.some(category.subcategories, category.name + QStringLiteral("'s subcategories"));
                 }
             }},
            {QStringLiteral("fetchSubcategories"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> maps = p.run(CategoryApiHandler::instance().fetchSubcategories(p.token(), kCurries, true));
                 p.same(int(maps.size()), 3, QStringLiteral("subcategories"));
                 for (const bj::object &map : maps) {
                     const MenuSubcategory sub = MenuSubcategory::fromMap(map);
                     p.text(sub.id, QStringLiteral("subcategory id"));
                     p.text(sub.name, QStringLiteral("subcategory name"));
                     // The subcategory has to name its parent itself. The id used in the request
                     // is not enough for the model, which reads it from the map.
                     p.same(sub.categoryId, kCurries, QStringLiteral("category of ") + sub.name);
                     // Positions must start above zero, so a subcategory at 0 is reported as
                     // having none.
                     p.check(sub.displayOrder > 0, sub.name + QStringLiteral(" has no position"));
                 }
             }},
            {QStringLiteral("createCategory + updateCategory + deleteCategory"), Role::owner,
             [](Probe &p) {
                 // The three calls form one chain: the update and the delete both need the id that
                 // the create returned, so their order is fixed.
                 const QString id = menuContractNewCategory(p, QStringLiteral("Contract Specials"));
                 AdminApiService::CategoryUpdateInput update;
                 update.brandId = kPotBrand;
                 update.categoryId = id;
                 update.name = QStringLiteral("Contract Specials 2");
                 update.description = QStringLiteral("Renamed.");
                 update.displayOrder = 31;
                 const bj::object updated = p.run(CategoryApiHandler::instance().updateCategory(p.token(), update));
                 // Read from the update's own answer, without another fetch, so the update call
                 // has to return the category with its new name.
                 p.same(textAt(updated, "name"), QStringLiteral("Contract Specials 2"), QStringLiteral("name"));
                 p.run(CategoryApiHandler::instance().deleteCategory(p.token(), id));
             }},
            {QStringLiteral("updateCategoryDiscount"), Role::owner,
             [](Probe &p) {
                 AdminApiService::CategoryDiscountInput input;
                 input.categoryId = kRiceBowls;
                 // The value sent is also the value expected back. Zero keeps the row from leaving
                 // a discount on a category that other rows read.
                 input.discountPercent = 0;
                 input.scope = QStringLiteral("TENANT");
                 const bj::object answer = p.run(CategoryApiHandler::instance().updateCategoryDiscount(p.token(), input));
                 p.same(menulib::parseDiscountPercent(answer.if_contains("discountPercent")), qint64(0), QStringLiteral("discount"));
             }},
            {QStringLiteral("setCategoryFeatured"), Role::owner,
             [](Probe &p) {
                 const bj::object answer = p.run(CategoryApiHandler::instance().setCategoryFeatured(p.token(), kCurries, true));
                 // if_contains gives a pointer that is null when the key is absent, so the parse
                 // function receives absence as well as a value.
                 p.check(menulib::parseBoolValue(answer.if_contains("isFeatured")), QStringLiteral("not featured"));
             }},
            {QStringLiteral("bulkUpdateCategoryDisplayOrder"), Role::owner,
             [](Probe &p) {
                 QStringList ids;
                 // Called for the ids alone; the merged list it returns is not used.
                 menuContractCategories(p, menuContractItems(p), &ids);
                 // The whole list goes back in the order it came, and the answer must hold one
                 // entry per id: nine ids sent, nine categories returned.
                 const QList<bj::object> answer = p.run(CategoryApiHandler::instance().bulkUpdateCategoryDisplayOrder(p.token(), kPotBrand, ids));
                 p.same(int(answer.size()), int(ids.size()), QStringLiteral("reordered categories"));
             }},
            {QStringLiteral("saveSubcategory + deleteSubcategory"), Role::owner,
             [](Probe &p) {
                 // One method serves both steps. With std::nullopt as the last argument it
                 // creates, and with an id it changes that subcategory. The body is otherwise the
                 // same in both calls, so the name is the only difference to look for.
                 bj::object create{{"name", "Contract"}, {"displayOrder", 9}, {"isActive", true}};
                 const MenuSubcategory created = MenuSubcategory::fromMap(
                     p.run(CategoryApiHandler::instance().saveSubcategory(p.token(), kCurries, create, std::nullopt)));
                 p.text(created.id, QStringLiteral("new subcategory id"));
                 bj::object rename{{"name", "Contract 2"}, {"displayOrder", 9}, {"isActive", true}};
                 const MenuSubcategory renamed = MenuSubcategory::fromMap(
                     p.run(CategoryApiHandler::instance().saveSubcategory(p.token(), kCurries, rename, created.id)));
                 p.same(renamed.name, QStringLiteral("Contract 2"), QStringLiteral("name"));
                 // Deleting needs the parent category as well as the subcategory's own id.
                 p.run(CategoryApiHandler::instance().deleteSubcategory(p.token(), kCurries, created.id));
             }},
            {QStringLiteral("fetchMenuItemsSync"), Role::owner,
             [](Probe &p) {
                 const AdminMenuSync sync = p.run(p.api().fetchMenuItemsSync(p.token(), {kDemoGulberg, kPotBrand}));
                 menuContractCheckItems(p, sync.items, 100);
                 // A sync answer carries a cursor beside the items, and one without it fails even
                 // if all items are fine.
                 p.check(sync.cursor.has_value(), QStringLiteral("no cursor"));
             }},
            {QStringLiteral("fetchMenuItems"), Role::manager,
             [](Probe &p) { menuContractCheckItems(p, p.run(MenuApiHandler::instance().fetchMenuItems(p.token(), {kDemoGulberg, kPotBrand}, std::nullopt, true)), 100); }},
            {QStringLiteral("fetchMenuItemsSnapshot"), Role::owner,
             [](Probe &p) { menuContractCheckItems(p, p.run(MenuApiHandler::instance().fetchMenuItemsSnapshot(p.token(), {kDemoClifton, kLanternBrand}, true)), 100); }},
            {QStringLiteral("fetchMenuItemById (item editor)"), Role::owner,
             [](Probe &p) {
                 // The same list serves three times: to find the karahi, as an argument of the
                 // model, and as input for the category merge.
                 const QList<MenuItemAdmin> items = menuContractItems(p);
                 std::optional<MenuItemAdmin> karahi;
                 for (const MenuItemAdmin &item : items) {
                     if (item.id == kChickenKarahi)
                         karahi = item;
                 }
                 p.check(karahi.has_value(), QStringLiteral("Chicken Karahi not synced"));
                 // The check above only reports. Without this return the model would be built with
                 // no item, and the later counts would be compared against an empty editor.
                 if (!karahi)
                     return;
                 // The model is given neither brand nor branch, so both are set on the shared
                 // services before it is built and started.
                 p.run(RestaurantBrandService::instance().selectBrand(kPotBrand));
                 BranchService::instance().setSelectedBranchIdForApi(kDemoGulberg);
                 // Declared ahead of the model, which keeps a pointer to it. Locals are destroyed
                 // in reverse order, so the ui outlives the model.
                 MenuContractEditorUi ui;
                 EditMenuItemModel model(karahi, items, menuContractCategories(p, items), &ui);
                 model.start();
                 // start() does not deliver finished data. The item and the add-on templates have
                 // separate loading flags, and both must be down before the drafts are read.
                 p.check(waitUntil([&model] { return !model.loadingExisting() && !model.loadingAddOnTemplates(); }), QStringLiteral("the editor did not load"));
                 // Two variation groups and one add-on group are the same three groups that the
                 // walk-in row below counts for this item.
                 p.same(int(model.variations().size()), 2, QStringLiteral("variation groups"));
                 for (const VariationDraft *group : model.variations())
                     p.same(int(group->options.size()), 2, QStringLiteral("options of a variation group"));
                 p.same(int(model.addOnGroups().size()), 1, QStringLiteral("add-on groups"));
                 // The expected id is wrapped in an optional so that both sides have one type, and
                 // an unset category then fails the comparison.
                 p.same(model.baseCategoryId(), std::optional<QString>(kCurries), QStringLiteral("category"));
                 p.same(model.initialSubcategoryId(), std::optional<QString>(kChickenSubcategory), QStringLiteral("subcategory"));
                 // Any message at all is a failure, and the texts are joined into the report to
                 // show what the editor complained about.
                 p.check(ui.messages.isEmpty(), QStringLiteral("the editor said: ") + ui.messages.join(u' '));
                 model.close();
                 // The branch selection is shared by the whole process, so it is cleared again to
                 // keep later rows from running under this branch.
                 BranchService::instance().setSelectedBranchIdForApi(std::nullopt);
             }},
            {QStringLiteral("fetchMenuItemById (walk-in configurator)"), Role::manager,
             [](Probe &p) {
                 const walkin::WalkInMenuItem item = walkin::WalkInMenuItem::fromMap(
                     p.run(MenuApiHandler::instance().fetchMenuItemById(p.token(), {kDemoGulberg, kPotBrand}, kChickenKarahi)));
                 // The walk-in model puts variations and add-ons into one list, which makes 2 + 1
                 // = 3 groups.
                 p.same(int(item.optionGroups.size()), 3, QStringLiteral("option groups (two variations, one add-on group)"));
                 for (const walkin::WalkInOptionGroup &group : item.optionGroups) {
                     p.text(group.name, QStringLiteral("group name"));
                     p.check(group.options.size() >= 2, group.name + QStringLiteral(" options"));
                     for (const walkin::WalkInOption &option : group.options)
                         p.text(option.name, group.name + QStringLiteral(" option name"));
                 }
             }},
            {QStringLiteral("setItemFeatured"), Role::owner,
             [](Probe &p) {
                 // Featuring is sent without a branch and with the TENANT scope, while the
                 // availability row below names a branch and uses BRANCH. The id and the scope
                 // have to agree.
                 AdminApiService::MenuItemFlagInput input{std::nullopt, true, kChickenKarahi, QStringLiteral("TENANT")};
                 const bj::object answer = p.run(MenuApiHandler::instance().setItemFeatured(p.token(), input));
                 // An empty object is accepted as success. An answer with content must read back
                 // as featured.
                 p.check(MenuItemAdmin::fromMap(answer).isFeatured || answer.empty(), QStringLiteral("not featured"));
             }},
            {QStringLiteral("setItemAvailability"), Role::manager,
             [](Probe &p) {
                 AdminApiService::MenuItemFlagInput input{kDemoGulberg, true, kButterChicken, QStringLiteral("BRANCH")};
                 p.run(MenuApiHandler::instance().setItemAvailability(p.token(), input));
             }},
            {QStringLiteral("replaceCategoryItemDisplayOrder"), Role::manager,
             [](Probe &p) {
                 // Position comes first in the pair because pairs are compared by their first
                 // member and then by the second. Entries (2, b), (1, z), (2, a) sort to z, a, b,
                 // so items that share a position still get a fixed order.
                 QList<std::pair<qint64, QString>> positioned;
                 for (const MenuItemAdmin &item : menuContractItems(p)) {
                     if (item.categoryId == kCurries)
                         positioned.append({item.displayOrder, item.id});
                 }
                 std::sort(positioned.begin(), positioned.end());
                 QStringList ids;
                 for (const auto &entry : positioned)
                     ids.append(entry.second);
                 p.run(MenuApiHandler::instance().replaceCategoryItemDisplayOrder(p.token(), kDemoGulberg, kCurries, ids));
             }},
            {QStringLiteral("bulkMoveItems"), Role::owner,
             [](Probe &p) {
                 // A seeded item into another subcategory of its category and back, then a new one.
                 BulkItemMoveRequest request;
                 request.itemIds = {kChickenJalfrezi};
                 // Only the subcategory is set; the request names no category for this move.
                 request.subcategoryId = QStringLiteral("4e9f68b4-be89-54cd-b1f8-91a374bf0634");
                 const BulkItemMoveResult moved = p.run(MenuApiHandler::instance().bulkMoveItems(p.token(), request));
                 p.same(moved.movedItemCount, qint64(1), QStringLiteral("moved items"));
                 // The request is reused with the same item and a new target, which returns the
                 // seeded item to its place for the other rows.
                 request.subcategoryId = kChickenSubcategory;
                 p.run(MenuApiHandler::instance().bulkMoveItems(p.token(), request));
                 const QString id = menuContractNewItem(p, QStringLiteral("Contract Move"));
                 // A new request, because the old one still holds a subcategory id that would
                 // travel along with the category. The new item starts in kCurries, so kRiceBowls
                 // is a real change of category.
                 BulkItemMoveRequest fresh;
                 fresh.itemIds = {id};
                 fresh.categoryId = kRiceBowls;
                 p.run(MenuApiHandler::instance().bulkMoveItems(p.token(), fresh));
             }},
            {QStringLiteral("createMenuItemMultipart + updateMenuItemMultipart + deleteMenuItem"), Role::owner,
             [](Probe &p) {
                 const QString id = menuContractNewItem(p, QStringLiteral("Contract Karahi"));
                 bj::object update = menuContractItemBody(QStringLiteral("Contract Karahi 2"));
                 // The scope is part of the create body only and is taken out before updating.
                 update.erase("availabilityScope");
                 p.run(MenuApiHandler::instance().updateMenuItemMultipart(p.token(), update, id));
                 // Read again from the backend so that the stored name and price are tested, not
                 // the update's answer.
                 const MenuItemAdmin read = MenuItemAdmin::fromMap(
                     p.run(MenuApiHandler::instance().fetchMenuItemById(p.token(), {std::nullopt, kPotBrand}, id)));
                 p.same(read.name, QStringLiteral("Contract Karahi 2"), QStringLiteral("name"));
                 p.same(read.price, qint64(700), QStringLiteral("price"));
                 p.run(MenuApiHandler::instance().deleteMenuItem(p.token(), id));
             }},
            {QStringLiteral("upsertBranchItemOverride"), Role::manager,
             [](Probe &p) {
                 AdminApiService::BranchItemOverrideInput input;
                 // The override belongs to one branch, so the read below has to ask for the same
                 // branch to see the price of 1900.
                 input.branchId = kDemoModelTown;
                 input.itemId = kChickenJalfrezi;
                 input.fields = bj::object{{"price", 1900}, {"isAvailable", true}};
                 p.run(MenuApiHandler::instance().upsertBranchItemOverride(p.token(), input));
                 const MenuItemAdmin read = MenuItemAdmin::fromMap(
                     p.run(MenuApiHandler::instance().fetchMenuItemById(p.token(), {kDemoModelTown, kPotBrand}, kChickenJalfrezi)));
                 p.same(read.price, qint64(1900), QStringLiteral("branch price"));
             }},
        };
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated .moc must be included here, after
// the class definition.
KORVELIN_TEST(MenuContractTest)
#include "menu_contract_test.moc"

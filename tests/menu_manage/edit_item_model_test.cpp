/*
 * Drives the item editor model against a scripted backend and a recording UI: first loading, scope
 * switching and draft editing, then saving, template sync and deletion. A test builds an
 * EditItemFixture, registers replies, and calls open(), which constructs the model and starts its
 * reads, so replies that matter to loading must be in place by then. settle() runs the event loop
 * until the item and the add-on templates have stopped loading. The checks then read the model's
 * drafts, the messages and closes kept by the UI, and the requests kept by the backend. Both test
 * classes share this fixture and the free helpers.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_menu/edit_menu_item_model.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// These ids are written out again inside the raw JSON bodies further down, so changing one here
// means changing every literal copy too, or the replies stop matching the drafts.
const QString kEditItemId = QStringLiteral("e1000000-0000-4000-8000-000000000001");
const QString kEditCatA = QStringLiteral("e2000000-0000-4000-8000-00000000000a");
const QString kEditCatB = QStringLiteral("e2000000-0000-4000-8000-00000000000b");
const QString kEditSubBase = QStringLiteral("e3000000-0000-4000-8000-000000000001");
const QString kEditSubBranch = QStringLiteral("e3000000-0000-4000-8000-000000000002");
const QString kEditSizeTmpl = QStringLiteral("e4000000-0000-4000-8000-000000000001");
const QString kEditToppings = QStringLiteral("e5000000-0000-4000-8000-000000000001");
const QString kEditDips = QStringLiteral("e5000000-0000-4000-8000-000000000002");
// Built from kEditItemId while globals are initialised. Globals in one source file are set up from
// top to bottom, so this line has to stay below the id it uses.
const QByteArray kEditItemPath = "/api/v1/menu/items/" + kEditItemId.toUtf8();
// Prefix for two kinds of read: the bare path lists the templates, and path + "/" + id +
// "/options" gives the options of one. The variation path below works the same way.
const QByteArray kEditGroups = "/api/v1/menu/addon-groups";
const QByteArray kEditVariations = "/api/v1/menu/variation-templates";

// Stands in for the dialogs. The pickers answer from plain fields and an unset optional means
// nothing was picked. Messages, delete questions and closes go into lists, so a test can check how
// many there were as well as what they said.
class FakeEditItemUi : public EditMenuItemUi
{
public:
    // The "S:" prefix folds the sensitive flag into the text, so one string comparison checks
    // both. "S:Failed to update item: ..." was sent as sensitive, while "Name is required." was
    // not.
    void showSnack(const QString &message, bool sensitive) override { messages.append((sensitive ? "S:" : "") + message); }
    QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() override { co_return picked; }
    QCoro::Task<std::optional<QByteArray>> pickImageFile() override { co_return file; }
    // Does no image work: the bytes come back as they were given, or nothing comes back when
    // cropCancels is set. The parameters are taken by value, so the coroutine frame owns them.
    QCoro::Task<std::optional<QByteArray>> cropSquareImage(QByteArray bytes, QString) override
    {
        if (cropCancels)
            co_return std::nullopt;
        co_return bytes;
    }
    QCoro::Task<bool> confirmDeleteItem(QString name) override
    {
        confirmations.append(name);
        // Runs while the model is still waiting for its answer, so a test can change the model's
        // state at that moment. deleteItem() uses it to close the editor before a "yes" is
        // returned.
        if (onConfirm)
            onConfirm();
        co_return confirmAnswer;
    }
    // A list rather than a flag: empty means the editor was never asked to close, and a second
    // close would show up as a second entry.
    void closeEditor(bool result) override { closed.append(result); }

    QStringList messages;
    std::optional<EditorPickedImage> picked;
    std::optional<QByteArray> file;
    bool cropCancels = false;
    bool confirmAnswer = true;
    std::function<void()> onConfirm;
    QStringList confirmations;
    QList<bool> closed;
};

QList<MenuCategory> editCategories()
{
    QList<bj::object> maps{service_test::objectOf(R"({"id":"e2000000-0000-4000-8000-00000000000a","name":"Pizza","displayOrder":1})"),
                           service_test::objectOf(R"({"id":"e2000000-0000-4000-8000-00000000000b","name":"Pasta","displayOrder":2})")};
    QList<MenuCategory> rows = menulib::mergeCategoriesFromApi({}, maps);
    // The "other" row goes in front, so Pizza is the second row. A new item is still expected to
    // start in Pizza, which shows that it does not just take the first row.
    rows.prepend(MenuCategory::other());
    return rows;
}

// The row the list screen would hand over, and so what the editor shows before the item's own read
// answers. Its base price of 1200 is behind expected values such as "Large=1700", and its discount
// of 5 is what remains when that read is late. It has no storage path; the update tests add one.
MenuItemAdmin editItem()
{
    return MenuItemAdmin::fromMap(service_test::objectOf(
        R"({"id":"e1000000-0000-4000-8000-000000000001","name":"Fajita","description":"Hot","categoryId":"e2000000-0000-4000-8000-00000000000a",
            "subcategoryId":"e3000000-0000-4000-8000-000000000001","basePrice":1200,"discountPercent":5,"loyaltyRewardEnabled":false})"));
}

// The templates every editor reads at start: toppings (two options, out of order) and dips
// whose options fail.
void editTemplates(FakeBackend &backend)
{
    // Both named groups have sortOrder 1, so the name decides between them. A case-sensitive
    // comparison would put "Toppings" before "dips", because capitals sort first; the tests expect
    // dips first. The entry without an id has to disappear, leaving two templates.
    backend.on("GET", kEditGroups, FakeBackend::json(200, R"({"groups":[
        {"id":"e5000000-0000-4000-8000-000000000002","name":"dips","sortOrder":1,"minSelect":0,"maxSelect":2},
        {"id":"e5000000-0000-4000-8000-000000000001","name":"Toppings","sortOrder":1,"minSelect":1,"maxSelect":3,"required":true},
        {"name":"no id"}]})"));
    // The two named options use different keys on purpose: priceDelta and sortOrder as numbers for
    // Olive, price as text and displayOrder for Cheese. Both spellings must be read, giving Cheese
    // 90 first and Olive 60 second. The blank-named o3 is dropped.
    backend.on("GET", kEditGroups + "/" + kEditToppings.toUtf8() + "/options", FakeBackend::json(200, R"({"options":[
        {"id":"o2","name":"Olive","priceDelta":60,"sortOrder":2},{"id":"o1","name":"Cheese","price":"90","displayOrder":1},{"id":"o3","name":" "}]})"));
    backend.on("GET", kEditGroups + "/" + kEditDips.toUtf8() + "/options", FakeBackend::json(500, ""));
    backend.on("GET", kEditVariations, FakeBackend::json(200, R"({"templates":[{"id":"e4000000-0000-4000-8000-000000000001","name":"Size"}]})"));
    // Also listed out of order. The deltas are added to the item's base price: with 1200, Small
    // shows 1200 and Large shows 1200 + 500 = 1700.
    backend.on("GET", kEditVariations + "/" + kEditSizeTmpl.toUtf8() + "/options", FakeBackend::json(200, R"({"options":[
        {"name":"Large","priceDelta":500,"displayOrder":2},{"name":"Small","priceDelta":0,"displayOrder":1}]})"));
}

// One signed-in session with its backend and UI. The default is a tenant owner with no branch,
// which makes the base view the one item read; passing a branch makes the editor read a branch
// view as well. Declare the fixture before the model in a test, so that the model, which holds a
// pointer to ui, is destroyed first.
struct EditItemFixture {
    explicit EditItemFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &branch = {})
    {
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","brandRequired":false})"));
        editTemplates(f.backend);
        f.restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, branch);
    }

    // The item's answer with a branch and without one, a little after the templates' so the
    // stored add-on groups meet a loaded template list.
    void answers(const QByteArray &branchView, const QByteArray &baseView)
    {
        FakeBackend::Reply branch = FakeBackend::json(200, branchView);
        FakeBackend::Reply base = FakeBackend::json(200, baseView);
        branch.delayMs = base.delayMs = 250;
        // The branch view differs from the base view by its query alone. A session without a
        // branch never asks for it, so those tests pass "{}" as the first argument.
        f.backend.on("GET", kEditItemPath + "?branchId=" + kBranchA.toUtf8(), branch);
        f.backend.on("GET", kEditItemPath, base);
    }

    int itemReads() const
    {
        int n = 0;
        // The recorded path leaves out the query, which is why the branch read and the base read
        // both match and an item opened in a branch counts 2. The method is not looked at, so a
        // PUT or DELETE on the item would count too; call this before saving or deleting.
        for (const FakeBackend::RecordedRequest &r : f.backend.requests())
            n += r.path == kEditItemPath ? 1 : 0;
        return n;
    }

    // An empty item opens the editor for a new one. The items list holds the rows that the
    // duplicate-name check compares against. The model comes back still loading, so a test can
    // look at that state before it calls settle().
    std::unique_ptr<EditMenuItemModel> open(std::optional<MenuItemAdmin> item, QList<MenuItemAdmin> items = {})
    {
        auto model = std::make_unique<EditMenuItemModel>(std::move(item), std::move(items), editCategories(), &ui);
        model->start();
        return model;
    }

    static void settle(EditMenuItemModel &model)
    {
        // The item and the templates load separately, so both flags have to drop. QTRY_VERIFY
        // keeps processing events while it waits, which is what lets the delayed replies arrive; a
        // plain check would fail at once.
        QTRY_VERIFY(!model.loadingExisting() && !model.loadingAddOnTemplates());
    }

    OrderServicesFixture f;
    FakeEditItemUi ui;
};

// Writes a group as "name=price" lines with a star on the default option, so one list comparison
// covers order, names, prices and which option is the default. An unnamed default at 900 reads
// "=900*".
QStringList editOptionLine(const VariationDraft *group)
{
    QStringList out;
    for (const VariationOptionDraft *option : group->options)
        out.append(option->nameCtrl->text() + u'=' + option->priceCtrl->text() + (option->isDefault ? "*" : ""));
    return out;
}

} // namespace

class EditItemModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scheduleDays_data()
    {
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("weekdays, any case") << QStringList{" weekDays "} << QStringList{"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY"};
        // DAILY swallows every other day given with it, wherever it stands in the list.
        QTest::newRow("daily wins") << QStringList{"saturday", "DAILY"} << QStringList{"DAILY"};
        // Unknown and blank words are dropped. Nothing is left here, and an empty result turns
        // into DAILY, so this rule never returns an empty list for the inputs listed.
        QTest::newRow("unknown words") << QStringList{"someday", ""} << QStringList{"DAILY"};
        QTest::newRow("empty") << QStringList{} << QStringList{"DAILY"};
        // A group word is expanded where it stands, skipping days already present: "weekends"
        // would give SATURDAY and SUNDAY, but SUNDAY came first, so just SATURDAY is added before
        // MONDAY.
        QTest::newRow("order kept, no repeats") << QStringList{"SUNDAY", "weekends", "MONDAY"} << QStringList{"SUNDAY", "SATURDAY", "MONDAY"};
    }
    void scheduleDays()
    {
        QFETCH(QStringList, days);
        QFETCH(QStringList, expected);
        QCOMPARE(edititem::normalizeScheduleDays(days), expected);
    }

    void textRules_data()
    {
        // The rule column picks the function under test. For "int" and "bool" the input is JSON
        // text, so the quotes matter: "12" in quotes is a string and 2.9 without them is a number,
        // and the two are read by different rules.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slug") << "slug"
                              << "Chicken Tikka (Large)"
                              << "chicken-tikka-large";
        // When no letters or digits survive, the slug falls back to "item", so it is never empty.
        QTest::newRow("slug of punctuation") << "slug"
                                             << " !?* "
                                             << "item";
        // The accented letter is treated as a separator, not turned into a plain e: "cr", one
        // hyphen, then "me".
        QTest::newRow("slug splits other letters") << "slug"
                                                   << "Crème"
                                                   << "cr-me";
        QTest::newRow("time one-digit hour") << "time"
                                             << "7:05"
                                             << "07:05";
        QTest::newRow("time blanks") << "time"
                                     << " 9:30 "
                                     << "09:30";
        QTest::newRow("time 24:00") << "time"
                                    << "24:00"
                                    << "none";
        QTest::newRow("time one-digit minute") << "time"
                                               << "07:5"
                                               << "none";
        QTest::newRow("time dot") << "time"
                                  << "7.05"
                                  << "none";
        QTest::newRow("int text") << "int"
                                  << R"("12")"
                                  << "12";
        // Text has to be a whole number, so "1.5" in quotes gives the fallback of -1. A JSON
        // number is cut towards zero instead: 2.9 gives 2 and -2.9 gives -2.
        QTest::newRow("int decimal text") << "int"
                                          << R"("1.5")"
                                          << "-1";
        QTest::newRow("int truncates") << "int"
                                       << "2.9"
                                       << "2";
        QTest::newRow("int truncates toward zero") << "int"
                                                   << "-2.9"
                                                   << "-2";
        QTest::newRow("bool Yes") << "bool"
                                  << R"("Yes")"
                                  << "true";
        QTest::newRow("bool no") << "bool"
                                 << R"("no")"
                                 << "false";
        // Blank text is no answer, so the fallback decides, and the test passes true. The "no" and
        // 0.0 rows then prove a real reading, because they come out false against that same
        // fallback.
        QTest::newRow("bool blank is the fallback") << "bool"
                                                    << R"("  ")"
                                                    << "true";
        QTest::newRow("bool 2") << "bool"
                                << "2"
                                << "true";
        QTest::newRow("bool 0.0") << "bool"
                                  << "0.0"
                                  << "false";
    }
    void textRules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QString got;
        if (rule == u"slug") {
            got = edititem::slugify(input);
        } else if (rule == u"time") {
            got = edititem::normalizeScheduleTime(input).value_or(QStringLiteral("none"));
        } else {
            // The input must be valid JSON, as the parse result is dereferenced unchecked. The
            // fallback of -1 is a number no readable row expects, so a value that was not
            // understood cannot pass for one that was.
            const bj::value value = *parseJson(input.toUtf8());
            got = rule == u"int" ? QString::number(edititem::asInt(&value, -1))
                                 : (edititem::asBool(&value, true) ? QStringLiteral("true") : QStringLiteral("false"));
        }
        QCOMPARE(got, expected);
    }

    void newItemStartsCompleteWithoutAnItemRead()
    {
        EditItemFixture fx;
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        QVERIFY(model->isNew() && model->detailsLoaded());
        // A new item has no stored details to fetch, so detailsLoaded() is already true with no
        // request on the item's path. The templates are still read.
        QCOMPARE(fx.itemReads(), 0);
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("0"));
        // The schedule is off, yet its days already hold DAILY, so switching it on starts from a
        // usable choice.
        QVERIFY(!model->scheduleEnabled());
        QCOMPARE(model->scheduleDays(), QStringList{"DAILY"});
        QVERIFY(model->availableForAllBranches());
        QCOMPARE(model->category(), menulib::categoryKey(kEditCatA));
        // Templates: sorted by order then lower-cased name, options sorted and blank names
        // dropped, a failed option read leaves that template empty, and no message.
        QCOMPARE(model->addOnTemplates().size(), 2);
        QCOMPARE(model->addOnTemplates()[0].name, QStringLiteral("dips"));
        QVERIFY(model->addOnTemplates()[0].options.isEmpty());
        const AddonGroupDraft &toppings = model->addOnTemplates()[1];
        QVERIFY(toppings.isRequired);
        QCOMPARE(toppings.options.size(), 2);
        // Name and delta are joined to check both at once. Cheese was sent second, with its price
        // as the text "90"; finding it first as the number 90 proves both the sorting and the
        // conversion.
        QCOMPARE(toppings.options[0].name + QString::number(toppings.options[0].priceDelta), QStringLiteral("Cheese90"));
        QVERIFY(fx.ui.messages.isEmpty());
    }

    void staffNewItemStaysInTheBranchScope()
    {
        EditItemFixture fx(QStringLiteral("BRANCH_MANAGER"), kBranchA);
        auto model = fx.open(std::nullopt);
        QVERIFY(!model->availableForAllBranches());
        // The wish is set but must not take effect: for a branch manager, appliesToAllBranches()
        // stays false whatever was asked for. Settling afterwards lets the pending template reads
        // finish while the model and the UI still exist.
        model->setAvailableForAllBranches(true);
        QVERIFY(!model->appliesToAllBranches());
        EditItemFixture::settle(*model);
    }

    void existingItemReadsBranchAndBaseViews()
    {
        EditItemFixture fx(QStringLiteral("TENANT_OWNER"), kBranchA);
        // The branch view feeds what is shown now: subcategory, discount 12, schedule and groups.
        // The base view below feeds what the item is outside the branch: category Pasta and its
        // first subcategory. The two disagree on purpose, so a value taken from the wrong view
        // fails a check.
        fx.answers(R"({"id":"x","subcategoryId":"e3000000-0000-4000-8000-000000000002","discountSource":"BRANCH","configuredDiscountPercent":12,
                       "discountStartsAt":"2026-01-01T00:00:00Z","discountEndsAt":"2026-02-01T00:00:00Z",
                       "availabilitySchedule":{"enabled":true,"daysOfWeek":["weekends"],"startTime":"18:00","endTime":"23:00","message":"Late"},
                       "loyaltyRewardEnabled":true,"loyaltyPointsPrice":0,
                       "variationGroups":[{"id":"g1","title":"Size","templateId":"e4000000-0000-4000-8000-000000000001"}],
                       "addOnGroups":[{"id":"a1","templateId":"e5000000-0000-4000-8000-000000000001","isRequired":"yes"}]})",
                   R"({"id":"x","categoryId":"e2000000-0000-4000-8000-00000000000b","subcategoryId":"e3000000-0000-4000-8000-000000000001",
                       "discountSource":"ITEM","itemDiscountPercent":7})");
        auto model = fx.open(editItem());
        // open() returns before any reply has arrived, so this is the one moment at which the
        // loading state can be seen.
        QVERIFY(model->loadingExisting() && !model->detailsLoaded());
        EditItemFixture::settle(*model);
        QVERIFY(model->detailsLoaded());
        QCOMPARE(fx.itemReads(), 2);
        QCOMPARE(model->baseCategoryId().value_or(QString()), kEditCatB);
        // The initial subcategory comes from the base view and the selected one from the branch
        // view. Keeping them apart is what lets the model tell the stored placement from the
        // current choice.
        QCOMPARE(model->initialSubcategoryId().value_or(QString()), kEditSubBase);
        QCOMPARE(model->selectedSubcategoryId().value_or(QString()), kEditSubBranch);
        QVERIFY(!model->canAssignSubcategory()); // left its base category in the branch scope
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("12"));
        QCOMPARE(model->discountSchedule()->startText(), QStringLiteral("2026-01-01T00:00:00Z"));
        QVERIFY(model->scheduleEnabled());
        QCOMPARE(model->scheduleDays(), (QStringList{"SATURDAY", "SUNDAY"}));
        QCOMPARE(model->scheduleMessageCtrl()->text(), QStringLiteral("Late"));
        QVERIFY(model->loyaltyRewardEnabled());
        // A points price of 0 is shown as an empty field even with the reward on, so the user has
        // to enter a price instead of saving a zero.
        QVERIFY(model->loyaltyPointsCtrl()->text().isEmpty());
        // The linked group's options come from its template, the default at the base price.
        QCOMPARE(model->variations().size(), 1);
        const VariationDraft *size = model->variations()[0];
        QVERIFY(size->isLinked());
        QCOMPARE(size->templateNameCtrl->text(), QStringLiteral("Size"));
        QCOMPARE(editOptionLine(size), (QStringList{"Small=1200*", "Large=1700"}));
        // The stored linked add-on group without options shows its template's.
        QCOMPARE(model->addOnGroups().size(), 1);
        const ItemAddOnDraft *toppings = model->addOnGroups()[0];
        // "yes" as text counts as required. The group was stored with just its ids and this flag,
        // so its title and both options below come from the loaded Toppings template.
        QVERIFY(toppings->isTemplateLinked() && toppings->isRequired);
        QCOMPARE(toppings->titleCtrl->text(), QStringLiteral("Toppings"));
        QCOMPARE(toppings->options.size(), 2);

        // The all-branches scope takes the base view's discount and, since its source is the
        // item, its (empty) schedule.
        model->setAvailableForAllBranches(true);
        // No event loop runs between the switch and these checks, so the values have to come from
        // the views already loaded, not from a new request. The discount goes from the branch's 12
        // to the base view's 7.
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("7"));
        QVERIFY(model->discountSchedule()->startText().isEmpty());
        QVERIFY(model->canAssignSubcategory());
    }

    void discountScope_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("schedule");
        // A start date alone is not enough: without a discountSource the branch scope shows no
        // schedule, though the 15 percent is still used. The next row has the source BRANCH and
        // keeps its date.
        QTest::newRow("source absent: branch scope has no schedule") << QByteArray(R"({"discountPercent":15,"discountStartsAt":"2026-01-01T00:00:00Z"})") << "15" << false;
        QTest::newRow("no percent keys") << QByteArray(R"({"discountSource":"BRANCH","discountStartsAt":"2026-01-01T00:00:00Z"})") << "0" << true;
        // configuredDiscountPercent wins over discountPercent, so 3 is ignored. The value arrived
        // as text and is shown unchanged as "12.5"; whether it is allowed is left to the check
        // made on saving.
        QTest::newRow("configured before discount, text kept") << QByteArray(R"({"configuredDiscountPercent":"12.5","discountPercent":3})") << "12.5" << false;
    }
    void discountScope()
    {
        QFETCH(QByteArray, view);
        QFETCH(QString, percent);
        QFETCH(bool, schedule);
        EditItemFixture fx(QStringLiteral("BRANCH_MANAGER"), kBranchA);
        fx.answers(view, "{}");
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        QCOMPARE(model->discountCtrl()->text(), percent);
        QCOMPARE(model->initialDiscountText(), percent);
        QCOMPARE(!model->discountSchedule()->startText().isEmpty(), schedule);
    }

    void withoutABranchOneReadServesBothViews()
    {
        EditItemFixture fx;
        // "abc" is not a price, so Regular falls back to the item's 1200. Big names 1500, but as
        // the marked default it has to show the base price, so it becomes 1200 too.
        fx.answers("{}", R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","variations":[{"name":"Regular","price":"abc"},{"name":"Big","price":1500,"isDefault":true}]})");
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        QCOMPARE(fx.itemReads(), 1);
        // With no branch there is a single view of the item, and the one reply fills both slots.
        // Code that compares or switches between the views then needs no special case.
        QCOMPARE(model->baseItemData(), model->branchItemData());
        // The flat list becomes one "Options" group; the marked default takes the base price.
        QCOMPARE(model->variations().size(), 1);
        QCOMPARE(model->variations()[0]->id, QStringLiteral("api_variation"));
        QCOMPARE(model->variations()[0]->titleCtrl->text(), QStringLiteral("Options"));
        QCOMPARE(editOptionLine(model->variations()[0]), (QStringList{"Regular=1200", "Big=1200*"}));
    }

    void failedOrLateLoadsChangeNothing()
    {
        {
            EditItemFixture fx;
            fx.f.backend.on("GET", kEditItemPath, FakeBackend::json(500, ""));
            auto model = fx.open(editItem());
            EditItemFixture::settle(*model);
            // A failed read ends the loading state but leaves detailsLoaded() false, and it stays
            // silent. Callers therefore cannot take "no longer loading" to mean "loaded".
            QVERIFY(!model->detailsLoaded());
            QVERIFY(fx.ui.messages.isEmpty());
        }
        {
            EditItemFixture fx;
            FakeBackend::Reply slow = FakeBackend::json(200, R"({"discountSource":"ITEM","discountPercent":40,"variations":[{"name":"A"}]})");
            // Slow enough for close() to come first, while the 400 ms wait is long enough for the
            // reply to arrive and be ignored.
            slow.delayMs = 150;
            fx.f.backend.on("GET", kEditItemPath, slow);
            fx.f.backend.on("GET", kEditGroups, FakeBackend::json(500, ""));
            auto model = fx.open(editItem());
            model->close();
            QTest::qWait(400);
            // The flag stays up for good, because a closed model no longer handles the reply. That
            // is why this case waits a fixed time and does not call settle(), which would never
            // see the flag drop.
            QVERIFY(model->loadingExisting());
            // Still the 5 from the list row. Had the late reply been applied, this would read 40
            // and one variation group would exist.
            QCOMPARE(model->discountCtrl()->text(), QStringLiteral("5"));
            QVERIFY(model->variations().isEmpty());
            QVERIFY(fx.ui.messages.isEmpty());
        }
    }

    void loadedGroups_data()
    {
        QTest::addColumn<QByteArray>("groups");
        QTest::addColumn<QStringList>("expected"); // title|template name|linked: options
        QTest::addColumn<int>("templateOptionReads");
        // Thin is the first default and keeps the mark, so its price of 100 gives way to the base
        // price of 1200. Thick loses the mark and keeps its delta: 1200 + 50 = 1250.
        QTest::newRow("two defaults: first stays, shows base price") << QByteArray(R"([{"title":"Crust","variations":[{"name":"Thin","price":100,"isDefault":true},{"name":"Thick","isDefault":true,"priceDelta":50}]}])")
                                                                     << QStringList{"Crust||free: Thin=1200*,Thick=1250"} << 0;
        // A variations key that is present but empty is an answer in itself. The group stays empty
        // and the template's options are not read, hence 0 reads.
        QTest::newRow("own empty list wins over the template") << QByteArray(R"([{"title":"Size","templateId":"e4000000-0000-4000-8000-000000000001","variations":[]}])")
                                                               << QStringList{"Size|Size|linked: "} << 0;
        // The options read is tried once and answers 404, so the group stays linked with no
        // options and its template id serves as the name. The second group has a blank title and
        // is dropped.
        QTest::newRow("template gone: its id is the name") << QByteArray(R"([{"title":"Old","templateId":"e4000000-0000-4000-8000-000000000009"},{"title":" "}])")
                                                           << QStringList{"Old|e4000000-0000-4000-8000-000000000009|linked: "} << 1;
        // Two groups share a template and both get its options, but the backend sees one options
        // read, so the result has to be shared between them.
        QTest::newRow("one read per template") << QByteArray(R"([{"title":"A","templateId":"e4000000-0000-4000-8000-000000000001"},{"title":"B","templateId":"e4000000-0000-4000-8000-000000000001"}])")
                                               << QStringList{"A|Size|linked: Small=1200*,Large=1700", "B|Size|linked: Small=1200*,Large=1700"} << 1;
    }
    void loadedGroups()
    {
        QFETCH(QByteArray, groups);
        QFETCH(QStringList, expected);
        QFETCH(int, templateOptionReads);
        EditItemFixture fx;
        fx.f.backend.on("GET", kEditVariations + "/e4000000-0000-4000-8000-000000000009/options", FakeBackend::json(404, ""));
        fx.answers("{}", R"({"variationGroups":)" + groups + "}");
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        QStringList got;
        for (const VariationDraft *group : model->variations())
            got.append(group->titleCtrl->text() + u'|' + group->templateNameCtrl->text() + u'|' + (group->isLinked() ? "linked: " : "free: ")
                       + editOptionLine(group).join(u','));
        QCOMPARE(got, expected);
        int reads = 0;
        // The slash at the end of the prefix leaves out the read of the template list itself, so
        // this counts the options reads.
        for (const FakeBackend::RecordedRequest &r : fx.f.backend.requests())
            reads += r.path.startsWith(QByteArray(kEditVariations + "/")) ? 1 : 0;
        QCOMPARE(reads, templateOptionReads);
    }

    void defaultsFollowTheBasePriceAndLinksRoundTrip()
    {
        EditItemFixture fx;
        fx.answers("{}", R"({"variationGroups":[{"title":"Size","templateId":"e4000000-0000-4000-8000-000000000001"}]})");
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        VariationDraft *size = model->variations()[0];
        model->addVariation();
        VariationDraft *free = model->variations()[1];
        model->addOption(free);
        model->addOption(free);
        // The default option follows the price field on every change. Unreadable text counts as 0,
        // and 2000000000 is capped at 1000000000. Both the linked and the free group have to
        // follow.
        for (const auto &[typed, shown] : {std::pair{"1500", "1500"}, std::pair{"abc", "0"}, std::pair{"2000000000", "1000000000"}}) {
            model->priceCtrl()->setText(QString::fromLatin1(typed));
            QCOMPARE(size->options[0]->priceCtrl->text(), QString::fromLatin1(shown));
            QCOMPARE(free->options[0]->priceCtrl->text(), QString::fromLatin1(shown));
        }
        model->priceCtrl()->setText(QStringLiteral("900"));
        // The mark moves to the second option, which takes 900. The former default keeps the 900
        // it was showing, so both prices are equal here and only the star tells them apart.
        model->selectDefaultOption(free, 1);
        QCOMPARE(editOptionLine(free), (QStringList{"=900", "=900*"}));
        // Removing the default must not leave the group without one: the remaining option takes
        // over the mark.
        model->removeOption(free, 1);
        QCOMPARE(editOptionLine(free), (QStringList{"=900*"}));

        // Unlink, edit, pick a picture, link again: the linked values return.
        model->toggleVariationTemplateLink(size);
        QVERIFY(!size->isLinked());
        size->titleCtrl->setText(QStringLiteral("Changed"));
        // This drops Large, so the check after linking again proves that the whole option list
        // comes back and not just the title.
        model->removeOption(size, 1);
        fx.ui.picked = EditorPickedImage{QByteArray("png"), QStringLiteral("a.png")};
        runTaskVoid(model->pickVariationOptionImage(size->options[0]));
        QVERIFY(size->options[0]->imageBytes);
        model->toggleVariationTemplateLink(size);
        QVERIFY(size->isLinked());
        QCOMPARE(size->titleCtrl->text(), QStringLiteral("Size"));
        // Small reads 900 because the default takes the current base price, not the 1200 of
        // loading time. Large keeps the 1700 worked out on loading; it is not recalculated to
        // 1400. The picture picked while unlinked is gone.
        QCOMPARE(editOptionLine(size), (QStringList{"Small=900*", "Large=1700"}));
        QVERIFY(!size->options[0]->imageBytes);
    }

    void storedAddOnGroups()
    {
        EditItemFixture fx;
        fx.f.backend.on("GET", kEditGroups + "/e5000000-0000-4000-8000-000000000009/options", FakeBackend::json(200, R"({"options":[{"name":"Fetched","priceDelta":5}]})"));
        fx.f.backend.on("GET", kEditGroups + "/c1/options", FakeBackend::json(500, ""));
        // The first two groups vanish: one has neither an id nor options, the other names a
        // template that exists locally alone. The third points to a template missing from the
        // list, yet its options can be read by id and its stored templateName is kept. For Sides,
        // name wins over title and its own options are used.
        fx.answers("{}", R"({"addOnGroups":[
            {"title":"nothing"},
            {"templateId":"local_1"},
            {"id":"l1","templateId":"e5000000-0000-4000-8000-000000000009","title":"Gone","templateName":"Old Sauces"},
            {"id":"c1","title":"Extras","minSelect":"2","isRequired":""},
            {"id":"c2","name":"Sides","title":"ignored","required":1,"options":[{"name":"Fries","price":"120"}],"applicableItemType":" "}]})");
        MenuItemAdmin item = editItem();
        // Set so that the fallback shows: none of the stored groups gives a usable
        // applicableItemType, and a blank one counts as missing, so all three take BURGER.
        item.itemType = QStringLiteral("BURGER");
        auto model = fx.open(item);
        EditItemFixture::settle(*model);
        QStringList got;
        for (const ItemAddOnDraft *group : model->addOnGroups()) {
            QStringList options;
            for (const ItemAddOnOptionDraft *option : group->options)
                options.append(option->nameCtrl->text() + u'=' + option->priceCtrl->text());
            got.append(QStringLiteral("%1|%2|%3|%4-%5|%6|%7|%8")
                           .arg(group->titleCtrl->text(), group->templateNameCtrl->text(), group->isTemplateLinked() ? "linked" : "custom",
                                group->minSelectCtrl->text(), group->maxSelectCtrl->text(), group->isRequired ? "req" : "opt",
                                group->applicableItemType, options.join(u',')));
        }
        // Extras shows "2-1", a maximum below the minimum: its minimum was stored as "2" and the
        // missing maximum defaults to 1. Loading does not reject that; the check before saving
        // does. Its own options read fails, which leaves it without options.
        QCOMPARE(got, (QStringList{"Gone|Old Sauces|linked|0-1|opt|BURGER|Fetched=5", "Extras||custom|2-1|opt|BURGER|", "Sides||custom|0-1|req|BURGER|Fries=120"}));
    }

    void addOnPayload_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QStringList>("optionNames");
        QTest::addColumn<QByteArray>("expected"); // the group's JSON, or the message
        // Limits are capped at 999. The custom group stands second, so its sortOrder is 1, and the
        // part name item_create_addon_1_0_image holds the same group position followed by the
        // option position, both counted from zero.
        QTest::newRow("limits clamp") << "1500"
                                      << "5000" << QStringList{"Olive"}
                                      << QByteArray(R"({"name":"Extras","minSelect":999,"maxSelect":999,"isRequired":false,"sortOrder":1,"isActive":true,"isTemplateLinked":false,"applicableItemType":"PIZZA","options":[{"name":"Olive","priceDelta":25,"sortOrder":0,"isActive":true,"imagePartName":"item_create_addon_1_0_image"}]})");
        // An unreadable minimum becomes 0, and a maximum of 0 is raised to 1, so at least one
        // option can be chosen. The next row gets the same limits from empty fields.
        QTest::newRow("unreadable or zero limits") << "abc"
                                                   << "0" << QStringList{"Olive"}
                                                   << QByteArray(R"({"name":"Extras","minSelect":0,"maxSelect":1,"isRequired":false,"sortOrder":1,"isActive":true,"isTemplateLinked":false,"applicableItemType":"PIZZA","options":[{"name":"Olive","priceDelta":25,"sortOrder":0,"isActive":true,"imagePartName":"item_create_addon_1_0_image"}]})");
        QTest::newRow("empty max") << " "
                                   << "" << QStringList{"Olive"}
                                   << QByteArray(R"({"name":"Extras","minSelect":0,"maxSelect":1,"isRequired":false,"sortOrder":1,"isActive":true,"isTemplateLinked":false,"applicableItemType":"PIZZA","options":[{"name":"Olive","priceDelta":25,"sortOrder":0,"isActive":true,"imagePartName":"item_create_addon_1_0_image"}]})");
        QTest::newRow("max below min") << "5"
                                       << "3" << QStringList{"Olive"} << QByteArray("Add-on group \"Extras\": max must be >= min.");
        QTest::newRow("no options") << "0"
                                    << "1" << QStringList{} << QByteArray("Add-on group \"Extras\" must have at least one option.");
        // Options are counted from 1 in messages, unlike the zero-based positions in part names
        // and sortOrder.
        QTest::newRow("nameless second option") << "0"
                                                << "1" << QStringList{"Olive", " "} << QByteArray("Add-on group \"Extras\": option 2 name is required.");
    }
    void addOnPayload()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QStringList, optionNames);
        QFETCH(QByteArray, expected);
        EditItemFixture fx;
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        // A linked group is only its template id; the custom one is checked and built.
        auto *linked = ItemAddOnDraft::fromTemplate(model->addOnTemplates()[1], model.get());
        auto *custom = ItemAddOnDraft::empty(model->localAddOnGroupId(), model.get());
        custom->titleCtrl->setText(QStringLiteral(" Extras "));
        custom->minSelectCtrl->setText(min);
        custom->maxSelectCtrl->setText(max);
        for (const QString &name : optionNames) {
            auto *option = ItemAddOnOptionDraft::empty(custom);
            option->nameCtrl->setText(name);
            option->priceCtrl->setText(QStringLiteral("25"));
            option->imageBytes = QByteArray("png");
            custom->options.append(option);
        }
        // Order matters here: the linked group comes first, so the custom one has index 1 in every
        // expected value.
        model->setAddOnGroups({linked, custom});
        QList<AdminMultipartFilePart> files;
        const std::optional<bj::array> built = model->buildApiAddOnGroups(QStringLiteral("PIZZA"), &files, QStringLiteral("item_create"));
        // The expected column holds either a JSON object or a message, and the first character
        // tells which. On a refusal nothing is built and exactly one message is shown.
        if (!expected.startsWith('{')) {
            QVERIFY(!built);
            QCOMPARE(fx.ui.messages, QStringList{QString::fromUtf8(expected)});
            return;
        }
        QVERIFY(built && built->size() == 2);
        QCOMPARE(writeJson(built->at(0)), QByteArray(R"({"templateId":"e5000000-0000-4000-8000-000000000001","isTemplateLinked":true})"));
        QCOMPARE(writeJson(built->at(1)), writeJson(*parseJson(expected)));
        QCOMPARE(files.size(), 1);
        // No file name was set on the option, so the default is used. A name that was set is kept,
        // as the create test shows with olive.png.
        QCOMPARE(files[0].imageFileName, QStringLiteral("addon-option.png"));
        // The check pass without a file list adds no part names.
        const std::optional<bj::array> checked = model->buildApiAddOnGroups(QStringLiteral("PIZZA"));
        QVERIFY(!checked->at(1).as_object().at("options").as_array()[0].as_object().contains("imagePartName"));
    }

    void linkedAddOnWithALocalTemplateIsRefused()
    {
        EditItemFixture fx;
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        AddonGroupDraft local;
        local.id = QStringLiteral("local_7");
        local.name = QStringLiteral("Sauces");
        auto *linked = ItemAddOnDraft::fromTemplate(local, model.get());
        linked->titleCtrl->setText(QStringLiteral("My Sauces"));
        // Unlinking and linking again restores the title it had.
        linked->captureLinkedSnapshot();
        // The snapshot has to be taken while the title still reads "My Sauces". Taken after the
        // edit, it would bring back "Edited".
        linked->unlinkTemplate = true;
        linked->titleCtrl->setText(QStringLiteral("Edited"));
        linked->restoreLinkedSnapshot();
        linked->unlinkTemplate = false;
        QCOMPARE(linked->titleCtrl->text(), QStringLiteral("My Sauces"));
        model->setAddOnGroups({linked});
        QVERIFY(!model->buildApiAddOnGroups(QStringLiteral("PIZZA")));
        // A linked group is sent as its template id alone, and an id starting with "local_" is one
        // the backend does not know, so the group is refused. The message names the group's own
        // title, not the template name "Sauces".
        QCOMPARE(fx.ui.messages, QStringList{"Add-on group \"My Sauces\" is missing a valid template."});
    }
};

KORVELIN_TEST(EditItemModelTest)

namespace {

using EditSaveSetup = std::function<void(EditMenuItemModel &)>;

QByteArray editSavePng()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A new item that passes every check: named, priced, a picture picked.
void editSaveValid(EditItemFixture &fx, EditMenuItemModel &model)
{
    // The blanks around the name are deliberate: the create test expects "Paneer Tikka" in the
    // body and "paneer-tikka.png" as the file name. Tests that need a failure call this first and
    // then spoil one field.
    model.nameCtrl()->setText(QStringLiteral(" Paneer Tikka "));
    model.priceCtrl()->setText(QStringLiteral("900"));
    model.discountCtrl()->setText(QStringLiteral("10"));
    fx.ui.file = editSavePng();
    runTaskVoid(model.pickImage());
    QVERIFY(model.pickedImageBytes());
}

QList<FakeBackend::RecordedRequest> editSaveWrites(const FakeBackend &backend)
{
    QList<FakeBackend::RecordedRequest> out;
    for (const FakeBackend::RecordedRequest &r : backend.requests()) {
        // Everything but the reads counts as a write, in the order sent, so an empty result proves
        // that a refused save never reached the backend.
        if (r.method != "GET")
            out.append(r);
    }
    return out;
}

QByteArray editSavePart(const FakeBackend::RecordedRequest &request, const QByteArray &name)
{
    for (const FakeBackend::MultipartPart &part : request.parts) {
        if (part.name == name)
            return part.body;
    }
    return {};
}

// Parses the literal and writes it out again, so its line breaks and indentation do not count when
// it is compared with a request body.
QByteArray editSaveJson(const char *text)
{
    return writeJson(*parseJson(QByteArray(text)));
}

VariationDraft *editSaveGroup(EditMenuItemModel &model, const QString &title, std::initializer_list<std::pair<const char *, const char *>> options)
{
    model.addVariation();
    VariationDraft *group = model.variations().last();
    group->titleCtrl->setText(title);
    for (const auto &[name, price] : options) {
        model.addOption(group);
        group->options.last()->nameCtrl->setText(QString::fromUtf8(name));
        // The first option added becomes the default, and its price belongs to the base price
        // field, so the price given for it is skipped. {"Regular", "0"} on a 900 item is therefore
        // saved at 900, not 0.
        if (!group->options.last()->isDefault)
            group->options.last()->priceCtrl->setText(QString::fromUtf8(price));
    }
    return group;
}

} // namespace

// Lets QTest store the setup function in a data column and fetch it again. The macro has to stand
// at global scope, which is why it sits between the namespace and the class.
Q_DECLARE_METATYPE(EditSaveSetup)

class EditItemSaveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checksInOrder_data()
    {
        QTest::addColumn<EditSaveSetup>("setup");
        QTest::addColumn<QString>("message");
        using M = EditMenuItemModel;
        QTest::newRow("name") << EditSaveSetup([](M &m) { m.nameCtrl()->setText(QStringLiteral("  ")); }) << "Name is required.";
        QTest::newRow("price") << EditSaveSetup([](M &m) { m.priceCtrl()->setText(QString()); }) << "Price is required.";
        QTest::newRow("discount") << EditSaveSetup([](M &m) { m.discountCtrl()->setText(QStringLiteral(" ")); }) << "Discount is required (enter 0 if none).";
        // Spoils two things at once to pin down the order: the name repeats Fajita once blanks and
        // case are ignored, and 101 is out of range. The duplicate must be the one reported.
        QTest::newRow("duplicate before the discount range") << EditSaveSetup([](M &m) {
            m.nameCtrl()->setText(QStringLiteral(" FAJITA "));
            m.discountCtrl()->setText(QStringLiteral("101"));
        }) << "This category already has an item with this name.";
        QTest::newRow("discount 7.5") << EditSaveSetup([](M &m) { m.discountCtrl()->setText(QStringLiteral("7.5")); }) << "Discount must be an integer from 0 to 100.";
        QTest::newRow("discount -1") << EditSaveSetup([](M &m) { m.discountCtrl()->setText(QStringLiteral("-1")); }) << "Discount must be an integer from 0 to 100.";
        // Prices are whole numbers. "12.50" and "1,200" cannot be read as one, and both end in the
        // same message as a price that is not above zero.
        QTest::newRow("price 12.50") << EditSaveSetup([](M &m) { m.priceCtrl()->setText(QStringLiteral("12.50")); }) << "Price must be greater than 0.";
        QTest::newRow("price 1,200") << EditSaveSetup([](M &m) { m.priceCtrl()->setText(QStringLiteral("1,200")); }) << "Price must be greater than 0.";
        QTest::newRow("reward without points") << EditSaveSetup([](M &m) { m.setLoyaltyRewardEnabled(true); }) << "Enter a points price greater than 0 for this reward item.";
        QTest::newRow("variation title") << EditSaveSetup([](M &m) { m.addVariation(); }) << "Variation title is required.";
        QTest::newRow("variation without options") << EditSaveSetup([](M &m) { editSaveGroup(m, QStringLiteral("Size"), {}); }) << "Add at least one option for \"Size\".";
        QTest::newRow("duplicate variation titles") << EditSaveSetup([](M &m) {
            editSaveGroup(m, QStringLiteral("Size"), {{"Small", "0"}});
            editSaveGroup(m, QStringLiteral(" size "), {{"Small", "0"}});
        }) << "Two variations cannot have the same title.";
        QTest::newRow("nameless option") << EditSaveSetup([](M &m) { editSaveGroup(m, QStringLiteral("Size"), {{"Small", "0"}, {" ", "5"}}); })
                                         << "Variation \"Size\": option 2 name is required.";
        // A new upgrade group already has one option, so just the second is added. "cheese " and
        // "Cheese" count as the same name, and the message quotes the later one without its blank.
        QTest::newRow("duplicate upgrade option") << EditSaveSetup([](M &m) {
            VariationDraft *group = editSaveGroup(m, QStringLiteral("Size"), {{"Small", "0"}});
            m.addUpgradeGroup(group->options[0]);
            VariationUpgradeGroupDraft *upgrades = group->options[0]->upgradeGroups[0];
            upgrades->options[0]->nameCtrl->setText(QStringLiteral("Cheese"));
            m.addUpgradeOption(upgrades);
            upgrades->options[1]->nameCtrl->setText(QStringLiteral("cheese "));
        }) << "Variation \"Size\", option \"Small\": duplicate upgrade option \"cheese\".";
        QTest::newRow("schedule without days") << EditSaveSetup([](M &m) {
            m.setScheduleEnabled(true);
            // Setting no days really leaves none here, unlike normalizeScheduleDays(), which turns
            // an empty list into DAILY. Otherwise this check could never fire.
            m.setScheduleDays({});
        }) << "Select at least one schedule day.";
        QTest::newRow("schedule times equal") << EditSaveSetup([](M &m) {
            m.setScheduleEnabled(true);
            // "9:00" and "09:00" differ as text and are equal once normalised, so the comparison
            // has to happen after normalising.
            m.scheduleStartCtrl()->setText(QStringLiteral("9:00"));
            m.scheduleEndCtrl()->setText(QStringLiteral("09:00"));
        }) << "Schedule start and end time cannot be the same.";
    }
    void checksInOrder()
    {
        QFETCH(EditSaveSetup, setup);
        QFETCH(QString, message);
        EditItemFixture fx;
        MenuItemAdmin other = editItem();
        // A different id, so that this row counts as another item. It shares its name and category
        // with the duplicate case and does not affect the rest.
        other.id = QStringLiteral("e1000000-0000-4000-8000-000000000077");
        auto model = fx.open(std::nullopt, {other});
        EditItemFixture::settle(*model);
        editSaveValid(fx, *model);
        setup(*model);
        runTaskVoid(model->save());
        // Checking stops at the first problem: one message and no more, with the saving flag down
        // again and nothing sent.
        QCOMPARE(fx.ui.messages, QStringList{message});
        QVERIFY(!model->saving());
        QVERIFY(editSaveWrites(fx.f.backend).isEmpty());
    }

    void newItemWithoutAPictureIsRefused()
    {
        EditItemFixture fx;
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        model->nameCtrl()->setText(QStringLiteral("Tea"));
        model->priceCtrl()->setText(QStringLiteral("90"));
        fx.ui.file = editSavePng();
        // The file was chosen but the crop was called off, so there is no picture, the same as if
        // none had been chosen. Name and price are valid, which leaves the picture as the one
        // thing missing.
        fx.ui.cropCancels = true;
        runTaskVoid(model->pickImage());
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.messages, QStringList{"Please select a square PNG/JPG/JPEG image."});
    }

    void newItemNeedsABrandWhenTheTenantRequiresOne()
    {
        EditItemFixture fx;
        // A later reply for the same method and path takes the place of the fixture's own, which
        // says that no brand is required.
        fx.f.backend.on("GET", "/api/v1/menu/tenant-capabilities", FakeBackend::json(200, R"({"tenantId":"t-1","brandRequired":true})"));
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        editSaveValid(fx, *model);
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.messages, QStringList{"S:Failed to add item: Create and select a business before adding menu items."});
        // The refusal comes once the save is under way, so the flag must be lowered again, and the
        // editor stays open with the user's input.
        QVERIFY(!model->saving() && fx.ui.closed.isEmpty());
        QVERIFY(editSaveWrites(fx.f.backend).isEmpty());
    }

    void createSendsTheBodyAndPictures()
    {
        EditItemFixture fx;
        fx.f.backend.on("POST", "/api/v1/menu/items", FakeBackend::json(201, R"({"id":"e1000000-0000-4000-8000-000000000099"})"));
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        editSaveValid(fx, *model);
        model->descCtrl()->setText(QStringLiteral("  "));
        model->setSelectedSubcategoryId(kEditSubBase);
        // Three prices, three rules: Regular is the default and takes 900, Large keeps 1200, and
        // -5 is raised to 0. "LARGE!" makes the same slug as "Large", so its id needs a number.
        VariationDraft *size = editSaveGroup(*model, QStringLiteral(" Size "), {{"Regular", "0"}, {"Large", "1200"}, {"LARGE!", "-5"}});
        size->options[1]->imageBytes = QByteArray("large-png");
        auto *extras = ItemAddOnDraft::empty(model->localAddOnGroupId(), model.get());
        extras->titleCtrl->setText(QStringLiteral("Extras"));
        auto *olive = ItemAddOnOptionDraft::empty(extras);
        olive->nameCtrl->setText(QStringLiteral("Olive"));
        olive->priceCtrl->setText(QStringLiteral("40"));
        olive->imageBytes = QByteArray("olive-png");
        olive->imageFileName = QStringLiteral("olive.png");
        extras->options.append(olive);
        model->setAddOnGroups({extras});
        model->setScheduleEnabled(true);
        // Given as Friday then Monday, but sent in week order.
        model->setScheduleDays({QStringLiteral("FRIDAY"), QStringLiteral("MONDAY")});
        model->scheduleStartCtrl()->setText(QStringLiteral("22:00"));
        // An end earlier than the start is accepted, as for opening hours that run past midnight;
        // equal times alone are refused in the checks above. The hour is padded to "01:30" in the
        // body.
        model->scheduleEndCtrl()->setText(QStringLiteral("1:30"));
        model->setLoyaltyRewardEnabled(true);
        model->loyaltyPointsCtrl()->setText(QStringLiteral("50"));
        runTaskVoid(model->save());
        QVERIFY2(fx.ui.messages.isEmpty(), qPrintable(fx.ui.messages.join(u'|')));
        QCOMPARE(fx.ui.closed, QList<bool>{true});
        const QList<FakeBackend::RecordedRequest> writes = editSaveWrites(fx.f.backend);
        QCOMPARE(writes.size(), 1);
        QStringList parts;
        for (const FakeBackend::MultipartPart &part : writes[0].parts)
            parts.append(QString::fromUtf8(part.name + ':' + part.fileName));
        // The JSON part comes first, then the item's picture, then variation pictures, then add-on
        // pictures. Large is the second option of the first group and its part is numbered 0_2, so
        // variation options count from 1 here, while add-on options count from 0. Each name must
        // equal the imagePartName in the body, or a picture loses its option.
        QCOMPARE(parts, (QStringList{"data:", "image:paneer-tikka.png", "item_create_variation_0_2_image:variation-option.png", "item_create_addon_0_0_image:olive.png"}));
        QCOMPARE(writeJson(*parseJson(editSavePart(writes[0], "data"))), editSaveJson(R"({
            "categoryId":"e2000000-0000-4000-8000-00000000000a","subcategoryId":"e3000000-0000-4000-8000-000000000001",
            "name":"Paneer Tikka","description":null,"basePrice":900,"discountPercent":10,
            "discountStartsAt":null,"discountEndsAt":null,"discountRecurrence":null,
            "itemType":"PIZZA","isFeatured":false,"displayOrder":1,"isActive":true,
            "variationGroups":[{"title":"Size","displayOrder":0,"isActive":true,"isTemplateLinked":false,"variations":[
                {"name":"Regular","price":900,"displayOrder":0,"isActive":true,"isDefault":true},
                {"name":"Large","price":1200,"displayOrder":1,"isActive":true,"isDefault":false,"imagePartName":"item_create_variation_0_2_image"},
                {"name":"LARGE!","price":0,"displayOrder":2,"isActive":true,"isDefault":false}]}],
            "addOnGroups":[{"name":"Extras","minSelect":0,"maxSelect":1,"isRequired":false,"sortOrder":0,"isActive":true,"isTemplateLinked":false,
                "applicableItemType":"PIZZA","options":[{"name":"Olive","priceDelta":40,"sortOrder":0,"isActive":true,"imagePartName":"item_create_addon_0_0_image"}]}],
            "availabilityScope":"ALL_BRANCHES","loyaltyRewardEnabled":true,"loyaltyPointsPrice":50,
            "availabilitySchedule":{"enabled":true,"daysOfWeek":["MONDAY","FRIDAY"],"startTime":"22:00","endTime":"01:30"}})"));
        // The group list keeps ids made from the names, numbered when repeated.
        const bj::array groups = *model->buildVariationsPayload();
        QStringList ids;
        for (const bj::value &option : groups[0].as_object().at("options").as_array())
            ids.append(jsonread::text(option.as_object().if_contains("id")));
        QCOMPARE(ids, (QStringList{"regular", "large", "large-2"}));
    }

    void branchOverrideThenSubcategory()
    {
        EditItemFixture fx(QStringLiteral("BRANCH_MANAGER"), kBranchA);
        fx.answers(R"({"subcategoryId":"e3000000-0000-4000-8000-000000000001","discountSource":"ITEM","discountPercent":5,
                       "variationGroups":[{"id":"e6000000-0000-4000-8000-000000000001","title":"Size","templateId":"e4000000-0000-4000-8000-000000000001"}]})",
                   R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","subcategoryId":"e3000000-0000-4000-8000-000000000001"})");
        // The branch manager's save is made of two requests with different owners: price, name and
        // groups go to the branch's override, and the subcategory goes to the item itself. Both
        // need a reply.
        const QByteArray overridePath = "/api/v1/menu/branches/" + kBranchA.toUtf8() + "/items/" + kEditItemId.toUtf8() + "/override";
        fx.f.backend.on("PUT", overridePath, FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kEditItemPath, FakeBackend::json(200, "{}"));
        MenuItemAdmin item = editItem();
        item.storagePath = QStringLiteral("menu/fajita.png");
        // A display order of 0 is raised to 1 in the override body.
        item.displayOrder = 0;
        auto model = fx.open(item);
        EditItemFixture::settle(*model);
        model->setSelectedSubcategoryId(kEditSubBranch);
        runTaskVoid(model->save());
        QVERIFY2(fx.ui.messages.isEmpty(), qPrintable(fx.ui.messages.join(u'|')));
        const QList<FakeBackend::RecordedRequest> writes = editSaveWrites(fx.f.backend);
        QCOMPARE(writes.size(), 2);
        // The override has to go out first and the item's own update second. The second request
        // carries the subcategory and nothing else, so it cannot overwrite the shared item with
        // values from the branch.
        QCOMPARE(writes[0].path, overridePath);
        // Nulls are dropped; an unchanged discount is not sent; the linked group keeps its id (its
        // options' ids are no UUIDs and stay behind).
        QCOMPARE(writeJson(*parseJson(writes[0].body)), editSaveJson(R"({
            "categoryId":"e2000000-0000-4000-8000-00000000000a","priceOverride":1200,"isAvailable":true,"isFeatured":false,
            "reason":"Admin menu update","name":"Fajita","description":"Hot","displayOrder":1,
            "variationGroups":[{"id":"e6000000-0000-4000-8000-000000000001","title":"Size","displayOrder":0,"isActive":true,"isTemplateLinked":true,"variations":[
                {"name":"Small","price":1200,"displayOrder":0,"isActive":true,"isDefault":true},
                {"name":"Large","price":1700,"displayOrder":1,"isActive":true,"isDefault":false}],
                "templateId":"e4000000-0000-4000-8000-000000000001","templateName":"Size"}],
            "addOnGroups":[],"loyaltyRewardEnabled":false})"));
        QCOMPARE(writes[1].path, kEditItemPath);
        QCOMPARE(writeJson(*parseJson(editSavePart(writes[1], "data"))), editSaveJson(R"({"subcategoryId":"e3000000-0000-4000-8000-000000000002"})"));
    }

    void updateForAllBranchesSendsWhatChanged()
    {
        EditItemFixture fx;
        fx.answers("{}", R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","discountSource":"ITEM","discountPercent":5,
                             "availabilitySchedule":{"enabled":true,"daysOfWeek":["DAILY"],"startTime":"10:00","endTime":"11:00"}})");
        // The reply's message is joined to its status, giving "[500] Server down.". After a
        // failure the editor stays open and the saving flag drops, so the user can try again.
        fx.f.backend.on("PUT", kEditItemPath, FakeBackend::json(500, R"({"message":"Server down."})"));
        MenuItemAdmin item = editItem();
        item.storagePath = QStringLiteral("menu/fajita.png");
        auto model = fx.open(item);
        EditItemFixture::settle(*model);
        model->setAvailableForAllBranches(true);
        model->setScheduleEnabled(false);
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.messages, QStringList{"S:Failed to update item: [500] Server down."});
        QVERIFY(fx.ui.closed.isEmpty());
        QVERIFY(!model->saving());
        const QList<FakeBackend::RecordedRequest> writes = editSaveWrites(fx.f.backend);
        QCOMPARE(writes.size(), 1);
        const bj::object body = parseJson(editSavePart(writes[0], "data"))->as_object();
        // The discount is still the 5 that was loaded, so neither it nor its dates are sent. The
        // scope is also left out of an update, whereas a create sends ALL_BRANCHES.
        QVERIFY(!body.contains("discountPercent") && !body.contains("discountStartsAt"));
        QVERIFY(!body.contains("availabilityScope") && !body.contains("branchId"));
        // Switching a stored schedule off is sent as a disabled one with blank fields. Leaving the
        // key out would not tell the backend that anything had changed.
        QCOMPARE(writeJson(body.at("availabilitySchedule")), editSaveJson(R"({"enabled":false,"daysOfWeek":[],"startTime":"","endTime":"","message":""})"));
        // With the reward off, the points price goes out as an explicit null rather than being
        // left out.
        QVERIFY(body.at("loyaltyPointsPrice").is_null());
    }

    void upgradeGroupLimits()
    {
        EditItemFixture fx;
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        model->priceCtrl()->setText(QStringLiteral("300"));
        VariationDraft *group = editSaveGroup(*model, QStringLiteral("Size"), {{"Small", "0"}});
        // Each group ends up with two options, which caps its limits. "3" and "5" both come down
        // to 2; "-1" rises to 0 and "0" to 1; the unreadable maximum "abc" becomes the option
        // count, 2.
        for (const auto &[min, max] : {std::pair{"3", "5"}, std::pair{"-1", "0"}, std::pair{"1", "abc"}}) {
            model->addUpgradeGroup(group->options[0]);
            VariationUpgradeGroupDraft *upgrades = group->options[0]->upgradeGroups.last();
            upgrades->titleCtrl->setText(QStringLiteral("Extras ") + QString::fromLatin1(max));
            upgrades->minSelectCtrl->setText(QString::fromLatin1(min));
            upgrades->maxSelectCtrl->setText(QString::fromLatin1(max));
            upgrades->options[0]->nameCtrl->setText(QStringLiteral("Cheese"));
            // A negative upgrade price is raised to 0, which is the "/0" at the end of every
            // expected entry.
            upgrades->options[0]->priceDeltaCtrl->setText(QStringLiteral("-20"));
            model->addUpgradeOption(upgrades);
            upgrades->options[1]->nameCtrl->setText(QStringLiteral("Olive"));
        }
        const bj::array groups = *model->buildVariationsPayload();
        QStringList limits;
        for (const bj::value &upgrade : groups[0].as_object().at("options").as_array()[0].as_object().at("upgradeGroups").as_array()) {
            const bj::object &u = upgrade.as_object();
            limits.append(jsonTextForm(u.at("minSelect")) + u'-' + jsonTextForm(u.at("maxSelect")) + u'/'
                          + jsonTextForm(u.at("options").as_array()[0].as_object().at("priceDelta")));
        }
        QCOMPARE(limits, (QStringList{"2-2/0", "0-1/0", "1-2/0"}));
    }

    void templateSync()
    {
        EditItemFixture fx;
        const QByteArray created = "e4000000-0000-4000-8000-0000000000c1";
        fx.f.backend.on("POST", kEditVariations, FakeBackend::json(201, R"({"id":"e4000000-0000-4000-8000-0000000000c1"})"));
        fx.f.backend.on("POST", kEditVariations + "/" + created + "/options", FakeBackend::json(201, R"({"options":[]})"));
        auto model = fx.open(std::nullopt);
        EditItemFixture::settle(*model);
        model->priceCtrl()->setText(QStringLiteral("300"));
        // With a base price of 300, Thin is the default at 300 and Stuffed costs 250. Templates
        // store differences from the default, so the options go out as 0 and 250 - 300 = -50.
        VariationDraft *crust = editSaveGroup(*model, QStringLiteral("Crust"), {{"Thin", "0"}, {"Stuffed", "250"}});
        crust->templateId = QStringLiteral("local_crust");
        crust->templateNameCtrl->setText(QStringLiteral("Crust"));
        crust->unlinkTemplate = false;
        crust->options[1]->imageBytes = QByteArray("stuffed");
        // It has no template id, just the name " CRUST ", which equals "Crust" once blanks and
        // case are ignored. It must reuse the template created for the first group, not create a
        // second.
        VariationDraft *again = editSaveGroup(*model, QStringLiteral("Base"), {{"Plain", "0"}});
        again->templateNameCtrl->setText(QStringLiteral(" CRUST "));
        again->unlinkTemplate = false;
        VariationDraft *unlinked = editSaveGroup(*model, QStringLiteral("Size"), {{"One", "0"}});
        unlinked->templateId = QStringLiteral("local_size");
        unlinked->templateNameCtrl->setText(QStringLiteral("Sizes"));
        // Unlinked groups take no part in the sync, even with a local template id and a name set.
        unlinked->unlinkTemplate = true;
        const bj::array payload = *model->buildVariationsPayload();
        const bj::array synced = runTask(model->syncTemplatesToApi(QStringLiteral("tok-t-1"), payload));
        QCOMPARE(jsonread::text(synced[0].as_object().if_contains("templateId")), QString::fromLatin1(created));
        QCOMPARE(jsonread::text(synced[1].as_object().if_contains("templateId")), QString::fromLatin1(created));
        QVERIFY(!synced[2].as_object().contains("templateId"));
        // The new id is written back to the draft as well as to the returned array, so a later
        // save finds a real template and does not create it again.
        QCOMPARE(crust->templateId, QString::fromLatin1(created));
        const QList<FakeBackend::RecordedRequest> writes = editSaveWrites(fx.f.backend);
        // Three groups lead to two writes: one to create the template and one to add its options.
        // The second needs the id returned by the first, so the order is fixed.
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writeJson(*parseJson(writes[0].body)), editSaveJson(R"({"name":"Crust","selectionTitle":"Crust","description":"Crust"})"));
        QCOMPARE(writeJson(*parseJson(editSavePart(writes[1], "data"))), editSaveJson(R"({"options":[
            {"name":"Thin","priceDelta":0,"displayOrder":1},{"name":"Stuffed","priceDelta":-50,"displayOrder":2,"imagePartName":"local_template_option_0_image"}]})"));
        // The unlinked group goes without a template id but keeps its name.
        const bj::array sent = model->buildApiVariationGroups(synced);
        QVERIFY(!sent[2].as_object().contains("templateId"));
        QCOMPARE(jsonread::text(sent[2].as_object().if_contains("templateName")), QStringLiteral("Sizes"));

        // A failed create ends the sync; the drafts keep their ids.
        EditItemFixture failing;
        failing.f.backend.on("POST", kEditVariations, FakeBackend::json(500, ""));
        auto second = failing.open(std::nullopt);
        EditItemFixture::settle(*second);
        VariationDraft *local = editSaveGroup(*second, QStringLiteral("Crust"), {{"Thin", "0"}});
        local->templateId = QStringLiteral("local_crust");
        local->templateNameCtrl->setText(QStringLiteral("Crust"));
        local->unlinkTemplate = false;
        // The error leaves the sync as an exception for the caller to handle; it is not turned
        // into a message here.
        QVERIFY_THROWS_EXCEPTION(AdminApiException, runTask(second->syncTemplatesToApi(QStringLiteral("tok-t-1"), *second->buildVariationsPayload())));
        QCOMPARE(local->templateId, QStringLiteral("local_crust"));
    }

    void deleteItem_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<int>("deletes");
        QTest::newRow("confirmed") << true << false << 1;
        QTest::newRow("cancelled") << false << false << 0;
        // The answer is yes, but the editor was closed while the question was open, so the model
        // has to look again after waiting and send nothing.
        QTest::newRow("closed while asking") << true << true << 0;
    }
    void deleteItem()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, closeFirst);
        QFETCH(int, deletes);
        EditItemFixture fx;
        fx.answers("{}", "{}");
        fx.f.backend.on("DELETE", kEditItemPath, FakeBackend::Reply{204, {}, {}});
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        fx.ui.confirmAnswer = confirm;
        if (closeFirst)
            fx.ui.onConfirm = [&model] { model->close(); };
        runTaskVoid(model->deleteItem());
        QCOMPARE(fx.ui.confirmations, QStringList{"Fajita"});
        QCOMPARE(fx.f.backend.count("DELETE", kEditItemPath), deletes);
        // The UI is told to close with true after a delete that went through. Closing the model
        // directly, as the last row does, adds no entry.
        QCOMPARE(fx.ui.closed, deletes ? QList<bool>{true} : QList<bool>{});
    }

    void pathsAndNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("expected");
        QTest::newRow("blank path") << "path"
                                    << "  " << false;
        // The words "None" and "UNDEFINED", in any case and with blanks around them, stand for a
        // missing path and not for a file name.
        QTest::newRow("None path") << "path"
                                   << " None " << false;
        QTest::newRow("UNDEFINED path") << "path"
                                        << "UNDEFINED" << false;
        QTest::newRow("real path") << "path"
                                   << " menu/a.png " << true;
        // The list passed to open() holds the edited item itself, so its own row has to be skipped
        // by id; otherwise no item could be saved under its current name.
        QTest::newRow("own name") << "name"
                                  << "Fajita" << false;
        QTest::newRow("other's name, case and blanks") << "name"
                                                       << "  nachos " << true;
        QTest::newRow("name in another category") << "name"
                                                  << "Soup" << false;
    }
    void pathsAndNames()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(bool, expected);
        if (kind == u"path") {
            // The two calls belong together: the text is normalised first and then judged.
            QCOMPARE(EditMenuItemModel::hasValidStoragePath(EditMenuItemModel::normalizedStoragePath(input)), expected);
            return;
        }
        MenuItemAdmin nachos = editItem();
        nachos.id = QStringLiteral("n");
        nachos.name = QStringLiteral("Nachos");
        MenuItemAdmin soup = editItem();
        soup.id = QStringLiteral("s");
        soup.name = QStringLiteral("Soup");
        // Soup lies in Pasta while the edited item is in Pizza. Names have to be unique within a
        // category, not across the menu, so this one is free to use.
        soup.categoryId = kEditCatB;
        EditItemFixture fx;
        auto model = fx.open(editItem(), {editItem(), nachos, soup});
        EditItemFixture::settle(*model);
        QCOMPARE(model->hasDuplicateNameInSelectedCategory(input), expected);
    }
};

KORVELIN_TEST(EditItemSaveTest)
#include "edit_item_model_test.moc"

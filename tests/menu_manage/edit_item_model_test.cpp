#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_menu/edit_menu_item_model.h"

#include <QTest>

namespace {

const QString kEditItemId = QStringLiteral("e1000000-0000-4000-8000-000000000001");
const QString kEditCatA = QStringLiteral("e2000000-0000-4000-8000-00000000000a");
const QString kEditCatB = QStringLiteral("e2000000-0000-4000-8000-00000000000b");
const QString kEditSubBase = QStringLiteral("e3000000-0000-4000-8000-000000000001");
const QString kEditSubBranch = QStringLiteral("e3000000-0000-4000-8000-000000000002");
const QString kEditSizeTmpl = QStringLiteral("e4000000-0000-4000-8000-000000000001");
const QString kEditToppings = QStringLiteral("e5000000-0000-4000-8000-000000000001");
const QString kEditDips = QStringLiteral("e5000000-0000-4000-8000-000000000002");
const QByteArray kEditItemPath = "/api/v1/menu/items/" + kEditItemId.toUtf8();
const QByteArray kEditGroups = "/api/v1/menu/addon-groups";
const QByteArray kEditVariations = "/api/v1/menu/variation-templates";

class FakeEditItemUi : public EditMenuItemUi
{
public:
    void showSnack(const QString &message, bool sensitive) override { messages.append((sensitive ? "S:" : "") + message); }
    QCoro::Task<std::optional<EditorPickedImage>> pickOptionImageFile() override { co_return picked; }

    QStringList messages;
    std::optional<EditorPickedImage> picked;
};

QList<MenuCategory> editCategories()
{
    QList<bj::object> maps{service_test::objectOf(R"({"id":"e2000000-0000-4000-8000-00000000000a","name":"Pizza","displayOrder":1})"),
                           service_test::objectOf(R"({"id":"e2000000-0000-4000-8000-00000000000b","name":"Pasta","displayOrder":2})")};
    QList<MenuCategory> rows = menulib::mergeCategoriesFromApi({}, maps);
    rows.prepend(MenuCategory::other());
    return rows;
}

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
    backend.on("GET", kEditGroups, FakeBackend::json(200, R"({"groups":[
        {"id":"e5000000-0000-4000-8000-000000000002","name":"dips","sortOrder":1,"minSelect":0,"maxSelect":2},
        {"id":"e5000000-0000-4000-8000-000000000001","name":"Toppings","sortOrder":1,"minSelect":1,"maxSelect":3,"required":true},
        {"name":"no id"}]})"));
    backend.on("GET", kEditGroups + "/" + kEditToppings.toUtf8() + "/options", FakeBackend::json(200, R"({"options":[
        {"id":"o2","name":"Olive","priceDelta":60,"sortOrder":2},{"id":"o1","name":"Cheese","price":"90","displayOrder":1},{"id":"o3","name":" "}]})"));
    backend.on("GET", kEditGroups + "/" + kEditDips.toUtf8() + "/options", FakeBackend::json(500, ""));
    backend.on("GET", kEditVariations, FakeBackend::json(200, R"({"templates":[{"id":"e4000000-0000-4000-8000-000000000001","name":"Size"}]})"));
    backend.on("GET", kEditVariations + "/" + kEditSizeTmpl.toUtf8() + "/options", FakeBackend::json(200, R"({"options":[
        {"id":"s2","name":"Large","priceDelta":500,"displayOrder":2},{"id":"s1","name":"Small","priceDelta":0,"displayOrder":1}]})"));
}

struct EditItemFixture {
    explicit EditItemFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QString &branch = {})
    {
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"content":[]})"));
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
        f.backend.on("GET", kEditItemPath + "?branchId=" + kBranchA.toUtf8(), branch);
        f.backend.on("GET", kEditItemPath, base);
    }

    int itemReads() const
    {
        int n = 0;
        for (const FakeBackend::RecordedRequest &r : f.backend.requests())
            n += r.path == kEditItemPath ? 1 : 0;
        return n;
    }

    std::unique_ptr<EditMenuItemModel> open(std::optional<MenuItemAdmin> item)
    {
        auto model = std::make_unique<EditMenuItemModel>(std::move(item), QList<MenuItemAdmin>(), editCategories(), &ui);
        model->start();
        return model;
    }

    static void settle(EditMenuItemModel &model)
    {
        QTRY_VERIFY(!model.loadingExisting() && !model.loadingAddOnTemplates());
    }

    OrderServicesFixture f;
    FakeEditItemUi ui;
};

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
        QTest::newRow("daily wins") << QStringList{"saturday", "DAILY"} << QStringList{"DAILY"};
        QTest::newRow("unknown words") << QStringList{"someday", ""} << QStringList{"DAILY"};
        QTest::newRow("empty") << QStringList{} << QStringList{"DAILY"};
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
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slug") << "slug"
                              << "Chicken Tikka (Large)"
                              << "chicken-tikka-large";
        QTest::newRow("slug of punctuation") << "slug"
                                             << " !?* "
                                             << "item";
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
        QCOMPARE(fx.itemReads(), 0);
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("0"));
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
        QCOMPARE(toppings.options[0].name + QString::number(toppings.options[0].priceDelta), QStringLiteral("Cheese90"));
        QVERIFY(fx.ui.messages.isEmpty());
    }

    void staffNewItemStaysInTheBranchScope()
    {
        EditItemFixture fx(QStringLiteral("BRANCH_MANAGER"), kBranchA);
        auto model = fx.open(std::nullopt);
        QVERIFY(!model->availableForAllBranches());
        model->setAvailableForAllBranches(true);
        QVERIFY(!model->appliesToAllBranches());
        EditItemFixture::settle(*model);
    }

    void existingItemReadsBranchAndBaseViews()
    {
        EditItemFixture fx(QStringLiteral("TENANT_OWNER"), kBranchA);
        fx.answers(R"({"id":"x","subcategoryId":"e3000000-0000-4000-8000-000000000002","discountSource":"BRANCH","configuredDiscountPercent":12,
                       "discountStartsAt":"2026-01-01T00:00:00Z","discountEndsAt":"2026-02-01T00:00:00Z",
                       "availabilitySchedule":{"enabled":true,"daysOfWeek":["weekends"],"startTime":"18:00","endTime":"23:00","message":"Late"},
                       "loyaltyRewardEnabled":true,"loyaltyPointsPrice":0,
                       "variationGroups":[{"id":"g1","title":"Size","templateId":"e4000000-0000-4000-8000-000000000001"}],
                       "addOnGroups":[{"id":"a1","templateId":"e5000000-0000-4000-8000-000000000001","isRequired":"yes"}]})",
                   R"({"id":"x","categoryId":"e2000000-0000-4000-8000-00000000000b","subcategoryId":"e3000000-0000-4000-8000-000000000001",
                       "discountSource":"ITEM","itemDiscountPercent":7})");
        auto model = fx.open(editItem());
        QVERIFY(model->loadingExisting() && !model->detailsLoaded());
        EditItemFixture::settle(*model);
        QVERIFY(model->detailsLoaded());
        QCOMPARE(fx.itemReads(), 2);
        QCOMPARE(model->baseCategoryId().value_or(QString()), kEditCatB);
        QCOMPARE(model->initialSubcategoryId().value_or(QString()), kEditSubBase);
        QCOMPARE(model->selectedSubcategoryId().value_or(QString()), kEditSubBranch);
        QVERIFY(!model->canAssignSubcategory()); // left its base category in the branch scope
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("12"));
        QCOMPARE(model->discountSchedule()->startText(), QStringLiteral("2026-01-01T00:00:00Z"));
        QVERIFY(model->scheduleEnabled());
        QCOMPARE(model->scheduleDays(), (QStringList{"SATURDAY", "SUNDAY"}));
        QCOMPARE(model->scheduleMessageCtrl()->text(), QStringLiteral("Late"));
        QVERIFY(model->loyaltyRewardEnabled());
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
        QVERIFY(toppings->isTemplateLinked() && toppings->isRequired);
        QCOMPARE(toppings->titleCtrl->text(), QStringLiteral("Toppings"));
        QCOMPARE(toppings->options.size(), 2);

        // The all-branches scope takes the base view's discount and, since its source is the
        // item, its (empty) schedule.
        model->setAvailableForAllBranches(true);
        QCOMPARE(model->discountCtrl()->text(), QStringLiteral("7"));
        QVERIFY(model->discountSchedule()->startText().isEmpty());
        QVERIFY(model->canAssignSubcategory());
    }

    void discountScope_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("schedule");
        QTest::newRow("source absent: branch scope has no schedule") << QByteArray(R"({"discountPercent":15,"discountStartsAt":"2026-01-01T00:00:00Z"})") << "15" << false;
        QTest::newRow("no percent keys") << QByteArray(R"({"discountSource":"BRANCH","discountStartsAt":"2026-01-01T00:00:00Z"})") << "0" << true;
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
        fx.answers("{}", R"({"categoryId":"e2000000-0000-4000-8000-00000000000a","variations":[{"name":"Regular","price":"abc"},{"name":"Big","price":1500,"isDefault":true}]})");
        auto model = fx.open(editItem());
        EditItemFixture::settle(*model);
        QCOMPARE(fx.itemReads(), 1);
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
            QVERIFY(!model->detailsLoaded());
            QVERIFY(fx.ui.messages.isEmpty());
        }
        {
            EditItemFixture fx;
            FakeBackend::Reply slow = FakeBackend::json(200, R"({"discountSource":"ITEM","discountPercent":40,"variations":[{"name":"A"}]})");
            slow.delayMs = 150;
            fx.f.backend.on("GET", kEditItemPath, slow);
            fx.f.backend.on("GET", kEditGroups, FakeBackend::json(500, ""));
            auto model = fx.open(editItem());
            model->close();
            QTest::qWait(400);
            QVERIFY(model->loadingExisting());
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
        QTest::newRow("two defaults: first stays, shows base price") << QByteArray(R"([{"title":"Crust","variations":[{"name":"Thin","price":100,"isDefault":true},{"name":"Thick","isDefault":true,"priceDelta":50}]}])")
                                                                     << QStringList{"Crust||free: Thin=1200*,Thick=1250"} << 0;
        QTest::newRow("own empty list wins over the template") << QByteArray(R"([{"title":"Size","templateId":"e4000000-0000-4000-8000-000000000001","variations":[]}])")
                                                               << QStringList{"Size|Size|linked: "} << 0;
        QTest::newRow("template gone: its id is the name") << QByteArray(R"([{"title":"Old","templateId":"e4000000-0000-4000-8000-000000000009"},{"title":" "}])")
                                                           << QStringList{"Old|e4000000-0000-4000-8000-000000000009|linked: "} << 1;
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
        for (const auto &[typed, shown] : {std::pair{"1500", "1500"}, std::pair{"abc", "0"}, std::pair{"2000000000", "1000000000"}}) {
            model->priceCtrl()->setText(QString::fromLatin1(typed));
            QCOMPARE(size->options[0]->priceCtrl->text(), QString::fromLatin1(shown));
            QCOMPARE(free->options[0]->priceCtrl->text(), QString::fromLatin1(shown));
        }
        model->priceCtrl()->setText(QStringLiteral("900"));
        model->selectDefaultOption(free, 1);
        QCOMPARE(editOptionLine(free), (QStringList{"=900", "=900*"}));
        model->removeOption(free, 1);
        QCOMPARE(editOptionLine(free), (QStringList{"=900*"}));

        // Unlink, edit, pick a picture, link again: the linked values return.
        model->toggleVariationTemplateLink(size);
        QVERIFY(!size->isLinked());
        size->titleCtrl->setText(QStringLiteral("Changed"));
        model->removeOption(size, 1);
        fx.ui.picked = EditorPickedImage{QByteArray("png"), QStringLiteral("a.png")};
        runTaskVoid(model->pickVariationOptionImage(size->options[0]));
        QVERIFY(size->options[0]->imageBytes);
        model->toggleVariationTemplateLink(size);
        QVERIFY(size->isLinked());
        QCOMPARE(size->titleCtrl->text(), QStringLiteral("Size"));
        QCOMPARE(editOptionLine(size), (QStringList{"Small=900*", "Large=1700"}));
        QVERIFY(!size->options[0]->imageBytes);
    }

    void storedAddOnGroups()
    {
        EditItemFixture fx;
        fx.f.backend.on("GET", kEditGroups + "/e5000000-0000-4000-8000-000000000009/options", FakeBackend::json(200, R"({"options":[{"name":"Fetched","priceDelta":5}]})"));
        fx.f.backend.on("GET", kEditGroups + "/c1/options", FakeBackend::json(500, ""));
        fx.answers("{}", R"({"addOnGroups":[
            {"title":"nothing"},
            {"templateId":"local_1"},
            {"id":"l1","templateId":"e5000000-0000-4000-8000-000000000009","title":"Gone","templateName":"Old Sauces"},
            {"id":"c1","title":"Extras","minSelect":"2","isRequired":""},
            {"id":"c2","name":"Sides","title":"ignored","required":1,"options":[{"name":"Fries","price":"120"}],"applicableItemType":" "}]})");
        MenuItemAdmin item = editItem();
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
        QCOMPARE(got, (QStringList{"Gone|Old Sauces|linked|0-1|opt|BURGER|Fetched=5", "Extras||custom|2-1|opt|BURGER|", "Sides||custom|0-1|req|BURGER|Fries=120"}));
    }

    void addOnPayload_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QStringList>("optionNames");
        QTest::addColumn<QByteArray>("expected"); // the group's JSON, or the message
        QTest::newRow("limits clamp") << "1500"
                                      << "5000" << QStringList{"Olive"}
                                      << QByteArray(R"({"name":"Extras","minSelect":999,"maxSelect":999,"isRequired":false,"sortOrder":1,"isActive":true,"isTemplateLinked":false,"applicableItemType":"PIZZA","options":[{"name":"Olive","priceDelta":25,"sortOrder":0,"isActive":true,"imagePartName":"item_create_addon_1_0_image"}]})");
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
        model->setAddOnGroups({linked, custom});
        QList<AdminMultipartFilePart> files;
        const std::optional<bj::array> built = model->buildApiAddOnGroups(QStringLiteral("PIZZA"), &files, QStringLiteral("item_create"));
        if (!expected.startsWith('{')) {
            QVERIFY(!built);
            QCOMPARE(fx.ui.messages, QStringList{QString::fromUtf8(expected)});
            return;
        }
        QVERIFY(built && built->size() == 2);
        QCOMPARE(writeJson(built->at(0)), QByteArray(R"({"templateId":"e5000000-0000-4000-8000-000000000001","isTemplateLinked":true})"));
        QCOMPARE(writeJson(built->at(1)), writeJson(*parseJson(expected)));
        QCOMPARE(files.size(), 1);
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
        linked->unlinkTemplate = true;
        linked->titleCtrl->setText(QStringLiteral("Edited"));
        linked->restoreLinkedSnapshot();
        linked->unlinkTemplate = false;
        QCOMPARE(linked->titleCtrl->text(), QStringLiteral("My Sauces"));
        model->setAddOnGroups({linked});
        QVERIFY(!model->buildApiAddOnGroups(QStringLiteral("PIZZA")));
        QCOMPARE(fx.ui.messages, QStringList{"Add-on group \"My Sauces\" is missing a valid template."});
    }
};

KORVELIN_TEST(EditItemModelTest)
#include "edit_item_model_test.moc"

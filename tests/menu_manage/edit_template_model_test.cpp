/*
 * Drives the template editor model and the template list model against a backend that serves
 * canned replies and records requests, with fake UIs that record what the models ask of them. An
 * editor test registers routes, lets TemplateFixture start the model and wait for its options,
 * edits the text controls, runs save() to its end, and then compares messages, close results and
 * writes. GET routes have to be registered before open() or load(), because those calls fetch the
 * data. The list tests reuse the fixture for its session and backend, but build their model
 * themselves with a UI of their own.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "screen_models/edit_template/edit_template_model.h"
#include "screen_models/edit_template/template_list_model.h"

#include "utils/async/detached.h"

#include <QTest>

namespace {

// An option list is read and extended under its template, as in /g1/options, but a single option
// is changed or deleted at /options/a1, without the template id.
const QByteArray kTmplGroups = "/api/v1/menu/addon-groups";
const QByteArray kTmplVariations = "/api/v1/menu/variation-templates";

// Turns the model's calls into plain lists, so a test can compare content and order in one step.
// The "S:" prefix keeps the sensitive flag in the same string: a message that loses the flag fails
// the comparison even when its text is right.
class FakeTemplateUi : public EditTemplateUi
{
public:
    void showSnack(const QString &message, bool sensitive) override { messages.append((sensitive ? "S:" : "") + message); }
    void closeEditor(bool result) override { closed.append(result); }
    QStringList messages;
    QList<bool> closed;
};

// Holds one session, backend and UI recorder, so requests and messages start out empty. The model
// gets a pointer to ui and calls it during later edits and saves, so the fixture has to outlive
// the model; declaring it first ensures that.
struct TemplateFixture {
    TemplateFixture() { f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1")); }

    // Without an id the model starts a new template with one blank option; with an id it loads the
    // options first. The initial values matter later: "Toppings" and 4 come back in the PUT body
    // of existingGroupSyncsInOrder(), which edits neither.
    std::unique_ptr<EditTemplateModel> open(TemplateKind kind, std::optional<QString> id = std::nullopt)
    {
        EditTemplateScreen screen;
        screen.kind = kind;
        screen.templateId = std::move(id);
        screen.initialName = QStringLiteral("Toppings");
        screen.sortOrder = 4;
        screen.applicableItemType = QStringLiteral(" burger ");
        auto model = std::make_unique<EditTemplateModel>(screen, &ui);
        model->start();
        // qWaitFor keeps the event loop turning so that the reply can arrive, and gives up after 5
        // seconds. A timeout just warns, and the test then goes on with a model that is still
        // loading.
        if (!QTest::qWaitFor([&model] { return !model->loading(); }, 5000))
            qWarning("the template options did not load");
        return model;
    }

    // Method, path and body (the "data" part of a multipart request) of every write.
    QStringList writes() const
    {
        QStringList out;
        for (const FakeBackend::RecordedRequest &r : f.backend.requests()) {
            if (r.method == "GET")
                continue;
            // A plain request keeps its raw body. In a multipart one the "data" part takes its
            // place and the other parts are added as name=file, for example "
            // addon_option_1_image=option.png"; their bytes are not compared.
            QByteArray body = r.body;
            QByteArray files;
            for (const FakeBackend::MultipartPart &part : r.parts) {
                if (part.name == "data")
                    body = part.body;
                else
                    files += ' ' + part.name + '=' + part.fileName;
            }
            // The blank after the path is written even when there is no body, so a DELETE line
            // ends in a space and the expected string needs that space too.
            out.append(QString::fromUtf8(r.method + ' ' + r.path + ' ' + body + files));
        }
        return out;
    }

    OrderServicesFixture f;
    FakeTemplateUi ui;
};

// Gives each option as order:name=price, for example "2:small=150". Name and price come from the
// text controls, so this is what the form holds, not what the server sent.
QStringList templateOptionLines(const EditTemplateModel &model)
{
    QStringList out;
    for (const EditableTemplateOption *option : model.options())
        out.append(QStringLiteral("%1:%2=%3").arg(option->sortOrder).arg(option->nameCtrl->text(), option->priceCtrl->text()));
    return out;
}

} // namespace

// Qt Test runs the private slots as separate tests and takes the rows for saveChecks() from
// saveChecks_data(). The tests build their own fixtures, so they do not depend on the order in
// which they run.
class EditTemplateModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The blank-named o9 is dropped; the rest are sorted and renumbered from 1, so "Quoted", sent
    // with sortOrder 4, ends up as 5. o5 and o4 share order 1 and come out as o4, o5, against the
    // order of the reply. Prices are whole numbers: 12.9 and the text "12.9" become 0, while the
    // text "15" is read as 15.
    void loadsInOrderAndReadsPrices()
    {
        TemplateFixture fx;
        fx.f.backend.on("GET", kTmplVariations + "/v1/options", FakeBackend::json(200, R"({"options":[
            {"id":"o5","name":"small","price":150,"displayOrder":1},
            {"id":"o4","name":"Small","price":12.9,"displayOrder":1},
            {"id":"o9","name":" ","displayOrder":0},
            {"id":"o3","name":"Text","price":"12.9","displayOrder":2},
            {"id":"o2","name":"Both","price":300,"priceDelta":50,"displayOrder":3,"attributes":["x"],
             "upgradeGroups":[{"name":"Dips","options":[{"optionId":"u1","optionName":"Mint","priceDelta":50,"price":300}]},7]},
            {"id":"o1","name":"Quoted","priceDelta":"15","sortOrder":4}]})"));
        // The blanks around the id have to be trimmed, or the request would miss the /v1/options
        // route.
        auto model = fx.open(TemplateKind::variation, QStringLiteral(" v1 "));
        QCOMPARE(templateOptionLines(*model), (QStringList{"1:Small=0", "2:small=150", "3:Text=0", "4:Both=300", "5:Quoted=15"}));
        QCOMPARE(model->loadedOptionIds(), (QStringList{"o4", "o5", "o3", "o2", "o1"}));
        // For a template option price wins over priceDelta, hence 300 and not 50. Inside an
        // upgrade group it is the other way round, so Mint shows 50. The "x" in attributes and the
        // 7 in upgradeGroups are dropped, and the group's missing maximum becomes 1.
        const EditableTemplateOption *both = model->options()[3];
        QVERIFY(both->attributes.empty());
        QCOMPARE(both->upgradeGroups.size(), 1);
        QCOMPARE(both->upgradeGroups[0]->titleCtrl->text(), QStringLiteral("Dips"));
        QCOMPARE(both->upgradeGroups[0]->maxCtrl->text(), QStringLiteral("1"));
        QCOMPARE(both->upgradeGroups[0]->options[0]->priceCtrl->text(), QStringLiteral("50"));
        QCOMPARE(both->upgradeGroups[0]->options[0]->id, QStringLiteral("u1"));
    }

    // A reply without a usable option still leaves one blank row to type in, and the dropped
    // option's id does not count as loaded. A failed load leaves no row at all, and its message
    // joins the status code with the server's text.
    void emptyOrFailedLoads()
    {
        TemplateFixture fx;
        fx.f.backend.on("GET", kTmplGroups + "/g1/options", FakeBackend::json(200, R"({"options":[{"id":"x","name":""}]})"));
        fx.f.backend.on("GET", kTmplGroups + "/g2/options", FakeBackend::json(500, R"({"message":"Down."})"));
        auto blank = fx.open(TemplateKind::addonGroup, QStringLiteral("g1"));
        QCOMPARE(templateOptionLines(*blank), QStringList{"1:=0"});
        QVERIFY(blank->loadedOptionIds().isEmpty());
        auto failed = fx.open(TemplateKind::addonGroup, QStringLiteral("g2"));
        QVERIFY(failed->options().isEmpty());
        QCOMPARE(fx.ui.messages, QStringList{"S:Failed to load template options: [500] Down."});
    }

    // A variation template must keep one option, so removing the last one is refused with a
    // message. The first option is the default and costs nothing: when A goes, B moves to index 0
    // and its price of 70 turns into 0.
    void listEdits()
    {
        TemplateFixture fx;
        auto model = fx.open(TemplateKind::variation);
        QCOMPARE(templateOptionLines(*model), QStringList{"1:=0"});
        model->removeOption(0);
        QCOMPARE(fx.ui.messages, QStringList{"A variation template needs one default option."});
        model->options()[0]->nameCtrl->setText(QStringLiteral("A"));
        model->addOption();
        model->addOption();
        model->options()[1]->nameCtrl->setText(QStringLiteral("B"));
        model->options()[1]->priceCtrl->setText(QStringLiteral("70"));
        model->options()[2]->nameCtrl->setText(QStringLiteral("C"));
        model->removeOption(0);
        // There is no index 7; the call must leave the list as it is.
        model->removeOption(7);
        QCOMPARE(templateOptionLines(*model), (QStringList{"1:B=0", "2:C=0"}));
        QVERIFY(model->isDefaultVariationOption(0) && !model->isDefaultVariationOption(1));
        model->addUpgradeGroup(model->options()[1]);
        EditableUpgradeGroup *group = model->options()[1]->upgradeGroups[0];
        // Title, minimum and maximum joined in one string: "Add-ons", "0" and "1".
        QCOMPARE(group->titleCtrl->text() + group->minCtrl->text() + group->maxCtrl->text(), QStringLiteral("Add-ons01"));
        // Unlike a variation template, an upgrade group may lose its last option and stay behind
        // empty.
        model->removeUpgradeOption(group, group->options[0]);
        QVERIFY(group->options.isEmpty());
    }

    // Each row breaks one rule. An empty options list makes saveChecks() remove the blank starting
    // option, which works for an add-on group; a variation template would refuse the removal and
    // add a message of its own.
    void saveChecks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << int(TemplateKind::addonGroup) << " " << QStringList{"A"} << "Template name is required.";
        QTest::newRow("no add-on option") << int(TemplateKind::addonGroup) << "Dips" << QStringList{} << "At least one add-on option is required.";
        QTest::newRow("second option name") << int(TemplateKind::variation) << "Size" << QStringList{"A", " "} << "Option 2 name is required.";
    }
    void saveChecks()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        TemplateFixture fx;
        auto model = fx.open(TemplateKind(kind));
        model->nameCtrl()->setText(name);
        if (options.isEmpty())
            model->removeOption(0);
        // A new model already holds one option, so addOption() is needed from the second entry on.
        for (int i = 0; i < options.size(); ++i) {
            if (i > 0)
                model->addOption();
            model->options()[i]->nameCtrl->setText(options[i]);
        }
        runTaskVoid(model->save());
        // One message and no write show that the checks run before the first request. The saving
        // flag has to be cleared on this early way out as well.
        QCOMPARE(fx.ui.messages, QStringList{message});
        QVERIFY(!model->saving());
        QVERIFY(fx.writes().isEmpty());
    }

    // The template and its options travel in a single POST, with limits applied on the way: the
    // default option's 50 becomes 0, 2000000000 is cut to 1000000000 and -20 is raised to 0. The
    // name is trimmed and also serves as selectionTitle.
    void newVariationTemplateIsOneRequest()
    {
        TemplateFixture fx;
        fx.f.backend.on("POST", kTmplVariations, FakeBackend::json(201, R"({"id":"v9"})"));
        auto model = fx.open(TemplateKind::variation);
        model->nameCtrl()->setText(QStringLiteral(" Size "));
        model->options()[0]->nameCtrl->setText(QStringLiteral("Small"));
        model->options()[0]->priceCtrl->setText(QStringLiteral("50"));
        model->addOption();
        model->options()[1]->nameCtrl->setText(QStringLiteral("Large"));
        model->options()[1]->priceCtrl->setText(QStringLiteral("2000000000"));
        model->options()[1]->imageBytes = QByteArray("png");
        model->addOption();
        model->options()[2]->nameCtrl->setText(QStringLiteral("Free"));
        model->options()[2]->priceCtrl->setText(QStringLiteral("-20"));
        model->addUpgradeGroup(model->options()[2]);
        EditableUpgradeGroup *group = model->options()[2]->upgradeGroups[0];
        group->options[0]->nameCtrl->setText(QStringLiteral("Mint"));
        // The group has a single option, so the maximum of 10 and the minimum of 5 both come down
        // to 1 in the request.
        group->maxCtrl->setText(QStringLiteral("10"));
        group->minCtrl->setText(QStringLiteral("5"));
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.closed, QList<bool>{true});
        // The text is compared whole, so the order of the JSON keys counts. displayOrder starts at
        // 1 for template options but at 0 inside upgrade groups. Image parts are numbered from 0:
        // Large is the second option and gets variation_option_1_image.
        QCOMPARE(fx.writes(), QStringList{QStringLiteral(R"(POST /api/v1/menu/variation-templates {"name":"Size","selectionTitle":"Size","description":"","options":[)"
                                                         R"({"name":"Small","priceDelta":0,"displayOrder":1},{"name":"Large","priceDelta":1000000000,"displayOrder":2,"imagePartName":"variation_option_1_image"},)"
                                                         R"({"name":"Free","priceDelta":0,"displayOrder":3,"upgradeGroups":[{"title":"Add-ons","minSelect":1,"maxSelect":1,"displayOrder":0,"isActive":true,"active":true,)"
                                                         R"("options":[{"name":"Mint","priceDelta":0,"displayOrder":0,"isActive":true,"active":true}]}]}]} variation_option_1_image=option.png)")});
    }

    // An existing group is saved in several requests: first the group, then the options that stay,
    // then the removed ones, then the new ones. A loaded id that is gone from the list leads to a
    // DELETE; an option added in the editor goes into the POST.
    void existingGroupSyncsInOrder()
    {
        TemplateFixture fx;
        fx.f.backend.on("GET", kTmplGroups + "/g1/options", FakeBackend::json(200, R"({"options":[
            {"id":"a1","name":"A","priceDelta":10,"sortOrder":1},{"id":"c1","name":"C","priceDelta":30,"sortOrder":2}]})"));
        fx.f.backend.on("PUT", kTmplGroups + "/g1", FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kTmplGroups + "/options/a1", FakeBackend::json(200, "{}"));
        fx.f.backend.on("DELETE", kTmplGroups + "/options/c1", FakeBackend::Reply{204, {}, {}});
        fx.f.backend.on("POST", kTmplGroups + "/g1/options", FakeBackend::json(201, R"({"options":[]})"));
        auto model = fx.open(TemplateKind::addonGroup, QStringLiteral("g1"));
        // Text that is no number counts as 0, and the maximum stops at 999. An add-on price may be
        // negative, so -20 stays, unlike in a variation template; 12.5 is not a whole number and
        // becomes 0.
        model->minSelectCtrl()->setText(QStringLiteral("abc"));
        model->maxSelectCtrl()->setText(QStringLiteral("5000"));
        model->options()[0]->priceCtrl->setText(QStringLiteral("-20"));
        model->options()[0]->removeImage = true;
        model->removeOption(1);
        model->addOption();
        model->options()[1]->nameCtrl->setText(QStringLiteral("B"));
        model->options()[1]->priceCtrl->setText(QStringLiteral("12.5"));
        model->options()[1]->imageBytes = QByteArray("png");
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.closed, QList<bool>{true});
        // B's part name follows its position in the edited list, so it carries a 1 although B is
        // the first entry of the POST.
        QCOMPARE(fx.writes(), (QStringList{
                                  R"(PUT /api/v1/menu/addon-groups/g1 {"name":"Toppings","minSelect":0,"maxSelect":999,"sortOrder":4})",
                                  R"(PUT /api/v1/menu/addon-groups/options/a1 {"name":"A","priceDelta":-20,"sortOrder":1,"isActive":true,"removeImage":true})",
                                  R"(DELETE /api/v1/menu/addon-groups/options/c1 )",
                                  R"(POST /api/v1/menu/addon-groups/g1/options {"options":[{"name":"B","priceDelta":0,"sortOrder":2,"isActive":true,"imagePartName":"addon_option_1_image"}]} addon_option_1_image=option.png)",
                              }));
    }

    // Updates run before deletions, so the 409 on o2 ends the save while o3 still exists on the
    // server. The template and o1 have been updated by then, and no request takes that back.
    void failuresKeepThePageOpen()
    {
        TemplateFixture fx;
        fx.f.backend.on("GET", kTmplVariations + "/v1/options", FakeBackend::json(200, R"({"options":[
            {"id":"o1","name":"Small","displayOrder":1},{"id":"o2","name":"Large","displayOrder":2},{"id":"o3","name":"Huge","displayOrder":3}]})"));
        fx.f.backend.on("PUT", kTmplVariations + "/v1", FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kTmplVariations + "/options/o1", FakeBackend::json(200, "{}"));
        fx.f.backend.on("PUT", kTmplVariations + "/options/o2", FakeBackend::json(409, R"({"message":"Busy."})"));
        auto model = fx.open(TemplateKind::variation, QStringLiteral("v1"));
        model->removeOption(2);
        runTaskVoid(model->save());
        QCOMPARE(fx.ui.messages, QStringList{"S:Failed to save template: [409] Busy."});
        QVERIFY(fx.ui.closed.isEmpty() && !model->saving());
        QCOMPARE(fx.writes().size(), 3); // the update, o1, the failing o2; no deletion

        // A create answered without an id: the message, then the page closes for the reload.
        TemplateFixture created;
        created.f.backend.on("POST", kTmplGroups, FakeBackend::json(201, "{}"));
        auto fresh = created.open(TemplateKind::addonGroup);
        // The option needs a name for the save to pass its checks and reach the POST.
        fresh->options()[0]->nameCtrl->setText(QStringLiteral("Olive"));
        runTaskVoid(fresh->save());
        QCOMPARE(created.ui.messages, QStringList{"S:Failed to save template: Add-on group id missing after save."});
        QCOMPARE(created.ui.closed, QList<bool>{true});
    }
};

KORVELIN_TEST(EditTemplateModelTest)

namespace {

// Answers the model's two questions without waiting: the editor returns editorSaved, which is
// false until a test sets it, and a deletion is always confirmed. The arguments are kept so that a
// test can check what was asked.
class FakeTemplateListUi : public TemplateListUi
{
public:
    void showSnack(const QString &message, bool sensitive) override { messages.append((sensitive ? "S:" : "") + message); }
    QCoro::Task<bool> openEditor(EditTemplateScreen screen) override
    {
        opened.append(screen);
        co_return editorSaved;
    }
    QCoro::Task<bool> confirmDelete(QString message, QString name, QString title) override
    {
        // Stored as title, name, message, which is not the order of the parameters.
        asked.append(title + u'|' + name + u'|' + message);
        co_return true;
    }
    QStringList messages;
    QList<EditTemplateScreen> opened;
    QStringList asked;
    bool editorSaved = false;
};

// Both replies hold missing or odd fields. The template without an id is dropped, a blank
// selectionTitle gives way to the description, and a group without sortOrder comes before those
// with 1. The limits "2" and 3.7 are read as 2 and 3.
void templateListRoutes(FakeBackend &backend)
{
    backend.on("GET", kTmplVariations, FakeBackend::json(200, R"({"templates":[
        {"id":"v2","name":"crust","selectionTitle":" ","description":"How it is baked"},{"name":"No id"},
        {"id":"v1","name":"Size","selectionTitle":"Pick one"}]})"));
    backend.on("GET", kTmplGroups, FakeBackend::json(200, R"({"groups":[
        {"id":"g2","name":"dips","sortOrder":1,"minSelect":"2","maxSelect":3.7},{"id":"g3","name":"Extras"},{"id":"g1","name":"Bread","sortOrder":1}]})"));
}

} // namespace

class TemplateListModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void summariesAndTabs()
    {
        TemplateFixture fx;
        templateListRoutes(fx.f.backend);
        FakeTemplateListUi ui;
        TemplateListModel model(5, &ui);
        // The tab is kept between 0 and 1, in the constructor as well as in setTab(): 5 becomes 1
        // and -1 becomes 0.
        QCOMPARE(model.tab(), 1);
        model.setTab(-1);
        QCOMPARE(model.tab(), 0);
        runTaskVoid(model.load());
        QStringList variations;
        for (const VariationTemplateSummary &s : model.variationTemplates())
            variations.append(s.name + u'|' + s.subtitle());
        QCOMPARE(variations, (QStringList{"crust|How it is baked", "Size|Pick one"}));
        QStringList groups;
        for (const AddonTemplateSummary &s : model.addonTemplates())
            groups.append(s.name + u'|' + s.subtitle());
        // Extras has no limits of its own and shows 0 and 1. Bread and dips share order 1, and
        // Bread comes first although the reply lists it last.
        QCOMPARE(groups, (QStringList{"Extras|Min 0 | Max 1", "Bread|Min 0 | Max 1", "dips|Min 2 | Max 3"}));
        // Tab 0 is selected, so the count covers the two variation templates and not the three
        // groups.
        QCOMPARE(templatelist::countLabel(model.count()), QStringLiteral("2 templates"));
        QCOMPARE(templatelist::countLabel(1), QStringLiteral("1 template"));
        QCOMPARE(templatelist::countLabel(0), QStringLiteral("0 templates"));
        QCOMPARE(QList<int>({templatelist::gridColumns(1100), templatelist::gridColumns(700), templatelist::gridColumns(600)}), QList<int>({3, 2, 1}));
        // Outer blanks and letter case do not matter, but the whole name is required.
        QVERIFY(templatelist::typedNameMatches(QStringLiteral("  CRUST "), QStringLiteral("crust")));
        QVERIFY(!templatelist::typedNameMatches(QStringLiteral("cru"), QStringLiteral("crust")));
    }

    // The editor first answers false, so the number of group requests stays at 1. After a true
    // answer the model loads again, and that fetches the groups too, although the editor was
    // opened for a variation template.
    void editorReloadsOnlyAfterASave()
    {
        TemplateFixture fx;
        templateListRoutes(fx.f.backend);
        FakeTemplateListUi ui;
        TemplateListModel model(0, &ui);
        runTaskVoid(model.load());
        // Index 2 is dips, the last group after sorting, hence g2 below.
        runTaskVoid(model.openAddonTemplateEditor(model.addonTemplates()[2]));
        QCOMPARE(fx.f.backend.count("GET", kTmplGroups), 1);
        QCOMPARE(ui.opened[0].templateId.value_or(QString()), QStringLiteral("g2"));
        QCOMPARE(ui.opened[0].initialMinSelect, 2);
        ui.editorSaved = true;
        runTaskVoid(model.openVariationTemplateEditor(std::nullopt));
        QVERIFY(ui.opened[1].isNew() && ui.opened[1].kind == TemplateKind::variation);
        QCOMPARE(fx.f.backend.count("GET", kTmplGroups), 2);
    }

    void oneDeletePerKind()
    {
        TemplateFixture fx;
        templateListRoutes(fx.f.backend);
        FakeBackend::Reply slow{204, {}, {}};
        // The delay keeps the first deletion running while the two calls below are made.
        slow.delayMs = 200;
        fx.f.backend.on("DELETE", kTmplVariations + "/v1", slow);
        fx.f.backend.on("DELETE", kTmplGroups + "/g1", FakeBackend::json(500, R"({"message":"Linked."})"));
        FakeTemplateListUi ui;
        TemplateListModel model(0, &ui);
        runTaskVoid(model.load());
        // A copy, because the model's list loses this entry once the deletion succeeds.
        const VariationTemplateSummary size = model.variationTemplates()[1];
        runDetached(model.deleteVariationTemplate(size), "test");
        // The detached deletion must have set its id before the next call, or that call would not
        // meet a running one.
        QTRY_VERIFY(model.deletingVariationId().has_value());
        runTaskVoid(model.deleteVariationTemplate(model.variationTemplates()[0])); // ignored
        runTaskVoid(model.deleteAddonTemplate(model.addonTemplates()[1]));         // the other kind runs
        QTRY_VERIFY(!model.deletingVariationId());
        QCOMPARE(model.variationTemplates().size(), 1);
        QCOMPARE(fx.f.backend.count("DELETE", QByteArray(kTmplVariations + "/v2")), 0);
        QCOMPARE(ui.asked.first(), QStringLiteral("Delete Variation Template|Size|This will permanently remove \"Size\". Linked items may be affected."));
        // The add-on failure comes first because its reply is not delayed. The failed deletion
        // leaves all three groups in the list.
        QCOMPARE(ui.messages, (QStringList{"S:Failed to delete add-on template: [500] Linked.", "Variation template deleted."}));
        QCOMPARE(model.addonTemplates().size(), 3);
    }
};

// The moc include below serves both Q_OBJECT classes of this source file, so it has to come after
// the two definitions.
KORVELIN_TEST(TemplateListModelTest)
#include "edit_template_model_test.moc"

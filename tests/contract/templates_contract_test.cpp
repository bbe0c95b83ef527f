/*
 * Exercises the calls of TemplateApiHandler with the owner's token and compares the answers with
 * expected values. Rows that write first make a group or template of their own, through a helper
 * or in the row, so they don't need an id from another row. The options are mostly read back by
 * loading EditTemplateModel with a stub UI, which puts the editor's loading and number formatting
 * under test along with the call itself. The rows share no C++ state, only the back end's data,
 * and several leave what they made behind.
 */
#include "contract/contract.h"
#include "api/admin_api_service.h"
#include "support/test_registry.h"

#include "api/template_api_handler.h"
#include "screen_models/edit_template/edit_template_model.h"
#include "screen_models/edit_template/template_list_model.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace contract;

namespace {

// The two rows that read existing options look these ids up without creating anything, so the back
// end must already hold both templates with the options those rows name.
const QString kKarahiToppings = QStringLiteral("a0d10001-5c1e-4b7a-9d2e-300000000001");
const QString kServingSize = QStringLiteral("b0e20001-6d2f-4c8b-8e3f-400000000001");

// Stands in for the editor's screen and keeps what the model says. The bool of showSnack is
// dropped, so a message of either sort is recorded and makes the load helper below report a
// failure.
class TemplatesContractUi : public EditTemplateUi
{
public:
    void showSnack(const QString &message, bool) override { messages.append(message); }
    // Nothing to do here: the helper only loads the editor and calls close on the model itself.
    void closeEditor(bool) override { }
    QStringList messages;
};

// Encodes a small picture in memory, so the multipart rows need no image file on disk.
QByteArray templatesContractPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    // QImage's constructor leaves the pixels uninitialised, so without the fill the bytes could
    // differ from run to run.
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why the array is declared first and outlives
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The options of a template as its editor loads them: name and price of each.
QStringList templatesContractEditorOptions(Probe &p, TemplateKind kind, const QString &id)
{
    // The model is given the address of this object, so it has to be declared before the model and
    // destroyed after it.
    TemplatesContractUi ui;
    EditTemplateScreen screen;
    screen.kind = kind;
    screen.templateId = id;
    EditTemplateModel model(screen, &ui);
    model.start();
    // The load ends asynchronously. Options read before loading() turns false could be an empty
    // list that looks like a wrong answer from the back end.
    p.check(waitUntil([&model] { return !model.loading(); }), QStringLiteral("the editor did not load"));
    // A load can end with loading() false and still have failed, so the recorded messages are
    // checked too and quoted in the failure text.
    p.check(ui.messages.isEmpty(), QStringLiteral("the editor said: ") + ui.messages.join(u' '));
    QStringList out;
    // The model's order is kept, so a caller that compares the joined list also checks the order.
    // An option named Small at price 0 comes out as "Small=0".
    for (const EditableTemplateOption *option : model.options())
        out.append(option->nameCtrl->trimmed() + u'=' + option->priceCtrl->trimmed());
    // The texts are already copied into out, so no option pointer is used after the model closes.
    model.close();
    return out;
}

// Makes a group that holds exactly one option, "Contract chilli" at 25, and returns its id.
// Callers count on that single option: the row that adds two more expects three.
QString templatesContractNewGroup(Probe &p, const QString &name)
{
    // Position 1 is taken here, so rows that add options to the group continue with sortOrder 2
    // and 3.
    bj::object option{{"name", "Contract chilli"}, {"priceDelta", 25}, {"sortOrder", 1}, {"isActive", true}};
    bj::object body{{"name", name.toStdString()}, {"minSelect", 0}, {"maxSelect", 2}, {"isRequired", false}, {"sortOrder", 9}, {"applicableItemType", "PIZZA"}, {"options", bj::array{option}}};
    // The list of files is empty: the multipart call is used here without a picture, and the rows
    // that add or update options cover the pictured case.
    const bj::object created = p.run(TemplateApiHandler::instance().createAddonGroupMultipart(p.token(), body, {}));
    const QString id = textAt(created, "id");
    // Checked here so that a failed creation is reported as such and not as a puzzling error in a
    // later call.
    p.text(id, QStringLiteral("new group id"));
    return id;
}

// Makes a variation template without options, so the options a caller reads back afterwards are
// just the ones it added itself.
QString templatesContractNewVariation(Probe &p, const QString &name)
{
    // The fields are filled by position, with the name second. The update row below builds the
    // same type and must follow the same order.
    AdminApiService::VariationTemplateInput input{QStringLiteral("Made by the contract test."), name, QStringLiteral("Pick one")};
    const bj::object created = p.run(TemplateApiHandler::instance().createVariationTemplate(p.token(), input));
    const QString id = textAt(created, "id");
    p.text(id, QStringLiteral("new template id"));
    return id;
}

} // namespace

// Add-on groups and variation templates: the lists, each template's options in its editor, and
// the editor's writes.
class TemplatesContractTest : public ContractTest
{
    Q_OBJECT
protected:
    // Each row pairs a label and a role with a lambda. The lambdas capture nothing: a row gets its
    // token from the probe and its ids from the constants or from something it has just created.
    QList<Row> rows() const override
    {
        return {
            {QStringLiteral("fetchAddonGroups"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> maps = p.run(TemplateApiHandler::instance().fetchAddonGroups(p.token()));
                 // An exact count, so this row needs a list without the groups that later rows
                 // create. Most of those rows don't delete their group, and one of them in the
                 // answer would make the count 3.
                 p.same(int(maps.size()), 2, QStringLiteral("add-on groups"));
                 for (const bj::object &map : maps) {
                     const AddonTemplateSummary group = AddonTemplateSummary::fromMap(map);
                     p.text(group.id, QStringLiteral("group id"));
                     p.text(group.name, QStringLiteral("group name"));
                     // A group that allows just one choice fails here, as does one whose maximum
                     // is read as 0.
                     p.check(group.maxSelect >= 2, group.name + QStringLiteral(" maximum"));
                     // Position 0 fails, so positions have to start at 1 or higher.
                     p.check(group.sortOrder > 0, group.name + QStringLiteral(" position"));
                 }
             }},
            {QStringLiteral("fetchVariationTemplates"), Role::owner,
             [](Probe &p) {
                 const QList<bj::object> maps = p.run(TemplateApiHandler::instance().fetchVariationTemplates(p.token()));
                 // Only an empty list fails, unlike the exact count for groups, so templates left
                 // by other rows do no harm here.
                 p.some(maps, QStringLiteral("variation templates"));
                 for (const bj::object &map : maps) {
                     const VariationTemplateSummary tmpl = VariationTemplateSummary::fromMap(map);
                     p.text(tmpl.id, QStringLiteral("template id"));
                     p.text(tmpl.name, QStringLiteral("template name"));
                     // The subtitle comes from a method of the summary, so this checks the text it
                     // builds and not just a field of the answer.
                     p.text(tmpl.subtitle(), tmpl.name + QStringLiteral(" subtitle"));
                 }
             }},
            {QStringLiteral("fetchAddonGroupOptions"), Role::owner,
             [](Probe &p) {
                 const QStringList options = templatesContractEditorOptions(p, TemplateKind::addonGroup, kKarahiToppings);
                 // One joined string covers names, prices, order and number of options at once.
                 // Prices must also appear as plain whole numbers: "30.00" in place of "30" would
                 // fail.
                 p.same(options.join(u','), QStringLiteral("Green Chillies=30,Julienned Ginger=40,Desi Butter=120"), QStringLiteral("options"));
             }},
            {QStringLiteral("fetchVariationTemplateOptions"), Role::owner,
             [](Probe &p) {
                 const QStringList options = templatesContractEditorOptions(p, TemplateKind::variation, kServingSize);
                 p.check(options.size() >= 2, QStringLiteral("options: ") + options.join(u','));
                 // value(1) gives an empty string when the list has fewer than two entries, where
                 // at(1) would assert, so a short list ends as a failed check.
                 p.check(options.value(1) == u"Full=550", QStringLiteral("second option: ") + options.value(1));
             }},
            {QStringLiteral("createAddonGroupMultipart"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewGroup(p, QStringLiteral("Contract toppings"));
                 // The option travelled in the same request as its group, so finding it in the
                 // editor shows that both were stored.
                 p.same(templatesContractEditorOptions(p, TemplateKind::addonGroup, id).join(u','), QStringLiteral("Contract chilli=25"),
                        QStringLiteral("options"));
             }},
            {QStringLiteral("updateAddonGroup"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewGroup(p, QStringLiteral("Contract toppings A"));
                 // The input is filled by position and holds several plain integers, so reordering
                 // the fields of its type could still compile and send the numbers under the wrong
                 // names.
                 const bj::object answer = p.run(TemplateApiHandler::instance().updateAddonGroup(
                     p.token(), {id, 3, 1, QStringLiteral("Contract toppings B"), 9}));
                 // The name sent differs from the one the group was created with, so an answer
                 // that still carries the old record fails.
                 p.same(AddonTemplateSummary::fromMap(answer).name, QStringLiteral("Contract toppings B"), QStringLiteral("name"));
             }},
            {QStringLiteral("deleteAddonGroup"), Role::owner,
             [](Probe &p) { p.run(TemplateApiHandler::instance().deleteAddonGroup(p.token(), templatesContractNewGroup(p, QStringLiteral("Contract gone")))); }},
            {QStringLiteral("addAddonGroupOptions + addAddonGroupOptionsMultipart"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewGroup(p, QStringLiteral("Contract toppings C"));
                 bj::object plain{{"name", "Contract onion"}, {"priceDelta", 10}, {"sortOrder", 2}, {"isActive", true}};
                 // The answer lists the added options and not the whole group: the group now has
                 // two, but 1 is expected.
                 p.same(int(p.run(TemplateApiHandler::instance().addAddonGroupOptions(p.token(), id, {plain})).size()), 1,
                        QStringLiteral("added options"));
                 // imagePartName ties the option to its picture and must equal the first field of
                 // the part below. The 0 is the option's index within this request, not its place
                 // in the group.
                 bj::object pictured{{"name", "Contract lemon"}, {"priceDelta", 15}, {"sortOrder", 3}, {"isActive", true}, {"imagePartName", "addon_option_0_image"}};
                 AdminMultipartFilePart part{QStringLiteral("addon_option_0_image"), templatesContractPng(), QStringLiteral("lemon.png")};
                 p.same(int(p.run(TemplateApiHandler::instance().addAddonGroupOptionsMultipart(p.token(), id, {part}, {pictured})).size()), 1,
                        QStringLiteral("added pictured options"));
                 // One option from the helper, one plain and one pictured make three. The cast
                 // gives both sides the type that size() returns.
                 p.same(templatesContractEditorOptions(p, TemplateKind::addonGroup, id).size(), qsizetype(3), QStringLiteral("options"));
             }},
            {QStringLiteral("updateAddonGroupOption + updateAddonGroupOptionMultipart + deleteAddonGroupOption"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewGroup(p, QStringLiteral("Contract toppings D"));
                 // Read with the raw call because the editor helper returns only names and prices,
                 // and the updates need the option's id.
                 const QList<bj::object> options = p.run(TemplateApiHandler::instance().fetchAddonGroupOptions(p.token(), id));
                 // first() must not be called on an empty list. An empty id is passed on instead
                 // and caught by the check below.
                 const QString optionId = options.isEmpty() ? QString() : textAt(options.first(), "id");
                 p.text(optionId, QStringLiteral("option id"));
                 p.run(TemplateApiHandler::instance().updateAddonGroupOption(p.token(), {QStringLiteral("Contract chilli 2"), optionId, 35, false, 1}));
                 // This second update replaces the first, so the read back shows "Contract chilli
                 // 3=45" and no trace of the 35 sent just before.
                 bj::object map{{"name", "Contract chilli 3"}, {"priceDelta", 45}, {"sortOrder", 1}, {"imagePartName", "addon_option_image"}};
                 AdminMultipartFilePart part{QStringLiteral("addon_option_image"), templatesContractPng(), QStringLiteral("chilli.png")};
                 // The map comes before the option id here, while the multipart add call takes the
                 // group id first, then the parts and then the options.
                 p.run(TemplateApiHandler::instance().updateAddonGroupOptionMultipart(p.token(), map, optionId, {part}));
                 p.same(templatesContractEditorOptions(p, TemplateKind::addonGroup, id).join(u','), QStringLiteral("Contract chilli 3=45"),
                        QStringLiteral("options"));
                 // Comes last because both updates and the read back need the option to exist. The
                 // group itself stays.
                 p.run(TemplateApiHandler::instance().deleteAddonGroupOption(p.token(), optionId));
             }},
            {QStringLiteral("createVariationTemplate + updateVariationTemplate + deleteVariationTemplate"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewVariation(p, QStringLiteral("Contract portions"));
                 // Only the name is filled in; the two texts around it are null strings.
                 AdminApiService::VariationTemplateInput input{QString(), QStringLiteral("Contract portions 2"), QString()};
                 const bj::object answer = p.run(TemplateApiHandler::instance().updateVariationTemplate(p.token(), id, input));
                 p.same(VariationTemplateSummary::fromMap(answer).name, QStringLiteral("Contract portions 2"), QStringLiteral("name"));
                 // The deletion needs the id from the creation and ends the row, so this template
                 // doesn't stay in the list.
                 p.run(TemplateApiHandler::instance().deleteVariationTemplate(p.token(), id));
             }},
            {QStringLiteral("createVariationTemplateMultipart"), Role::owner,
             [](Probe &p) {
                 bj::object first{{"name", "Small"}, {"priceDelta", 0}, {"displayOrder", 1}};
                 // The picture belongs to the second option, so its part name carries index 1. The
                 // first option names no part and is sent without a picture.
                 bj::object second{{"name", "Large"}, {"priceDelta", 200}, {"displayOrder", 2}, {"imagePartName", "variation_option_1_image"}};
                 bj::object body{{"name", "Contract sizes"}, {"selectionTitle", "Pick a size"}, {"description", ""}, {"options", bj::array{first, second}}};
                 AdminMultipartFilePart part{QStringLiteral("variation_option_1_image"), templatesContractPng(), QStringLiteral("large.png")};
                 const bj::object created = p.run(TemplateApiHandler::instance().createVariationTemplateMultipart(p.token(), body, {part}));
                 const QString id = textAt(created, "id");
                 p.text(id, QStringLiteral("new template id"));
                 // A price of 0 has to show as "0" and not as an empty field, and the options must
                 // come in displayOrder.
                 p.same(templatesContractEditorOptions(p, TemplateKind::variation, id).join(u','), QStringLiteral("Small=0,Large=200"),
                        QStringLiteral("options"));
             }},
            {QStringLiteral("addVariationTemplateOptions + addVariationTemplateOptionsMultipart"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewVariation(p, QStringLiteral("Contract portions B"));
                 bj::object plain{{"name", "Regular"}, {"priceDelta", 0}, {"displayOrder", 1}};
                 p.same(int(p.run(TemplateApiHandler::instance().addVariationTemplateOptions(p.token(), id, {plain})).size()), 1,
                        QStringLiteral("added options"));
                 // Index 0 again, although the template already has an option: this request
                 // carries only one, and the number counts within the request.
                 bj::object pictured{{"name", "Jumbo"}, {"priceDelta", 300}, {"displayOrder", 2}, {"imagePartName", "variation_option_0_image"}};
                 AdminMultipartFilePart part{QStringLiteral("variation_option_0_image"), templatesContractPng(), QStringLiteral("jumbo.png")};
                 p.same(int(p.run(TemplateApiHandler::instance().addVariationTemplateOptionsMultipart(p.token(), id, {part}, {pictured})).size()), 1,
                        QStringLiteral("added pictured options"));
                 p.same(templatesContractEditorOptions(p, TemplateKind::variation, id).join(u','), QStringLiteral("Regular=0,Jumbo=300"),
                        QStringLiteral("options"));
             }},
            {QStringLiteral("updateVariationTemplateOption + updateVariationTemplateOptionMultipart + deleteVariationTemplateOption"), Role::owner,
             [](Probe &p) {
                 const QString id = templatesContractNewVariation(p, QStringLiteral("Contract portions C"));
                 bj::object plain{{"name", "Regular"}, {"priceDelta", 0}, {"displayOrder", 1}};
                 bj::object other{{"name", "Big"}, {"priceDelta", 100}, {"displayOrder", 2}};
                 const QList<bj::object> added = p.run(TemplateApiHandler::instance().addVariationTemplateOptions(p.token(), id, {plain, other}));
                 // Takes the id of "Big", which relies on the answer keeping the order in which
                 // the options were sent. With any other number of entries the id stays empty and
                 // the next check fails.
                 const QString optionId = added.size() == 2 ? textAt(added.at(1), "id") : QString();
                 p.text(optionId, QStringLiteral("option id"));
                 // Set field by field, so what isn't named here keeps the default of the type.
                 AdminApiService::VariationOptionUpdate update;
                 update.name = QStringLiteral("Bigger");
                 update.optionId = optionId;
                 update.priceDelta = 150;
                 // The position stays 2 in both updates, which keeps this option behind "Regular"
                 // in the read back.
                 update.displayOrder = 2;
                 p.run(TemplateApiHandler::instance().updateVariationTemplateOption(p.token(), update));
                 bj::object map{{"name", "Biggest"}, {"priceDelta", 180}, {"displayOrder", 2}, {"imagePartName", "variation_option_image"}};
                 AdminMultipartFilePart part{QStringLiteral("variation_option_image"), templatesContractPng(), QStringLiteral("big.png")};
                 p.run(TemplateApiHandler::instance().updateVariationTemplateOptionMultipart(p.token(), map, optionId, {part}));
                 // Shows the last update, 180 and not 150, and that "Regular" was left alone by
                 // both.
                 p.same(templatesContractEditorOptions(p, TemplateKind::variation, id).join(u','), QStringLiteral("Regular=0,Biggest=180"),
                        QStringLiteral("options"));
                 p.run(TemplateApiHandler::instance().deleteVariationTemplateOption(p.token(), optionId));
             }},
        };
    }
};

// The class has Q_OBJECT in a source file, so the moc output must be included after it; without
// that the class's meta-object is undefined at link time.
KORVELIN_TEST(TemplatesContractTest)
#include "templates_contract_test.moc"

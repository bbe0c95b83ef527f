/*
 * Runs the menu-item and option-template API handlers against a live demo back end process and
 * compares its answers field by field. initTestCase starts the process and points ApiHandler at
 * its address; each test slot then logs in for a token of its own and goes through the
 * AdminApiService and TemplateApiHandler singletons. The back end keeps its data between the
 * slots, and Qt Test runs them in declaration order, so the reading slot sees the seeded state
 * before the writing slot changes it. The writing slot deletes the template it creates, but its
 * add-on group update stays in place until the process stops.
 */
#include "support/coro_test.h"
#include "support/demo_backend_process.h"
#include "support/test_registry.h"

#include "api/admin_api_service.h"
#include "api/api_handler.h"
#include "api/template_api_handler.h"
#include "models/admin_menu_sync.h"
#include "utils/json/json.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kTemplateDemoBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kTemplateDemoBranch = QStringLiteral("7a2e3b4c-5d6e-4f70-9b8c-200000000001");
const QString kTemplateDemoItem = QStringLiteral("dd5f9ea9-9b2a-5532-85f1-544fbf9931e0");
// Serves two checks: the item's single variation group must link to this id through templateId,
// and the options fetched for it must be Half, Full and Family.
const QString kTemplateDemoSize = QStringLiteral("b0e20001-6d2f-4c8b-8e3f-400000000001");

// Keeps the order of the answer, so comparing the result with a QStringList checks order and count
// as well as the names themselves.
QStringList templateDemoNames(const QList<bj::object> &list)
{
    QStringList names;
    for (const bj::object &entry : list)
        names.append(jsonread::text(entry.if_contains("name")));
    return names;
}

// Builds the picture in memory, so the upload needs no file on disk. The format is PNG, to match
// the file name sent with it.
QByteArray templateDemoPng()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    // QBuffer writes straight into the array it is given by pointer, so bytes holds the encoded
    // picture as soon as save returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The demo back end's option templates: the seeded templates and their options, every write,
// a stored option picture, and the item answer the editor reads (branch and base views).
class OptionTemplatesDemoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the test slots and skips them if a check here fails, so they
    // can rely on a running back end.
    void initTestCase()
    {
        m_url = m_backend.start(QStringLiteral(KORVELIN_DEMO_BACKEND_PROGRAM),
                                {QStringLiteral("--new-order-interval"), QStringLiteral("0")});
        // An empty address is how start reports failure; it is caught here before a useless URL is
        // handed to ApiHandler.
        QVERIFY2(!m_url.isEmpty(), "the demo back end did not start");
        ApiHandler::setBaseUrlForTesting(QUrl(m_url));
        ApiHandler::setDefaultTenantIdForTesting(kDemoTenant);
        // The service is shared by the whole process, so it is reset once the new address and
        // tenant are set and before the first login.
        AdminApiService::instance().resetForTesting();
    }

    // Clears both overrides with nullopt, so that nothing running later in this process is still
    // pointed at the back end that is about to stop.
    void cleanupTestCase()
    {
        AdminApiService::instance().resetForTesting();
        ApiHandler::setBaseUrlForTesting(std::nullopt);
        ApiHandler::setDefaultTenantIdForTesting(std::nullopt);
        m_backend.stop();
    }

    // Reads one item twice, changing just the scope: with a branch id its discount is 10 from
    // BRANCH, without one it is 15 from ITEM.
    void itemAnswerCarriesTheEditorsFields()
    {
        AdminApiService &api = AdminApiService::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        const bj::object branchView = runTask(api.fetchMenuItemById(token, {kTemplateDemoBranch, kTemplateDemoBrand}, kTemplateDemoItem));
        QCOMPARE(jsonread::text(branchView.if_contains("discountSource")), QStringLiteral("BRANCH"));
        // Numbers are compared in their text form, so the answer has to read exactly 10; a
        // rendering such as 10.0 would fail.
        QCOMPARE(jsonread::text(branchView.if_contains("configuredDiscountPercent")), QStringLiteral("10"));
        const bj::object *schedule = jsonread::asObject(branchView.if_contains("availabilitySchedule"));
        // A failed QVERIFY returns from the slot, which keeps the null pointer from being
        // dereferenced on the next line. The groups and addOns checks below work the same way.
        QVERIFY(schedule);
        QCOMPARE(jsonread::text(schedule->if_contains("startTime")), QStringLiteral("18:00"));
        QCOMPARE(jsonread::text(branchView.if_contains("loyaltyPointsPrice")), QStringLiteral("900"));
        const bj::array *groups = jsonread::asArray(branchView.if_contains("variationGroups"));
        QVERIFY(groups && groups->size() == 1);
        QCOMPARE(jsonread::text(groups->at(0).as_object().if_contains("templateId")), kTemplateDemoSize);
        const bj::array *addOns = jsonread::asArray(branchView.if_contains("addOnGroups"));
        QVERIFY(addOns && addOns->size() == 2);
        QCOMPARE(jsonread::text(addOns->at(0).as_object().if_contains("name")), QStringLiteral("Karahi Toppings"));

        const bj::object baseView = runTask(api.fetchMenuItemById(token, {std::nullopt, kTemplateDemoBrand}, kTemplateDemoItem));
        QCOMPARE(jsonread::text(baseView.if_contains("discountSource")), QStringLiteral("ITEM"));
        QCOMPARE(jsonread::text(baseView.if_contains("configuredDiscountPercent")), QStringLiteral("15"));

        // An item without a discount of its own in a discounted category shows that offer.
        const QString biryani = QStringLiteral("981a1d10-016d-5542-a7ca-2e895e7e6050");
        const bj::object inherited = runTask(api.fetchMenuItemById(token, {std::nullopt, kTemplateDemoBrand}, biryani));
        QCOMPARE(jsonread::text(inherited.if_contains("discountSource")), QStringLiteral("CATEGORY"));
        QCOMPARE(jsonread::text(inherited.if_contains("discountPercent")), QStringLiteral("15"));
        // The two percentages differ on purpose: discountPercent is the offer in effect, here 15
        // from the category, while configuredDiscountPercent is the item's own value, here 0.
        QCOMPARE(jsonread::text(inherited.if_contains("configuredDiscountPercent")), QStringLiteral("0"));
    }

    // The steps build on each other: the sync cursor and seeded lists are read first, then a
    // template is created, its options changed, and finally the template deleted. Moving a step
    // changes the lists the later checks expect.
    void ownerReadsAndWritesTemplates()
    {
        AdminApiService &api = AdminApiService::instance();
        TemplateApiHandler &templates = TemplateApiHandler::instance();
        StaffLoginRequest login{QStringLiteral("owner"), QStringLiteral("demo-owner"), std::nullopt};
        const QString token = runTask(api.login(std::move(login))).accessToken;
        // Taken before the writes, because its cursor marks the point from which the delta further
        // down reports changes.
        const AdminMenuSync first = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kTemplateDemoBrand}));

        QCOMPARE(templateDemoNames(runTask(templates.fetchAddonGroups(token))), QStringList({"Karahi Toppings", "Dips"}));
        QCOMPARE(templateDemoNames(runTask(templates.fetchVariationTemplates(token))), QStringList({"Serving Size", "Crust"}));
        const QList<bj::object> sizes = runTask(templates.fetchVariationTemplateOptions(token, kTemplateDemoSize));
        QCOMPARE(templateDemoNames(sizes), QStringList({"Half", "Full", "Family"}));
        // Index 1 is Full, which the name check just above has confirmed. This asks for the array
        // to be present, not for a certain length.
        QVERIFY(jsonread::asArray(sizes[1].if_contains("upgradeGroups")));

        // A new variation template whose option carries a picture, served back.
        bj::object body{{"name", "Spice Level"}, {"selectionTitle", "How hot?"}, {"description", ""}, {"options", bj::array{bj::object{{"name", "Mild"}, {"priceDelta", 0}, {"imagePartName", "variation_option_0_image"}}, bj::object{{"name", "Hot"}, {"priceDelta", 20}}}}};
        // The part name must equal the imagePartName in the body; that is what ties the picture to
        // Mild. Hot names no part and gets no picture.
        AdminMultipartFilePart picture{QStringLiteral("variation_option_0_image"), templateDemoPng(), QStringLiteral("mild.png")};
        const bj::object created = runTask(templates.createVariationTemplateMultipart(token, body, {picture}));
        const QString createdId = jsonread::text(created.if_contains("id"));
        // A reference into created, not a copy. It is read again for the delete below, so created
        // has to stay alive and unchanged until then.
        const bj::array &options = created.at("options").as_array();
        QCOMPARE(options.size(), size_t(2));
        const QString imageUrl = jsonread::text(options[0].as_object().if_contains("imageUrl"));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(imageUrl)));
        // The reply finishes from the event loop, which does not run before wait, so a spy
        // attached here cannot miss the signal.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        // Compares byte for byte, so the back end has to serve the upload as it was sent; a
        // re-encoded picture would fail even if it looked the same.
        QCOMPARE(reply->readAll(), picture.imageBytes);
        reply->deleteLater();

        // Option writes: add, update, delete.
        const QList<bj::object> added = runTask(templates.addVariationTemplateOptions(token, createdId, {bj::object{{"name", "Extra Hot"}, {"priceDelta", 40}}}));
        QCOMPARE(added.size(), 1);
        // The update names the option alone, not its template. It turns the option just added from
        // Extra Hot at 40 into Very Hot at 50.
        TemplateApiHandler::Api::VariationOptionUpdate update;
        update.optionId = jsonread::text(added[0].if_contains("id"));
        update.name = QStringLiteral("Very Hot");
        update.priceDelta = 50;
        update.displayOrder = 2;
        runTask(templates.updateVariationTemplateOption(token, update));
        runTaskVoid(templates.deleteVariationTemplateOption(token, jsonread::text(options[1].as_object().if_contains("id"))));
        // Traced through: Mild and Hot are created, Extra Hot is added and renamed to Very Hot,
        // then Hot, options[1] of the create answer, is deleted. Mild and Very Hot remain.
        QCOMPARE(templateDemoNames(runTask(templates.fetchVariationTemplateOptions(token, createdId))), QStringList({"Mild", "Very Hot"}));

        // A change of a linked template reaches its items with the next delta.
        QTest::qWait(5);
        runTask(templates.updateAddonGroup(token, {QStringLiteral("a0d10001-5c1e-4b7a-9d2e-300000000001"), 2, 0, QStringLiteral("Toppings"), 1}));
        const AdminMenuSync delta = runTask(api.fetchMenuItemsSync(token, {std::nullopt, kTemplateDemoBrand}, first.cursor));
        QStringList changed;
        for (const bj::object &item : delta.items)
            changed.append(jsonread::text(item.if_contains("id")));
        // Asks for the item to be among the changes rather than the sole one, since the delta may
        // list other items too.
        QVERIFY(changed.contains(kTemplateDemoItem));

        // A duplicate name is refused; delete answers 204 and the list shrinks.
        QString refusal;
        // refusal stays empty if the call succeeds, so a missing exception fails the comparison
        // below. The lower-case crust clashes with the seeded Crust, which shows that the name
        // check ignores case.
        try {
            runTask(templates.createVariationTemplate(token, {QString(), QStringLiteral("crust"), QString()}));
        } catch (const AdminApiException &e) {
            refusal = e.toString();
        }
        QCOMPARE(refusal, QStringLiteral("[409] A template with this name already exists."));
        runTaskVoid(templates.deleteVariationTemplate(token, createdId));
        // Two again means Serving Size and Crust: the created template is gone and the refused one
        // was not stored.
        QCOMPARE(runTask(templates.fetchVariationTemplates(token)).size(), 2);
    }

private:
    DemoBackendProcess m_backend;
    QString m_url;
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
KORVELIN_TEST(OptionTemplatesDemoTest)
#include "option_templates_demo_test.moc"

/*
 * Drives the brand order, tag brands and marketplace visibility models with scripted HTTP answers,
 * then shows their widgets and saves screenshots. Before a test runs, init() signs in, loads the
 * tenant capabilities and clears the request log, so the test counts just the calls it causes. The
 * brand order tests mostly start from loadedModel(), which serves a GET answer, loads it and
 * clears the log again. Tests then act on a model and compare its state with the requests the fake
 * back end recorded. The base URL and the capabilities service are process-wide state, so the
 * cleanup slots put them back.
 */
#include "marketplace_fixture.h"

#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/marketplace_home/marketplace_visibility_model.h"
#include "screen_models/marketplace_home/section_brand_order_model.h"
#include "screen_models/marketplace_home/tag_brands_model.h"
#include "screens/marketplace/brand_membership_screens.h"
#include "services/tenant_capabilities_service.h"
#include "theme/app_motion.h"
#include "screens/brands/marketplace_visibility_card.h"

#include <QLabel>
#include <QTest>

using namespace marketplace_test;

namespace {

// The section id at the end has to agree with orderSection() and with the sectionId in
// orderAnswer().
const QByteArray kOrderSection = "/api/v1/admin/marketplace/home-sections/s1";
const QByteArray kOrderCapabilities = "/api/v1/menu/tenant-capabilities";
const QByteArray kVisibilityPath = "/api/v1/admin/marketplace/branch-visibility-settings";

// A section's brands b1.. at the given section positions; `type` "null" for the whole section.
QByteArray orderAnswer(const QList<int> &positions, const QByteArray &type = "null", bool custom = true, const QByteArray &version = "v1")
{
    QByteArrayList entries;
    // Ids count from 1 while positions are taken as given: {1, 4} yields b1 at 1 and b2 at 4. The
    // gap stands for brands of other types that a filtered answer leaves out.
    for (int i = 0; i < positions.size(); ++i)
        entries.append(R"({"brand":{"id":"b)" + QByteArray::number(i + 1) + R"(","name":"Brand )" + QByteArray::number(i + 1)
                       + R"(","isActive":true},"sectionSortOrder":)" + QByteArray::number(positions.at(i)) + "}");
    // The type is pasted in raw, so null becomes a JSON null and a real type has to bring its own
    // quotes. An empty position list gives an empty brands array.
    return R"({"tenantId":"t-1","sectionId":"s1","title":"Dinner","businessTypes":["RESTAURANT","GROCERY"],"businessType":)" + type
        + R"(,"hasCustomOrder":)" + (custom ? "true" : "false") + R"(,"updatedAt":")" + version + R"(","brands":[)" + entries.join(',')
        + "]}";
}

// Plays the user: it answers the reset question with a preset value, counts how often it was asked
// and keeps the success messages in order. Models receive a plain pointer to it, so tests declare
// the script before the model and it outlives the model.
struct OrderScript : SectionBrandOrderUi {
    bool answer = true;
    int asked = 0;
    QStringList messages;
    QCoro::Task<bool> confirmReset(QString) override
    {
        ++asked;
        co_return answer;
    }
    void showSuccess(QString message) override { messages << message; }
};

// Flattens the rows to id@position, so one comparison covers both the order and the positions. The
// position role counts from 1: a sectionSortOrder of 4 reads as 5.
QString arrangedIds(const SectionBrandOrderModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row).data(SectionBrandOrderModel::idRole).toString() + u'@'
                + model.index(row).data(SectionBrandOrderModel::positionRole).toString();
    return ids.join(u',');
}

// Same id, title and business types as orderAnswer(), so the model meets one consistent section in
// its constructor and in the answers.
MarketplaceHomeSection orderSection()
{
    MarketplaceHomeSection section;
    section.id = QStringLiteral("s1");
    section.title = QStringLiteral("Dinner");
    section.businessTypes = {QStringLiteral("RESTAURANT"), QStringLiteral("GROCERY")};
    section.isActive = true;
    return section;
}

} // namespace

// The brand order page, the brands-by-type page and the visibility card over the fake back end.
class HomeSectionsScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row too, so rows of one table start from
    // the same state.
    void init();
    void cleanup();
    void cleanupTestCase();

    void moveConvertsTheDropRowAndPositionsStayWithPlaces();
    void save_data();
    void save();
    void resetAsksFirst();
    void filterLabels();
    void supersededTagLoadIsDropped();
    void visibility_data();
    void visibility();
    void renders();

private:
    std::unique_ptr<SectionBrandOrderModel> loadedModel(OrderScript *ui, const QByteArray &answer,
                                                        std::optional<QString> type = std::nullopt);

    // Started once and shared by the tests; init() wipes its routes and its log, so no route or
    // request carries over.
    FakeBackend m_backend;
    std::unique_ptr<ServiceSession> m_session;
};

void HomeSectionsScreensTest::initTestCase()
{
    // The start comes first because the next line hands out the URL of the running server. A
    // failed QVERIFY leaves the function before that.
    QVERIFY(m_backend.start());
    ApiHandler::setBaseUrlForTesting(m_backend.baseUrl());
    // Without animations a screenshot can't catch a page halfway through a transition.
    AppMotion::setAnimationsEnabled(false);
}

void HomeSectionsScreensTest::init()
{
    m_backend.clearRoutes();
    m_backend.clearRequests();
    // The service is a singleton, so what the previous test loaded has to go before the new
    // session begins.
    TenantCapabilitiesService::instance().resetForTesting();
    m_session = std::make_unique<ServiceSession>();
    m_session->signIn();
    m_backend.on("GET", kOrderCapabilities,
                 FakeBackend::json(200, R"({"tenantId":"t-1","uiType":{"marketplaceEnabled":true},)"
                                        R"("marketplaceRadiusDisplayMode":"ALL_BRANCHES","marketplaceShowTooFarBranches":true})"));
    // The refresh runs to its end here, so it needs both the signed-in session and the route
    // above.
    runTask(TenantCapabilitiesService::instance().refresh());
    // Tests compare request counts and read requests by index, so the capability GET must not stay
    // in the log.
    m_backend.clearRequests();
}

void HomeSectionsScreensTest::cleanup()
{
    // Flushed on both sides of the teardown: once while the session still exists and once after it
    // is gone.
    flush();
    m_session.reset();
    TenantCapabilitiesService::instance().resetForTesting();
    flush();
}

void HomeSectionsScreensTest::cleanupTestCase()
{
    // The override is static and would outlive this object's back end, so it is taken back.
    ApiHandler::setBaseUrlForTesting(std::nullopt);
}

// Returns a model that has already taken in the answer. With a type the route carries a query, for
// example /brands?businessType=RESTAURANT, and the answer should name that same type. The caller's
// script has to outlive the returned model.
std::unique_ptr<SectionBrandOrderModel> HomeSectionsScreensTest::loadedModel(OrderScript *ui, const QByteArray &answer,
                                                                             std::optional<QString> type)
{
    const QByteArray target = kOrderSection + "/brands" + (type ? "?businessType=" + type->toUtf8() : QByteArray());
    m_backend.on("GET", target, FakeBackend::json(200, answer));
    auto model = std::make_unique<SectionBrandOrderModel>(orderSection(), BrandTypeCatalog(), MarketplaceHomeSectionsService(), ui);
    runTaskVoid(model->load(type));
    // The load's own GET is dropped, so the first request a test sees is one it triggered itself.
    m_backend.clearRequests();
    return model;
}

// Dirty means different from the loaded order, not merely touched: moving a brand back to where it
// was clears it again without a save.
void HomeSectionsScreensTest::moveConvertsTheDropRowAndPositionsStayWithPlaces()
{
    OrderScript ui;
    auto model = loadedModel(&ui, orderAnswer({0, 1, 2}));
    QCOMPARE(model->countLine(), QString::fromUtf8("3 brands \u00B7 Custom order"));
    QVERIFY(!model->isDirty());

    // A drop below the last row: the list's row 3 is place 2 once the brand is taken out.
    model->moveFromDrop(0, 3);
    QCOMPARE(arrangedIds(*model), QStringLiteral("b2@1,b3@2,b1@3"));
    QVERIFY(model->isDirty());
    QVERIFY(!model->menuEnabled());
    // An upward drop needs no correction: row 0 is place 0, so b1 returns to the top.
    model->moveFromDrop(2, 0);
    QCOMPARE(arrangedIds(*model), QStringLiteral("b1@1,b2@2,b3@3"));
    QVERIFY(!model->isDirty());

    // Moving row 1 down and then row 2 up swaps b2 and b3 twice, which ends at the loaded order.
    model->moveDown(1);
    QCOMPARE(arrangedIds(*model), QStringLiteral("b1@1,b3@2,b2@3"));
    model->moveUp(2);
    QVERIFY(!model->isDirty());
    model->moveUp(0); // nothing above the first
    QVERIFY(!model->isDirty());

    // With a type filter the dragged brands trade the type's section positions.
    auto filtered = loadedModel(&ui, orderAnswer({1, 4}, R"("RESTAURANT")"), QStringLiteral("RESTAURANT"));
    QCOMPARE(filtered->subtitle(), QString::fromUtf8("Drag to swap this type\u2019s positions. Other brands stay in place."));
    // Positions 1 and 4 show as 2 and 5. Row 2 is the end of this two-row list, so b1 lands on the
    // second place and takes 5, while b2 takes 2.
    filtered->moveFromDrop(0, 2);
    QCOMPARE(arrangedIds(*filtered), QStringLiteral("b2@2,b1@5"));
    // Discarding brings back both the loaded order and the positions that went with it.
    filtered->discard();
    QCOMPARE(arrangedIds(*filtered), QStringLiteral("b1@2,b2@5"));
}

// The rows differ in what the PUT answers and what that leaves on the model. A whole-section
// answer can be shown directly. A filtered one covers a single type and a 409 means the loaded
// version is out of date, so both need another GET.
void HomeSectionsScreensTest::save_data()
{
    QTest::addColumn<QString>("filter"); // empty: whole section
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // toast, or empty
    QTest::addColumn<QString>("notice");   // notice after the save, or empty
    QTest::addColumn<QString>("error");    // error after the save, or empty
    QTest::addColumn<int>("wholeReloads"); // GETs of the whole section after the save

    QTest::newRow("whole section: the answer is shown") << "" << 200 << "Brand order saved."
                                                        << ""
                                                        << "" << 0;
    QTest::newRow("one type: the whole section again") << "RESTAURANT" << 200 << "Brand order saved."
                                                       << ""
                                                       << "" << 1;
    // A conflict gives a fixed notice and no error. The message in the reply, the same text as in
    // the 400 row, is not shown.
    QTest::newRow("stale version reloads with a notice")
        << "RESTAURANT" << 409 << ""
        << "This section changed. Review its latest order before saving again."
        << "" << 1;
    // Here the back end's own message becomes the error text, and nothing is loaded again.
    QTest::newRow("refused save keeps the arrangement") << "" << 400 << ""
                                                        << ""
                                                        << "Brand ids are wrong." << 0;
}

void HomeSectionsScreensTest::save()
{
    QFETCH(QString, filter);
    QFETCH(int, status);
    OrderScript ui;
    // The column is a plain string, so an empty one stands for no filter.
    const std::optional<QString> type = filter.isEmpty() ? std::nullopt : std::optional<QString>(filter);
    const QByteArray typeJson = type ? '"' + filter.toUtf8() + '"' : QByteArray("null");
    auto model = loadedModel(&ui, orderAnswer({0, 2}, typeJson), type);
    // Registered after loadedModel(), which uses this same target when there is no filter. It
    // holds three brands against the two loaded before, so the row count further down proves that
    // a reload was shown.
    m_backend.on("GET", kOrderSection + "/brands", FakeBackend::json(200, orderAnswer({0, 1, 2}, "null", true, "v2")));
    const QByteArray answer = status == 200 ? orderAnswer({0, 2}, typeJson, true, "v2")
                                            : QByteArray(R"({"message":"Brand ids are wrong."})");
    m_backend.on("PUT", kOrderSection + "/brands/order", FakeBackend::json(status, answer));

    // Dropping row 1 at the top puts b2 before b1, the order expected in the body.
    model->moveFromDrop(1, 0);
    runTaskVoid(model->save());

    const QList<FakeBackend::RecordedRequest> sent = m_backend.requests();
    QCOMPARE(sent.first().method, QByteArray("PUT"));
    // The version sent is v1, the one the model was loaded with, not the v2 of the answers. For
    // the whole section the businessType key is left out instead of being sent as null.
    QByteArray body = R"({"brandIds":["b2","b1"],"expectedUpdatedAt":"v1")";
    body += type ? R"(,"businessType":")" + filter.toUtf8() + "\"}" : QByteArray("}");
    QCOMPARE(parsed(sent.first().body), parsed(body));
    QFETCH(int, wholeReloads);
    QCOMPARE(m_backend.count("GET", QByteArray(kOrderSection + "/brands")), wholeReloads);

    QFETCH(QString, message);
    QCOMPARE(ui.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QFETCH(QString, notice);
    QCOMPARE(model->noticeText().value_or(QString()), notice);
    QFETCH(QString, error);
    QCOMPARE(model->errorText().value_or(QString()), error);
    QVERIFY(!model->isBusy());
    // After a reload the model has also left its filter and shows the whole section.
    if (wholeReloads > 0) {
        QCOMPARE(model->filter(), std::optional<QString>());
        QCOMPARE(model->rowCount(), 3);
    }
    // Only a refused save leaves unsaved changes (and the save bar) behind.
    QCOMPARE(model->isDirty(), status == 400);
}

// A section that follows the global order has nothing to reset, so the action is off until
// hasCustomOrder is true.
void HomeSectionsScreensTest::resetAsksFirst()
{
    OrderScript ui;
    auto globalOrder = loadedModel(&ui, orderAnswer({0, 1}, "null", false));
    QVERIFY(!globalOrder->resetEnabled());

    auto model = loadedModel(&ui, orderAnswer({0, 1}));
    QVERIFY(model->resetEnabled());
    // The GET route still describes a custom order, so the Global order line at the end has to
    // come from this answer.
    m_backend.on("DELETE", kOrderSection + "/brands/order", FakeBackend::json(200, orderAnswer({0, 1}, "null", false, "v2")));
    // Declining counts as one question and must end the reset before a request goes out.
    ui.answer = false;
    runTaskVoid(model->reset());
    QCOMPARE(ui.asked, 1);
    QCOMPARE(m_backend.requests().size(), 0);

    ui.answer = true;
    runTaskVoid(model->reset());
    QCOMPARE(m_backend.count("DELETE", QByteArray(kOrderSection + "/brands/order")), 1);
    QCOMPARE(ui.messages, QStringList{QStringLiteral("Global brand order restored.")});
    QCOMPARE(model->countLine(), QString::fromUtf8("2 brands \u00B7 Global order"));
}

void HomeSectionsScreensTest::filterLabels()
{
    OrderScript ui;
    // The catalog knows one of the section's two types, and that one is inactive, which covers the
    // marked label and the bare code in one go.
    const BrandTypeCatalog catalog(
        {BrandTypeTag({.id = QStringLiteral("t1"), .code = QStringLiteral("RESTAURANT"), .name = QStringLiteral("Restaurants"), .isActive = false})},
        0);
    m_backend.on("GET", kOrderSection + "/brands", FakeBackend::json(200, orderAnswer({})));
    SectionBrandOrderModel model(orderSection(), catalog, MarketplaceHomeSectionsService(), &ui);
    runTaskVoid(model.load(std::nullopt));
    QStringList labels;
    // A choice is a pair of code and label. The empty code in front is the choice without a
    // filter.
    for (const auto &choice : model.filterChoices())
        labels << choice.first + u'=' + choice.second;
    // An archived type is marked; one the catalog does not know keeps its code.
    QCOMPARE(labels, (QStringList{QStringLiteral("=All business types"), QString::fromUtf8("RESTAURANT=Restaurants \u00B7 Inactive"), QStringLiteral("GROCERY=GROCERY")}));
    QCOMPARE(model.countLine(), QString::fromUtf8("0 brands \u00B7 Custom order"));
}

void HomeSectionsScreensTest::supersededTagLoadIsDropped()
{
    const QByteArray path = "/api/v1/admin/brand-type-tags/t1/brands";
    FakeBackend::Reply slow = FakeBackend::json(
        200, R"({"tenantId":"t-1","tag":{"id":"t1"},"active":true,"brands":[{"id":"b1","name":"Slow","sortOrder":0}]})");
    // Long enough for the second load to finish while this answer is still on its way.
    slow.delayMs = 300;
    m_backend.on("GET", path + "?active=true", slow);
    m_backend.on("GET", path + "?active=false", FakeBackend::json(200, R"({"tenantId":"t-1","tag":{"id":"t1"},"active":false,"brands":[]})"));
    TagBrandsModel model(BrandTypeTag({.id = QStringLiteral("t1"), .code = QStringLiteral("RESTAURANT"), .name = QStringLiteral("Restaurants")}),
                         BrandTypeTagsService());
    // Started but not awaited: a QCoro task runs at once up to its first suspension, so this
    // request is pending while the next load begins.
    auto first = model.load(true);
    runTaskVoid(model.load(false));
    QCOMPARE(model.phase(), TagBrandsModel::Phase::loaded);
    QVERIFY(model.brands().isEmpty());
    // Waits until the slow answer has been delivered. Without this the test would end before a
    // late answer had the chance to put the brand named Slow into the list.
    runTaskVoid(std::move(first));
    QCOMPARE(model.filter(), std::optional<bool>(false));
    QVERIFY(model.brands().isEmpty());
}

void HomeSectionsScreensTest::visibility_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("requests");

    QTest::newRow("owner") << "TENANT_OWNER" << QByteArray(R"({"radiusDisplayMode":"DEFAULT_BRAND_ONLY","showTooFarBranches":false})")
                           << "" << 1;
    // The role is checked before anything is sent, so the empty answer is not used.
    QTest::newRow("manager: nothing requested") << "BRANCH_MANAGER" << QByteArray() << "Only the tenant owner can change these settings."
                                                << 0;
    // A JSON string is not taken for a boolean. The request still counts, because it is the answer
    // that is refused.
    QTest::newRow("flag as text") << "TENANT_OWNER" << QByteArray(R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":"true"})")
                                  << "Invalid marketplace visibility settings." << 1;
}

// run(false) loads the settings and run(true) saves them. Rows that expect an error stop once
// nothing was loaded; the second half is written for the values of the owner row.
void HomeSectionsScreensTest::visibility()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, answer);
    // Replaces the default role that init() signed in with.
    m_session->signIn(role);
    m_backend.clearRequests();
    m_backend.on("GET", kVisibilityPath, FakeBackend::json(200, answer));
    MarketplaceVisibilityModel model;
    runTaskVoid(model.run(false));
    QTEST(model.errorText().value_or(QString()), "error");
    QTEST(int(m_backend.count("GET", kVisibilityPath)), "requests");
    if (!model.loaded())
        return;

    QCOMPARE(model.mode(), QStringLiteral("DEFAULT_BRAND_ONLY"));
    QVERIFY(!model.isDirty());
    // Dirty compares with the loaded values, so setting the flag back to false clears it.
    model.setShowTooFar(true);
    QVERIFY(model.isDirty());
    model.setShowTooFar(false);
    QVERIFY(!model.isDirty());

    // A save refreshes the capabilities before the success message.
    QStringList events;
    // Records the message together with the number of capability GETs made so far. A message sent
    // ahead of the refresh would be paired with 0 instead of 1.
    model.setSuccessSink([&events, this](const QString &message) {
        events << message << QString::number(m_backend.count("GET", kOrderCapabilities));
    });
    model.setMode(QStringLiteral("ALL_BRANCHES"));
    m_backend.on("PUT", kVisibilityPath, FakeBackend::json(200, R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":false})"));
    runTaskVoid(model.run(true));
    QCOMPARE(events, (QStringList{QStringLiteral("Visibility settings saved."), QStringLiteral("1")}));
    // Index 0 is the GET of the first load and index 1 the PUT; the capability refresh comes after
    // them.
    QCOMPARE(parsed(m_backend.requests().at(1).body), parsed(R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":false})"));
    QVERIFY(!model.isDirty());

    // An answer that arrives once another tenant is signed in changes nothing.
    m_backend.onRequest("GET", kVisibilityPath, [this](const FakeBackend::RecordedRequest &) {
        // The tenant changes while the request is being answered, so the reply belongs to t-1 but
        // reaches a session of t-2.
        m_session->prefs.seed(AdminSession::tenantIdKey, QStringLiteral("t-2"));
        AdminSession::instance().resetForTesting();
        return FakeBackend::json(200, R"({"radiusDisplayMode":"DEFAULT_BRAND_ONLY","showTooFarBranches":true})");
    });
    runTaskVoid(model.run(false));
    // The late answer said DEFAULT_BRAND_ONLY. The saved mode stays, and dropping the answer is
    // not reported as an error.
    QCOMPARE(model.mode(), QStringLiteral("ALL_BRANCHES"));
    QVERIFY(!model.errorText());
}

void HomeSectionsScreensTest::renders()
{
    m_backend.on("GET", kOrderSection + "/brands", FakeBackend::json(200, orderAnswer({0, 1, 2})));
    // This target has no active query, as the screen opens unfiltered. One of the two brands is
    // inactive, so the screenshot holds both kinds of row.
    m_backend.on("GET", "/api/v1/admin/brand-type-tags/t1/brands",
                 FakeBackend::json(200, R"({"tenantId":"t-1","tag":{"id":"t1"},"brands":[{"id":"b1","name":"Copper Pot Kitchen","sortOrder":0},)"
                                        R"({"id":"b2","name":"Lantern Tandoor","sortOrder":1,"isActive":false}]})"));
    m_backend.on("GET", kVisibilityPath, FakeBackend::json(200, R"({"radiusDisplayMode":"ALL_BRANCHES","showTooFarBranches":true})"));

    auto window = std::make_unique<QWidget>();
    window->resize(1100, 800);
    auto *navigator = new AppNavigator(window.get());
    navigator->setGeometry(0, 0, 1100, 800);
    auto *order = new SectionBrandOrderScreen(orderSection(), BrandTypeCatalog(), MarketplaceHomeSectionsService());
    navigator->push(order);
    window->show();
    // Loading goes through the event loop, so the check polls until the label turns up instead of
    // looking once.
    QTRY_VERIFY(order->findChild<QLabel *>(QStringLiteral("brand-order-count")));
    QCOMPARE(order->list()->model()->rowCount(), 3);
    // A handle drag: press on the first row's handle, release below the last row.
    BrandRowList *list = order->list();
    // visualRect() gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the list.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    const QRect last = list->visualRect(list->model()->index(2, 0));
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, BrandRowDelegate::handleRect(first).center());
    // A point 20 pixels under the centre of the last row counts as a drop after it, so b1 ends at
    // place 3.
    QTest::mouseMove(list->viewport(), last.center() + QPoint(0, 20));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, last.center() + QPoint(0, 20));
    QTRY_VERIFY(order->findChild<QWidget *>(QStringLiteral("brand-order-save-bar")));
    QCOMPARE(arrangedIds(*order->model()), QStringLiteral("b2@1,b3@2,b1@3"));
    // Gives pending layout and painting time to finish before the window is captured.
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/section_brand_order")).isEmpty());

    auto *tags = new TagBrandsScreen(BrandTypeTag({.id = QStringLiteral("t1"), .code = QStringLiteral("RESTAURANT"), .name = QStringLiteral("Restaurants"), .isActive = true}),
                                     BrandTypeTagsService());
    navigator->push(tags);
    QTRY_VERIFY(tags->findChild<QWidget *>(QStringLiteral("tag-brands-list")));
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(window.get(), QStringLiteral("marketplace/tag_brands")).isEmpty());

    // The card is shown as a window of its own, outside the navigator, and loads its settings
    // through its own model.
    auto card = std::make_unique<MarketplaceVisibilityCard>();
    card->resize(420, 420);
    card->show();
    QTRY_VERIFY(card->model()->loaded());
    QTest::qWait(50);
    QVERIFY(!saveScreenshot(card.get(), QStringLiteral("marketplace/visibility_card")).isEmpty());
    card.reset();
    window.reset();
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so its moc output has to
// be included here.
KORVELIN_TEST(HomeSectionsScreensTest)
#include "home_sections_screens_test.moc"

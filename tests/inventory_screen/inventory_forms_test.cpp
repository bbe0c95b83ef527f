/*
 * Checks the inventory stock forms in two QtTest classes. The first feeds tables of typed text to
 * the free functions that read numbers, validate fields, word problems and convert units, with no
 * model or server. The second drives the screen model, its forms and its dialogs against a fake
 * HTTP back end, then compares the recorded requests, the emitted messages and the widgets' state.
 * Its init() points process-wide services at per-test fakes and cleanup() unhooks them before the
 * fakes die, so the order in both matters. Model-based cases start from loadedModel(), apart from
 * the rendering case, which builds a model inside a real screen.
 */
#include "support/coro_test.h"
#include "support/fake_backend.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "api/api_handler.h"
#include "navigation/app_navigator.h"
#include "platform/connectivity_watch.h"
#include "screen_models/inventory/inventory_ingredient_form.h"
#include "screen_models/inventory/inventory_screen_model.h"
#include "screens/inventory/inventory_form_dialog.h"
#include "screens/inventory/inventory_ingredient_dialog.h"
#include "screens/inventory/inventory_ingredients_tab.h"
#include "screens/inventory/inventory_settings_card.h"
#include "screens/inventory_screen.h"
#include "services/branch_service.h"
#include "services/inventory_sync_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "utils/helper/pkr_money.h"
#include "utils/inventory_form_validation.h"
#include "utils/inventory_unit_conversion.h"
#include "widgets/active_toggle_pill.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// One id ties the fixture together: the fake's branch list returns it, init() selects it, and the
// branch paths and expected branchId queries are built from it. Change it here and all of these
// stay in step.
const QString kFormBranch = QStringLiteral("6f1c2a4e-0b7d-4c1e-9a53-1d2e3f4a5b6c");
const QByteArray kFormInv = "/api/v1/admin/inventory";

// The tail must bring its own leading slash: "/metadata" gives "/api/v1/admin/inventory/metadata".
QByteArray formInv(const char *tail)
{
    return QByteArray(kFormInv + tail);
}

// Same rule for the tail, placed after the branch id: "/stock" gives
// "/api/v1/admin/inventory/branches/<id>/stock".
QByteArray formBranch(const char *tail)
{
    return QByteArray(kFormInv + "/branches/" + kFormBranch.toUtf8() + tail);
}

// Stands in for the model's menu item loader and finishes at once with an empty list, so the fake
// back end needs no route for menu items. The parameters are unnamed because the answer depends on
// none of them.
QCoro::Task<QList<bj::object>> formNoItems(QString, QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

QCoro::Task<QList<bj::object>> formNoCategories(QString, std::optional<QString>, bool)
{
    co_return QList<bj::object>();
}

// Builds an ingredient through the same fromMap() parsing a server reply would need. The parse
// result is dereferenced unchecked, so the text has to be a valid JSON object.
InventoryIngredient formIngredient(const QByteArray &json)
{
    return InventoryIngredient::fromMap(parseJson(json)->as_object());
}

// Turns a body into bytes for exact comparison, which pins the key order and the way numbers are
// written (1.0, not 1) as well as the values. "none" keeps a missing body apart from an empty
// object.
QByteArray bodyText(const std::optional<bj::object> &body)
{
    return body ? writeJson(*body) : QByteArray("none");
}

} // namespace

// The stock forms' rules as tables: numbers, the three validators, the unit rules.
class InventoryFormRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void numbers_data();
    void numbers();
    void ingredientFields_data();
    void ingredientFields();
    void movementAndTransferFields();
    void unitRules();
    void numberProblems_data();
    void numberProblems();
};

// Each row sends one text to both readers and gives the expected result of each, with "none" for
// no value. Money is typed in rupees and read in paisa, so "2.5" is the quantity 2.5 but the
// amount 250.
void InventoryFormRulesTest::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("moneyMinor");
    // clang-format off
    QTest::newRow("plain") << "2.5" << "2.5" << "250";
    QTest::newRow("blanks around") << " 12 " << "12" << "1200";
    // The two readers part ways on commas: a quantity with one is refused, while an amount ignores
    // it, so 1,000 rupees become 100000 paisa.
    QTest::newRow("grouping: no quantity, money") << "1,000" << "none" << "100000";
    QTest::newRow("grouped fraction") << "1,250.5" << "none" << "125050";
    // 12.345 rupees are 1234.5 paisa. The half paisa must survive, because a cost per gram can be
    // smaller than one paisa.
    QTest::newRow("fractional paisa kept") << "12.345" << "12.345" << "1234.5";
    QTest::newRow("infinity") << "Infinity" << "none" << "none";
    QTest::newRow("not a number") << "NaN" << "none" << "none";
    // 1e400 is beyond the largest double (about 1.8e308), so it must be refused and not come
    // through as infinity.
    QTest::newRow("overflow") << "1e400" << "none" << "none";
    // An empty amount counts as zero while an empty quantity is no value at all. This is what lets
    // the cost field be left blank in the ingredient form.
    QTest::newRow("empty") << "" << "none" << "0";
    QTest::newRow("letters") << "12kg" << "none" << "none";
    // clang-format on
}

void InventoryFormRulesTest::numbers()
{
    QFETCH(QString, text);
    QFETCH(QString, quantity);
    QFETCH(QString, moneyMinor);
    const std::optional<double> q = readInventoryQuantity(text);
    // majorText() serves here as a plain number printer with up to six decimals, so a row can
    // state its result as text and a missing value can be written as "none".
    QCOMPARE(q ? PkrMoney::majorText(*q, 6) : QStringLiteral("none"), quantity);
    const std::optional<double> m = readInventoryMoneyMinor(text);
    QCOMPARE(m ? PkrMoney::majorText(*m, 6) : QStringLiteral("none"), moneyMinor);
}

// The valid rows come first. Each later row spoils a single field of an otherwise valid
// ingredient, so a failure points at the rule that broke.
void InventoryFormRulesTest::ingredientFields_data()
{
    QTest::addColumn<QStringList>("fields"); // name, base, purchase, factor, threshold, cost
    QTest::addColumn<bool>("valid");
    // clang-format off
    QTest::newRow("all set") << QStringList{"Flour", "GRAM", "KILOGRAM", "1000", "0", "0"} << true;
    QTest::newRow("empty cost is zero") << QStringList{"Flour", "GRAM", "GRAM", "1", "5", ""} << true;
    QTest::newRow("grouped cost") << QStringList{"Flour", "GRAM", "GRAM", "1", "5", "1,250.5"} << true;
    QTest::newRow("blank name") << QStringList{"  ", "GRAM", "GRAM", "1", "0", "0"} << false;
    QTest::newRow("no purchase unit") << QStringList{"Flour", "GRAM", " ", "1", "0", "0"} << false;
    QTest::newRow("factor zero") << QStringList{"Flour", "GRAM", "GRAM", "0", "0", "0"} << false;
    // The comma that is fine in the cost two valid rows earlier is refused in the factor, since
    // the factor is read as a quantity.
    QTest::newRow("grouped factor") << QStringList{"Flour", "GRAM", "GRAM", "1,000", "0", "0"} << false;
    QTest::newRow("negative threshold") << QStringList{"Flour", "GRAM", "GRAM", "1", "-1", "0"} << false;
    QTest::newRow("negative cost") << QStringList{"Flour", "GRAM", "GRAM", "1", "0", "-0.5"} << false;
    QTest::newRow("infinite threshold") << QStringList{"Flour", "GRAM", "GRAM", "1", "Infinity", "0"} << false;
    QTest::newRow("cost not a number") << QStringList{"Flour", "GRAM", "GRAM", "1", "0", "NaN"} << false;
    // clang-format on
}

void InventoryFormRulesTest::ingredientFields()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, valid);
    // The fields are passed by position, so a row needs all six entries in the column's order; a
    // shorter list would be indexed past its end.
    QCOMPARE(hasValidInventoryIngredientFields(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]), valid);
}

// The first argument of the movement validator holds one quantity text per line of the movement.
// It needs at least one line, quantities above zero without commas, and a reason that is more than
// blanks.
void InventoryFormRulesTest::movementAndTransferFields()
{
    const QString reason = QStringLiteral("Delivery");
    QVERIFY(hasValidInventoryMovementFields({QStringLiteral("2")}, reason));
    QVERIFY(!hasValidInventoryMovementFields({}, reason));
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("2")}, QStringLiteral("   ")));
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("0")}, reason));
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("1,000")}, reason));
    // Costs only when asked: blank ones are skipped, money may be grouped, counts must match.
    InventoryMovementCostCheck costs{{QStringLiteral(""), QStringLiteral("1,200")}, true};
    // Two quantities with two costs: the blank cost is passed over and "1,200" is read as money,
    // so the whole is valid.
    QVERIFY(hasValidInventoryMovementFields({QStringLiteral("1"), QStringLiteral("2")}, reason, costs));
    costs.optionalCostsPkr = {QStringLiteral("-1"), QStringLiteral("")};
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("1"), QStringLiteral("2")}, reason, costs));
    costs.optionalCostsPkr = {QStringLiteral("Infinity"), QStringLiteral("")};
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("1"), QStringLiteral("2")}, reason, costs));
    // One cost for two quantities fails although the cost itself is fine, because costs are
    // matched to lines by position.
    costs.optionalCostsPkr = {QStringLiteral("5")};
    QVERIFY(!hasValidInventoryMovementFields({QStringLiteral("1"), QStringLiteral("2")}, reason, costs));
    // The same mismatched list passes once the check is switched off, which shows the costs are
    // then not looked at, not even their count.
    costs.validateOptionalCosts = false;
    QVERIFY(hasValidInventoryMovementFields({QStringLiteral("1"), QStringLiteral("2")}, reason, costs));
    // Transfers: exactly the available quantity is allowed; more only with negative stock.
    QVERIFY(hasValidInventoryTransferFields(false, {5.0}, {QStringLiteral("5")}, reason));
    // 5.5 is asked for with 5.0 on hand. The next line repeats it with negative stock allowed, and
    // only that flag turns the answer round.
    QVERIFY(!hasValidInventoryTransferFields(false, {5.0}, {QStringLiteral("5.5")}, reason));
    QVERIFY(hasValidInventoryTransferFields(true, {5.0}, {QStringLiteral("5.5")}, reason));
    // An infinite available amount would let through whatever quantity is asked, so it is refused
    // when stock may not go negative.
    QVERIFY(!hasValidInventoryTransferFields(false, {qInf()}, {QStringLiteral("1")}, reason));
    // Two available amounts against one quantity fail even with negative stock allowed: that flag
    // lifts the limit on the amount, not the need for matching lists.
    QVERIFY(!hasValidInventoryTransferFields(true, {5.0, 1.0}, {QStringLiteral("1")}, reason));
}

void InventoryFormRulesTest::unitRules()
{
    // The arguments are base unit, then purchase unit, and the result is how many base units one
    // purchase unit holds. Blanks and letter case are ignored here.
    QCOMPARE(standardPurchaseToBaseFactor(QStringLiteral(" gram "), QStringLiteral("kilogram")), 1000.0);
    QCOMPARE(standardPurchaseToBaseFactor(QStringLiteral("GRAM"), QStringLiteral("GRAM")), 1.0);
    QCOMPARE(standardPurchaseToBaseFactor(QStringLiteral("EACH"), QStringLiteral("DOZEN")), 12.0);
    QCOMPARE(standardPurchaseToBaseFactor(QString(), QString()), std::nullopt);
    // The reversed pair gives no factor instead of 0.001: a purchase unit smaller than the base
    // unit has no standard conversion.
    QCOMPARE(standardPurchaseToBaseFactor(QStringLiteral("KILOGRAM"), QStringLiteral("GRAM")), std::nullopt);
    const QStringList accepted{QStringLiteral("KILOGRAM"), QStringLiteral("GRAM"), QStringLiteral("LITER")};
    // The result keeps the order of the accepted list and drops units of another family, so LITER
    // goes and KILOGRAM stays ahead of GRAM.
    QCOMPARE(inventoryUnitsFor(QStringLiteral("GRAM"), accepted), (QStringList{QStringLiteral("KILOGRAM"), QStringLiteral("GRAM")}));
    QCOMPARE(inventoryUnitsFor(QStringLiteral("PACK"), accepted), QStringList());
    // A unit without relatives, such as PACK, is offered only when the accepted list itself names
    // it; the line before shows the empty result otherwise.
    QCOMPARE(inventoryUnitsFor(QStringLiteral("PACK"), accepted + QStringList{QStringLiteral("PACK")}),
             QStringList{QStringLiteral("PACK")});
    // Unlike the factor lookup above, this one matches the base unit exactly, so callers must pass
    // the upper-case code.
    QCOMPARE(inventoryUnitsFor(QStringLiteral("gram"), accepted), QStringList());
    // A quantity of exactly 1 gives the singular, and leaving the quantity out gives the plural.
    // "Each" and "Fluid Ounce" below stay without an ending even then.
    QCOMPARE(inventoryUnitLabel(QStringLiteral("DOZEN"), 1.0), QStringLiteral("Dozen"));
    QCOMPARE(inventoryUnitLabel(QStringLiteral("DOZEN")), QStringLiteral("Dozens"));
    QCOMPARE(inventoryUnitLabel(QStringLiteral(" each ")), QStringLiteral("Each"));
    QCOMPARE(inventoryUnitLabel(QStringLiteral("GRAM"), 2.0), QStringLiteral("Grams"));
    QCOMPARE(inventoryUnitLabel(QStringLiteral("FLUID_OUNCE")), QStringLiteral("Fluid Ounce"));
}

// The ingredient dialog's inputs and bodies, settings and the ingredient delete over the fake
// back end, and the forms drawn offscreen.
class InventoryFormsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ingredientFormBodies();
    void ingredientSavedThroughTheRunner();
    void settingsTextsAndSaves();
    void deletesAnIngredient_data();
    void deletesAnIngredient();
    void rendersTheForms();
    void ingredientNumbersAreSaidUnderTheField_data();
    void ingredientNumbersAreSaidUnderTheField();
    void ingredientDialogStaysPutAsProblemsShow_data();
    void ingredientDialogStaysPutAsProblemsShow();

private:
    std::unique_ptr<InventoryScreenModel> loadedModel();

    // The services hold plain pointers into the session and the connectivity fake, so cleanup()
    // resets these three by hand, after unhooking them, and does not leave it to the destructor.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<service_test::ServiceSession> m_session;
    std::unique_ptr<FakeConnectivity> m_connectivity;
};

// QtTest runs this before each test function and again before each data row, so every row starts
// with fresh fakes and no recorded requests.
void InventoryFormsTest::init()
{
    AppMotion::setAnimationsEnabled(false);
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->start());
    ApiHandler::setBaseUrlForTesting(m_backend->baseUrl());
    m_session = std::make_unique<service_test::ServiceSession>();
    m_connectivity = std::make_unique<FakeConnectivity>();
    // A plain pointer is handed over here, so m_connectivity must stay alive until cleanup() sets
    // the instance back to null.
    ConnectivitySource::setInstance(m_connectivity.get());
    // The services are singletons that outlive a test, so branches and brands loaded by an earlier
    // one have to be dropped before this one loads.
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    InventorySyncService::instance().setStore(&m_session->prefs);
    m_backend->on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", "/api/v1/menu/branches/me",
                  FakeBackend::json(200, R"({"branches":[{"id":")" + kFormBranch.toUtf8() + R"(","name":"Gulberg"}]})"));
    // The accepted units listed here decide the choices the form tests expect. KILOGRAM is
    // accepted but is no base unit, so it can turn up only as a purchase unit.
    m_backend->on("GET", formInv("/metadata"),
                  FakeBackend::json(200, R"({"baseUnits":["GRAM","MILLILITER","EACH"],"acceptedUnits":["GRAM","KILOGRAM","MILLILITER","LITER","EACH","DOZEN"],"deductionTriggers":["ORDER_PLACED","ORDER_ACCEPTED","ORDER_READY"]})"));
    m_backend->on("GET", formInv("/recipes"), FakeBackend::json(200, "[]"));
    // Flour is first in the list and has a standard factor, a SKU and version 4; the save, delete
    // and dialog tests use it through ingredients().first(). Eggs has no SKU and is inactive,
    // which covers the "No SKU" text.
    m_backend->on("GET", formInv("/ingredients"),
                  FakeBackend::json(200, R"([{"id":"i1","name":"Flour","sku":"FL-01","baseUnit":"GRAM","purchaseUnit":"KILOGRAM","purchaseToBaseFactor":1000,"version":4},{"id":"i2","name":"Eggs","baseUnit":"EACH","purchaseUnit":"DOZEN","purchaseToBaseFactor":12,"active":false}])"));
    // Version 7 must come back as expectedVersion in the settings writes. The reply leaves out
    // deductionTrigger on purpose for those tests: the bodies they expect carry the default,
    // ORDER_ACCEPTED.
    m_backend->on("GET", formBranch("/settings"),
                  FakeBackend::json(200, R"({"enabled":false,"allowNegativeStock":false,"autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"version":7})"));
    m_backend->on("GET", formBranch("/stock"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", formBranch("/ledger"), FakeBackend::json(200, R"({"content":[]})"));
    m_backend->on("GET", formBranch("/alerts"), FakeBackend::json(200, "[]"));
    m_backend->on("GET", formBranch("/usage"), FakeBackend::json(200, R"({"ingredients":[]})"));
    m_backend->on("GET", formBranch("/sync/changes"), FakeBackend::json(200, R"({"changes":[]})"));
    m_session->signIn();
    BranchService::instance().setSelectedBranchIdForApi(kFormBranch);
}

// Takes down what init() set up in an order that matters: queued work runs first, then the
// services let go of the fakes, and only then are the fakes destroyed.
void InventoryFormsTest::cleanup()
{
    service_test::flush();
    BranchService::instance().clearRuntimeState();
    RestaurantBrandService::instance().clearRuntimeState();
    // The store is a member of the session, so the sync service must drop its pointer before
    // m_session is reset below.
    InventorySyncService::instance().setStore(nullptr);
    ConnectivitySource::setInstance(nullptr);
    m_connectivity.reset();
    m_session.reset();
    ApiHandler::setBaseUrlForTesting(std::nullopt);
    m_backend.reset();
    // The animation switch is process-wide, so it is put back for tests that run after this one.
    AppMotion::setAnimationsEnabled(true);
}

// Returns a model that has finished its first load. The menu source is set before ensureBranch()
// starts loading, so that the load uses the empty stubs and asks for no menu.
std::unique_ptr<InventoryScreenModel> InventoryFormsTest::loadedModel()
{
    auto model = std::make_unique<InventoryScreenModel>();
    InventoryScreenModel::MenuSource menu;
    menu.items = formNoItems;
    menu.categories = formNoCategories;
    model->setMenuSource(std::move(menu));
    model->ensureBranch();
    // Spins the event loop for up to ten seconds until both loading flags are down. A timeout
    // aborts with qFatal because QVERIFY returns without a value and cannot be used in a function
    // that must return one.
    if (!QTest::qWaitFor([&] { return !model->loading() && !model->ingredientsLoading(); }, 10000))
        qFatal("the inventory never loaded");
    return model;
}

// Exercises the form object alone; the loaded model only supplies the metadata for its unit lists.
// Nothing is sent, and the bodies are compared as text.
void InventoryFormsTest::ingredientFormBodies()
{
    auto model = loadedModel();
    // A new ingredient with only a name.
    InventoryIngredientForm created(model->metadata(), std::nullopt);
    QVERIFY(!created.canSave());
    created.setName(QStringLiteral("  Salt "));
    QVERIFY(created.canSave());
    // The name is trimmed, the untouched SKU goes out as null, and both units start at EACH even
    // though GRAM comes first in the metadata.
    QCOMPARE(bodyText(created.body(QStringLiteral("b-1"))),
             QByteArray(R"({"sku":null,"name":"Salt","description":"","baseUnit":"EACH","purchaseUnit":"EACH",)"
                        R"("purchaseToBaseFactor":1.0,"defaultLowStockThreshold":0.0,"costPerBaseUnitMinor":0.0,)"
                        R"("active":true,"brandId":"b-1"})"));
    QVERIFY(bodyText(created.body(std::nullopt)).endsWith(R"("brandId":null})"));

    // The standard factor follows the units and locks the field.
    created.chooseBaseUnit(QStringLiteral("GRAM"));
    // Picking a base unit moves the purchase unit to the same one, since the old EACH does not
    // belong to the gram family. The factor follows to 1.
    QCOMPARE(created.purchaseUnit(), QStringLiteral("GRAM"));
    QCOMPARE(created.factorText(), QStringLiteral("1"));
    QCOMPARE(created.purchaseUnitChoices(), (QStringList{QStringLiteral("GRAM"), QStringLiteral("KILOGRAM")}));
    created.choosePurchaseUnit(QStringLiteral("KILOGRAM"));
    QCOMPARE(created.factorText(), QStringLiteral("1000"));
    QVERIFY(created.factorLocked());
    // With a standard factor in force the setter is ignored, so the typed 5 never replaces 1000.
    created.setFactorText(QStringLiteral("5"));
    QCOMPARE(created.factorText(), QStringLiteral("1000"));
    created.choosePurchaseUnit(QStringLiteral("GRAM"));
    QCOMPARE(created.factorText(), QStringLiteral("1"));
    created.setCostText(QStringLiteral("0.125"));
    // 0.125 rupees times 100 are 12.5 paisa, sent with the fraction kept.
    QVERIFY(bodyText(created.body(std::nullopt)).contains(R"("costPerBaseUnitMinor":12.5)"));
    created.setCostText(QStringLiteral("1,250.5"));
    QVERIFY(bodyText(created.body(std::nullopt)).contains(R"("costPerBaseUnitMinor":125050.0)"));
    // Inputs that stopped reading as numbers give no body.
    created.setThresholdText(QStringLiteral("-1"));
    QVERIFY(!created.canSave());
    // body() applies the same checks as canSave(), so an invalid form cannot produce something to
    // send.
    QCOMPARE(created.body(std::nullopt), std::nullopt);

    // Editing: prefills read back unchanged (small factors, long thresholds, fractional paisa).
    const InventoryIngredient stored = formIngredient(
        R"({"id":"i9","name":"Saffron","sku":"","baseUnit":"GRAM","purchaseUnit":"PINCH","purchaseToBaseFactor":0.0004,)"
        R"("defaultLowStockThreshold":1.234567,"costPerBaseUnitMinor":12.5,"active":false,"version":9})");
    InventoryIngredientForm edited(model->metadata(), stored);
    // A prefill must read back as the stored value, or saving without an edit would change it.
    // Hence 0.0004 appears in full, without an exponent or rounding to 0.
    QCOMPARE(edited.factorText(), QStringLiteral("0.0004"));
    QCOMPARE(edited.thresholdText(), QStringLiteral("1.234567"));
    // The stored 12.5 paisa are shown in rupees: 12.5 / 100 = 0.125.
    QCOMPARE(edited.costText(), QStringLiteral("0.125"));
    QVERIFY(!edited.factorLocked());
    // The stored unit outside the family shows as the current choice until another is picked.
    QCOMPARE(edited.purchaseUnitChoices().first(), QStringLiteral("PINCH"));
    // An edit sends a different body from a new ingredient: baseUnit and brandId are left out,
    // even though a brand is passed in, and expectedVersion carries the stored version 9. The
    // stored empty SKU becomes null.
    QCOMPARE(bodyText(edited.body(QStringLiteral("b-1"))),
             QByteArray(R"({"sku":null,"name":"Saffron","description":"","purchaseUnit":"PINCH",)"
                        R"("purchaseToBaseFactor":0.0004,"defaultLowStockThreshold":1.234567,)"
                        R"("costPerBaseUnitMinor":12.5,"active":false,"expectedVersion":9})"));
    // GRAM and KILOGRAM have a standard factor, so the stored 0.0004 gives way to 1000 and PINCH
    // can no longer be chosen.
    edited.choosePurchaseUnit(QStringLiteral("KILOGRAM"));
    QVERIFY(!edited.purchaseUnitChoices().contains(QStringLiteral("PINCH")));
    QCOMPARE(edited.factorText(), QStringLiteral("1000"));
    // A pair with a standard factor shows and sends it, whatever was stored.
    InventoryIngredientForm standard(model->metadata(),
                                     formIngredient(R"({"id":"i1","name":"Flour","baseUnit":"GRAM","purchaseUnit":"KILOGRAM","purchaseToBaseFactor":950})"));
    // 950 was stored for a pair whose standard factor is 1000, and the form shows the standard
    // one.
    QCOMPARE(standard.factorText(), QStringLiteral("1000"));
}

// Sends form bodies through the model's saveIngredient(). Its second argument decides the request:
// none creates with POST, an ingredient updates that one with PUT.
void InventoryFormsTest::ingredientSavedThroughTheRunner()
{
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    m_backend->on("POST", formInv("/ingredients"), FakeBackend::json(201, R"({"id":"i3","name":"Salt"})"));
    m_backend->on("PUT", formInv("/ingredients/i1"), FakeBackend::json(409, R"({"message":"Ingredient changed."})"));
    InventoryIngredientForm created(model->metadata(), std::nullopt);
    created.setName(QStringLiteral("Salt"));
    runTaskVoid(model->saveIngredient(created.body(std::nullopt), std::nullopt));
    // takeFirst() also removes the message, so the next takeFirst() sees the outcome of the next
    // save and not this one.
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Ingredient created."));
    bool sawPost = false;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "POST" && request.path == formInv("/ingredients")) {
            sawPost = true;
            QCOMPARE(request.query, QByteArray("branchId=") + kFormBranch.toUtf8());
            QVERIFY(request.body.startsWith(R"({"sku":null,"name":"Salt")"));
        }
    }
    QVERIFY(sawPost);
    InventoryIngredientForm edited(model->metadata(), model->ingredients().first());
    runTaskVoid(model->saveIngredient(edited.body(std::nullopt), model->ingredients().first()));
    // On a 409 the server's own sentence is kept and the fixed advice is appended to it.
    QCOMPARE(messages.takeFirst().at(0).toString(),
             QStringLiteral("Ingredient changed. Latest inventory data has been loaded; review it before retrying."));
    // A missing body is how the form reports invalid input, and the model answers it with a
    // message about the fields.
    runTaskVoid(model->saveIngredient(std::nullopt, std::nullopt));
    QCOMPARE(messages.takeFirst().at(0).toString(), QStringLiteral("Check the ingredient name and numeric values."));
}

// Checks the card's wording for settings, then one write from start to finish: the switch while it
// runs, and the body that was sent.
void InventoryFormsTest::settingsTextsAndSaves()
{
    InventoryBranchSettings settings = InventoryBranchSettings::fromMap(parseJson("{}")->as_object());
    InventorySettingsTexts texts = InventorySettingsTexts::of(settings);
    // Settings parsed from an empty object show the defaults. The next block sets all four to the
    // opposite, so each text is seen both ways.
    QCOMPARE((QStringList{texts.deduction, texts.cancellation, texts.alerts, texts.negative}),
             (QStringList{QStringLiteral("On acceptance"), QStringLiteral("Restore stock"), QStringLiteral("On"),
                          QStringLiteral("Blocked")}));
    settings = InventoryBranchSettings::fromMap(
        parseJson(R"({"deductionTrigger":"ORDER_PLACED","autoRestoreOnCancel":false,"lowStockAlertsEnabled":false,"allowNegativeStock":true})")
            ->as_object());
    texts = InventorySettingsTexts::of(settings);
    QCOMPARE((QStringList{texts.deduction, texts.cancellation, texts.alerts, texts.negative}),
             (QStringList{QStringLiteral("On order placed"), QStringLiteral("Keep deducted"), QStringLiteral("Off"),
                          QStringLiteral("Allowed")}));
    QCOMPARE(inventoryDeductionTriggerLabel(QStringLiteral("ORDER_READY")), QStringLiteral("When order is accepted"));
    QCOMPARE(inventoryDeductionTriggerLabel(QStringLiteral("ORDER_PLACED")), QStringLiteral("When order is placed"));

    auto model = loadedModel();
    m_backend->on("PUT", formBranch("/settings"), FakeBackend::json(200, R"({"enabled":true,"version":8})"));
    // The switch: enabled flipped, the four others as they are, the version held.
    InventorySettingsCard card(model.get());
    auto *pill = card.findChild<ActiveTogglePill *>(QStringLiteral("inventory-settings-switch"));
    QVERIFY(pill && pill->isTapEnabled());
    InventoryBranchSettingsChanges flip;
    flip.enabled = true;
    // The change goes straight to the model, and Running holds the unfinished task so the test can
    // look at the busy state before the answer arrives.
    service_test::Running<void> saving(model->updateSettings(flip));
    service_test::flush();
    QVERIFY(model->busy());
    card.refresh();
    // Widgets released with deleteLater() are still found as children until their deferred delete
    // runs. Forcing it here makes the next findChild() return the current pill and not a discarded
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The earlier pointer may refer to a pill that refresh() replaced, so it is looked up again.
    pill = card.findChild<ActiveTogglePill *>(QStringLiteral("inventory-settings-switch"));
    QVERIFY(pill->isLoading() && !pill->isTapEnabled());
    QTRY_VERIFY(saving.done());
    QByteArray sent;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "PUT")
            sent = request.body;
    }
    // Only enabled differs from the loaded settings. The other four fields are sent as they were,
    // so the request holds the complete settings and not just the change.
    QCOMPARE(sent, QByteArray(R"({"enabled":true,"deductionTrigger":"ORDER_ACCEPTED","allowNegativeStock":false,)"
                              R"("autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"expectedVersion":7})"));
    QVERIFY(!model->busy());
}

// Each row scripts both sides: the server's answers to successive DELETE requests and the user's
// answers to successive questions. The remaining columns give the number of questions, the query
// strings sent, the first message and whether the data was loaded again.
void InventoryFormsTest::deletesAnIngredient_data()
{
    QTest::addColumn<QList<QByteArray>>("answers"); // status|body per delete request
    QTest::addColumn<QList<bool>>("confirmations");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reloaded");
    const QString plain = QStringLiteral("branchId=") + kFormBranch;
    const QString forced = plain + QStringLiteral("&force=true");
    QTest::newRow("plain") << QList<QByteArray>{"204|"} << QList<bool>{true} << 1 << QStringList{plain}
                           << "Ingredient deleted." << true;
    // Saying no to the first question ends it there: no request, no message, no reload. The 204 is
    // registered but stays unused.
    QTest::newRow("first confirmation cancelled") << QList<QByteArray>{"204|"} << QList<bool>{false} << 1 << QStringList{}
                                                  << "" << false;
    // A 409 whose message mentions a recipe, in either letter case, leads to a second question; a
    // yes repeats the delete with force=true.
    QTest::newRow("409 naming a recipe, forced")
        << QList<QByteArray>{R"(409|{"message":"Ingredient is used by RECIPE Zinger"})", "204|"} << QList<bool>{true, true}
        << 2 << QStringList{plain, forced} << "Ingredient deleted." << true;
    QTest::newRow("409 naming a recipe, second confirmation cancelled")
        << QList<QByteArray>{R"(409|{"message":"Used by a recipe"})"} << QList<bool>{true, false} << 2
        << QStringList{plain} << "" << false;
    // A 409 for another reason is not retried. Its message is shown and the data is loaded again,
    // since the conflict suggests the screen is out of date.
    QTest::newRow("409 without a recipe")
        << QList<QByteArray>{R"(409|{"message":"Stock still on hand"})"} << QList<bool>{true} << 1 << QStringList{plain}
        << "Stock still on hand" << true;
    // The forced attempt also fails with a message naming a recipe, yet no third question follows:
    // force is offered once.
    QTest::newRow("forced delete fails")
        << QList<QByteArray>{R"(409|{"message":"Used by a recipe"})", R"(409|{"message":"Recipe is locked"})"}
        << QList<bool>{true, true} << 2 << QStringList{plain, forced} << "Recipe is locked" << true;
    // A failure other than a conflict shows its message but does not reload.
    QTest::newRow("other failure") << QList<QByteArray>{R"(500|{"message":"Server down"})"} << QList<bool>{true} << 1
                                   << QStringList{plain} << "Server down" << false;
}

void InventoryFormsTest::deletesAnIngredient()
{
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QList<bool>, confirmations);
    QFETCH(int, asked);
    QFETCH(QStringList, queries);
    QFETCH(QString, message);
    QFETCH(bool, reloaded);
    QList<FakeBackend::Reply> replies;
    for (const QByteArray &answer : answers) {
        // Splits at the first bar: 409|{"message":...} becomes status 409 and the JSON after it,
        // while "204|" leaves an empty body.
        const qsizetype bar = answer.indexOf('|');
        replies.append(FakeBackend::json(answer.left(bar).toInt(), answer.mid(bar + 1)));
    }
    m_backend->onSequence("DELETE", formInv("/ingredients/i1"), replies);
    auto model = loadedModel();
    QSignalSpy messages(model.get(), &InventoryScreenModel::message);
    // Counted after the first load, so a higher number later means the delete made the model read
    // the stock again.
    const int stockReads = m_backend->count("GET", formBranch("/stock"));
    auto questions = std::make_shared<QStringList>();
    auto answersLeft = std::make_shared<QList<bool>>(confirmations);
    // A coroutine lambda reads its captures from the closure object, so confirm has to outlive the
    // run below. The lists sit behind shared pointers so that copies of the callback and this test
    // see the same ones.
    InventoryScreenModel::Confirm confirm = [questions, answersLeft](QString title, QString) -> QCoro::Task<bool> {
        questions->append(title);
        // A question beyond the scripted ones is answered with no, so an unexpected extra one ends
        // the delete and shows up in the count checked below.
        const bool answer = answersLeft->isEmpty() ? false : answersLeft->takeFirst();
        co_return answer;
    };
    runTaskVoid(model->deleteIngredient(model->ingredients().first(), confirm));
    QCOMPARE(questions->size(), asked);
    QCOMPARE(questions->first(), QStringLiteral("Delete Flour?"));
    if (asked > 1)
        QCOMPARE(questions->at(1), QStringLiteral("Remove ingredient from every recipe?"));
    QStringList sent;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "DELETE")
            sent.append(QString::fromUtf8(request.query));
    }
    QCOMPARE(sent, queries);
    QCOMPARE(messages.isEmpty() ? QString() : messages.first().at(0).toString(), message);
    QCOMPARE(m_backend->count("GET", formBranch("/stock")) > stockReads, reloaded);
    QVERIFY(!model->busy());

    // While a write runs, a delete is dropped after its first question.
    if (QByteArray(QTest::currentDataTag()) == "plain") {
        // Sets the busy flag as a running write would. The question is answered with yes, yet the
        // request count must stay at the 1 from the first delete.
        model->setBusy(true);
        answersLeft->append(true);
        runTaskVoid(model->deleteIngredient(model->ingredients().first(), confirm));
        QCOMPARE(m_backend->count("DELETE", formInv("/ingredients/i1")), 1);
        model->setBusy(false);
    }
}

// Shows the real screen in a window without a display, walks through the ingredients tab and two
// dialogs, and saves pictures along the way. Checks on texts and requests go with the pictures.
void InventoryFormsTest::rendersTheForms()
{
    // Fixes the layout to desktop whatever the window size suggests. The setting is process-wide
    // and is released at the end.
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 860);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 860);
    auto *model = new InventoryScreenModel;
    InventoryScreenModel::MenuSource menu;
    menu.items = formNoItems;
    menu.categories = formNoCategories;
    model->setMenuSource(std::move(menu));
    auto *screen = new InventoryScreen(model, nullptr);
    // The model was created without an owner. Making the screen its parent ties its life to the
    // widget that uses it.
    model->setParent(screen);
    navigator->push(screen);
    window.show();
    model->start();
    QTRY_COMPARE(screen->bodyState(), QStringLiteral("ready"));
    QTRY_VERIFY(screen->findChild<InventorySettingsCard *>() && screen->findChild<InventorySettingsCard *>()->isVisible());
    model->selectTab(InventoryScreenModel::ingredientsTab);
    QTRY_VERIFY(qobject_cast<InventoryIngredientsTab *>(screen->tabContent()));
    auto *tab = qobject_cast<InventoryIngredientsTab *>(screen->tabContent());
    QCOMPARE(tab->listModel()->rowCount(), 2);
    // The detail line reads SKU, purchase unit, factor and base unit. The factor keeps one
    // decimal, so 1000 appears as 1000.0.
    QCOMPARE(InventoryIngredientListModel::detailOf(model->ingredients().first()),
             QStringLiteral("FL-01 \u2022 Kilogram \u00D7 1000.0 \u2192 Gram"));
    QCOMPARE(InventoryIngredientListModel::detailOf(model->ingredients().at(1)),
             QStringLiteral("No SKU \u2022 Dozen \u00D7 12.0 \u2192 Each"));
    saveScreenshot(&window, QStringLiteral("inventory/ingredients"));

    // The row's edit area opens the dialog for it.
    tab->list()->onEdit(model->ingredients().first());
    InventoryIngredientDialog *dialog = nullptr;
    // The dialog opens asynchronously, so the lookup is repeated until it exists and is visible.
    // The assignment inside the macro leaves the pointer set for the lines below.
    QTRY_VERIFY((dialog = window.findChild<InventoryIngredientDialog *>()) && dialog->isVisible());
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("inventory-ingredient-factor"))->text(), QStringLiteral("1000"));
    // Flour is bought by the kilogram and kept in grams, a pair with a standard factor, so its
    // field shows 1000 and takes no typing.
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("inventory-ingredient-factor"))->isReadOnly());
    saveScreenshot(&window, QStringLiteral("inventory/ingredient-dialog"));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("inventory-ingredient-name"));
    name->setText(QString());
    // setText() does not emit textEdited, which stands for typing by the user, so it is emitted by
    // hand to let the form see the empty name.
    Q_EMIT name->textEdited(QString());
    QVERIFY(!dialog->isSaveEnabled());
    dialog->reject();
    QTRY_VERIFY(!window.findChild<InventoryIngredientDialog *>());

    // Run detached because the test itself has to press the dialog's button; waiting for the task
    // here would keep it from getting that far.
    runDetached(InventorySettingsCard::editSettings(screen, model), "test: behaviour dialog");
    InventoryFormDialog *behaviour = nullptr;
    QTRY_VERIFY((behaviour = window.findChild<InventoryFormDialog *>(QStringLiteral("inventory-behavior-dialog")))
                && behaviour->isVisible());
    saveScreenshot(&window, QStringLiteral("inventory/behavior-dialog"));
    // Saving it unchanged sends the whole body with the version.
    m_backend->on("PUT", formBranch("/settings"), FakeBackend::json(200, R"({"enabled":false,"version":8})"));
    QTest::mouseClick(behaviour->findChild<QWidget *>(QStringLiteral("inventory-form-save")), Qt::LeftButton);
    QTRY_COMPARE(m_backend->count("PUT", formBranch("/settings")), 1);
    QByteArray sent;
    for (const FakeBackend::RecordedRequest &request : m_backend->requests()) {
        if (request.method == "PUT")
            sent = request.body;
    }
    // Nothing was touched, and still all five settings go out with version 7. The trigger is the
    // default, because the loaded reply had none.
    QCOMPARE(sent, QByteArray(R"({"enabled":false,"deductionTrigger":"ORDER_ACCEPTED","allowNegativeStock":false,)"
                              R"("autoRestoreOnCancel":true,"lowStockAlertsEnabled":true,"expectedVersion":7})"));
    FormFactorRules::setForced(std::nullopt);
}

// Each row gives the message expected under a quantity that must be above zero, under one that may
// be zero, and under an amount. An empty string means there is nothing to complain about.
void InventoryFormRulesTest::numberProblems_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("aboveZero");
    QTest::addColumn<QString>("zeroOrMore");
    QTest::addColumn<QString>("money");
    const QString commas = QStringLiteral("Write the number without commas, e.g. 1000.");
    const QString number = QStringLiteral("Enter a number, e.g. 2.5.");
    const QString rupees = QStringLiteral("Enter an amount in rupees, e.g. 250.");
    const QString positive = QStringLiteral("Enter a number above 0.");
    const QString notNegative = QStringLiteral("Enter 0 or more.");
    // clang-format off
    QTest::newRow("grouped") << "1,000" << commas << commas << "";
    // The same -5 is worded by the rule of the field: "above 0" where zero is refused, "0 or more"
    // where it is allowed.
    QTest::newRow("negative") << "-5" << positive << notNegative << notNegative;
    QTest::newRow("letters") << "abc" << number << number << rupees;
    QTest::newRow("zero") << "0" << positive << "" << "";
    QTest::newRow("infinity") << "Infinity" << number << number << rupees;
    // The advice about commas appears only if dropping them would leave a number. "1,0a0" without
    // its comma is still no number, so it gets the general message.
    QTest::newRow("grouped letters") << "1,0a0" << number << number << rupees;
    QTest::newRow("fine") << " 2.5 " << "" << "" << "";
    // The quantity reader gives no value for an empty field, but no problem is worded for it, so a
    // form that has just been opened is not covered in complaints.
    QTest::newRow("empty: nothing to say yet") << "  " << "" << "" << "";
    // clang-format on
}

void InventoryFormRulesTest::numberProblems()
{
    QFETCH(QString, text);
    QFETCH(QString, aboveZero);
    QFETCH(QString, zeroOrMore);
    QFETCH(QString, money);
    QCOMPARE(inventoryQuantityProblem(text, InventoryNumberRule::aboveZero).value_or(QString()), aboveZero);
    QCOMPARE(inventoryQuantityProblem(text, InventoryNumberRule::zeroOrMore).value_or(QString()), zeroOrMore);
    QCOMPARE(inventoryMoneyProblem(text).value_or(QString()), money);
}

// Takes one or two bad inputs per number field, plus a grouped cost that must be accepted in
// silence.
void InventoryFormsTest::ingredientNumbersAreSaidUnderTheField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("factor grouped") << "inventory-ingredient-factor"
                                    << "1,000"
                                    << "Write the number without commas, e.g. 1000.";
    QTest::newRow("factor zero") << "inventory-ingredient-factor"
                                 << "0"
                                 << "Enter a number above 0.";
    QTest::newRow("threshold negative") << "inventory-ingredient-threshold"
                                        << "-5"
                                        << "Enter 0 or more.";
    QTest::newRow("cost letters") << "inventory-ingredient-cost"
                                  << "abc"
                                  << "Enter an amount in rupees, e.g. 250.";
    QTest::newRow("cost grouped reads") << "inventory-ingredient-cost"
                                        << "1,000"
                                        << "";
}

// A number the ingredient cannot take is explained under its field, not only by a grey "Save".
void InventoryFormsTest::ingredientNumbersAreSaidUnderTheField()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, said);
    auto model = loadedModel();
    // The dialog takes the form as its child.
    auto *form = new InventoryIngredientForm(model->metadata(),
                                             formIngredient(R"({"id":"i9","name":"Saffron","baseUnit":"GRAM","purchaseUnit":"PINCH",)"
                                                            R"("purchaseToBaseFactor":0.0004,"version":9})"));
    InventoryIngredientDialog dialog(form);
    dialog.resize(560, 700);
    dialog.show();
    auto *edit = dialog.findChild<QLineEdit *>(field);
    QVERIFY(edit && !edit->isReadOnly());
    // Relies on the line edit sitting directly inside its InventoryFormField, the widget that
    // holds the problem line. A wrapper in between would make this cast give null.
    auto *holder = qobject_cast<InventoryFormField *>(edit->parentWidget());
    QVERIFY(holder);
    QCOMPARE(holder->shownProblem(), std::nullopt);
    // Selecting the prefill first makes the typed text replace it. Key clicks go through the
    // edit's normal input path, unlike setText().
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // The text must arrive whole: if the field filtered characters, "1,000" or "abc" would never
    // reach the check being tested.
    QCOMPARE(edit->text(), text);
    QCOMPARE(holder->shownProblem().value_or(QString()), said);
    // Links the two signals: "Save" is off exactly when a problem is shown, so the accepted
    // grouped cost leaves it on.
    QCOMPARE(dialog.isSaveEnabled(), said.isEmpty());
    saveScreenshot(&dialog, QStringLiteral("inventory/ingredient-number-") + QString::fromLatin1(QTest::currentDataTag()));
}

void InventoryFormsTest::ingredientDialogStaysPutAsProblemsShow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("edit"); // an ingredient bought in a unit without a standard factor
    QTest::addColumn<QStringList>("fields");
    const QStringList numbers{QStringLiteral("inventory-ingredient-threshold"), QStringLiteral("inventory-ingredient-cost")};
    // The factor joins the fields only in the edit rows, whose GRAM and PINCH pair has no standard
    // factor and so leaves the field editable.
    const QStringList all = QStringList{QStringLiteral("inventory-ingredient-factor")} + numbers;
    QTest::newRow("new, console window") << QSize(1100, 700) << false << numbers;
    QTest::newRow("edit, console window") << QSize(1100, 700) << true << all;
    QTest::newRow("new, 1600 x 900") << QSize(1600, 900) << false << numbers;
    QTest::newRow("edit, every row shows") << QSize(1100, 1400) << true << all;
}

// The ingredient dialog stays where it opened while the problems under its number fields come
// and go, and so does every row of its form: the place the user aims at never moves under the
// pointer. Each field is scrolled into view and clicked as by hand, a number it cannot take is
// typed and "Save" pressed (it takes none), then the number is put right.
void InventoryFormsTest::ingredientDialogStaysPutAsProblemsShow()
{
    QFETCH(QSize, window);
    QFETCH(bool, edit);
    QFETCH(QStringList, fields);
    auto model = loadedModel();
    // Declared after the model, so the host and the widgets in it are destroyed before the model
    // they use.
    QWidget host;
    host.resize(window);
    auto *navigator = new AppNavigator(&host);
    navigator->setGeometry(QRect(QPoint(), window));
    auto *page = new QWidget;
    navigator->push(page);
    host.show();
    // Lets every pending layout pass and the overlay's queued placing of the panel run.
    const auto settle = [] {
        // Handling one layout request can post another for a parent or child, so a single pass
        // might measure positions that are still changing.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    std::optional<InventoryIngredient> ingredient;
    if (edit) {
        ingredient = formIngredient(R"({"id":"i9","name":"Saffron","baseUnit":"GRAM","purchaseUnit":"PINCH",)"
                                    R"("purchaseToBaseFactor":0.5,"version":9})");
    }
    runDetached(InventoryIngredientDialog::present(page, model.get(), ingredient), "test: ingredient");
    // A QPointer turns null if the dialog is deleted, so the later check that it is still open can
    // fail cleanly instead of reading freed memory.
    QPointer<InventoryIngredientDialog> dialog;
    QTRY_VERIFY((dialog = host.findChild<InventoryIngredientDialog *>()) && dialog->isVisible());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("inventory-ingredient-name"));
    // A new form has no name, which alone would keep "Save" off. With a name in place, its state
    // depends on the number being tested.
    QTest::keyClicks(name, QStringLiteral("Saffron"));
    QVERIFY(dialog->isSaveEnabled());
    settle();
    auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("inventory-form-scroll"));
    auto *save = dialog->findChild<QWidget *>(QStringLiteral("inventory-form-save"));
    QVERIFY(scroll && save);
    // The dialog, its "Save" and each row of its form, in the window's coordinates.
    const auto places = [&] {
        QList<std::pair<QString, QRect>> found{{QStringLiteral("dialog"), dialog->geometry()},
                                               {QStringLiteral("save"), QRect(save->mapTo(&host, QPoint()), save->size())}};
        const QObjectList rows = scroll->widget()->children();
        for (int i = 0; i < rows.size(); ++i) {
            // The children include the layout object, which is no widget, and rows hidden for now;
            // both are passed over. The index in the label lets a failure name the row that moved.
            if (auto *row = qobject_cast<QWidget *>(rows.at(i)); row && row->isVisible())
                found.append({QStringLiteral("row %1").arg(i), QRect(row->mapTo(&host, QPoint()), row->size())});
        }
        return found;
    };
    // Returns an empty string if nothing moved, otherwise a sentence on the first difference for
    // QVERIFY2 to print. The counts are compared first, so the loop can index both lists together.
    const auto stayed = [&](const QList<std::pair<QString, QRect>> &before, const QString &when) -> QString {
        const QList<std::pair<QString, QRect>> now = places();
        if (now.size() != before.size())
            return when + QStringLiteral(": rows came or went");
        for (int i = 0; i < now.size(); ++i) {
            if (now.at(i) != before.at(i))
                return when + QStringLiteral(": %1 moved from %2 to %3").arg(now.at(i).first, QDebug::toString(before.at(i).second), QDebug::toString(now.at(i).second));
        }
        return QString();
    };
    for (const QString &fieldName : fields) {
        auto *field = dialog->findChild<QLineEdit *>(fieldName);
        QVERIFY(field && !field->isReadOnly());
        auto *holder = qobject_cast<InventoryFormField *>(field->parentWidget());
        QVERIFY(holder);
        // Scrolled into view with the line under it, as the user scrolls to it.
        scroll->ensureWidgetVisible(holder, 0, 0);
        settle();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(20, 10));
        // Taken after scrolling and clicking, which may rightly move the rows. From here on only
        // the problem line changes, so a shift counts as a failure.
        const QList<std::pair<QString, QRect>> before = places();
        field->selectAll();
        // "-1,0a" is no number for either reader, with or without its comma, so one text provokes
        // a problem in all three fields.
        QTest::keyClicks(field, QStringLiteral("-1,0a"));
        QVERIFY(holder->shownProblem());
        QVERIFY(!dialog->isSaveEnabled());
        // Aims at a disabled button: nothing may be saved, and the dialog must still be open
        // afterwards.
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
        QVERIFY(dialog && dialog->isVisible());
        QString moved = stayed(before, fieldName + QStringLiteral(" said its problem"));
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        field->selectAll();
        // 5 suits all the rules in play: above zero for the factor, zero or more for the
        // threshold, and a plain amount for the cost.
        QTest::keyClicks(field, QStringLiteral("5"));
        QVERIFY(!holder->shownProblem());
        QVERIFY(dialog->isSaveEnabled());
        settle();
        moved = stayed(before, fieldName + QStringLiteral(" put right"));
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
    }
    dialog->reject();
    // Waits until the dialog is really gone, so it is not left closing while the host and the
    // model are destroyed at the end of the function.
    QTRY_VERIFY(!host.findChild<InventoryIngredientDialog *>());
}

// Both classes are declared in a .cpp with Q_OBJECT, so the generated .moc has to be included
// below them; without it their meta-object code would be missing at link time.
KORVELIN_TEST(InventoryFormRulesTest)
KORVELIN_TEST(InventoryFormsTest)
#include "inventory_forms_test.moc"

/*
 * Follows tax and charge rules from JSON through labels and sorting to the management page, the
 * editor and the requests that saving or deleting sends. The parsing, label and sorting tests need
 * only JSON. The others first build a TaxPagesFixture, which registers replies, restores a session
 * and loads brands and branches, and then create a model or screen on top of it. Results are read
 * from model state, message signals and the fake backend's recorded requests. Asynchronous work is
 * either run to its end with runTask or polled with the QTRY macros.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/tax_management/charge_editor_model.h"
#include "screen_models/tax_management/tax_management_model.h"
#include "screens/tax_management/charge_editor_screen.h"
#include "screens/tax_management_screen.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kTaxBrandA = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000aa");
const QString kTaxBrandB = QStringLiteral("bbbbbbbb-0000-4000-8000-0000000000bb");
const QByteArray kTaxChargesPath = "/api/v1/admin/order-charges";

// The query string is part of the path that replies and request counts are keyed by, so loads for
// different branches can be told apart.
QByteArray taxChargesOf(const QString &branchId)
{
    return kTaxChargesPath + "?branchId=" + branchId.toUtf8();
}

QString taxShort(QString text)
{
    return text.replace(kBranchA, QStringLiteral("A")).replace(kBranchB, QStringLiteral("B")).replace(kBranchC, QStringLiteral("C"));
}

// Flattens a rule into ten fields joined by bars, so one string comparison covers them all. Empty
// fields keep their place: a line ending in "some||" has neither a branchId nor branchIds.
// Per-method values appear in the order the rule holds them, which the tests rely on.
QString taxRuleLine(const ChargeRuleAdmin &rule)
{
    QStringList values;
    rule.paymentMethodValues.forEach(
        [&values](const QString &code, double value) { values.append(code + u'=' + QString::number(value)); });
    return taxShort(QStringList{rule.id, rule.chargeKind, rule.deductionType, rule.paymentMethod, QString::number(rule.value),
                                values.join(u','), rule.isActive ? "active" : "inactive", rule.applyToAllBranches ? "all" : "some",
                                rule.branchId, rule.branchIds.values().join(u',')}
                        .join(u'|'));
}

// Gulberg and Model Town only. Clifton, kBranchC, is left out on purpose of these lists, so tests
// can use its id as a branch that cannot be found.
QList<Branch> taxVisible()
{
    return {Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Gulberg","brandId":"%2"})").arg(kBranchA, kTaxBrandA).toUtf8())),
            Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Model Town","brandId":"%2"})").arg(kBranchB, kTaxBrandA).toUtf8()))};
}

// Brand A (Gulberg, Model Town) and, when multi-brand, brand B (Clifton); brand A selected.
class TaxPagesFixture : public OrderServicesFixture
{
public:
    // Replies must be registered before the session is restored and the services load, because
    // those loads request them. The brand is selected before the branches are refreshed, and the
    // pending events are handled before the test body starts.
    explicit TaxPagesFixture(bool multiBrand = true, const QString &selected = kBranchA)
    {
        QByteArray brands = "{\"id\":\"" + kTaxBrandA.toUtf8() + "\",\"name\":\"Copper\",\"sortOrder\":1}";
        if (multiBrand)
            brands += ",{\"id\":\"" + kTaxBrandB.toUtf8() + "\",\"name\":\"Lantern\",\"sortOrder\":2}";
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, "{\"content\":[" + brands + "]}"));
        // With a single brand, %5 also becomes brand A, so Clifton then belongs to the same brand
        // as the other two. The five-argument arg() fills all markers in one pass, and %4 is used
        // twice.
        const QByteArray list = QStringLiteral(R"([{"id":"%1","name":"Gulberg","brandId":"%4"},{"id":"%2","name":"Model Town","brandId":"%4"},)"
                                               R"({"id":"%3","name":"Clifton","brandId":"%5"}])")
                                    .arg(kBranchA, kBranchB, kBranchC, kTaxBrandA, multiBrand ? kTaxBrandB : kTaxBrandA)
                                    .toUtf8();
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + list + "}"));
        // The three rules each use a different wire shape: one method with a value, a list of
        // method values, and a map. Two are active and r-old is not, which is where the page's "3
        // charges" and "2 active" come from. No reply is registered here for the other branches'
        // charges.
        backend.on("GET", taxChargesOf(kBranchA),
                   FakeBackend::json(200, QStringLiteral(R"([{"id":"r-fee","name":"Packaging","chargeKind":"FEE","deductionType":"FIXED_PRICE","paymentMethod":"CASH","value":50,"isActive":true,"branchIds":["%1"]},)"
                                                         R"({"id":"r-gst","name":"GST","chargeKind":"TAX","paymentMethodValues":[{"paymentMethod":"ALL","value":16}],"isActive":true,"applyToAllBranches":true},)"
                                                         R"({"id":"r-old","name":"Card deduction","chargeKind":"DEDUCTION","paymentMethodValues":{"CARD":2.5},"isActive":false,"branchIds":["%1","%2"]}])")
                                              .arg(kBranchA, kBranchB)
                                              .toUtf8()));
        // Only r-gst has replies for PUT and DELETE, so tests that update or delete a rule use
        // that id.
        backend.on("POST", kTaxChargesPath, FakeBackend::json(201, R"({"id":"r-new"})"));
        backend.on("PUT", kTaxChargesPath + "/r-gst", FakeBackend::json(200, R"({"id":"r-gst"})"));
        backend.on("DELETE", kTaxChargesPath + "/r-gst", FakeBackend::json(204, ""));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, selected);
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
        runTaskVoid(RestaurantBrandService::instance().selectBrand(kTaxBrandA));
        runTaskVoid(BranchService::instance().refreshBranches());
        QCoreApplication::processEvents();
    }

    // Keeps every recorded request that is not a GET, in recorded order, so a test can show that
    // nothing was sent or inspect the one write. The list is a copy: read from it within the same
    // expression or store it first.
    QList<FakeBackend::RecordedRequest> writes() const
    {
        QList<FakeBackend::RecordedRequest> out;
        for (const auto &request : backend.requests()) {
            if (request.method != "GET")
                out.append(request);
        }
        return out;
    }
};

ChargeRuleAdmin taxRule(const QByteArray &json)
{
    return ChargeRuleAdmin::fromApi(obj(json));
}

} // namespace

class TaxPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void readsRules_data();
    void readsRules();
    void labelsRules_data();
    void labelsRules();
    void sortsRules();
    void pageReplacesUnknownBranch();
    void pageShowsAccessCard();
    void pageConfirmsAfterEditor();
    void editorStopsBeforeSending_data();
    void editorStopsBeforeSending();
    void editorSendsTargets_data();
    void editorSendsTargets();
    void editorDeletesAndCloses();
    void render_data();
    void render();
};

// Each row pairs one JSON form with the flattened line expected from it. In the first row ALL
// spreads the value 5 over CASH, ONLINE and CARD and the main method becomes CASH, while the
// missing kind and type fall back to TAX and PERCENTAGE.
void TaxPagesTest::readsRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("line"); // id|kind|type|method|value|values|active|all|branchId|branchIds
    const QByteArray A = kBranchA.toUtf8(), B = kBranchB.toUtf8();
    // clang-format off
    QTest::newRow("ALL and one value fill three methods")
        << QByteArray(R"({"id":"r","paymentMethod":"ALL","value":5})") << "r|TAX|PERCENTAGE|CASH|5|CASH=5,ONLINE=5,CARD=5|inactive|some||";
    // " fee " is trimmed and upper-cased, and the text "3.5" is accepted as a number. TIP is
    // dropped, and the second CARD entry replaces the first, so 4 remains both in the values and
    // as the main value.
    QTest::newRow("list of values, unknown skipped, later wins")
        << QByteArray(R"({"chargeKind":" fee ","deductionType":"fixed_price","paymentMethodValues":[{"paymentMethod":"card","value":"3.5"},{"paymentMethod":"TIP","value":1},{"paymentMethod":"CARD","value":4}]})")
        << "|FEE|FIXED_PRICE|CARD|4|CARD=4|inactive|some||";
    // The map's own order is kept, so ONLINE comes first and supplies the main method and the
    // value 2. The text "YES" counts as active.
    QTest::newRow("map of values")
        << QByteArray(R"({"paymentMethodValues":{"ONLINE":2,"CASH":1},"isActive":"YES"})") << "|TAX|PERCENTAGE|ONLINE|2|ONLINE=2,CASH=1|active|some||";
    // An unknown method falls back to CASH but keeps its value 7.25, and no per-method values are
    // made up for it. "active" is read because isActive is absent.
    QTest::newRow("unknown method, no values")
        << QByteArray(R"({"paymentMethod":"WALLET","value":"7.25","active":true})") << "|TAX|PERCENTAGE|CASH|7.25||active|some||";
    // The text "1" counts as true for applyToAllBranches, and a missing value reads as 0.
    QTest::newRow("isActive decides over active")
        << QByteArray(R"({"isActive":false,"active":true,"applyToAllBranches":"1"})") << "|TAX|PERCENTAGE|CASH|0||inactive|all||";
    // Ids are taken from either "id" or "branchId" of each object. A is already listed, so it is
    // not repeated, and the expected branchId is the first collected id, B, although the JSON's
    // own branchId is A.
    QTest::newRow("branch ids as objects, own branch added")
        << QByteArray(R"({"branches":[{"id":")" + B + R"("},{"branchId":")" + A + R"("}],"branchId":")" + A + R"("})")
        << "|TAX|PERCENTAGE|CASH|0||inactive|some|B|B,A";
    // clang-format on
}

void TaxPagesTest::readsRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, line);
    QCOMPARE(taxRuleLine(taxRule(json)), line);
}

void TaxPagesTest::labelsRules_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("methods");
    QTest::addColumn<QString>("branch");
    const QByteArray A = kBranchA.toUtf8(), B = kBranchB.toUtf8(), C = kBranchC.toUtf8();
    // clang-format off
    QTest::newRow("all methods alike")     << QByteArray(R"({"paymentMethod":"ALL","value":5,"applyToAllBranches":true})") << "5%" << "All methods" << "All branches";
    // Differing values are listed per method as long as there are two of them; a third turns the
    // label into a count, as in the next row.
    QTest::newRow("two differ")            << QByteArray(R"({"paymentMethodValues":{"CASH":5,"CARD":3},"branchIds":[")" + A + R"("]})") << "Cash 5%, Card 3%" << "2 methods" << "Gulberg";
    // "3 values" counts methods, not distinct amounts: CASH and ONLINE are both 5. A and B
    // together cover the visible list, so the label is "All branches" even without the
    // applyToAllBranches flag.
    QTest::newRow("three differ, fixed")   << QByteArray(R"({"deductionType":"FIXED_PRICE","paymentMethodValues":{"CASH":5,"ONLINE":5,"CARD":3.5},"branchIds":[")" + A + R"(",")" + B + R"("]})") << "3 values" << "All methods" << "All branches";
    // Two ids against two visible branches, but C is not among them, so the label is a count and
    // not "All branches".
    QTest::newRow("one fixed, two branches") << QByteArray(R"({"deductionType":"FIXED_PRICE","paymentMethod":"ONLINE","value":50,"branchIds":[")" + A + R"(",")" + C + R"("]})") << "PKR 50" << "Online" << "2 branches";
    // A single id that is not in the visible list has no name to show, so a neutral text stands in
    // for it.
    QTest::newRow("unknown branch")        << QByteArray(R"({"paymentMethod":"CARD","value":2.5,"branchId":")" + C + R"("})") << "2.5%" << "Card" << "Selected branch";
    // clang-format on
}

void TaxPagesTest::labelsRules()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, value);
    QFETCH(QString, methods);
    QFETCH(QString, branch);
    const ChargeRuleAdmin rule = taxRule(json);
    QCOMPARE(tax_management::valueLabel(rule), value);
    QCOMPARE(tax_management::paymentMethodsLabel(rule), methods);
    QCOMPARE(tax_management::branchName(rule, taxVisible()), branch);
}

// Activity outranks kind, and kind outranks name. Rule 2 is inactive and goes last; of the active
// ones the DEDUCTION "x" comes before both TAX rules, although by name it would follow them; the
// TAX rules then order as "A", "b".
void TaxPagesTest::sortsRules()
{
    QList<ChargeRuleAdmin> rules{taxRule(R"({"id":"1","name":"b","chargeKind":"TAX","isActive":true})"),
                                 taxRule(R"({"id":"2","name":"z","chargeKind":"FEE","isActive":false})"),
                                 taxRule(R"({"id":"3","name":"A","chargeKind":"TAX","isActive":true})"),
                                 taxRule(R"({"id":"4","name":"x","chargeKind":"DEDUCTION","isActive":true})")};
    tax_management::sortRules(rules);
    QStringList ids;
    for (const ChargeRuleAdmin &rule : rules)
        ids.append(rule.id);
    QCOMPARE(ids, (QStringList{"4", "3", "1", "2"}));
}

void TaxPagesTest::pageReplacesUnknownBranch()
{
    // The session has Model Town selected and the page asks for Clifton. Ending on Gulberg shows
    // that the fallback is the first branch of the brand, not the session's choice.
    TaxPagesFixture f(true, kBranchB);
    TaxManagementScreen page(kBranchC);
    page.resize(1200, 800);
    page.show();
    // Clifton is not a branch of the selected brand: the first one is shown and selected.
    QTRY_COMPARE(page.model()->branchId(), std::optional<QString>(kBranchA));
    QTRY_COMPARE(BranchService::instance().selectedBranchIdForApi(), std::optional<QString>(kBranchA));
    QTRY_COMPARE(page.model()->charges().size(), 3);
    // One load for A and none for C: the branch is replaced before charges are requested, not
    // after a failed attempt.
    QCOMPARE(f.backend.count("GET", taxChargesOf(kBranchA)), 1);
    QCOMPARE(f.backend.count("GET", taxChargesOf(kBranchC)), 0);
    QCOMPARE(page.branchLine(), QStringLiteral("Gulberg"));
    QTRY_VERIFY(page.findChild<QWidget *>(QStringLiteral("tax-rule-r-old")));
    QCOMPARE(page.findChild<QWidget *>(QStringLiteral("tax-total-count"))->accessibleName(), QStringLiteral("3 charges"));
    QCOMPARE(page.findChild<QWidget *>(QStringLiteral("tax-active-count"))->accessibleName(), QStringLiteral("2 active"));
}

void TaxPagesTest::pageShowsAccessCard()
{
    TaxPagesFixture f;
    // Registered after the fixture's reply for the same path, and it has to take that reply's
    // place for the test to work.
    f.backend.on("GET", taxChargesOf(kBranchA), FakeBackend::json(403, R"({"message":"Managers only see their own branch."})"));
    TaxManagementScreen page(kBranchA);
    // Attached before the page is shown, so that the notice sent ahead of the load error is caught
    // as well.
    QSignalSpy messages(page.model(), &TaxManagementModel::message);
    page.resize(1200, 800);
    page.show();
    QLabel *title = nullptr;
    // The assignment sits inside the polled condition, so each attempt searches again until the
    // label exists. The extra parentheses mark it as intended.
    QTRY_VERIFY((title = page.findChild<QLabel *>(QStringLiteral("tax-load-error-title"))));
    QCOMPARE(title->text(), QStringLiteral("Access not available"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("tax-load-error-text"))->text(),
             QStringLiteral("You do not have access to taxes and charges for this branch yet."));
    QStringList texts;
    for (const auto &args : messages)
        texts.append(args.at(0).toString());
    // The calculation notice comes first, then the page's own wording for a 403; the backend's
    // message text does not reach the user.
    QCOMPARE(texts, (QStringList{TaxManagementModel::calculationNotice, QStringLiteral("You do not have access to taxes and charges for this branch yet.")}));
    QVERIFY(page.model()->charges().isEmpty());
}

void TaxPagesTest::pageConfirmsAfterEditor()
{
    TaxPagesFixture f;
    TaxManagementModel model(kBranchA);
    model.start();
    model.chooseBranch(true);
    // The count alone would already pass while the reply is still on its way, so the loading flag
    // is checked too.
    QTRY_VERIFY(f.backend.count("GET", taxChargesOf(kBranchA)) == 1 && !model.isLoading());
    QList<TaxManagementModel::EditorRequest> opened;
    bool answer = false;
    // Stands in for the editor: it records the request and finishes at once with the current
    // answer. The answer is captured by reference, so changing it later affects later calls. The
    // inner lambda captures nothing and takes the value as a parameter, which is stored in the
    // coroutine frame and outlives the temporary lambda.
    model.setEditorOpener([&opened, &answer](TaxManagementModel::EditorRequest request) -> QCoro::Task<bool> {
        opened.append(request);
        return [](bool value) -> QCoro::Task<bool> { co_return value; }(answer);
    });
    QSignalSpy messages(&model, &TaxManagementModel::message);

    // Left without saving: nothing reloads.
    runTaskVoid(model.openEditor(std::nullopt));
    QCOMPARE(f.backend.count("GET", taxChargesOf(kBranchA)), 1);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).branchId, std::optional<QString>(kBranchA));
    // Gulberg and Model Town; Clifton belongs to the other brand and is not offered.
    QCOMPARE(opened.at(0).branches.size(), 2);

    answer = true;
    runTaskVoid(model.openEditor(std::nullopt));
    runTaskVoid(model.openEditor(model.charges().first()));
    // The first load plus one reload after each of the two confirmed edits gives 3.
    QCOMPARE(f.backend.count("GET", taxChargesOf(kBranchA)), 3);
    QStringList texts;
    QList<int> kinds;
    for (const auto &args : messages) {
        texts.append(args.at(0).toString());
        kinds.append(args.at(1).toInt());
    }
    QCOMPARE(texts, (QStringList{"Charge added.", "Charge updated."}));
    QCOMPARE(kinds, (QList<int>{TaxManagementModel::successMessage, TaxManagementModel::successMessage}));
}

// An empty "stop" means that the save goes through. In the first row the name is missing as well,
// yet the percentage is reported, so values are checked before the name.
void TaxPagesTest::editorStopsBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("values"); // cash, online, card
    QTest::addColumn<bool>("noBranch");
    QTest::addColumn<QString>("stop");
    // clang-format off
    QTest::newRow("percentage first, even with a blank name") << ""    << "PERCENTAGE"  << QStringList{"5", "100.01", "0"} << false << "Online percentage cannot be above 100.";
    // Exactly 100 passes the percentage check, whereas 100.01 in the row above does not. A name
    // made only of spaces counts as blank.
    QTest::newRow("blank name")                               << "  "  << "PERCENTAGE"  << QStringList{"5", "100", "0"}    << false << "Charge name is required.";
    QTest::newRow("no branch")                                << "GST" << "PERCENTAGE"  << QStringList{"5", "5", "5"}      << true  << "Select at least one branch.";
    QTest::newRow("fixed amounts have no bound")              << "Fee" << "FIXED_PRICE" << QStringList{"250", "", "1000"}  << false << "";
    // clang-format on
}

void TaxPagesTest::editorStopsBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QStringList, values);
    QFETCH(bool, noBranch);
    QFETCH(QString, stop);
    TaxPagesFixture f;
    // Opened for Clifton, which the brand's list does not hold: no branch is chosen then.
    ChargeEditorModel model(std::nullopt, taxVisible(), noBranch ? kBranchC : kBranchA);
    QSignalSpy messages(&model, &ChargeEditorModel::message);
    model.setName(name);
    model.setDeductionType(type);
    // Values are matched to methods by position, so the column order cash, online, card has to
    // follow chargeMethods.
    for (int i = 0; i < 3; ++i)
        model.setMethodValue(tax_management::chargeMethods.at(i), values.at(i));
    const bool saved = runTask(model.save());
    QCOMPARE(saved, stop.isEmpty());
    // A stopped save gives exactly one message, sends nothing and leaves the model out of its
    // saving state. The return skips the checks below, which need a sent request.
    if (!stop.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), stop);
        QVERIFY(f.writes().isEmpty());
        QVERIFY(!model.isSaving());
        return;
    }
    QCOMPARE(f.writes().size(), 1);
    const bj::object body = obj(f.writes().first().body);
    // A blank value is sent as 0.
    QCOMPARE(QString::fromUtf8(writeJson(body.at("paymentMethodValues"))),
             QStringLiteral(R"([{"paymentMethod":"CASH","value":250.0},{"paymentMethod":"ONLINE","value":0.0},{"paymentMethod":"CARD","value":1000.0}])"));
}

// Covers when saving creates a rule and when it updates one, and which branch ids go along. An
// existing tenant-wide rule kept on "all" is posted as a new rule when there are several brands,
// but updated in place when there is one.
void TaxPagesTest::editorSendsTargets_data()
{
    QTest::addColumn<bool>("multiBrand");
    QTest::addColumn<bool>("editTenantWide");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("branches");
    const QString post = QStringLiteral("POST ") + kTaxChargesPath;
    const QString put = QStringLiteral("PUT ") + kTaxChargesPath + QStringLiteral("/r-gst");
    // clang-format off
    QTest::newRow("new rule, the page's branch")             << true  << false << false << post << QStringList{kBranchA};
    QTest::newRow("new rule for all visible branches")       << true  << false << true  << post << QStringList{kBranchA, kBranchB};
    QTest::newRow("tenant-wide rule, several brands: new")   << true  << true  << true  << post << QStringList{kBranchA, kBranchB};
    QTest::newRow("tenant-wide rule, one brand: updated")    << false << true  << true  << put  << QStringList{kBranchA, kBranchB};
    // Once narrowed to chosen branches, the rule is updated in place even with several brands, and
    // only the chosen id is sent.
    QTest::newRow("tenant-wide rule narrowed: updated")      << true  << true  << false << put  << QStringList{kBranchB};
    // clang-format on
}

void TaxPagesTest::editorSendsTargets()
{
    QFETCH(bool, multiBrand);
    QFETCH(bool, editTenantWide);
    QFETCH(bool, all);
    QFETCH(QString, call);
    QFETCH(QStringList, branches);
    TaxPagesFixture f(multiBrand);
    std::optional<ChargeRuleAdmin> rule;
    if (editTenantWide)
        rule = taxRule(R"({"id":"r-gst","name":"GST","paymentMethod":"ALL","value":16,"isActive":true,"applyToAllBranches":true})");
    ChargeEditorModel model(rule, taxVisible(), kBranchA);
    if (!editTenantWide)
        model.setName(QStringLiteral("Service"));
    // The editor takes its starting "all branches" state from the rule, so the switch below is
    // touched only when the row wants the other state.
    QCOMPARE(model.allBranches(), editTenantWide);
    if (model.allBranches() != all)
        model.setAllBranches(all);
    // One toggle is expected to leave B as the only target, so switching "all" off must start from
    // an empty selection.
    if (editTenantWide && !all)
        model.toggleBranch(kBranchB);
    QVERIFY(runTask(model.save()));
    QCOMPARE(f.writes().size(), 1);
    QCOMPARE(QString::fromUtf8(f.writes().first().method + ' ' + f.writes().first().path), call);
    QStringList sent;
    const bj::object body = obj(f.writes().first().body);
    for (const bj::value &id : body.at("branchIds").as_array())
        sent.append(qstr(id.as_string()));
    // Compares order as well as content: the ids have to be sent in the order of the visible list.
    QCOMPARE(sent, branches);
}

void TaxPagesTest::editorDeletesAndCloses()
{
    TaxPagesFixture f;
    const ChargeRuleAdmin rule = taxRule(R"({"id":"r-gst","name":"GST","paymentMethod":"ALL","value":16,"isActive":true})");
    // A new rule has nothing to delete.
    ChargeEditorModel fresh(std::nullopt, taxVisible(), kBranchA);
    QCOMPARE(runTask(fresh.deleteRule()), false);
    QVERIFY(f.writes().isEmpty());

    ChargeEditorModel model(rule, taxVisible(), kBranchA);
    // A QCoro task starts running when it is called, so the deletion is already under way here and
    // waits for its reply while the checks below run.
    QCoro::Task<bool> deleting = model.deleteRule();
    QVERIFY(model.isDeleting());
    // Save and delete exclude each other.
    QCOMPARE(runTask(model.save()), false);
    // Tasks can only be moved. This drives the pending deletion to its end.
    QCOMPARE(runTask(std::move(deleting)), true);
    // A single write also proves that the refused save sent nothing.
    QCOMPARE(f.writes().size(), 1);
    QCOMPARE(f.writes().first().method, QByteArray("DELETE"));

    // A failed deletion is shown and the editor stays.
    f.backend.on("DELETE", kTaxChargesPath + "/r-gst", FakeBackend::json(500, R"({"message":"Rule is locked"})"));
    ChargeEditorModel again(rule, taxVisible(), kBranchA);
    QSignalSpy messages(&again, &ChargeEditorModel::message);
    QCOMPARE(runTask(again.deleteRule()), false);
    // The flag has to drop after a failure too, or save would stay refused in an editor that
    // remains open.
    QVERIFY(!again.isDeleting());
    QCOMPARE(messages.size(), 1);
    // The HTTP status is put in brackets before the backend's text, so 500 and "Rule is locked"
    // become "[500] Rule is locked".
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("[500] Rule is locked"));
    QCOMPARE(messages.at(0).at(1).toInt(), int(ChargeEditorModel::sensitiveMessage));
}

// The row names end up in the screenshot names, for instance "tax_page-wide", so they should stay
// unique and usable as file names.
void TaxPagesTest::render_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("width");
    QTest::newRow("page-wide") << "page" << 1200;
    QTest::newRow("page-compact") << "page" << 440;
    QTest::newRow("editor-wide") << "editor" << 1200;
    QTest::newRow("editor-narrow") << "editor" << 700;
}

void TaxPagesTest::render()
{
    QFETCH(QString, what);
    QFETCH(int, width);
    TaxPagesFixture f;
    // Takes over each widget right after it is created, so a failed wait, which returns early,
    // still deletes it. Being declared after the fixture, it is also destroyed before it.
    std::unique_ptr<QWidget> shown;
    if (what == u"page") {
        auto *page = new TaxManagementScreen(kBranchA);
        shown.reset(page);
        page->resize(width, 900);
        page->show();
        // The row for r-fee exists only once the charges have loaded, so the picture is not taken
        // of an empty page.
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("tax-rule-r-fee")));
    } else {
        // The rule belongs to Model Town while the editor is opened from Gulberg, so the rule's
        // branch and the page's branch differ in the picture.
        const ChargeRuleAdmin rule = taxRule(
            QStringLiteral(R"({"id":"r-old","name":"Card deduction","chargeKind":"DEDUCTION","paymentMethodValues":{"CARD":2.5},"isActive":false,"branchIds":["%1"]})")
                .arg(kBranchB)
                .toUtf8());
        auto *editor = new ChargeEditorScreen(rule, taxVisible(), kBranchA);
        shown.reset(editor);
        editor->resize(width, 900);
        editor->show();
        QTRY_VERIFY(editor->findChild<QWidget *>(QStringLiteral("charge-branch-") + kBranchB));
    }
    // Keeps handling events for 100 ms so that pending layout and painting can finish before the
    // picture is saved.
    QTest::qWait(100);
    saveScreenshot(shown.get(), QStringLiteral("tax_") + QString::fromLatin1(QTest::currentDataTag()));
}

KORVELIN_TEST(TaxPagesTest)
#include "tax_pages_test.moc"

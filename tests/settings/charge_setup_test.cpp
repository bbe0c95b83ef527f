/*
 * Checks the text helpers, the start values and the live behaviour of the charge editor, and the
 * notice of the tax screen. The table tests build an editor from a hand-made rule and a fixed list
 * of branches and read its state back, with no back end involved. The last two tests use a fixture
 * that serves two brands with their branches and selects brand A and its first branch; they then
 * change the selection through the brand and branch services and watch the models follow through
 * their signals. Those changes arrive through the event loop, so such checks wait for them.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "models/brand_branch_scope.h"
#include "screen_models/tax_management/charge_editor_model.h"
#include "screen_models/tax_management/tax_management_model.h"
#include "screen_models/tax_management/tax_management_text.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

const QString kChargeBrandA = QStringLiteral("aaaaaaaa-0000-4000-8000-00000000000a");
const QString kChargeBrandB = QStringLiteral("bbbbbbbb-0000-4000-8000-00000000000b");

// Builds the branch through the same JSON reader that API answers use. The arguments are pasted in
// unescaped, so a name must not contain quotes or backslashes.
Branch chargeBranch(const QString &id, const QString &name, const QString &brandId = kChargeBrandA)
{
    return Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"%2","brandId":"%3"})").arg(id, name, brandId).toUtf8()));
}

// The same two branches that the scope fixture serves for brand A. followsBrandAndBranch relies on
// this: a different list would count as a change at its first sync.
QList<Branch> chargeBrandABranches()
{
    return {chargeBranch(kBranchA, QStringLiteral("Gulberg")), chargeBranch(kBranchB, QStringLiteral("Model Town"))};
}

// A rule: kind, method, value and per-method values as "CODE=value" pairs.
ChargeRuleAdmin chargeRule(const QString &method, double value, const QStringList &values = {},
                           const QStringList &branchIds = {}, bool forAll = false)
{
    ChargeRuleAdmin rule;
    rule.id = QStringLiteral("r-1");
    rule.name = QStringLiteral("GST");
    rule.paymentMethod = method;
    rule.value = value;
    // Splits "CASH=7.10" into the code CASH and the number 7.1.
    for (const QString &pair : values)
        rule.paymentMethodValues.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1).toDouble());
    for (const QString &id : branchIds)
        rule.branchIds.insert(id);
    rule.applyToAllBranches = forAll;
    // A new rule starts active, so an inactive one lets startsForm tell a value taken from the
    // rule from the default.
    rule.isActive = false;
    return rule;
}

// Joins the three values in the fixed order cash, online, card, so one string such as "2.5,0,0"
// covers them all.
QString chargeValues(const ChargeEditorModel &model)
{
    return QStringList{model.methodValue(QStringLiteral("CASH")), model.methodValue(QStringLiteral("ONLINE")),
                       model.methodValue(QStringLiteral("CARD"))}
        .join(u',');
}

// Two brands: A with Gulberg and Model Town, B with Clifton.
class ChargeScopeFixture : public OrderServicesFixture
{
public:
    ChargeScopeFixture()
    {
        const QByteArray brands = "{\"content\":[{\"id\":\"" + kChargeBrandA.toUtf8() + "\",\"name\":\"Copper\",\"sortOrder\":1},"
                                                                                        "{\"id\":\""
            + kChargeBrandB.toUtf8() + "\",\"name\":\"Lantern\",\"sortOrder\":2}]}";
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, brands));
        // One list holds the branches of both brands: %4 is brand A, used twice, and %5 is brand
        // B. It is served below under "content" for one path and under "branches" for the other.
        const QByteArray list = QStringLiteral(R"([{"id":"%1","name":"Gulberg","brandId":"%4"},{"id":"%2","name":"Model Town","brandId":"%4"},)"
                                               R"({"id":"%3","name":"Clifton","brandId":"%5"}])")
                                    .arg(kBranchA, kBranchB, kBranchC, kChargeBrandA, kChargeBrandB)
                                    .toUtf8();
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + list + "}"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
        // The order matters: brands are loaded before one is selected, and the branches are
        // fetched with brand A already selected, so that its first branch can be chosen. Events
        // still queued are then run, which keeps them from reaching a model created later.
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
        runTaskVoid(RestaurantBrandService::instance().selectBrand(kChargeBrandA));
        runTaskVoid(BranchService::instance().refreshBranches());
        BranchService::instance().setSelectedBranchId(kBranchA);
        QCoreApplication::processEvents();
    }
};

} // namespace

class ChargeSetupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatsNumbers_data();
    void formatsNumbers();
    void normalizesTokens_data();
    void normalizesTokens();
    void startsMethodValues_data();
    void startsMethodValues();
    void startsForm_data();
    void startsForm();
    void followsBrandAndBranch();
    void taxesNoticeOnlyWhileShown();
};

void ChargeSetupTest::formatsNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("whole")                 << 7.0      << "7";
    QTest::newRow("one decimal")           << 7.10     << "7.1";
    QTest::newRow("two decimals")          << 12.05    << "12.05";
    // At most two decimals are kept and trailing zeros go: 12.00004 becomes 12.00 and then 12.
    QTest::newRow("tiny fraction dropped") << 12.00004 << "12";
    QTest::newRow("below a cent")          << 0.001    << "0";
    QTest::newRow("rounds up to whole")    << 3.999    << "4";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The expected 2.68 needs rounding on the decimal digits.
    QTest::newRow("decimal rounding")      << 2.675    << "2.68";
    QTest::newRow("carry through nines")   << 99.995   << "100";
    QTest::newRow("zero")                  << 0.0      << "0";
    // Negative numbers and NaN give an empty text, which keeps them apart from a real zero, shown
    // as 0.
    QTest::newRow("negative is empty")     << -1.5     << "";
    QTest::newRow("not a number is empty") << std::numeric_limits<double>::quiet_NaN() << "";
    // clang-format on
}

void ChargeSetupTest::formatsNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(tax_management::formatNumber(value), text);
}

void ChargeSetupTest::normalizesTokens_data()
{
    QTest::addColumn<QByteArray>("json"); // empty: absent
    QTest::addColumn<QString>("token");
    QTest::newRow("fee with blanks") << QByteArray("\" fee \"") << "FEE";
    // A string outside the known kinds ends in the fallback, just like a missing value, a JSON
    // null or a number.
    QTest::newRow("unknown kind") << QByteArray("\"VAT\"") << "TAX";
    QTest::newRow("absent") << QByteArray() << "TAX";
    QTest::newRow("null") << QByteArray("null") << "TAX";
    QTest::newRow("number") << QByteArray("3") << "TAX";
    QTest::newRow("deduction") << QByteArray("\"Deduction\"") << "DEDUCTION";
}

void ChargeSetupTest::normalizesTokens()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, token);
    // Holds the parsed value for as long as the pointer passed below is in use. An empty column
    // leaves it unset and passes a null pointer, which is a different case from a parsed JSON
    // null.
    std::optional<bj::value> value;
    if (!json.isEmpty())
        value = parseJson(json);
    QCOMPARE(tax_management::normalizeToken(value ? &*value : nullptr, tax_management::chargeKinds, QStringLiteral("TAX")),
             token);
}

void ChargeSetupTest::startsMethodValues_data()
{
    QTest::addColumn<bool>("hasRule");
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected"); // cash,online,card
    // clang-format off
    QTest::newRow("new rule")                  << false << "CASH"  << 0.0 << QStringList{}            << "0,0,0";
    // With no per-method values the single value is spread by method: ALL fills the three fields,
    // CARD in the next row only its own.
    QTest::newRow("ALL without values")        << true  << "ALL"   << 5.0 << QStringList{}            << "5,5,5";
    QTest::newRow("CARD without values")       << true  << "CARD"  << 5.0 << QStringList{}            << "0,0,5";
    // Once there are per-method values, the rule's own method and value no longer count: the 9
    // shows up nowhere, and methods without an entry get 0.
    QTest::newRow("values decide, cash only")  << true  << "ALL"   << 9.0 << QStringList{"CASH=2.5"}  << "2.5,0,0";
    QTest::newRow("values with two methods")   << true  << "CASH"  << 9.0 << QStringList{"CARD=3", "CASH=7.10"} << "7.1,0,3";
    // clang-format on
}

void ChargeSetupTest::startsMethodValues()
{
    QFETCH(bool, hasRule);
    QFETCH(QString, method);
    QFETCH(double, value);
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    const std::optional<ChargeRuleAdmin> rule = hasRule ? std::optional(chargeRule(method, value, values)) : std::nullopt;
    ChargeEditorModel model(rule, chargeBrandABranches(), kBranchA);
    QCOMPARE(chargeValues(model), expected);
}

void ChargeSetupTest::startsForm_data()
{
    QTest::addColumn<bool>("hasRule");
    QTest::addColumn<QString>("openedFor");
    QTest::addColumn<QStringList>("ruleBranches");
    QTest::addColumn<bool>("ruleForAll");
    QTest::addColumn<int>("offered"); // branches offered: 0 or 2
    QTest::addColumn<bool>("allBranches");
    QTest::addColumn<QStringList>("chosen");
    const QString A = kBranchA, B = kBranchB, C = kBranchC;
    // clang-format off
    QTest::newRow("new rule, offered branch")    << false << A << QStringList{}                     << false << 2 << false << QStringList{A};
    // The branch is not among those offered, so nothing is chosen, yet the editor still reports it
    // as its current branch.
    QTest::newRow("new rule, branch not offered")<< false << C << QStringList{}                     << false << 2 << false << QStringList{};
    // B and A cover the whole offer, which turns all branches on. C is not offered and is dropped;
    // the rest keep the rule's order, B before A.
    QTest::newRow("rule naming every branch")    << true  << A << QStringList{B, A, C}              << false << 2 << true  << QStringList{B, A};
    // The flag alone turns all branches on; the chosen set stays empty and is not filled with the
    // offered ones.
    QTest::newRow("rule for all branches")       << true  << A << QStringList{}                     << true  << 2 << true  << QStringList{};
    QTest::newRow("rule for one branch")         << true  << A << QStringList{B, "  "}              << false << 2 << false << QStringList{B};
    // With nothing on offer, "every offered branch is named" would hold trivially, so this case
    // must not turn all branches on.
    QTest::newRow("empty offer never covered")   << true  << A << QStringList{A}                    << false << 0 << false << QStringList{};
    // clang-format on
}

void ChargeSetupTest::startsForm()
{
    QFETCH(bool, hasRule);
    QFETCH(QString, openedFor);
    QFETCH(QStringList, ruleBranches);
    QFETCH(bool, ruleForAll);
    QFETCH(int, offered);
    QFETCH(bool, allBranches);
    QFETCH(QStringList, chosen);
    std::optional<ChargeRuleAdmin> rule;
    if (hasRule) {
        // The kind is given as " fee " and has to come out as FEE, while the deduction type is
        // left as the rule has it by default.
        rule = chargeRule(QStringLiteral("ALL"), 5, {}, ruleBranches, ruleForAll);
        rule->chargeKind = QStringLiteral(" fee ");
    }
    // The blanks around the branch id must be trimmed, as the next check expects the plain id.
    ChargeEditorModel model(rule, offered ? chargeBrandABranches() : QList<Branch>{}, " " + openedFor + " ");
    QCOMPARE(model.currentBranchId(), std::optional<QString>(openedFor));
    QCOMPARE(model.allBranches(), allBranches);
    QCOMPARE(model.branchIds().values(), chosen);
    QCOMPARE(model.chargeKind(), hasRule ? QStringLiteral("FEE") : QStringLiteral("TAX"));
    QCOMPARE(model.deductionType(), QStringLiteral("PERCENTAGE"));
    QCOMPARE(model.isActive(), !hasRule);
    QCOMPARE(model.name(), hasRule ? QStringLiteral("GST") : QString());
}

void ChargeSetupTest::followsBrandAndBranch()
{
    ChargeScopeFixture f;
    auto model = std::make_unique<ChargeEditorModel>(std::nullopt, chargeBrandABranches(), kBranchA);
    model->start();
    // Attached after start(), so signals sent while starting do not count.
    QSignalSpy changes(model.get(), &ChargeEditorModel::changed);
    // Nothing changed: nothing to redraw.
    model->syncSelectedBrandScope();
    QCOMPARE(changes.size(), 0);

    // The other brand's branch is chosen elsewhere: the chosen branch of the old brand goes, the
    // newly selected one takes its place.
    runTaskVoid(RestaurantBrandService::instance().selectBrand(kChargeBrandB));
    runTaskVoid(BranchService::instance().refreshBranches());
    BranchService::instance().setSelectedBranchId(kBranchC);
    // The model is not called here; it has to pick up the new selection by itself, so the check
    // polls.
    QTRY_COMPARE(model->branchIds().values(), QStringList{kBranchC});
    QCOMPARE(model->currentBranchId(), std::optional<QString>(kBranchC));
    QCOMPARE(BrandBranchScope::branchIds(model->branches()), QStringList{kBranchC});

    // With all branches on, nothing is added back; the name edit redraws while open only.
    model->setAllBranches(true);
    model->toggleBranch(kBranchC);
    runTaskVoid(RestaurantBrandService::instance().selectBrand(kChargeBrandA));
    runTaskVoid(BranchService::instance().refreshBranches());
    BranchService::instance().setSelectedBranchId(kBranchA);
    QTRY_COMPARE(model->currentBranchId(), std::optional<QString>(kBranchA));
    // C does not belong to brand A, so it cannot stay chosen, and A is not added while all
    // branches are on, unlike C after the first switch.
    QVERIFY(model->branchIds().isEmpty());
    // Taken after the model has settled, so that the one extra signal can only come from the name
    // edit.
    const int before = changes.size();
    model->setName(QStringLiteral("Service"));
    QCOMPARE(changes.size(), before + 1);
    // From here on neither an edit nor a new selection may send a signal, and the current branch
    // must stay A although C is selected.
    model->dispose();
    model->setName(QStringLiteral("Service fee"));
    BranchService::instance().setSelectedBranchId(kBranchC);
    // A signal that must not come cannot be polled for, so the event loop gets a short while to
    // deliver a late one.
    QTest::qWait(30);
    QCOMPARE(changes.size(), before + 1);
    QCOMPARE(model->currentBranchId(), std::optional<QString>(kBranchA));
}

void ChargeSetupTest::taxesNoticeOnlyWhileShown()
{
    ChargeScopeFixture f;
    // A blank id falls back to the branch selected in the branch service, here A; a given id is
    // trimmed and wins over it.
    TaxManagementModel blank(QStringLiteral("  "));
    QCOMPARE(blank.branchId(), std::optional<QString>(kBranchA));
    TaxManagementModel given(QStringLiteral(" %1 ").arg(kBranchB));
    QCOMPARE(given.branchId(), std::optional<QString>(kBranchB));

    // Both spies are in place before start(), so no notice can slip past them.
    QSignalSpy shown(&given, &TaxManagementModel::message);
    QSignalSpy closed(&blank, &TaxManagementModel::message);
    given.start();
    blank.start();
    // Closed before the event loop runs again, while its notice is still pending; that notice must
    // then not appear.
    blank.dispose();
    // Nothing is sent from within start() itself; the notice comes only once the event loop runs.
    QCOMPARE(shown.size(), 0);
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), TaxManagementModel::calculationNotice);
    QCOMPARE(shown.at(0).at(1).toInt(), int(TaxManagementModel::infoMessage));
    // The other model's notice has arrived by now. The extra wait gives one from the closed model
    // time to show up before its absence is checked.
    QTest::qWait(20);
    QCOMPARE(closed.size(), 0);
}

KORVELIN_TEST(ChargeSetupTest)
#include "charge_setup_test.moc"

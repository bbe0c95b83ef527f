/*
 * Checks how the cart value discount card loads a rule into an editable draft, validates it and
 * writes it back, first on the state object and finally on the rendered widget. A fixture
 * registers default replies and restores a session; a test may replace single routes, then lets
 * loaded() start a state and wait for it. Drafts are compared through their fingerprint string and
 * saves through the PUT requests the backend recorded. Replies that matter to a load must be
 * registered before it starts, and brands have to be served before a save that depends on them.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"
#include "screens/cart_value_discount/cart_value_discount_settings_card.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "utils/async/detached.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using CartTestField = CartValueDiscountSettingsCardState::Field;

const QByteArray kCartTenantPath = "/api/v1/admin/cart-value-discount";
const QByteArray kCartBranchListPath = "/api/v1/admin/cart-value-discount/branches";
// Brand A owns two of the test branches, brand B one, and the third brand none, which is what
// triggers the refusal for a brand without branches.
const QString kCartBrandA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString kCartBrandB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
const QString kCartBrandEmpty = QStringLiteral("cccccccc-0000-4000-8000-000000000003");

// Used both to register routes and to build the expected paths, so the two can't drift apart.
QByteArray cartBranchPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/cart-value-discount";
}

// Branches A and B belong to brand A and branch C to brand B. Applying a rule to all branches of
// brand A must therefore produce two writes and leave C alone.
QList<Branch> cartBranches()
{
    return {Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Gulberg","brandId":"%2"})").arg(kBranchA, kCartBrandA).toUtf8())),
            Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Clifton","brandId":"%2"})").arg(kBranchB, kCartBrandA).toUtf8())),
            Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"DHA","brandId":"%2"})").arg(kBranchC, kCartBrandB).toUtf8()))};
}

// A tenant default of 1500 / 10 % / cap 300, branch A following it and branch B with its own
// rule; every write answers 200 unless told otherwise.
class CartCardFixture : public OrderServicesFixture
{
public:
    explicit CartCardFixture(const QString &role = QStringLiteral("TENANT_OWNER"))
    {
        backend.on("GET", kCartTenantPath,
                   FakeBackend::json(200, R"({"data":{"enabled":true,"minimumCartValue":1500.0,"discountPercent":10,"maximumDiscount":300}})"));
        // Branch A has just an effective rule. Branch B's override disagrees with its effective
        // rule (disabled against enabled, 12.50 against 1500), so a draft filled from the wrong
        // object shows up at once. Its 250 percent is out of range to test clamping. Branch C is
        // left out, which forces a read of its own.
        listJson = QStringLiteral(R"({"branches":[)"
                                  R"({"branchId":"%1","effective":{"enabled":true,"minimumCartValue":1500,"discountPercent":10,"maximumDiscount":300}},)"
                                  R"({"branchId":"%2","hasOverride":true,"override":{"enabled":false,"minimumCartValue":12.50,"discountPercent":250},"effective":{"enabled":true,"minimumCartValue":1500,"discountPercent":10}}]})")
                       .arg(kBranchA, kBranchB)
                       .toUtf8();
        backend.on("GET", kCartBranchListPath, FakeBackend::json(200, listJson));
        backend.on("PUT", kCartTenantPath, FakeBackend::json(200, "{}"));
        for (const QString &id : {kBranchA, kBranchB, kBranchC})
            backend.on("PUT", cartBranchPath(id), FakeBackend::json(200, "{}"));
        // No brands by default; tests that depend on the brand count call serveBrands(), which
        // replaces this route.
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"));
    }

    // Two brands (A selected) or a single one.
    void serveBrands(bool multiBrand, const QString &selected = kCartBrandA)
    {
        QByteArray list = "{\"id\":\"" + kCartBrandA.toUtf8() + "\",\"name\":\"Copper Pot\",\"sortOrder\":1}";
        // The multi-brand list has three entries, the last of them without branches.
        if (multiBrand) {
            list += ",{\"id\":\"" + kCartBrandB.toUtf8() + "\",\"name\":\"Tandoor\",\"sortOrder\":2}";
            list += ",{\"id\":\"" + kCartBrandEmpty.toUtf8() + "\",\"name\":\"Night Kitchen\",\"sortOrder\":3}";
        }
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, "{\"content\":[" + list + "]}"));
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
        runTaskVoid(RestaurantBrandService::instance().selectBrand(selected));
    }

    // A started state for the branch (none: the whole tenant), loaded.
    std::unique_ptr<CartValueDiscountSettingsCardState> loaded(const QString &branchId, bool mayEdit = true)
    {
        auto state = std::make_unique<CartValueDiscountSettingsCardState>();
        state->setInputs(branchId.isEmpty() ? std::nullopt : std::optional<QString>(branchId), cartBranches(), mayEdit);
        state->start();
        // Loading also ends when the request failed, so this returns a state with a load error as
        // well. QVERIFY can't be used here because it expands to a plain return, which a function
        // with a result doesn't allow; a timeout therefore aborts the program.
        if (!QTest::qWaitFor([&state] { return !state->isLoading(); }, 5000))
            qFatal("cart value discount did not load");
        return state;
    }

    // Kept so that render() can serve the same list again with a delay.
    QByteArray listJson;

    // The PUT requests in order of arrival, counted from the creation of the fixture, as the log
    // isn't cleared in between.
    QList<FakeBackend::RecordedRequest> writes() const
    {
        QList<FakeBackend::RecordedRequest> puts;
        for (const auto &request : backend.requests())
            if (request.method == "PUT")
                puts.append(request);
        return puts;
    }
};

// Blocks until the save has finished and passes on its result: true for a save that went through
// or had nothing to write, false for a refused or failed one.
bool cartSaveNow(CartValueDiscountSettingsCardState &state)
{
    return runTask(state.save());
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. Each row builds its own fixture, so rows don't share routes or counts.
class CartDiscountCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void fillsDraftFromLoad_data();
    void fillsDraftFromLoad();
    void branchMissingFromListIsAskedAlone();
    void reportsUnsavedChanges();
    void refusesInvalidDrafts_data();
    void refusesInvalidDrafts();
    void savesToTheRightPlaces_data();
    void savesToTheRightPlaces();
    void failedSaveKeepsDraft();
    void failedLoadHasNothingToSave();
    void cutsInput_data();
    void cutsInput();
    void render_data();
    void render();
};

// The fingerprint joins enabled, minimum, percentage and cap with bars, followed by a flag that is
// false in all these rows. An empty part, as in "false|12.5|100||false", means there is no cap.
void CartDiscountCardTest::fillsDraftFromLoad_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<int>("tenantReads");
    QTest::addColumn<int>("listReads");
    // clang-format off
    QTest::newRow("owner, branch following the default") << "TENANT_OWNER" << kBranchA << "true|1500|10|300|false" << 1 << 1;
    // Shows three rules at once: the override wins over the effective rule, 12.50 loses its
    // trailing zero, and 250 percent is clamped to 100.
    QTest::newRow("owner, override: 12.50 and 250 %")    << "TENANT_OWNER" << kBranchB << "false|12.5|100||false" << 1 << 1;
    QTest::newRow("owner, whole tenant")                  << "TENANT_OWNER" << QString() << "true|1500|10|300|false" << 1 << 0;
    // The manager gets the same numbers as the owner, but they come from the branch's effective
    // rule in the list, without a request to the tenant path.
    QTest::newRow("manager never reads the default")      << "BRANCH_MANAGER" << kBranchA << "true|1500|10|300|false" << 0 << 1;
    // With no branch and no access to the tenant rule there is nothing to read, so the draft keeps
    // its start values: disabled, minimum 0 and the lowest allowed percentage, 1.
    QTest::newRow("manager without branch: default rule") << "BRANCH_MANAGER" << QString() << "false|0|1||false" << 0 << 0;
    // clang-format on
}

void CartDiscountCardTest::fillsDraftFromLoad()
{
    QFETCH(QString, role);
    QFETCH(QString, branch);
    QFETCH(QString, fingerprint);
    QFETCH(int, tenantReads);
    QFETCH(int, listReads);
    CartCardFixture f(role);
    auto state = f.loaded(branch);
    QCOMPARE(state->loadError(), QString());
    QCOMPARE(state->fingerprint(), fingerprint);
    // Clamping happens before the baseline is taken, so a clamped value is not a change.
    QVERIFY(!state->hasUnsavedChanges());
    // The counts cover everything since the fixture was made, so they also catch a second,
    // needless read.
    QCOMPARE(f.backend.count("GET", kCartTenantPath), tenantReads);
    QCOMPARE(f.backend.count("GET", kCartBranchListPath), listReads);
}

void CartDiscountCardTest::branchMissingFromListIsAskedAlone()
{
    CartCardFixture f(QStringLiteral("BRANCH_MANAGER"));
    // Branch C isn't in the list, so the state has to ask for it. The reply uses strings and other
    // key names: "999.999" rounds to 1000, "0" percent is raised to 1, and the blank cap falls
    // back to the minor units, where 5050 becomes 50.5.
    f.backend.on("GET", cartBranchPath(kBranchC),
                 FakeBackend::json(200, QStringLiteral(R"({"data":{"branchId":"%1","branchOverride":{"enabled":true,"minimumCartValue":"999.999","discountPercent":"0","maximumDiscount":"  ","maximumDiscountMinor":5050}}})").arg(kBranchC).toUtf8()));
    auto state = f.loaded(kBranchC);
    QCOMPARE(state->fingerprint(), QStringLiteral("true|1000|1|50.5|false"));
    QCOMPARE(f.backend.count("GET", cartBranchPath(kBranchC)), 1);

    // Another branch reloads; the same branch and the same set of branches in another order do not.
    const int lists = f.backend.count("GET", kCartBranchListPath);
    QList<Branch> reordered = cartBranches();
    std::reverse(reordered.begin(), reordered.end());
    state->setInputs(kBranchC, reordered, true);
    // Gives a reload started by mistake the time to reach the backend; without the pause the
    // unchanged count would prove nothing.
    QTest::qWait(20);
    QCOMPARE(f.backend.count("GET", kCartBranchListPath), lists);
    state->setInputs(kBranchB, cartBranches(), true);
    QTRY_COMPARE(f.backend.count("GET", kCartBranchListPath), lists + 1);
    // Waited for separately, because the request is counted before its reply has been turned into
    // a draft.
    QTRY_COMPARE(state->fingerprint(), QStringLiteral("false|12.5|100||false"));
}

void CartDiscountCardTest::reportsUnsavedChanges()
{
    CartCardFixture f;
    // Built by hand instead of through loaded(), because the spy must be connected before start()
    // to catch the report of the first load.
    auto state = std::make_unique<CartValueDiscountSettingsCardState>();
    QSignalSpy reports(state.get(), &CartValueDiscountSettingsCardState::dirtyChanged);
    state->setInputs(kBranchA, cartBranches(), true);
    state->start();
    QTRY_VERIFY(!state->isLoading());
    // Collects the argument of each report so far, so the whole history is compared and not just
    // the latest value.
    const auto told = [&reports] {
        QList<bool> values;
        for (const auto &args : reports)
            values.append(args.at(0).toBool());
        return values;
    };
    QCOMPARE(told(), QList<bool>{false});

    // Six edits give five reports: 15000 makes the draft dirty, 1500 clean again, the two taps on
    // apply-to-all do the same, and the enabled switch makes it dirty. The percentage changes
    // nothing in that answer, so it isn't reported.
    state->editText(CartTestField::minimum, QStringLiteral("15000"));
    state->editText(CartTestField::minimum, QStringLiteral("1500"));
    state->toggleApplyToAllBranches();
    state->toggleApplyToAllBranches();
    state->toggleEnabled();
    state->editText(CartTestField::percent, QStringLiteral("11"));
    QCOMPARE(told(), (QList<bool>{false, true, false, true, false, true}));

    // A reload always reports, even when the value stays the same.
    runTaskVoid(state->load());
    // The first load discards the edits and reports false; the second starts from a clean draft
    // and reports false again.
    runTaskVoid(state->load());
    QCOMPARE(told(), (QList<bool>{false, true, false, true, false, true, false, false}));
}

void CartDiscountCardTest::refusesInvalidDrafts_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("refusal"); // empty: saved
    // clang-format off
    QTest::newRow("empty minimum")          << true  << ""     << "10"  << ""    << "Enter a valid minimum cart value.";
    QTest::newRow("point only")             << true  << "."    << "10"  << ""    << "Enter a valid minimum cart value.";
    QTest::newRow("enabled with zero")      << true  << "0"    << "10"  << ""    << "Minimum cart value must be greater than zero when enabled.";
    // A minimum of zero is refused just for an enabled rule, so this draft is saved.
    QTest::newRow("disabled with zero")     << false << "0.00" << "10"  << ""    << "";
    QTest::newRow("empty percentage")       << true  << "100"  << ""    << ""    << "Discount percentage must be from 1 to 100.";
    QTest::newRow("zero percentage")        << true  << "100"  << "0"   << ""    << "Discount percentage must be from 1 to 100.";
    QTest::newRow("101 percent")            << true  << "100"  << "101" << ""    << "Discount percentage must be from 1 to 100.";
    // 100 percent is still within range, which leaves the cap as the single fault in this row.
    QTest::newRow("zero cap")               << true  << "100"  << "100" << "0"   << "Maximum discount must be greater than zero or left empty.";
    QTest::newRow("cap of a point")         << true  << "100"  << "5"   << "."   << "Maximum discount must be greater than zero or left empty.";
    // All three fields are wrong here, yet one message is expected. The minimum is checked first,
    // then the percentage, then the cap.
    QTest::newRow("first failure wins")     << true  << "0"    << ""    << "0"   << "Minimum cart value must be greater than zero when enabled.";
    QTest::newRow("trailing point is fine") << true  << "250." << "5"   << "0.5" << "";
    // clang-format on
}

void CartDiscountCardTest::refusesInvalidDrafts()
{
    QFETCH(bool, enabled);
    QFETCH(QString, minimum);
    QFETCH(QString, percent);
    QFETCH(QString, maximum);
    QFETCH(QString, refusal);
    CartCardFixture f;
    auto state = f.loaded(kBranchA);
    QSignalSpy messages(state.get(), &CartValueDiscountSettingsCardState::message);
    // Branch A loads as enabled, so this taps the switch just for the row that wants a disabled
    // rule.
    if (state->isEnabled() != enabled)
        state->toggleEnabled();
    state->editText(CartTestField::minimum, minimum);
    state->editText(CartTestField::percent, percent);
    state->editText(CartTestField::maximum, maximum);
    // Each row's minimum differs from the loaded 1500, so the draft is dirty before the save.
    // After a refusal it has to be dirty still, or the user's input would count as saved.
    QVERIFY(state->hasUnsavedChanges());
    QCOMPARE(cartSaveNow(*state), refusal.isEmpty());
    if (refusal.isEmpty()) {
        QCOMPARE(messages.size(), 0);
        QCOMPARE(f.writes().size(), 1);
        return;
    }
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), refusal);
    // The second argument tells the two kinds of message apart: false for a refused draft, true
    // for a request that failed, as failedSaveKeepsDraft() shows.
    QCOMPARE(messages.at(0).at(1).toBool(), false);
    QVERIFY(f.writes().isEmpty());
    QVERIFY(state->hasUnsavedChanges());
}

// The target depends on the apply-to-all switch and the number of brands. With one brand a single
// write of the tenant default covers every branch; with several, that would reach other brands
// too, so the selected brand's branches are written one by one.
void CartDiscountCardTest::savesToTheRightPlaces_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<bool>("applyToAll");
    QTest::addColumn<int>("brands"); // 1 or 2 brands listed
    QTest::addColumn<QString>("selectedBrand");
    QTest::addColumn<QByteArrayList>("puts");
    QTest::addColumn<QString>("message");
    const QByteArray a = cartBranchPath(kBranchA), b = cartBranchPath(kBranchB);
    // clang-format off
    QTest::newRow("selected branch")              << kBranchA  << false << 1 << kCartBrandA     << QByteArrayList{a}             << "";
    QTest::newRow("single brand: tenant default") << kBranchA  << true  << 1 << kCartBrandA     << QByteArrayList{kCartTenantPath}   << "";
    QTest::newRow("whole tenant, single brand")   << QString() << true  << 1 << kCartBrandA     << QByteArrayList{kCartTenantPath}   << "";
    // Branch C is missing from the expected paths because it belongs to the other brand.
    QTest::newRow("several brands: each branch")  << kBranchA  << true  << 2 << kCartBrandA     << QByteArrayList{a, b}          << "";
    // Refused although branch A is selected: with apply-to-all on, the brand decides, and the save
    // must not quietly fall back to the one branch.
    QTest::newRow("brand without branches")       << kBranchA  << true  << 2 << kCartBrandEmpty << QByteArrayList{}              << "Failed to save cart value discount: No branches are available for the selected brand.";
    QTest::newRow("no branch selected")           << QString() << false << 1 << kCartBrandA     << QByteArrayList{}              << "Select a branch first.";
    // clang-format on
}

void CartDiscountCardTest::savesToTheRightPlaces()
{
    QFETCH(QString, branch);
    QFETCH(bool, applyToAll);
    QFETCH(int, brands);
    QFETCH(QString, selectedBrand);
    QFETCH(QByteArrayList, puts);
    QFETCH(QString, message);
    CartCardFixture f;
    f.serveBrands(brands > 1, selectedBrand);
    auto state = f.loaded(branch);
    QSignalSpy messages(state.get(), &CartValueDiscountSettingsCardState::message);
    state->editText(CartTestField::minimum, QStringLiteral("2000.5"));
    // Branch A loads with a cap of 300. Clearing it checks that the body carries an explicit null
    // rather than leaving the key out.
    state->editText(CartTestField::maximum, QString());
    if (applyToAll)
        state->toggleApplyToAllBranches();
    // Taken before the save, so that the reload afterwards can be counted as exactly one more
    // read.
    const int reads = f.backend.count("GET", kCartTenantPath);

    QCOMPARE(cartSaveNow(*state), message.isEmpty());
    QByteArrayList sent;
    for (const auto &request : f.writes())
        sent.append(request.path);
    // The per-branch updates go out together and may arrive in any order.
    std::sort(sent.begin(), sent.end());
    std::sort(puts.begin(), puts.end());
    QCOMPARE(sent, puts);
    // A refusal must leave everything as the user set it, including the apply-to-all switch, so
    // that the save can be tried again.
    if (!message.isEmpty()) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), message);
        QVERIFY(state->hasUnsavedChanges());
        QCOMPARE(state->applyToAllBranches(), applyToAll);
        return;
    }
    for (const auto &request : f.writes()) {
        const bj::object body = obj(request.body);
        QStringList keys;
        // Boost.JSON hands out keys as string views, which needn't end in a null character, so the
        // length is passed along.
        for (const auto &member : body)
            keys.append(QString::fromUtf8(member.key().data(), int(member.key().size())));
        QStringList expected{"enabled", "minimumCartValue", "discountPercent", "maximumDiscount"};
        if (request.path == kCartTenantPath)
            expected.append(QStringLiteral("applyToAllBranches"));
        // List comparison respects order, so this fixes the sequence of keys too. The apply-to-all
        // key belongs to the tenant path alone and comes last.
        QCOMPARE(keys, expected);
        QCOMPARE(body.at("minimumCartValue").to_number<double>(), 2000.5);
        QVERIFY(body.at("maximumDiscount").is_null());
    }
    // A save reloads: apply-to-all is off again and the new baseline is clean.
    QCOMPARE(f.backend.count("GET", kCartTenantPath), reads + 1);
    QVERIFY(!state->applyToAllBranches());
    QVERIFY(!state->hasUnsavedChanges());
    QVERIFY(!state->isSaving());
}

void CartDiscountCardTest::failedSaveKeepsDraft()
{
    CartCardFixture f;
    f.serveBrands(true);
    FakeBackend::Reply slow = FakeBackend::json(500, R"({"message":"Clifton is locked"})");
    // The delay keeps the first save running long enough for the second save and the tap below.
    // Branch A's write succeeds, so this also covers a save that fails for one of two branches.
    slow.delayMs = 150;
    f.backend.on("PUT", cartBranchPath(kBranchB), slow);
    auto state = f.loaded(kBranchA);
    QSignalSpy messages(state.get(), &CartValueDiscountSettingsCardState::message);
    state->toggleApplyToAllBranches();
    state->editText(CartTestField::percent, QStringLiteral("15"));
    const QString draft = state->fingerprint();

    // A QCoro task runs up to its first suspension as soon as it is called, which is why
    // isSaving() can be checked right away without the event loop.
    QCoro::Task<bool> first = state->save();
    QVERIFY(state->isSaving());
    // A second save while the first runs is refused at once, and taps do nothing meanwhile.
    QCOMPARE(runTask(state->save()), false);
    state->toggleEnabled();
    QCOMPARE(runTask(std::move(first)), false);
    // Both writes belong to the first save. The refused second one sent nothing and, as the single
    // message shows, stayed silent.
    QCOMPARE(f.writes().size(), 2);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Failed to save cart value discount: [500] Clifton is locked"));
    QCOMPARE(messages.at(0).at(1).toBool(), true);
    // Matches the draft from before the save, which also proves that the tap on the enabled switch
    // was ignored.
    QCOMPARE(state->fingerprint(), draft);
    QVERIFY(state->hasUnsavedChanges());
    QVERIFY(!state->isSaving());

    // Without the right to edit nothing is sent.
    state->setInputs(kBranchA, cartBranches(), false);
    // The draft is still dirty here, so the missing right to edit is what stops the save.
    QCOMPARE(cartSaveNow(*state), false);
    QCOMPARE(f.writes().size(), 2);
}

// After a failed load the draft holds no server values, so edits don't count as changes and a save
// reports success without writing. Otherwise a half-filled draft could overwrite the stored rule.
void CartDiscountCardTest::failedLoadHasNothingToSave()
{
    CartCardFixture f;
    f.backend.on("GET", kCartBranchListPath, FakeBackend::json(503, R"({"message":"down"})"));
    auto state = f.loaded(kBranchA);
    QCOMPARE(state->loadError(), QStringLiteral("[503] down"));
    QVERIFY(!state->hasUnsavedChanges());
    state->editText(CartTestField::minimum, QStringLiteral("5"));
    QVERIFY(!state->hasUnsavedChanges());
    QCOMPARE(cartSaveNow(*state), true);
    QVERIFY(f.writes().isEmpty());
}

// Input is cut at the first character that doesn't fit and the part before it is kept; later
// characters are dropped, so "12a34" gives "12" and not "1234".
void CartDiscountCardTest::cutsInput_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    const int money = int(CartTestField::minimum), percent = int(CartTestField::percent);
    // clang-format off
    QTest::newRow("two decimals kept")   << money   << "1500.25"  << "1500.25";
    // Cut, not rounded: rounding would give 12.35 and change digits the user has already typed.
    // Values from the server are rounded instead, as the 999.999 case shows.
    QTest::newRow("third decimal cut")   << money   << "12.345"   << "12.34";
    QTest::newRow("second point cut")    << money   << "12.3.4"   << "12.3";
    QTest::newRow("letter ends it")      << money   << "12a34"    << "12";
    QTest::newRow("leading point")       << money   << ".5"       << ".5";
    QTest::newRow("minus refused")       << money   << "-5"       << "";
    // Just ASCII digits are accepted. A check with QChar::isDigit() would let these characters
    // through.
    QTest::newRow("arabic digits")       << money   << "١٢"       << "";
    // The limit is on length, not on value: 101 can still be typed, which is why the save has its
    // own range check.
    QTest::newRow("three digits")        << percent << "1000"     << "100";
    QTest::newRow("no point in percent") << percent << "12.5"     << "12";
    QTest::newRow("space ends it")       << percent << "5 0"      << "5";
    // clang-format on
}

void CartDiscountCardTest::cutsInput()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QCOMPARE(CartValueDiscountSettingsCardState::cutInput(CartTestField(field), typed), kept);
}

void CartDiscountCardTest::render_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fail");
    QTest::newRow("owner-wide") << "TENANT_OWNER" << 1000 << false;
    QTest::newRow("owner-medium") << "TENANT_OWNER" << 640 << false;
    QTest::newRow("manager-narrow") << "BRANCH_MANAGER" << 420 << false;
    QTest::newRow("error") << "TENANT_OWNER" << 640 << true;
}

void CartDiscountCardTest::render()
{
    QFETCH(QString, role);
    QFETCH(int, width);
    QFETCH(bool, fail);
    CartCardFixture f(role);
    // Replaces the fixture's route before the card is created, as the card starts its load without
    // a call from the test.
    FakeBackend::Reply list = fail ? FakeBackend::json(500, "{}") : FakeBackend::json(200, f.listJson);
    // Longer than the 30 ms wait below, so the first screenshot shows the card while it is still
    // loading.
    list.delayMs = 150;
    f.backend.on("GET", kCartBranchListPath, list);
    CartValueDiscountSettingsCard card(kBranchA, cartBranches(), true);
    card.resize(width, 420);
    card.show();
    QTest::qWait(30);
    QVERIFY(!saveScreenshot(&card, QStringLiteral("cart_discount/%1-loading").arg(QTest::currentDataTag())).isEmpty());
    QTRY_VERIFY(!card.state()->isLoading());
    QTest::qWait(30);
    // The card is as tall as the view it shows.
    card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height());
    QTest::qWait(30);
    // Both widgets are looked up in every row, so they have to exist even while hidden. The apply
    // tile needs a loaded rule and the owner role, so it is absent for the manager and in the
    // error view.
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("cart-value-discount-error"))->isVisible(), fail);
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("cart-value-discount-apply-tile"))->isVisible(),
             !fail && role == u"TENANT_OWNER");
    QVERIFY(!saveScreenshot(&card, QStringLiteral("cart_discount/%1").arg(QTest::currentDataTag())).isEmpty());
}

KORVELIN_TEST(CartDiscountCardTest)
#include "cart_discount_card_test.moc"

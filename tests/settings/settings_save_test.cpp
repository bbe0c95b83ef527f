/*
 * Tests how the settings page arranges its cards, when it enables Save, and what a save writes to
 * the backend. The layout plan, the save order and the enabling rule are checked as plain
 * functions over tables, then SettingsScreenModel is driven directly, and last whole pages are
 * shown in a window. Tests that need a backend start from SettingsSaveFixture, which signs in an
 * owner and loads brand and branches; its loaded() hands out a model with the request log emptied,
 * so what is recorded afterwards belongs to the test. The page tests also set the static form
 * factor, and the palette test installs its own appearance service.
 */
#include "support/coro_test.h"
#include "support/appearance_changes.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "platform/preferences_store.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/settings_delivery_cards.h"
#include "screens/settings_screen.h"
#include "services/admin_appearance_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "theme/app_motion.h"
#include "theme/app_typography.h"
#include "theme/form_factor.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/customer_engagement_card.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

namespace {

using SaveField = SettingsScreenModel::TextField;

const QString kSaveBrandA = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kSaveBrandB = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");

// Used both to register an answer and to count requests, so the two cannot differ in spelling:
// "loyalty-settings" gives /api/v1/admin/branches/<id>/loyalty-settings.
QByteArray saveBranchPath(const QString &branchId, const char *setting)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + '/' + setting;
}

// Turns a column into one line of short names, so a failed comparison shows the whole order at
// once. Skeleton cards start with "~". An id that is not in the table yields an empty name and
// shows up as a stray space, so a new card has to be added here too.
QString saveIds(const QList<SettingsCardId> &ids)
{
    static const QHash<SettingsCardId, QString> names{
        {SettingsCardId::appearance, "appearance"}, {SettingsCardId::engagement, "engagement"}, {SettingsCardId::entries, "entries"}, {SettingsCardId::radius, "radius"}, {SettingsCardId::fee, "fee"}, {SettingsCardId::radiusAndFee, "radius+fee"}, {SettingsCardId::fulfillment, "modes"}, {SettingsCardId::autoStage, "autoStage"}, {SettingsCardId::minimumOrder, "minimum"}, {SettingsCardId::cartValue, "cart"}, {SettingsCardId::loyalty, "loyalty"}, {SettingsCardId::featured, "featured"}, {SettingsCardId::hours, "hours"}, {SettingsCardId::payment, "payment"}, {SettingsCardId::ringing, "ringing"}, {SettingsCardId::catalogTransfers, "transfers"}, {SettingsCardId::dataExports, "exports"}, {SettingsCardId::printers, "printers"}, {SettingsCardId::whatsApp, "whatsapp"}, {SettingsCardId::taxes, "taxes"}, {SettingsCardId::promotions, "promotions"}, {SettingsCardId::promotionalOffers, "offers"}, {SettingsCardId::notifications, "notifications"}, {SettingsCardId::noBranchNotice, "notice"}, {SettingsCardId::radiusSkeleton, "~radius"}, {SettingsCardId::feeSkeleton, "~fee"}, {SettingsCardId::radiusAndFeeSkeleton, "~radius+fee"}, {SettingsCardId::minimumOrderSkeleton, "~minimum"}, {SettingsCardId::hoursSkeleton, "~hours"}};
    QStringList out;
    for (SettingsCardId id : ids)
        out.append(names.value(id));
    return out.join(u' ');
}

// Keeps the recorded order and drops everything but PUT. A size of 1 therefore means one write,
// however many reads the model made around it.
QList<FakeBackend::RecordedRequest> saveWrites(const FakeBackend &backend)
{
    QList<FakeBackend::RecordedRequest> writes;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.method == "PUT")
            writes.append(request);
    }
    return writes;
}

// Owner of a tenant with brand A (branches A and B) and, when asked, brand B (branch C).
class SettingsSaveFixture : public OrderServicesFixture
{
public:
    // An empty selected starts the session without a chosen branch. multiBrand adds only the
    // second brand: the backend lists branch C in both cases, and the brand selection keeps it out
    // of the service's list.
    explicit SettingsSaveFixture(bool multiBrand = false, const QString &selected = kBranchA)
    {
        QByteArray brands = "{\"id\":\"" + kSaveBrandA.toUtf8() + "\",\"name\":\"Copper Pot\",\"sortOrder\":1}";
        if (multiBrand)
            brands += ",{\"id\":\"" + kSaveBrandB.toUtf8() + "\",\"name\":\"Lantern\",\"sortOrder\":2}";
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, "{\"content\":[" + brands + "]}"));
        // The multi-argument arg() fills all places in one pass, and %4 is used twice, for the two
        // branches of brand A. The radii 6.0, 0 and 20 include values outside the range the model
        // works with.
        const QByteArray list = QStringLiteral(R"([{"id":"%1","name":"Gulberg","brandId":"%4","deliveryRadiusKm":6.0},)"
                                               R"({"id":"%2","name":"Clifton","brandId":"%4","deliveryRadiusKm":0},)"
                                               R"({"id":"%3","name":"DHA","brandId":"%5","deliveryRadiusKm":20}])")
                                    .arg(kBranchA, kBranchB, kBranchC, kSaveBrandA, kSaveBrandB)
                                    .toUtf8();
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/home/featured-content", FakeBackend::json(200, R"({"featuredContentType":"ITEMS"})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value", FakeBackend::json(200, R"({"minimumOrderValue":300})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value/branches", FakeBackend::json(200, R"({"branches":[]})"));
        // The PUT answers in this fixture are empty objects, so values a test sees after a save
        // cannot have come from the answer to the write.
        backend.on("PUT", "/api/v1/admin/minimum-order-value", FakeBackend::json(200, "{}"));
        backend.on("PUT", "/api/v1/admin/branches/fulfillment-settings", FakeBackend::json(200, "{}"));
        backend.on("GET", "/api/v1/admin/loyalty/settings", FakeBackend::json(200, R"({"enabled":true})"));
        backend.on("PUT", "/api/v1/admin/loyalty/settings", FakeBackend::json(200, "{}"));
        // All three branches answer with the same settings, radius 6.0 included, whatever radius
        // the branch list gives them. Amounts are in minor units: 15000 appears in the fee field
        // as 150.
        for (const QString &id : {kBranchA, kBranchB, kBranchC}) {
            backend.on("GET", saveBranchPath(id, "delivery-settings"),
                       FakeBackend::json(200, R"({"activeRadiusKm":6.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":2000,"active":true})"));
            backend.on("PUT", saveBranchPath(id, "delivery-settings"), FakeBackend::json(200, "{}"));
            backend.on("GET", saveBranchPath(id, "opening-slots"), FakeBackend::json(200, R"({"slots":[]})"));
            backend.on("GET", saveBranchPath(id, "fulfillment-settings"),
                       FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":true})"));
            backend.on("PUT", saveBranchPath(id, "fulfillment-settings"), FakeBackend::json(200, "{}"));
            backend.on("PUT", saveBranchPath(id, "minimum-order-value"), FakeBackend::json(200, "{}"));
            backend.on("GET", saveBranchPath(id, "loyalty-settings"), FakeBackend::json(200, R"({"enabled":true})"));
            backend.on("PUT", saveBranchPath(id, "loyalty-settings"), FakeBackend::json(200, "{}"));
        }
        // The order matters: the session comes first, since the services load on its behalf, and
        // brand A is selected before the branches are refreshed, so that branches() ends up with
        // that brand's two.
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, selected);
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
        runTaskVoid(RestaurantBrandService::instance().selectBrand(kSaveBrandA));
        runTaskVoid(BranchService::instance().refreshBranches());
    }

    // A started model whose branch settings have loaded.
    std::unique_ptr<SettingsScreenModel> loaded()
    {
        auto model = std::make_unique<SettingsScreenModel>();
        model->start();
        // Has to run before the next line, which dereferences the selected branch id:
        // resolveBranch picks one when none is set.
        model->resolveBranch(BranchService::instance().branches());
        runTaskVoid(model->loadHoursForBranch(*model->selectedBranchId()));
        // QVERIFY cannot be used here, as it returns without a value from a function that must
        // return one. After 5 seconds without loaded settings the program stops instead of handing
        // out a half-filled model.
        if (!QTest::qWaitFor([&model] { return !model->minimumOrderLoading() && !model->fulfillmentLoading(); }, 5000))
            qFatal("branch settings did not load");
        // Forgets the requests made while loading, so the tests can expect exact counts such as
        // one write.
        backend.clearRequests();
        return model;
    }
};

// A row of accentPartsFollowThePalette on `screen`: the part named `name`, or, with an icon, the
// face (the parent) of that line icon inside it.
QWidget *accentPart(const QWidget *screen, const QString &name, int icon)
{
    // Null means that the part, or the icon within it, is not there. The caller takes that as "not
    // yet" and keeps polling.
    auto *part = screen->findChild<QWidget *>(name);
    if (!part || icon < 0)
        return part;
    for (const LineIconView *view : part->findChildren<LineIconView *>()) {
        // The icon arrives as an int because it comes from a QTest column; the first view with
        // that icon decides.
        if (int(view->lineIcon()) == icon)
            return view->parentWidget();
    }
    return nullptr;
}

// Takes the first argument of every emission, the text shown to the user. An empty list means that
// no message was sent.
QStringList saveMessages(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &args : spy)
        texts.append(args.at(0).toString());
    return texts;
}

} // namespace

class SettingsSaveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With animations off, the images compared further down are not caught halfway through a
    // transition.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void layoutPlan_data();
    void layoutPlan();
    void saveRunOrder_data();
    void saveRunOrder();
    void saveBarEnablement_data();
    void saveBarEnablement();
    void branchResolution();
    void savesRadiusAndFee_data();
    void savesRadiusAndFee();
    void failedSaveKeepsEveryFlag();
    void savesMinimumOrder_data();
    void savesMinimumOrder();
    void fulfillmentModes();
    void pageSavesWithOnePress();
    void accentPartsFollowThePalette_data();
    void accentPartsFollowThePalette();
    void render_data();
    void render();
};

// The content width decides the columns: 1040 gives two, 1039 one. Within one column, 780 puts
// radius and fee into a shared card and 779 stacks them. The gap follows the window instead:
// content 780 in a window of 700 has gap 14, while content 779 in a window of 800 has 12.
void SettingsSaveTest::layoutPlan_data()
{
    QTest::addColumn<int>("content");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("maySelect");
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("gap");
    // The states travel as int, which QTest can store without registering the enum; layoutPlan()
    // casts them back.
    const int loading = int(SettingsPageState::loading);
    const int noBranch = int(SettingsPageState::noBranch);
    const int loaded = int(SettingsPageState::loaded);
    // The run of cards shared by the one-column rows that have ringing; the row without it spells
    // the run out.
    const QString tail = "hours payment ringing transfers exports printers whatsapp taxes";
    // clang-format off
    QTest::newRow("1040: two columns") << 1040 << 1280 << true << true << loaded
        << QStringList{"appearance entries hours payment",
                       "ringing engagement transfers exports printers whatsapp taxes promotions offers notifications radius fee modes autoStage minimum cart loyalty featured"} << 10;
    // One unit less than the row above folds both columns into one and joins radius and fee.
    QTest::newRow("1039: one column, side by side") << 1039 << 1100 << true << true << loaded
        << QStringList{"appearance engagement entries radius+fee modes autoStage minimum cart loyalty featured " + tail + " promotions offers notifications"} << 12;
    // Without the right to select a branch, the promotions, offers and notifications cards drop
    // off the end.
    QTest::newRow("779: stacked, dispatcher") << 779 << 800 << false << true << loaded
        << QStringList{"appearance engagement entries radius fee modes autoStage minimum cart loyalty featured " + tail} << 12;
    QTest::newRow("780 no ringing") << 780 << 700 << true << false << loaded
        << QStringList{"appearance engagement entries radius+fee modes autoStage minimum cart loyalty featured hours payment transfers exports printers whatsapp taxes promotions offers notifications"} << 14;
    // Wide enough for two columns and allowed to manage ringing, yet one short column is expected:
    // without a branch only the cards listed here remain, with the notice last.
    QTest::newRow("no branch") << 1200 << 1300 << true << true << noBranch
        << QStringList{"entries appearance transfers exports notice"} << 10;
    QTest::newRow("loading, one column") << 800 << 1100 << true << true << loading
        << QStringList{"appearance ~radius+fee ~minimum ~hours"} << 12;
    // In two columns the radius and fee skeletons stand apart, as the real cards do; the
    // one-column row above, at 800, joins them.
    QTest::newRow("loading, two columns") << 1100 << 1300 << true << true << loading
        << QStringList{"appearance ~hours", "~radius ~fee ~minimum"} << 10;
    // clang-format on
}

void SettingsSaveTest::layoutPlan()
{
    QFETCH(int, content);
    QFETCH(int, window);
    QFETCH(bool, maySelect);
    QFETCH(bool, ringing);
    QFETCH(int, state);
    QFETCH(QStringList, columns);
    QFETCH(int, gap);
    SettingsLayoutInput input;
    input.contentWidth = content;
    input.windowWidth = window;
    input.maySelectBranch = maySelect;
    input.mayManageRinging = ringing;
    input.state = SettingsPageState(state);
    const SettingsLayoutPlan plan = settingsLayoutPlan(input);
    QStringList got;
    for (const QList<SettingsCardId> &column : plan.columns)
        got.append(saveIds(column));
    QCOMPARE(got, columns);
    QCOMPARE(plan.gap, gap);
    // The bar and its skeleton exclude each other, and the row without a branch expects neither.
    QCOMPARE(plan.saveBar, input.state == SettingsPageState::loaded);
    QCOMPARE(plan.saveBarSkeleton, input.state == SettingsPageState::loading);
}

// The first row names the dirty parts out of order, while ran is always auto, hours, minimum,
// cart, fulfillment, loyalty, payment. A part that is not dirty is skipped, and the first step to
// answer false ends the run.
void SettingsSaveTest::saveRunOrder_data()
{
    QTest::addColumn<QString>("dirty");   // parts dirty in the snapshot
    QTest::addColumn<QString>("failing"); // the step that answers false
    QTest::addColumn<QString>("ran");
    QTest::addColumn<bool>("answer");
    // clang-format off
    QTest::newRow("every part, in order")     << "payment loyalty fulfillment cart minimum hours auto" << "" << "auto hours minimum cart fulfillment loyalty payment" << true;
    QTest::newRow("only payment")             << "payment" << "" << "payment" << true;
    // Loyalty is dirty as well but must not be called, because hours comes earlier and fails.
    QTest::newRow("hours fail: loyalty waits") << "hours loyalty" << "hours" << "hours" << false;
    QTest::newRow("progression fails first")  << "auto loyalty" << "auto" << "auto" << false;
    // minimum has already run when payment fails. The run answers false all the same, so false
    // does not mean that nothing was written.
    QTest::newRow("last step fails")          << "minimum payment" << "payment" << "minimum payment" << false;
    // With nothing to do the run succeeds without calling a step.
    QTest::newRow("nothing dirty")            << "" << "" << "" << true;
    // clang-format on
}

// Replaces each real step with a recorder, so calls holds exactly the steps that ran, in their
// order.
void SettingsSaveTest::saveRunOrder()
{
    QFETCH(QString, dirty);
    QFETCH(QString, failing);
    QFETCH(QString, ran);
    QFETCH(bool, answer);
    // Without SkipEmptyParts an empty text would split into one empty part instead of none.
    const QStringList parts = dirty.split(u' ', Qt::SkipEmptyParts);
    SettingsDirtySnapshot snapshot;
    snapshot.autoStage = parts.contains("auto");
    snapshot.hours = parts.contains("hours");
    snapshot.minimumOrder = parts.contains("minimum");
    snapshot.cartValue = parts.contains("cart");
    snapshot.fulfillment = parts.contains("fulfillment");
    snapshot.loyalty = parts.contains("loyalty");
    snapshot.payment = parts.contains("payment");
    QStringList calls;
    const auto step = [&calls, failing](const QString &name) {
        // A coroutine lambda reads its captures from the closure, not from its own frame, so the
        // closures kept in steps have to live until the run ends; runTask waits for that inside
        // this scope. name and failing are copied, because the outer parameter is gone by the time
        // a step is called.
        return [&calls, failing, name]() -> QCoro::Task<bool> {
            calls.append(name);
            // Only the step named by failing answers false. The call is recorded first, so the
            // failing step shows in calls too.
            co_return name != failing;
        };
    };
    SettingsSaveSteps steps;
    steps.autoStage = step("auto");
    steps.hours = step("hours");
    steps.minimumOrder = step("minimum");
    steps.cartValue = step("cart");
    steps.fulfillment = step("fulfillment");
    steps.loyalty = step("loyalty");
    steps.payment = step("payment");
    QCOMPARE(runTask(SettingsSaveRun::run(snapshot, steps)), answer);
    QCOMPARE(calls.join(u' '), ran);
}

// The first row is the one state in which Save is enabled. Each of the others flips exactly one
// flag of it, which shows that every condition blocks Save alone.
void SettingsSaveTest::saveBarEnablement_data()
{
    QTest::addColumn<bool>("savingAll");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("branch");
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("enabled");
    // clang-format off
    QTest::newRow("ready")             << false << false << false << true << true << true;
    QTest::newRow("nothing unsaved")   << false << false << false << true << false << false;
    QTest::newRow("saving")            << true << false << false << true << true << false;
    QTest::newRow("a load runs")       << false << true << false << true << true << false;
    QTest::newRow("hosted card busy")  << false << false << true << true << true << false;
    QTest::newRow("no branch")         << false << false << false << false << true << false;
    // clang-format on
}

void SettingsSaveTest::saveBarEnablement()
{
    SettingsSaveBarInput input;
    QFETCH(bool, savingAll);
    QFETCH(bool, loading);
    QFETCH(bool, busy);
    QFETCH(bool, branch);
    QFETCH(bool, unsaved);
    QFETCH(bool, enabled);
    input.savingAll = savingAll;
    input.loading = loading;
    input.hostedBusy = busy;
    input.branchSelected = branch;
    input.unsaved = unsaved;
    QCOMPARE(settingsSaveEnabled(input), enabled);
}

// Follows resolveBranch through four cases: nothing selected, a selection outside the given list,
// a valid selection, and a valid one whose radius the user has already moved. tellService is true
// when the model picked a branch itself, so the service still has to learn of it.
void SettingsSaveTest::branchResolution()
{
    SettingsSaveFixture f(false, QString());
    const QList<Branch> branches = BranchService::instance().branches();
    // The backend sends three branches; branch C belongs to brand B and must not appear.
    QCOMPARE(branches.size(), 2); // brand A's

    // No branch selected: the first is picked and the service must hear of it once.
    SettingsScreenModel fresh;
    const auto first = fresh.resolveBranch(branches);
    QVERIFY(first.tellService);
    QCOMPARE(first.branchId, std::optional<QString>(kBranchA));
    QCOMPARE(fresh.deliveryRadiusKm(), 6.0);
    // The first call stored branch A in the model, so the same list brings no news the second
    // time.
    QVERIFY(!fresh.resolveBranch(branches).tellService);

    // A branch of another brand is replaced by the first; the radius follows unless dirty.
    SettingsScreenModel other;
    // Branch C is a real branch but not in the list passed below, so it counts as no valid
    // selection.
    other.setSelectedBranchId(kBranchC);
    const auto replaced = other.resolveBranch(branches);
    QVERIFY(replaced.tellService);
    QCOMPARE(other.selectedBranchId(), std::optional<QString>(kBranchA));

    SettingsScreenModel known;
    known.setSelectedBranchId(kBranchB);
    QVERIFY(!known.resolveBranch(branches).tellService);
    QCOMPARE(known.deliveryRadiusKm(), 6.0); // the branch's delivery settings decide
    // Moving the slider marks the radius dirty, and resolving again must not overwrite the user's
    // 9 km.
    known.moveRadius(9);
    known.resolveBranch(branches);
    QCOMPARE(known.deliveryRadiusKm(), 9.0);
    // The radius taken from a branch is capped at 15, so 20 becomes 15.0; a stored 0 comes back as
    // 3.0; other values go to the nearest half kilometre, so 7.3 becomes 7.5.
    QCOMPARE(SettingsScreenModel::branchRadiusKm(Branch::fromApi(obj(R"({"id":"x","deliveryRadiusKm":20})"))), 15.0);
    QCOMPARE(SettingsScreenModel::branchRadiusKm(Branch::fromApi(obj(R"({"id":"x","deliveryRadiusKm":0})"))), 3.0);
    QCOMPARE(SettingsScreenModel::branchRadiusKm(Branch::fromApi(obj(R"({"id":"x","deliveryRadiusKm":7.3})"))), 7.5);
}

// The body always carries the complete delivery settings: fields the test leaves alone repeat the
// loaded values. A typed amount is multiplied by 100 for the request, so 12.5 is sent as 1250. The
// flag is read as "active" but written as "isActive".
void SettingsSaveTest::savesRadiusAndFee_data()
{
    QTest::addColumn<bool>("radius");
    QTest::addColumn<QString>("fee");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kmShown"); // the initial km field after the save
    // clang-format off
    QTest::newRow("radius only") << true << QString()
        << QByteArray(R"({"activeRadiusKm":9.5,"fixedFeeMinor":15000,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":2000,"isActive":true})") << "3";
    QTest::newRow("fee only: 12.5 as 1250") << false << "12.5"
        << QByteArray(R"({"activeRadiusKm":6.0,"fixedFeeMinor":1250,"fixedFeeUptoKm":3.0,"extraFeePerKmMinor":2000,"isActive":true})") << "3";
    // The "km:" prefix steers the text into the initial-distance field instead of the fee. That
    // distance is held between 0.1 and 1000, so 0 is stored as 0.1 and, in the next row, 2500 as
    // 1000.
    QTest::newRow("initial km 0 is stored and shown as 0.1") << false << "km:0"
        << QByteArray(R"({"activeRadiusKm":6.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":0.1,"extraFeePerKmMinor":2000,"isActive":true})") << "0.1";
    QTest::newRow("initial km above the bound shown as 1000") << false << "km:2500"
        << QByteArray(R"({"activeRadiusKm":6.0,"fixedFeeMinor":15000,"fixedFeeUptoKm":1000.0,"extraFeePerKmMinor":2000,"isActive":true})") << "1000";
    // clang-format on
}

void SettingsSaveTest::savesRadiusAndFee()
{
    QFETCH(bool, radius);
    QFETCH(QString, fee);
    QFETCH(QByteArray, body);
    QFETCH(QString, kmShown);
    SettingsSaveFixture f;
    auto model = f.loaded();
    // 9.4 is not on a half-kilometre step; the body expects 9.5.
    if (radius)
        model->moveRadius(9.4);
    // mid(3) cuts off "km:", so "km:2500" types 2500.
    if (fee.startsWith("km:"))
        model->editFeeText(SaveField::initialKmCtrl, fee.mid(3));
    else if (!fee.isEmpty())
        model->editFeeText(SaveField::deliveryFeeCtrl, fee);
    QVERIFY(model->hasUnsavedChanges());
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    QVERIFY(runTask(model->saveAllSettings({})));
    QCOMPARE(saveMessages(feedback), QStringList());
    const auto writes = saveWrites(f.backend);
    // Radius and fee live on the same endpoint, so whichever of them is dirty, one request carries
    // both.
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().path, saveBranchPath(kBranchA, "delivery-settings"));
    // Compared as parsed objects, so key order and spacing in the request do not matter.
    QCOMPARE(obj(writes.first().body), obj(body));
    QVERIFY(!model->radiusDirty() && !model->feeDirty() && !model->hasUnsavedChanges());
    // The backend would still answer 3.0 to a read, so a shown 0.1 or 1000 proves that the model
    // keeps the bounded value it sent. The field and the number behind it have to agree.
    QCOMPARE(model->text(SaveField::initialKmCtrl), kmShown);
    QCOMPARE(SettingsScreenModel::formatDecimal(model->feeDistanceKm()), kmShown);
}

// Makes the delivery write fail while three parts are dirty. The flags must survive, because they
// are what a second press of Save goes by.
void SettingsSaveTest::failedSaveKeepsEveryFlag()
{
    SettingsSaveFixture f;
    auto model = f.loaded();
    // Replaces the fixture's success for this one path, after loading, so only the save meets the
    // 500. The message combines the status with the body's text: "[500] Disk full".
    f.backend.on("PUT", saveBranchPath(kBranchA, "delivery-settings"), FakeBackend::json(500, R"({"message":"Disk full"})"));
    model->moveRadius(7);
    model->editFeeText(SaveField::ratePerKmCtrl, QStringLiteral("25"));
    model->setFulfillmentMode(false, std::nullopt);
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    QVERIFY(!runTask(model->saveAllSettings({})));
    QCOMPARE(saveMessages(feedback), QStringList{"Failed to save: [500] Disk full"});
    QVERIFY(model->radiusDirty() && model->feeDirty() && model->fulfillmentDirty());
    // savingAll has to fall after a failure as well: settingsSaveEnabled refuses while it is set,
    // so the user could not try again.
    QVERIFY(!model->savingAll());
    // The fulfillment step comes after the failed one: nothing of it was sent.
    QCOMPARE(f.backend.count("PUT", saveBranchPath(kBranchA, "fulfillment-settings")), 0);
}

// Each expected write is the path, a space and the JSON body. The target depends on the switch and
// on the number of brands: the branch itself, one tenant-wide request, or one request for each
// branch of the selected brand.
void SettingsSaveTest::savesMinimumOrder_data()
{
    QTest::addColumn<bool>("multiBrand");
    QTest::addColumn<bool>("applyToAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("message");
    const QByteArray a = saveBranchPath(kBranchA, "minimum-order-value");
    const QByteArray b = saveBranchPath(kBranchB, "minimum-order-value");
    // clang-format off
    QTest::newRow("branch override 250.5") << false << false << "250.5"
        << QStringList{QString(a) + R"( {"minimumOrderValue":250.5})"} << "";
    // An emptied field is an edit like any other: it writes an override of 0 and is not skipped.
    QTest::newRow("cleared field: override 0") << false << false << ""
        << QStringList{QString(a) + R"( {"minimumOrderValue":0.0})"} << "";
    QTest::newRow("single brand, apply to all") << false << true << "400"
        << QStringList{R"(/api/v1/admin/minimum-order-value {"minimumOrderValue":400.0,"applyToAllBranches":true})"} << "";
    // With two brands the tenant-wide path is not used: branches A and B get a write each, and
    // branch C of the other brand gets none.
    QTest::newRow("multi-brand, apply to all: every branch of the brand") << true << true << "400"
        << QStringList{QString(a) + R"( {"minimumOrderValue":400.0})", QString(b) + R"( {"minimumOrderValue":400.0})"} << "";
    // clang-format on
}

void SettingsSaveTest::savesMinimumOrder()
{
    QFETCH(bool, multiBrand);
    QFETCH(bool, applyToAll);
    QFETCH(QString, typed);
    QFETCH(QStringList, writes);
    QFETCH(QString, message);
    SettingsSaveFixture f(multiBrand);
    auto model = f.loaded();
    if (applyToAll)
        model->setMinimumOrderApplyAllBranches(true);
    model->editMinimumOrderText(typed);
    QVERIFY(model->hasUnsavedChanges());
    QVERIFY(runTask(model->saveAllSettings({})));
    QStringList sent;
    // Parsing and writing the body again gives both sides the same spacing and number format, such
    // as 400.0.
    for (const auto &write : saveWrites(f.backend))
        sent.append(QString::fromUtf8(write.path + ' ' + writeJson(bj::value(obj(write.body)))));
    // The order in which the branches are written is not part of the rule, so both lists are
    // compared sorted.
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, writes);
    // The apply-to-all switch counts for one save only and falls back once that save has
    // succeeded.
    QVERIFY(!model->applyToAllBranches() && !model->hasUnsavedChanges());
    // The card reloads after the save.
    QVERIFY(f.backend.count("GET", "/api/v1/admin/minimum-order-value") >= 1);
}

// Checks first the rule that one mode must stay on and how the dirty flag is worked out, then a
// save for all branches of the brand. In setFulfillmentMode the first argument is delivery and the
// second pickup; std::nullopt leaves a mode as it is.
void SettingsSaveTest::fulfillmentModes()
{
    SettingsSaveFixture f;
    auto model = f.loaded();
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    QVERIFY(model->setFulfillmentMode(std::nullopt, false));
    // Pickup is already off, so this would leave no mode at all. The call is refused with a
    // message, and delivery stays on.
    QVERIFY(!model->setFulfillmentMode(false, std::nullopt));
    QCOMPARE(saveMessages(feedback), QStringList{"At least one fulfillment mode must be enabled."});
    QVERIFY(model->deliveryEnabled());
    // Back at the loaded values nothing is dirty: the flag compares with what was loaded and does
    // not remember that edits were made.
    QVERIFY(model->setFulfillmentMode(std::nullopt, true));
    QVERIFY(!model->fulfillmentDirty());
    // The switch alone makes the card dirty although both modes are unchanged, since saving would
    // now reach other branches.
    model->setFulfillmentApplyToAll(true);
    QVERIFY(model->fulfillmentDirty());
    model->setFulfillmentApplyToAll(false);
    QVERIFY(!model->fulfillmentDirty());

    model->setFulfillmentMode(true, false);
    model->setFulfillmentApplyToAll(true);
    QVERIFY(runTask(model->saveAllSettings({})));
    const auto writes = saveWrites(f.backend);
    QCOMPARE(writes.size(), 1);
    // One request on the shared path replaces the write to the single branch; it names the brand
    // so that it applies to that brand's branches.
    QCOMPARE(writes.first().path, QByteArray("/api/v1/admin/branches/fulfillment-settings"));
    QCOMPARE(obj(writes.first().body),
             obj(QStringLiteral(R"({"deliveryEnabled":true,"pickupEnabled":false,"brandId":"%1","applyToAllBranches":true})")
                     .arg(kSaveBrandA)
                     .toUtf8()));
    QVERIFY(!model->fulfillmentApplyToAll() && !model->fulfillmentDirty());
    // The saved modes become the values later edits are compared with, so pickup off is now the
    // clean state.
    QVERIFY(!model->loadedPickupEnabled());
}

// The whole page: an edit, one press of Save, the success message.
void SettingsSaveTest::pageSavesWithOnePress()
{
    SettingsSaveFixture f;
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 900);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    // Short-circuits while the page does not exist yet, so it is not dereferenced too early.
    QTRY_VERIFY(screen->page() && screen->page()->pageState() == SettingsPageState::loaded);
    auto *save = screen->findChild<AppElevatedButton *>(QStringLiteral("settings-save"));
    QVERIFY(save);
    QTRY_VERIFY(!screen->model()->minimumOrderLoading() && !screen->model()->hoursLoading());
    // Loading fills many fields; none of that may count as an edit.
    QVERIFY(!save->isEnabled());
    auto *slider = screen->findChild<QSlider *>(QStringLiteral("settings-radius-slider"));
    QVERIFY(slider);
    // The slider counts half kilometres: 12 is the loaded 6.0 km, and 15 below is 7.5 km.
    QTRY_COMPARE(slider->value(), 12);
    slider->setValue(15);
    QCOMPARE(screen->model()->deliveryRadiusKm(), 7.5);
    auto *fee = screen->findChild<QLineEdit *>(QStringLiteral("settings-fee-initial-rate"));
    // The loaded 15000 minor units shown as a whole amount.
    QTRY_COMPARE(fee->text(), QStringLiteral("150"));
    fee->selectAll();
    // The loaded text is selected first, so the typed digits replace it instead of being added to
    // it.
    QTest::keyClicks(fee, QStringLiteral("99.999"));
    QCOMPARE(fee->text(), QStringLiteral("99.99")); // a third decimal is refused
    // The hosted loyalty card saves in the same press, after the page's own steps.
    QLineEdit *earn = nullptr;
    // The assignment sits inside the retried expression: the lookup is repeated until the card has
    // built its field, and earn keeps the result.
    QTRY_VERIFY((earn = screen->findChild<QLineEdit *>(QStringLiteral("loyalty-input-earnPoints"))));
    earn->selectAll();
    QTest::keyClicks(earn, QStringLiteral("25"));
    // The hosted card reports its edit to the model, which is how the page's Save button learns of
    // it.
    QVERIFY(screen->model()->hostedDirty(SettingsScreenModel::HostedCard::loyalty));
    QTRY_VERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QTRY_COMPARE(f.backend.count("PUT", saveBranchPath(kBranchA, "delivery-settings")), 1);
    QTRY_COMPARE(f.backend.count("PUT", saveBranchPath(kBranchA, "loyalty-settings")), 1);
    // Checked without waiting, so the tenant-wide loyalty write must be out by the time the
    // branch's own write is counted.
    QCOMPARE(f.backend.count("PUT", "/api/v1/admin/loyalty/settings"), 1);
    QTRY_VERIFY(!screen->model()->hasUnsavedChanges());
    QTRY_VERIFY(!save->isEnabled());
    FormFactorRules::setForced(std::nullopt);
}

// With an icon, a row narrows a whole card down to the face around that icon, so other changes in
// the card do not count. The last two rows repeat two pills with another font family, which can
// change their size as well as their colour.
void SettingsSaveTest::accentPartsFollowThePalette_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("icon");     // -1: the part itself
    QTest::addColumn<bool>("newFont"); // the font family changes with the palette
    QTest::newRow("entry tile") << QStringLiteral("settings-business-types") << -1 << false;
    QTest::newRow("hours Add") << QStringLiteral("settings-hours-add-mon") << -1 << false;
    QTest::newRow("order mode row") << QStringLiteral("settings-fulfillment-card") << int(LineIcon::scooter) << false;
    QTest::newRow("payment method tile") << QStringLiteral("settings-payment-methods") << int(LineIcon::payments) << false;
    QTest::newRow("payment notice") << QStringLiteral("settings-payment-methods") << int(LineIcon::info) << false;
    QTest::newRow("hours 7 days pill") << QStringLiteral("settings-hours-week-pill") << -1 << false;
    QTest::newRow("radius pill") << QStringLiteral("settings-radius-pill") << -1 << false;
    QTest::newRow("fee pill") << QStringLiteral("settings-fee-pill") << -1 << false;
    QTest::newRow("order modes pill") << QStringLiteral("settings-fulfillment-pill") << -1 << false;
    QTest::newRow("hours 7 days pill, new font") << QStringLiteral("settings-hours-week-pill") << -1 << true;
    QTest::newRow("radius pill, new font") << QStringLiteral("settings-radius-pill") << -1 << true;
}

// Another palette shows on the open page at once: each part in the accent colour looks as the
// same part on a page built afresh.
void SettingsSaveTest::accentPartsFollowThePalette()
{
    QFETCH(QString, part);
    QFETCH(int, icon);
    QFETCH(bool, newFont);
    MemoryPreferencesStore store;
    AdminAppearanceService appearance(&store);
    // The service is a local object installed as the global instance, so the palette change stays
    // inside this test.
    AdminAppearanceService::setInstance(&appearance);
    // Runs when a failing check returns early too. It is declared after appearance and therefore
    // runs before appearance is destroyed, so the global pointer does not outlive its object.
    const auto restore = qScopeGuard([] {
        AdminAppearanceService::setInstance(nullptr);
        FormFactorRules::setForced(std::nullopt);
    });
    SettingsSaveFixture f;
    f.backend.on("GET", saveBranchPath(kBranchA, "opening-slots"),
                 FakeBackend::json(200, R"({"slots":[{"dayOfWeek":1,"opensAt":"09:00","closesAt":"17:00","isActive":true}]})"));
    f.backend.on("GET", "/api/v1/admin/payment-method-settings?branchId=" + kBranchA.toUtf8(), FakeBackend::json(200, "[]"));
    FormFactorRules::setForced(FormFactor::desktop);
    // Holds every window until the test ends. Declared after the service and the fixture, it is
    // destroyed before them, so the pages go first.
    QList<std::shared_ptr<QWidget>> windows;
    const QByteArray hoursPath = saveBranchPath(kBranchA, "opening-slots");
    const auto loadedPart = [&]() -> QWidget * {
        // The count before this page opens. If an earlier page has already asked once, this one is
        // ready only when the count reaches 2; otherwise the earlier request would be taken for
        // its own.
        const int hoursAsked = f.backend.count("GET", hoursPath);
        auto window = std::make_shared<QWidget>();
        windows.append(window);
        window->resize(1280, 1000);
        auto *navigator = new AppNavigator(window.get());
        navigator->setGeometry(0, 0, 1280, 1000);
        auto *screen = new SettingsScreen;
        navigator->push(screen);
        window->show();
        // The page shows as loaded before it asks for the branch's hours: loaded once the hours it
        // asked for have come and the part stands laid out in its column.
        const auto shown = [&]() -> QWidget * {
            // Removes widgets already given to deleteLater, so the lookup cannot return one that
            // is about to vanish.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Carries out the pending layouts, so the size tested below is a settled one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const bool loaded = screen->page() && screen->page()->pageState() == SettingsPageState::loaded
                && f.backend.count("GET", hoursPath) > hoursAsked && !screen->model()->hoursLoading()
                && !screen->model()->fulfillmentLoading();
            QWidget *found = loaded ? accentPart(screen, part, icon) : nullptr;
            return found && found->isVisible() && !found->size().isEmpty() ? found : nullptr;
        };
        // Looks the part up again after the wait instead of keeping a pointer from inside it; null
        // tells the caller that the page did not settle in time.
        return QTest::qWaitFor([&] { return shown() != nullptr; }) ? shown() : nullptr;
    };
    // A QPointer turns null if the page replaces this widget while it follows the new palette.
    QPointer<QWidget> open = loadedPart();
    QVERIFY(open);
    const QImage before = open->grab().toImage();

    const auto mint = paletteChanges(QStringLiteral("Mint"));
    QVERIFY(mint);
    AdminAppearanceSettings::Changes changes = *mint;
    if (newFont)
        changes.fontChoice = AdminFontChoice::monospace;
    runTaskVoid(appearance.update(changes));
    // The installed theme re-applies the fonts after every change; each page as it leaves them.
    if (newFont)
        AppTypography::refreshAll();
    // Looked at once the change shows, before another page loads: that page's loading may refresh
    // this one's cards.
    QImage after;
    // Polls until the part looks different from before. after is captured by reference, so it
    // keeps the very image that ended the wait. If the widget was destroyed, the lambda keeps
    // answering false and the check fails.
    QVERIFY(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        after = open ? open->grab().toImage() : QImage();
        return open && after != before;
    }));
    // Stored now, because opening the next page may refresh this one and even replace the part.
    const QSize afterSize = open->size();
    // This page is built with the new palette already in force, so it shows how the part should
    // look.
    QWidget *fresh = loadedPart();
    QVERIFY(fresh);
    if (newFont)
        AppTypography::refreshAll();
    // The fresh page may still be filling its parts (the fee's figures arrive on their own).
    QTRY_COMPARE(fresh->size(), afterSize);
    // Compared pixel by pixel, after the sizes agree, since images of different sizes can never be
    // equal.
    QTRY_COMPARE(fresh->grab().toImage(), after);
}

void SettingsSaveTest::render_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("two columns") << 1500;
    QTest::newRow("one column") << 1100;
}

void SettingsSaveTest::render()
{
    QFETCH(int, width);
    SettingsSaveFixture f;
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(width, 1000);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, width, 1000);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    QTRY_VERIFY(screen->page() && screen->page()->pageState() == SettingsPageState::loaded);
    QTRY_VERIFY(!screen->model()->minimumOrderLoading() && !screen->model()->fulfillmentLoading());
    // Leaves the event loop time to paint what has just loaded before the first image is taken.
    QTest::qWait(150);
    // The engagement card works on the branch the page shows.
    auto *engagement = screen->findChild<CustomerEngagementCard *>();
    QVERIFY(engagement && engagement->isVisible());
    // The card and the service must name the same branch, or the card would edit another one than
    // the page shows.
    QCOMPARE(engagement->branchId(), BranchService::instance().selectedBranchIdForApi());
    saveScreenshot(&window, QStringLiteral("settings/page_%1").arg(width));
    // Further down: the hosted loyalty card among its neighbours.
    auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("settings-scroll"));
    QWidget *loyalty = screen->findChild<QWidget *>(QStringLiteral("settings-loyalty"));
    QVERIFY(scroll && loyalty);
    // The hosted card fills itself after the page has loaded. Scrolling before its fields exist
    // would aim at a card that can still change height.
    QTRY_VERIFY(screen->findChild<QLineEdit *>(QStringLiteral("loyalty-input-spendAmount")));
    // Brings the card into view with a vertical margin of 40 pixels, so the second image shows
    // some of what surrounds it.
    scroll->ensureWidgetVisible(loyalty, 0, 40);
    QTest::qWait(100);
    saveScreenshot(&window, QStringLiteral("settings/page_%1_loyalty").arg(width));
    FormFactorRules::setForced(std::nullopt);
}

// moc's output for the class above is included below it, because a class with Q_OBJECT defined in
// a .cpp file needs it there.
KORVELIN_TEST(SettingsSaveTest)
#include "settings_save_test.moc"

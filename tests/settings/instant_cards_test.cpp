/*
 * Drives the settings page's instantly saved cards (home featured content, WhatsApp receipts,
 * order ringing) against a fake backend, fake preferences and a hand-moved clock. InstantFixture
 * registers the answers, restores a session and loads brands and branches; started() then yields a
 * model whose first loads are over and whose request log is empty, so what a test counts comes
 * from its own action. The pure helpers are checked from tables, the saves by comparing shown
 * state, stored state and feedback messages. The last two tests build real widgets: one follows
 * the Save button across navigation, the other draws the cards at two widths.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/settings/settings_screen_model.h"
#include "screens/settings/settings_instant_cards.h"
#include "screens/settings_screen.h"
#include "screens/tax_management_screen.h"
#include "services/admin_push_notification_service.h"
#include "services/branch_service.h"
#include "services/live_order_alarm_service.h"
#include "services/order_alert_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "services/whatsapp_receipt_service.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/app_loading_buttons.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Shaped as UUIDs because setFeaturedContentType refuses a brand id that is not one, as the
// "brand-7" row shows; a short made-up id here would end each brand save before its request.
const QString kInstantBrandA = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");
const QString kInstantBrandB = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000002");
const QByteArray kInstantFeaturedPath = "/api/v1/menu/home/featured-content";

// Goes through the same JSON parsing as a server answer. The texts are pasted in unescaped, so a
// quote or backslash in a name would break the JSON.
RestaurantBrand instantBrand(const QString &id, const QString &name)
{
    return RestaurantBrand::fromMap(obj(QStringLiteral(R"({"id":"%1","name":"%2"})").arg(id, name).toUtf8()));
}

// Without an address the JSON still carries the key with an empty text, not a missing key. As
// above, nothing is escaped.
Branch instantBranch(const QString &id, const QString &name, const QString &address = {})
{
    return Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"%2","address":"%3"})").arg(id, name, address).toUtf8()));
}

// Flattens feedback signals to lines: argument 0 is the text, argument 1 tells whether it is an
// error, which becomes the "error: " prefix the tables expect.
QStringList instantMessages(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out.append((args.at(1).toBool() ? QStringLiteral("error: ") : QString()) + args.at(0).toString());
    return out;
}

// An owner of one brand (branches A and B) whose settings page has what it loads.
class InstantFixture : public OrderServicesFixture
{
public:
    // The routes come first because the two service loads at the end already fetch from this
    // backend. Each load is run to its end before the next, so brands are there when branches
    // arrive.
    InstantFixture()
    {
        backend.on("GET", "/api/v1/menu/brands",
                   FakeBackend::json(200, "{\"content\":[{\"id\":\"" + kInstantBrandA.toUtf8() + "\",\"name\":\"Copper Pot\"}]}"));
        // One array serves both branch endpoints, wrapped once as "content" and once as
        // "branches", so the two answers cannot disagree.
        const QByteArray list = QStringLiteral(R"([{"id":"%1","name":"Gulberg","brandId":"%3"},{"id":"%2","name":"Clifton","brandId":"%3"}])")
                                    .arg(kBranchA, kBranchB, kInstantBrandA)
                                    .toUtf8();
        backend.on("GET", "/api/v1/menu/branches", FakeBackend::json(200, "{\"content\":" + list + "}"));
        backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, "{\"branches\":" + list + "}"));
        backend.on("GET", kInstantFeaturedPath, FakeBackend::json(200, R"({"featuredContentType":"ITEMS","scope":"BRAND"})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value", FakeBackend::json(200, R"({"minimumOrderValue":300})"));
        backend.on("GET", "/api/v1/admin/minimum-order-value/branches", FakeBackend::json(200, R"({"branches":[]})"));
        backend.on("GET", "/api/v1/admin/loyalty/settings", FakeBackend::json(200, R"({"enabled":true})"));
        for (const QString &id : {kBranchA, kBranchB}) {
            const QByteArray base = "/api/v1/admin/branches/" + id.toUtf8() + '/';
            backend.on("GET", base + "delivery-settings", FakeBackend::json(200, R"({"activeRadiusKm":6.0,"active":true})"));
            backend.on("GET", base + "opening-slots", FakeBackend::json(200, R"({"slots":[]})"));
            backend.on("GET", base + "fulfillment-settings", FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":true})"));
            backend.on("GET", base + "loyalty-settings", FakeBackend::json(200, R"({"enabled":true})"));
        }
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"), {}, kBranchA);
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
        runTaskVoid(BranchService::instance().refreshBranches());
    }

    // A started model whose start-up loads have finished; requests cleared.
    std::unique_ptr<SettingsScreenModel> started()
    {
        auto model = std::make_unique<SettingsScreenModel>();
        model->start();
        // Polls the three load flags for up to five seconds. A helper that returns a value cannot
        // use QVERIFY, whose failure path is a bare return, so a timeout aborts the run instead.
        if (!QTest::qWaitFor([&model] { return model->ringingLoaded() && model->whatsAppLoaded() && model->featuredLoaded(); }, 5000))
            qFatal("settings did not load");
        // Needed for exact counts: the fixture has already fetched the brands once, and a test
        // that expects zero brand reloads would otherwise see that request.
        backend.clearRequests();
        return model;
    }
};

} // namespace

// The class is declared in a .cpp file, so its moc output has to be included at the end of the
// file. Each slot ending in _data fills the rows for the slot of the same name.
class InstantCardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so the widget tests can check and photograph final states
    // after short waits instead of catching a transition halfway.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void featuredCardView_data();
    void featuredCardView();
    void savesFeaturedContent_data();
    void savesFeaturedContent();
    void whatsAppReceipts_data();
    void whatsAppReceipts();
    void ringingBranchesAndStatus_data();
    void ringingBranchesAndStatus();
    void ringingWritesAndRollsBack();
    void linkCardHoldsSave();
    void render_data();
    void render();
};

void InstantCardsTest::featuredCardView_data()
{
    QTest::addColumn<int>("brands"); // 0, 1 (Copper Pot) or 2 (and Lantern)
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("branchBrand");
    QTest::addColumn<bool>("maySelect");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("scope");
    // Five results packed into one text, so a failing row shows the whole view at once. "-" stands
    // for an unset brand or for no missing brand.
    QTest::addColumn<QString>("expected"); // card brand | setting brand | missing | enabled | pill
    const QString a = kInstantBrandA;
    const QString b = kInstantBrandB;
    // clang-format off
    QTest::newRow("selected brand")            << 2 << b  << a  << true  << true  << "BRAND"  << "Lantern|B|-|on|Lantern";
    // A sole brand is used without being selected, for the card as well as for the setting.
    QTest::newRow("one brand, none selected")  << 1 << "" << "" << true  << true  << "BRAND"  << "Copper Pot|A|-|on|Copper Pot";
    // With two brands and none selected, the branch's brand decides what the setting applies to,
    // but the card names no brand. The pill therefore falls back to a text chosen by the scope.
    QTest::newRow("two brands, branch brand")  << 2 << "" << a  << true  << true  << "BRAND"  << "-|A|-|on|Home setting";
    // Brands exist but none can be determined: this counts as missing and turns the options off.
    // The lower-case scope also shows that its letter case does not matter.
    QTest::newRow("two brands, none at all")   << 2 << "" << "" << true  << true  << "tenant" << "-|-|missing|off|Tenant setting";
    // Having no brands at all is not the missing case: no brand id is set and the options stay on.
    QTest::newRow("no brands, tenant scope")   << 0 << "" << "" << true  << true  << "TENANT" << "-|-|-|on|Tenant setting";
    // The brand is resolved as usual; just the options go off. The empty scope has no effect
    // because the pill takes the brand's name.
    QTest::newRow("may not select a branch")   << 1 << "" << "" << false << true  << ""       << "Copper Pot|A|-|off|Copper Pot";
    QTest::newRow("not loaded yet")            << 1 << a  << "" << true  << false << ""       << "Copper Pot|A|-|off|Copper Pot";
    // clang-format on
}

void InstantCardsTest::featuredCardView()
{
    QFETCH(int, brands);
    QFETCH(QString, selected);
    QFETCH(QString, branchBrand);
    QFETCH(bool, maySelect);
    QFETCH(bool, loaded);
    QFETCH(QString, scope);
    QFETCH(QString, expected);
    SettingsScreenModel::FeaturedCardInput input;
    if (brands >= 1)
        input.brands.append(instantBrand(kInstantBrandA, QStringLiteral("Copper Pot")));
    if (brands >= 2)
        input.brands.append(instantBrand(kInstantBrandB, QStringLiteral("Lantern")));
    // An empty column leaves the optional unset. Storing the empty text would hand the function an
    // id that is present but blank, a different case.
    if (!selected.isEmpty())
        input.selectedBrandIdForApi = selected;
    if (!branchBrand.isEmpty())
        input.branchBrandId = branchBrand;
    input.maySelectBranch = maySelect;
    input.loaded = loaded;
    input.scope = scope;
    const SettingsScreenModel::FeaturedCardView view = SettingsScreenModel::featuredCardViewOf(input);
    // Shortens the two known ids to letters. Another id is printed as it is, so a wrong result can
    // be read from the failure text.
    const auto brandLetter = [](const std::optional<QString> &id) {
        if (!id)
            return QStringLiteral("-");
        return *id == kInstantBrandA ? QStringLiteral("A") : (*id == kInstantBrandB ? QStringLiteral("B") : *id);
    };
    const QString got = QStringList{view.cardBrand ? view.cardBrand->name() : QStringLiteral("-"), brandLetter(view.settingBrandId),
                                    view.missingBrand ? QStringLiteral("missing") : QStringLiteral("-"),
                                    view.optionsEnabled ? QStringLiteral("on") : QStringLiteral("off"), view.pill}
                            .join(u'|');
    QCOMPARE(got, expected);
}

void InstantCardsTest::savesFeaturedContent_data()
{
    QTest::addColumn<QString>("brand");     // empty: the tenant
    QTest::addColumn<QString>("requested"); // ITEMS or CATEGORIES
    // Zero means that no PUT is expected; the test then registers no answer for one.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown"); // the type shown afterwards
    QTest::addColumn<QString>("scope"); // the scope stored afterwards
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("brandReloads");
    // The success text names the requested type, so the rows that ask for categories and succeed
    // share it, even where the server answers with another type.
    const QString categoriesSaid = QStringLiteral("Customers will see featured categories on the home screen.");
    // clang-format off
    QTest::newRow("stored type: nothing sent")
        << kInstantBrandA << "ITEMS" << 0 << QByteArray() << "ITEMS" << "BRAND" << "" << 0;
    // A brand save is followed by one fresh GET of the brand list, hence the final 1.
    QTest::newRow("for the brand, then its list again")
        << kInstantBrandA << "CATEGORIES" << 200 << QByteArray(R"({"featuredContentType":"CATEGORIES","scope":"BRAND"})")
        << "CATEGORIES" << "BRAND" << categoriesSaid << 1;
    // The answer wins over the request for what is shown: "items" is read as ITEMS and " TENANT "
    // is stored trimmed as TENANT. The message still speaks of categories.
    QTest::newRow("answer differs: shown as answered, said as asked")
        << kInstantBrandA << "CATEGORIES" << 200 << QByteArray(R"({"featuredContentType":"items","scope":" TENANT "})")
        << "ITEMS" << "TENANT" << categoriesSaid << 1;
    // The answer has no scope, so the stored scope becomes empty instead of keeping the BRAND from
    // the first load.
    QTest::newRow("tenant-wide: no brand reload")
        << "" << "CATEGORIES" << 200 << QByteArray(R"({"featuredContentType":"CATEGORIES"})") << "CATEGORIES" << "" << categoriesSaid << 0;
    // The type moved on the tap has to return to ITEMS, and the scope stays as loaded. The message
    // joins the status code and the server's text.
    QTest::newRow("refused: back to what it was")
        << kInstantBrandA << "CATEGORIES" << 403 << QByteArray(R"({"message":"Managers only"})")
        << "ITEMS" << "BRAND" << "error: [403] Managers only" << 0;
    // With an empty body there is no server text to quote, so a fixed sentence follows the status
    // code.
    QTest::newRow("refused without a message")
        << kInstantBrandA << "CATEGORIES" << 500 << QByteArray()
        << "ITEMS" << "BRAND" << "error: [500] Failed to update home featured content." << 0;
    // Refused before a request is made, which is why the error carries no status code.
    QTest::newRow("not a brand id: nothing sent")
        << QStringLiteral("brand-7") << "CATEGORIES" << 0 << QByteArray()
        << "ITEMS" << "BRAND" << "error: Brand id must be a valid UUID." << 0;
    // clang-format on
}

void InstantCardsTest::savesFeaturedContent()
{
    QFETCH(QString, brand);
    QFETCH(QString, requested);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    QFETCH(QString, scope);
    QFETCH(QString, message);
    QFETCH(int, brandReloads);
    InstantFixture f;
    if (status)
        f.backend.on("PUT", kInstantFeaturedPath, FakeBackend::json(status, answer));
    auto model = f.started();
    QSignalSpy messages(model.get(), &SettingsScreenModel::feedback);
    // fromValue takes a pointer, so the JSON value is a named local that lives through the call.
    const bj::value wire(requested.toStdString());
    const FeaturedContentType type = FeaturedContentType::fromValue(&wire);
    // Runs the save to its end, including the brand reload, so the checks below see the settled
    // state and no flag is still up.
    runTaskVoid(model->setFeaturedContentType(brand.isEmpty() ? std::nullopt : std::optional<QString>(brand), type));
    QCOMPARE(model->shownFeaturedContentType().wireValue(), shown);
    QCOMPARE(model->featuredScope(), scope);
    QVERIFY(!model->featuredSaving());
    QVERIFY(!model->featuredTypeBeingSaved());
    QCOMPARE(instantMessages(messages).join(u'\n'), message);
    QCOMPARE(f.backend.count("PUT", kInstantFeaturedPath), status ? 1 : 0);
    QCOMPARE(f.backend.count("GET", "/api/v1/menu/brands"), brandReloads);
    // On success the PUT is the first logged request, since the brand reload comes after it. A
    // tenant-wide save sends brandId as an explicit null. Both sides are parsed, so spacing in the
    // body does not count.
    if (status == 200) {
        const QByteArray brandJson = brand.isEmpty() ? QByteArray("null") : '"' + brand.toUtf8() + '"';
        QCOMPARE(parseJson(f.backend.requests().first().body),
                 parseJson(QByteArray("{\"brandId\":" + brandJson + ",\"featuredContentType\":\"" + requested.toUtf8() + "\"}")));
    }
}

void InstantCardsTest::whatsAppReceipts_data()
{
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("failWrite");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("on")             << true  << false << true  << "WhatsApp receipts enabled.";
    QTest::newRow("off")            << false << false << false << "WhatsApp receipts disabled.";
    // The model starts with receipts off, so the failed switch-on must end at off. The message is
    // compared by its beginning, which leaves the wording after "error: " open.
    QTest::newRow("failing write")  << true  << true  << false << "error: ";
    // clang-format on
}

// Holds the write open on the fake clock to look at the model in three moments: while saving,
// during a second tap, and after the write has ended.
void InstantCardsTest::whatsAppReceipts()
{
    QFETCH(bool, value);
    QFETCH(bool, failWrite);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    InstantFixture f;
    // Switching off needs a stored "on" to start from. Switching on needs no seed, because an
    // unset key reads as off.
    if (!value)
        f.prefs.seed(WhatsAppReceiptService::autoSendKey, true);
    auto model = f.started();
    if (failWrite)
        f.prefs.failWritesTo(WhatsAppReceiptService::autoSendKey);
    QSignalSpy messages(model.get(), &SettingsScreenModel::feedback);
    // Set after the model has started, so the pending write stays open until the clock is advanced
    // by hand.
    f.prefs.setWriteDelay(std::chrono::milliseconds(100));
    // The task runs up to its first wait before the call returns, so the optimistic value and the
    // busy flag can be read on the next lines.
    QCoro::Task<void> running = model->setWhatsAppReceiptEnabled(value);
    // The switch moves at once; a second tap meanwhile does nothing.
    QCOMPARE(model->shownWhatsAppReceipts(), value);
    QVERIFY(model->whatsAppBusy());
    // Asks for the opposite value and finishes without the clock moving. Had it written, the final
    // value or the message count below would differ.
    runTaskVoid(model->setWhatsAppReceiptEnabled(!value));
    f.clock.advance(std::chrono::milliseconds(100));
    runTaskVoid(std::move(running));
    QVERIFY(!model->whatsAppBusy());
    QCOMPARE(model->shownWhatsAppReceipts(), shown);
    QCOMPARE(messages.size(), 1);
    QVERIFY(instantMessages(messages).first().startsWith(message));
    // Asks the service, not the model, so a switch that looks right but was not stored would be
    // noticed.
    QCOMPARE(runTask(WhatsAppReceiptService::instance().isAutoSendEnabled()), shown);
}

void InstantCardsTest::ringingBranchesAndStatus_data()
{
    QTest::addColumn<QStringList>("branches"); // id=name
    QTest::addColumn<QStringList>("muted");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("status");
    // clang-format off
    QTest::newRow("none")
        << QStringList{} << QStringList{} << "" << "No accessible branches found.";
    // Four entries leave two. The blank id is dropped, and " a " equals "a" after trimming: the
    // later name, Gulberg Main, wins but keeps the first entry's place. With b muted, one of two
    // still rings.
    QTest::newRow("duplicate and blank ids")
        << QStringList{"a=Gulberg", " =Nowhere", "b=Clifton", " a =Gulberg Main"} << QStringList{"b"}
        << "a:Gulberg Main,b:Clifton" << "The phone rings only for enabled branches.";
    // A branch without a name is kept, since just a blank id removes it. Two branches minus two
    // muted gives zero, which selects the muted text.
    QTest::newRow("all muted")
        << QStringList{"a=Gulberg", "b="} << QStringList{"a", "b"} << "a:Gulberg,b:" << "All branches are muted. The phone will not ring.";
    // clang-format on
}

void InstantCardsTest::ringingBranchesAndStatus()
{
    QFETCH(QStringList, branches);
    QFETCH(QStringList, muted);
    QFETCH(QString, listed);
    QFETCH(QString, status);
    QList<Branch> given;
    // Splits at the first "="; the rest is the name, so "b=" gives an empty one.
    for (const QString &entry : branches)
        given.append(instantBranch(entry.section(u'=', 0, 0), entry.section(u'=', 1)));
    const QList<Branch> kept = SettingsScreenModel::ringingBranches(given);
    QStringList shown;
    // The id is trimmed here for the comparison, so the row says nothing about whether the kept
    // branch's own id still has its spaces.
    for (const Branch &branch : kept)
        shown.append(branch.id().trimmed() + u':' + branch.name());
    QCOMPARE(shown.join(u','), listed);
    InstantFixture f;
    // The muted ids are stored as a JSON array in one text preference. It has to be seeded before
    // the model starts, because start-up is when the model reads it.
    bj::array mutedJson;
    for (const QString &id : muted)
        mutedJson.push_back(bj::value(id.toStdString()));
    f.prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey, QString::fromUtf8(writeJson(mutedJson)));
    auto model = f.started();
    QCOMPARE(SettingsScreenModel::ringingStatusLine(int(kept.size()), model->ringingEnabledCount(kept)), status);
}

// Walks one model through a full switch-off, a failed switch-on and branch changes. The steps
// build on each other: the failed switch-on is meaningful because the stored flags are off by
// then.
void InstantCardsTest::ringingWritesAndRollsBack()
{
    InstantFixture f;
    auto model = f.started();
    QVERIFY(model->ringingEnabled());
    QSignalSpy messages(model.get(), &SettingsScreenModel::feedback);

    // Off: the user's switch, the alerts flag and the alarm, in that order.
    runTaskVoid(model->setRingingEnabled(false));
    QCOMPARE(f.prefs.snapshot().value(OrderAlertSettingsService::userRingingEnabledKey), PreferenceValue(false));
    QCOMPARE(f.prefs.snapshot().value(AdminPushNotificationService::orderAlertsEnabledKey), PreferenceValue(false));
    QVERIFY(!LiveOrderAlarmService::instance().isEnabled());
    QVERIFY(!model->ringingEnabled());

    // On, with the first write failing: nothing after it runs, the switch goes back.
    f.prefs.failWritesTo(OrderAlertSettingsService::userRingingEnabledKey);
    f.prefs.setWriteDelay(std::chrono::milliseconds(100));
    QCoro::Task<void> running = model->setRingingEnabled(true);
    // The switch already shows on while its write is pending, although that write is going to
    // fail.
    QVERIFY(model->ringingEnabled());
    // One change at a time: a branch tap meanwhile does nothing.
    runTaskVoid(model->setBranchRingingEnabled(kBranchA, false));
    f.clock.advance(std::chrono::milliseconds(100));
    runTaskVoid(std::move(running));
    // Back to no delay, so the later calls can finish without the clock being advanced.
    f.prefs.setWriteDelay(std::chrono::milliseconds(0));
    QVERIFY(!model->ringingEnabled());
    QVERIFY(!model->ringingBusy());
    // This flag is written after the user's switch. It is still false, so the failed first write
    // stopped the chain before it.
    QCOMPARE(f.prefs.snapshot().value(AdminPushNotificationService::orderAlertsEnabledKey), PreferenceValue(false));
    QVERIFY(!LiveOrderAlarmService::instance().isEnabled());
    // The spy has been listening since before the switch-off, so one message means that the
    // successful change and the ignored branch tap were both silent.
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).at(1).toBool());
    // The tap made during the pending write was dropped, not queued: nothing is muted once the
    // write has ended.
    QVERIFY(model->mutedBranchIds().isEmpty());

    // A branch: muted at once and stored; a failing store puts the set back.
    f.prefs.clearWriteFailures();
    runTaskVoid(model->setBranchRingingEnabled(QStringLiteral(" ") + kBranchA + u' ', false));
    // The id was passed with a space on each side; the set holds it trimmed.
    QCOMPARE(model->mutedBranchIds(), QSet<QString>{kBranchA});
    QCOMPARE(runTask(OrderAlertSettingsService::instance().mutedBranchIds()), QStringList{kBranchA});
    f.prefs.failWritesTo(OrderAlertSettingsService::mutedBranchIdsKey);
    runTaskVoid(model->setBranchRingingEnabled(kBranchB, false));
    // B was added and taken out again, while A, stored earlier, stays. Going back means the
    // previous set, not an empty one.
    QCOMPARE(model->mutedBranchIds(), QSet<QString>{kBranchA});
    QCOMPARE(messages.size(), 2);
    // A blank id sends nothing.
    runTaskVoid(model->setBranchRingingEnabled(QStringLiteral("  "), false));
    QCOMPARE(messages.size(), 2);
}

// Save goes off while a screen opened from a link card covers the settings, and comes back with
// the unsaved edit once that screen is popped.
void InstantCardsTest::linkCardHoldsSave()
{
    InstantFixture f;
    f.backend.on("GET", "/api/v1/admin/order-charges", FakeBackend::json(200, "[]"));
    f.backend.on("GET", "/api/v1/admin/payment-method-settings", FakeBackend::json(200, "[]"));
    // A static override that outlives this test's widgets, which is why it is lifted at the end.
    FormFactorRules::setForced(FormFactor::desktop);
    QWidget window;
    window.resize(1280, 900);
    auto *navigator = new AppNavigator(&window);
    navigator->setGeometry(0, 0, 1280, 900);
    auto *screen = new SettingsScreen;
    navigator->push(screen);
    window.show();
    // The page may not exist right after the push, so the pointer is tested before its state.
    QTRY_VERIFY(screen->page() && screen->page()->pageState() == SettingsPageState::loaded);
    auto *save = screen->findChild<AppElevatedButton *>(QStringLiteral("settings-save"));
    // These two loads have flags of their own and are awaited before the edit, so that a late
    // answer does not change the page in the middle of the test.
    QTRY_VERIFY(!screen->model()->minimumOrderLoading() && !screen->model()->hoursLoading());
    auto *slider = screen->findChild<QSlider *>(QStringLiteral("settings-radius-slider"));
    // A single step is a real edit and makes Save available, without which the later switch-off
    // could not be seen. QSlider signals just actual changes and clamps to its range.
    slider->setValue(slider->value() + 1);
    QTRY_VERIFY(save->isEnabled());
    auto *taxes = screen->findChild<AppElevatedButton *>(QStringLiteral("settings-manage-taxes"));
    QVERIFY(taxes);
    QTest::mouseClick(taxes, Qt::LeftButton);
    QTRY_VERIFY(navigator->findChild<TaxManagementScreen *>());
    QTRY_VERIFY(!save->isEnabled());
    navigator->pop();
    QTRY_VERIFY(!navigator->findChild<TaxManagementScreen *>());
    // No further edit was made, so Save can only return because the radius change survived the
    // visit.
    QTRY_VERIFY(save->isEnabled());
    FormFactorRules::setForced(std::nullopt);
}

void InstantCardsTest::render_data()
{
    QTest::addColumn<int>("width");
    // The two widths lie on either side of 760, where the ringing card starts to show its count
    // label.
    QTest::newRow("panel") << 820;
    QTest::newRow("list") << 520;
}

void InstantCardsTest::render()
{
    QFETCH(int, width);
    InstantFixture f;
    auto model = f.started();
    runTaskVoid(model->setBranchRingingEnabled(kBranchB, false));
    QWidget host;
    host.resize(width, 900);
    auto *column = new QVBoxLayout(&host);
    // The card gets its branches through a callback, not from the model. The three cover an
    // address, a muted branch without one, and an empty name.
    auto *ringing = new SettingsRingingCard(model.get(), [] {
        return QList<Branch>{instantBranch(kBranchA, QStringLiteral("Gulberg"), QStringLiteral("12 Main Boulevard, Lahore")),
                             instantBranch(kBranchB, QStringLiteral("Clifton")), instantBranch(kBranchC, QString())};
    });
    auto *featured = new SettingsFeaturedContentCard(model.get());
    auto *whatsApp = new SettingsWhatsAppCard(model.get());
    column->addWidget(ringing);
    column->addWidget(featured);
    column->addWidget(whatsApp);
    // Takes up the spare height of the host so that the cards are not stretched.
    column->addStretch(1);
    host.show();
    QTest::qWait(60);
    // Rebuilds the card's content from the model and the callback; the second wait lets the new
    // widgets be laid out before they are looked up.
    ringing->refresh();
    QTest::qWait(60);
    const auto *status = ringing->findChild<QLabel *>(QStringLiteral("ringing-status-line"));
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("The phone rings only for enabled branches."));
    auto *branchB = ringing->findChild<ActiveTogglePill *>(QStringLiteral("ringing-branch-toggle-") + kBranchB);
    QVERIFY(branchB && !branchB->value());
    // 820 shows the label and 520 does not; a missing child is the expected result for the narrow
    // row.
    QCOMPARE(ringing->findChild<QLabel *>(QStringLiteral("ringing-count")) != nullptr, width >= 760);
    // The master switch off hides the branches.
    runTaskVoid(model->setRingingEnabled(false));
    ringing->refresh();
    QTest::qWait(30);
    saveScreenshot(&host, QStringLiteral("settings/instant_cards_%1_muted").arg(width));
    // The status line is gone from the widget tree, not merely hidden, since findChild would also
    // return a hidden label.
    QVERIFY(!ringing->findChild<QLabel *>(QStringLiteral("ringing-status-line")));
    runTaskVoid(model->setRingingEnabled(true));
    ringing->refresh();
    featured->refresh();
    whatsApp->refresh();
    QTest::qWait(30);
    // The branch pills are back after the master switch went off and on.
    QVERIFY(ringing->findChild<ActiveTogglePill *>(QStringLiteral("ringing-branch-toggle-") + kBranchB));
    QVERIFY(ringing->findChild<ActiveTogglePill *>(QStringLiteral("ringing-master-toggle"))->value());
    saveScreenshot(&host, QStringLiteral("settings/instant_cards_%1").arg(width));
}

KORVELIN_TEST(InstantCardsTest)
#include "instant_cards_test.moc"

/*
 * Drives SettingsScreenModel against a fake HTTP backend and checks both its pure conversions and
 * its network loads. The table-driven tests call the static helpers, the branch-minimum record
 * parser and the delivery-settings merge directly, with no fixture. The load tests build
 * SettingsModelFixture, which registers canned replies and restores a session before the model
 * starts, then wait for the start-up loads to finish and swap in new replies for the case at hand.
 * Many of these replies are delayed, so that a branch change, a newer load or a closed page can
 * overtake them. What counts is the state left behind: drafts, loaded values, loading flags and
 * feedback signals.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "screen_models/settings/settings_screen_model.h"
#include "services/branch_service.h"
#include "services/order_alert_settings_service.h"
#include "services/whatsapp_receipt_service.h"
#include "utils/async/detached.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using SettingsText = SettingsScreenModel::TextField;

const QByteArray kSettingsFeaturedPath = "/api/v1/menu/home/featured-content";
const QByteArray kSettingsTenantMinimumPath = "/api/v1/admin/minimum-order-value";
const QByteArray kSettingsBranchMinimumPath = "/api/v1/admin/minimum-order-value/branches";
// Has the shape of a real UUID because the featured-content load refuses any other brand id before
// it sends a request.
const QString kSettingsBrand = QStringLiteral("6f1d2a3b-4c5d-4e6f-8a7b-100000000001");

// The branch id is part of the path, so a test can give branches A and B different answers and
// delays.
QByteArray settingsFulfillmentPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/fulfillment-settings";
}

// A tenant default of 500 (as minor units), branch A following it, branch B with 1,200 of its own.
QByteArray settingsMinimumList()
{
    // The two records use different spellings on purpose. Branch A gives minor units, so 50000
    // reads as 500, and a null override. Branch B gives major units, one of them as text, under an
    // id padded with spaces that has to be trimmed before it matches. The last entry is a string,
    // and a load has to get past it without losing the two records before it.
    return QStringLiteral(R"({"branches":[)"
                          R"({"branchId":"%1","branchOverrideMinor":null,"effectiveValueMinor":50000,"source":"TENANT_DEFAULT"},)"
                          R"({"branchId":" %2 ","branchOverride":"1200","effectiveValue":1200,"source":"BRANCH_OVERRIDE"},)"
                          R"("not a record"]})")
        .arg(kBranchA, kBranchB)
        .toUtf8();
}

// Declare the fixture before the model in a test: locals are destroyed in reverse order, so the
// backend then outlives a model that may still have requests out.
class SettingsModelFixture : public OrderServicesFixture
{
public:
    // The defaults describe an owner with branch A selected. Tests that need another role or no
    // selection pass their own values, and an empty selection means no branch.
    explicit SettingsModelFixture(const QString &role = QStringLiteral("TENANT_OWNER"),
                                  const QString &selected = kBranchA)
    {
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        // Lower case and padding are deliberate: the start-up test expects the enum value
        // categories and the scope "BRAND" from these strings.
        backend.on("GET", kSettingsFeaturedPath,
                   FakeBackend::json(200, R"({"featuredContentType":" categories ","scope":" BRAND "})"));
        // Minor units sent as text; 50000 has to come out as a tenant default of 500.
        backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValueMinor":"50000"})"));
        backend.on("GET", kSettingsBranchMinimumPath, FakeBackend::json(200, settingsMinimumList()));
        // Only Gulberg, branch A, carries fulfillment settings (delivery off, pickup on). The
        // fallback test relies on exactly these two values when the branch's own endpoint fails.
        backend.on("GET", "/api/v1/menu/branches",
                   FakeBackend::json(200, QStringLiteral(R"({"content":[)"
                                                         R"({"id":"%1","name":"Gulberg","brandId":"%3","fulfillmentSettings":{"deliveryEnabled":false,"pickupEnabled":true}},)"
                                                         R"({"id":"%2","name":"Clifton","brandId":"%3"}]})")
                                              .arg(kBranchA, kBranchB, kSettingsBrand)
                                              .toUtf8()));
        // Holds the same two branches as the reply above, but under "branches" instead of
        // "content", so a test sees equal data whichever of the two lists is asked for.
        backend.on("GET", "/api/v1/menu/branches/me",
                   FakeBackend::json(200, QStringLiteral(R"({"branches":[{"id":"%1","name":"Gulberg","brandId":"%3","fulfillmentSettings":{"deliveryEnabled":false,"pickupEnabled":true}},)"
                                                         R"({"id":"%2","name":"Clifton","brandId":"%3"}]})")
                                              .arg(kBranchA, kBranchB, kSettingsBrand)
                                              .toUtf8()));
        // Comes after the replies so that a request sent from here on finds its answer registered.
        // The selected branch given here is the one the model reports once started.
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), {}, selected);
    }

    // Returns while the start-up loads are still out, which lets a test attach spies or dispose
    // the model before an answer arrives. The caller owns the model.
    std::unique_ptr<SettingsScreenModel> started()
    {
        auto model = std::make_unique<SettingsScreenModel>();
        model->start();
        return model;
    }

    // Waits until the start-up's featured and minimum-order loads have both answered.
    void settle(SettingsScreenModel &model)
    {
        // Call this only after start(), since two flags that were never raised would satisfy it at
        // once. It aborts with qFatal because a failed QVERIFY in a helper returns only from the
        // helper, and the test would go on with half-loaded values. The ringing, WhatsApp and
        // battery states are not covered and need their own wait.
        if (!QTest::qWaitFor([&model] { return !model.featuredLoading() && !model.minimumOrderLoading(); }, 5000))
            qFatal("settings loads did not finish");
    }
};

// Gives the recorded requests themselves, in the order they were recorded, for tests that check
// the query string as well as the number of requests.
QList<FakeBackend::RecordedRequest> settingsFeaturedRequests(const FakeBackend &backend)
{
    QList<FakeBackend::RecordedRequest> found;
    for (const FakeBackend::RecordedRequest &request : backend.requests()) {
        if (request.path == kSettingsFeaturedPath)
            found.append(request);
    }
    return found;
}

// Folds both signal arguments into one string per emission, so a single list comparison checks the
// text, the sensitive flag, the order and the number of messages.
QStringList settingsFeedback(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &args : spy)
        texts.append(args.at(0).toString() + (args.at(1).toBool() ? QStringLiteral(" (sensitive)") : QString()));
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test, apart from the ones ending in _data, which fill the
// table for the slot of the same name. That slot then runs once for each row, so a new row needs
// no new code.
class SettingsScreenModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizesKm_data();
    void normalizesKm();
    void formatsDecimals_data();
    void formatsDecimals();
    void readsNumbersLeniently_data();
    void readsNumbersLeniently();
    void readsBranchMinimumRecords_data();
    void readsBranchMinimumRecords();
    void appliesDeliverySettings_data();
    void appliesDeliverySettings();
    void startUpLoadsEverything();
    void overtakenFeaturedAnswerIsIgnored();
    void featuredFailureShowsOnlyWhenAsked();
    void reloadKeepsDirtyMinimumOrderDrafts();
    void minimumOrderAnswerOfAnotherBranchNeverApplies();
    void minimumOrderFailureKeepsDrafts();
    void noBranchOrDispatcherSendsNoMinimumOrderRequest_data();
    void noBranchOrDispatcherSendsNoMinimumOrderRequest();
    void fulfillmentLoadAndFallback();
    void closedPageWritesNothing();
};

// The expected values follow from rounding to the nearest half kilometre and then limiting to the
// range 3 to 15. For 7.3, doubling gives 14.6, which rounds to 15 and halves to 7.5.
void SettingsScreenModelTest::normalizesKm_data()
{
    QTest::addColumn<double>("km");
    QTest::addColumn<double>("expected");
    // clang-format off
    QTest::newRow("7.3 → 7.5")          << 7.3 << 7.5;
    // 3.25 lies exactly between two steps: doubled it is 6.5, which must go up to 7 and so to 3.5.
    // Rounding halves to even would give 3.
    QTest::newRow("halves away: 3.25")   << 3.25 << 3.5;
    QTest::newRow("7.74 → 7.5")         << 7.74 << 7.5;
    QTest::newRow("below: 2 → 3")       << 2.0 << 3.0;
    QTest::newRow("above: 40 → 15")     << 40.0 << 15.0;
    QTest::newRow("14.9 → 15")          << 14.9 << 15.0;
    // Comparisons with NaN are false, so limiting the range alone would let it through. The row
    // fixes the lower bound as the result.
    QTest::newRow("not a number → 3")   << std::nan("") << 3.0;
    // clang-format on
}

void SettingsScreenModelTest::normalizesKm()
{
    QFETCH(double, km);
    QFETCH(double, expected);
    QCOMPARE(SettingsScreenModel::normalizeKm(km), expected);
}

// The text has at most two decimals and no trailing zeros, and a value that is whole after
// rounding loses its decimal point too.
void SettingsScreenModelTest::formatsDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("whole")                 << 7.0 << "7";
    QTest::newRow("one decimal")           << 2.5 << "2.5";
    QTest::newRow("two decimals")          << 2.25 << "2.25";
    QTest::newRow("tiny fraction is whole") << 3.00005 << "3";
    // The double nearest to 2.675 is slightly smaller than 2.675, so plain two-digit formatting
    // yields "2.67". The row demands the result a person would get from the decimal digits.
    QTest::newRow("decimal half away")     << 2.675 << "2.68";
    QTest::newRow("0.1")                   << 0.1 << "0.1";
    QTest::newRow("rounds up to whole")    << 2.999 << "3";
    // clang-format on
}

void SettingsScreenModelTest::formatsDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(SettingsScreenModel::formatDecimal(value), text);
}

// Each row gives one JSON value and what both readers make of it. Where no number can be read, the
// double reader returns the fallback passed by the test, -1, and the integer reader returns 0.
void SettingsScreenModelTest::readsNumbersLeniently_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<qint64>("asInteger");
    // clang-format off
    QTest::newRow("integer")           << QByteArray("15050") << 15050.0 << qint64(15050);
    QTest::newRow("real truncates")    << QByteArray("2.9") << 2.9 << qint64(2);
    // Padded text is trimmed and read as 2.5, but the integer reader does not truncate text as it
    // does the real 2.9 above: text that is no whole number gives 0.
    QTest::newRow("numeric text")      << QByteArray("\" 2.50 \"") << 2.5 << qint64(0);
    QTest::newRow("integer text")      << QByteArray("\"120\"") << 120.0 << qint64(120);
    QTest::newRow("not a number")      << QByteArray("\"abc\"") << -1.0 << qint64(0);
    // 1e400 is beyond the range of a double. Infinity must not reach a price or a distance, so it
    // counts as unreadable, and so does the text "NaN" in the next row.
    QTest::newRow("infinite text")     << QByteArray("\"1e400\"") << -1.0 << qint64(0);
    QTest::newRow("NaN text")          << QByteArray("\"NaN\"") << -1.0 << qint64(0);
    QTest::newRow("null")              << QByteArray("null") << -1.0 << qint64(0);
    // A boolean is not taken as 1 or 0.
    QTest::newRow("boolean")           << QByteArray("true") << -1.0 << qint64(0);
    // clang-format on
}

void SettingsScreenModelTest::readsNumbersLeniently()
{
    QFETCH(QByteArray, json);
    QFETCH(double, asDouble);
    QFETCH(qint64, asInteger);
    // Kept in a named object because if_contains returns a pointer into it, which must stay valid
    // for both reads.
    const bj::object holder = obj("{\"v\":" + json + "}");
    QCOMPARE(SettingsScreenModel::toDouble(holder.if_contains("v"), -1), asDouble);
    QCOMPARE(SettingsScreenModel::toInteger(holder.if_contains("v")), asInteger);
    // A null pointer is what if_contains gives for a missing key, so an absent field must take the
    // fallback as well.
    QCOMPARE(SettingsScreenModel::toDouble(nullptr, -1), -1.0);
}

// Minor units are divided by 100 and win over the major field: in the first row 50000 becomes 500
// and the 999 beside it is ignored. A source that is absent reads as TENANT_DEFAULT.
void SettingsScreenModelTest::readsBranchMinimumRecords_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("branchId");
    QTest::addColumn<QString>("override");
    QTest::addColumn<double>("effective");
    QTest::addColumn<QString>("source");
    // clang-format off
    QTest::newRow("minor wins over major")     << QByteArray(R"({"branchId":" b1 ","branchOverrideMinor":50000,"branchOverride":999,"effectiveValueMinor":50000})") << "b1" << "500" << 500.0 << "TENANT_DEFAULT";
    QTest::newRow("blank major override")      << QByteArray(R"({"branchOverride":"  ","effectiveValue":"75.5","source":" DISABLED "})") << "" << "none" << 75.5 << "DISABLED";
    // The two values follow different rules. An override in minor units that is present but
    // unreadable still decides, so the result is no override although the major field says 300. An
    // unreadable effective value does fall back to its major field and gives 300.
    QTest::newRow("unreadable minor decides")  << QByteArray(R"({"branchOverrideMinor":"abc","branchOverride":300,"effectiveValueMinor":"x","effectiveValue":300})") << "" << "none" << 300.0 << "TENANT_DEFAULT";
    QTest::newRow("major text override")       << QByteArray(R"({"branchOverride":"1200.50","effectiveValueMinor":"120050"})") << "" << "1200.5" << 1200.5 << "TENANT_DEFAULT";
    // Unlike unreadable text, a null in the minor field counts as absent, so the major value 80 is
    // used.
    QTest::newRow("null minor is absent")      << QByteArray(R"({"branchOverrideMinor":null,"branchOverride":80})") << "" << "80" << 0.0 << "TENANT_DEFAULT";
    QTest::newRow("nothing at all")            << QByteArray(R"({})") << "" << "none" << 0.0 << "TENANT_DEFAULT";
    // clang-format on
}

void SettingsScreenModelTest::readsBranchMinimumRecords()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, branchId);
    QFETCH(QString, override);
    QFETCH(double, effective);
    QFETCH(QString, source);
    const BranchMinimumOrderValue record = BranchMinimumOrderValue::fromMap(obj(json));
    QCOMPARE(record.branchId, branchId);
    // Writes a missing override as "none" so that it cannot be confused with an override of 0.
    QCOMPARE(record.branchOverride ? QString::number(*record.branchOverride) : QStringLiteral("none"), override);
    QCOMPARE(record.effectiveValue, effective);
    QCOMPARE(record.source, source);
}

// feeDirty and radiusDirty are the state before the settings arrive, feeDirtyAfter the state
// afterwards. The texts are fee, distance and rate per kilometre. In the first row 15050 minor
// gives "150.5", "2000" gives "20", and a distance of 0 is raised to 0.1.
void SettingsScreenModelTest::appliesDeliverySettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("feeDirty");
    QTest::addColumn<bool>("radiusDirty");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("feeDirtyAfter");
    // clang-format off
    QTest::newRow("fee 150.5, distance 0 → 0.1, radius 7.3 → 7.5")
        << QByteArray(R"({"activeRadiusKm":7.3,"fixedFeeMinor":15050,"fixedFeeUptoKm":0,"extraFeePerKmMinor":"2000"})")
        << false << false << 7.5 << QStringList{"150.5", "0.1", "20"} << false;
    QTest::newRow("distance text 2.50, radius 40 → 15")
        << QByteArray(R"({"activeRadiusKm":40,"fixedFeeMinor":0,"fixedFeeUptoKm":"2.50","extraFeePerKmMinor":0})")
        << false << false << 15.0 << QStringList{"0", "2.5", "0"} << false;
    // With no radius in the answer, the draft itself is normalized: 3.8 doubled is 7.6, which
    // rounds to 8 and gives 4. The missing distance becomes 3 and the missing rate 0.
    QTest::newRow("no radius keeps the draft (3.8 → 4)")
        << QByteArray(R"({"fixedFeeMinor":12345})")
        << false << false << 4.0 << QStringList{"123.45", "3", "0"} << false;
    // The server's rule is 99 up to 4 km, then 1 per km. It differs from the drafts 77, 2 and 1,
    // so the fee stays dirty, while the clean radius still follows the server.
    QTest::newRow("dirty fee keeps the user's texts")
        << QByteArray(R"({"activeRadiusKm":5,"fixedFeeMinor":9900,"fixedFeeUptoKm":4,"extraFeePerKmMinor":100})")
        << true << false << 5.0 << QStringList{"77", "2", "1"} << true;
    // Here the server's rule equals the drafts: 7700 is 77, the distance is 2 and 100 is 1. The
    // fee is therefore no longer dirty, though its texts were left alone. The dirty radius ignores
    // the 12 and is not even rounded.
    QTest::newRow("dirty radius stays")
        << QByteArray(R"({"activeRadiusKm":12,"fixedFeeMinor":7700,"fixedFeeUptoKm":2,"extraFeePerKmMinor":100})")
        << true << true << 3.8 << QStringList{"77", "2", "1"} << false;
    // clang-format on
}

void SettingsScreenModelTest::appliesDeliverySettings()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, feeDirty);
    QFETCH(bool, radiusDirty);
    QFETCH(double, radius);
    QFETCH(QStringList, texts);
    QFETCH(bool, feeDirtyAfter);
    SettingsScreenModel model;
    // 3.8 is off the half-kilometre grid, so the result tells a radius that was left alone (3.8)
    // from a draft that was normalized (4).
    model.setDeliveryRadiusKm(3.8);
    model.setRadiusDirty(radiusDirty);
    if (feeDirty) {
        // The user's edit: 77 up to 2 km, then 1 per km.
        model.editText(SettingsText::deliveryFeeCtrl, QStringLiteral("77"));
        model.editText(SettingsText::initialKmCtrl, QStringLiteral("2"));
        model.editText(SettingsText::ratePerKmCtrl, QStringLiteral("1"));
        model.setFeeDrafts(77, 2.00005, 1);
        QVERIFY(model.feeDirty());
    }
    // Attached after the edits above, so it counts only the rewrites made by
    // applyDeliverySettings.
    QSignalSpy rewrites(&model, &SettingsScreenModel::textChanged);
    model.applyDeliverySettings(obj(json));
    QCOMPARE(model.deliveryRadiusKm(), radius);
    QCOMPARE((QStringList{model.text(SettingsText::deliveryFeeCtrl), model.text(SettingsText::initialKmCtrl),
                          model.text(SettingsText::ratePerKmCtrl)}),
             texts);
    // A clean fee has its three fields rewritten. A dirty one must cause no rewrite at all, or the
    // text the user is typing would be replaced.
    QCOMPARE(rewrites.size(), feeDirty ? 0 : 3);
    // A dirty fee is judged against the new branch's rule; 2.00005 km against 2 is no change.
    QCOMPARE(model.feeDirty(), feeDirtyAfter);
}

void SettingsScreenModelTest::startUpLoadsEverything()
{
    SettingsModelFixture f;
    // The preferences are seeded before the model starts, so that its start-up reads find them.
    // The muted list is JSON text, and its padded " x " has to come out as "x".
    f.prefs.seed(OrderAlertSettingsService::userRingingEnabledKey, false);
    f.prefs.seed(OrderAlertSettingsService::mutedBranchIdsKey, QStringLiteral("[\"%1\",\" x \"]").arg(kBranchB));
    f.prefs.seed(WhatsAppReceiptService::autoSendKey, true);
    auto model = f.started();
    QCOMPARE(model->selectedBranchId(), std::optional<QString>(kBranchA));
    QVERIFY(model->featuredLoading());
    f.settle(*model);
    // These states arrive apart from the two loads that settle() waits for, so they are polled
    // separately.
    QTRY_VERIFY(model->ringingLoaded() && model->whatsAppLoaded() && model->batteryOptimizationIgnored());
    QVERIFY(!model->ringingEnabled());
    QCOMPARE(model->mutedBranchIds(), (QSet<QString>{kBranchB, QStringLiteral("x")}));
    QVERIFY(model->whatsAppAutoSend());

    QVERIFY(model->featuredLoaded());
    QCOMPARE(model->featuredContentType(), FeaturedContentType(FeaturedContentType::categories));
    QCOMPARE(model->featuredScope(), QStringLiteral("BRAND"));
    const QList<FakeBackend::RecordedRequest> featured = settingsFeaturedRequests(f.backend);
    // Start-up must ask once, not once per source of branch data. The query holds the branch
    // alone; the brand list in this fixture is empty.
    QCOMPARE(featured.size(), 1);
    QCOMPARE(featured.first().query, "branchId=" + kBranchA.toUtf8());

    QCOMPARE(model->tenantDefault(), 500.0);
    QCOMPARE(model->loadedTenantDefault(), 500.0);
    QCOMPARE(model->branchOverride(), std::optional<double>());
    QCOMPARE(model->effectiveMinimumOrder(), 500.0);
    QCOMPARE(model->minimumOrderSource(), QStringLiteral("TENANT_DEFAULT"));
    // Branch A has no override, so the field shows the effective value of 500.
    QCOMPARE(model->text(SettingsText::minimumOrderCtrl), QStringLiteral("500"));

    // The next branch's record is found under its trimmed id.
    model->setSelectedBranchId(kBranchB);
    // The selection has to change first, because an answer for a branch that is not selected is
    // dropped.
    runTaskVoid(model->loadMinimumOrderValues(kBranchB));
    QCOMPARE(model->branchOverride(), std::optional<double>(1200));
    QCOMPARE(model->minimumOrderSource(), QStringLiteral("BRANCH_OVERRIDE"));
    QCOMPARE(model->text(SettingsText::minimumOrderCtrl), QStringLiteral("1200"));
}

void SettingsScreenModelTest::overtakenFeaturedAnswerIsIgnored()
{
    SettingsModelFixture f;
    // The reply depends on the branch in the query: A is answered after 300 ms with CATEGORIES, B
    // without that delay with ITEMS. The start-up load is for A and therefore slow too, which is
    // why the test settles before it begins.
    f.backend.onRequest("GET", kSettingsFeaturedPath, [](const FakeBackend::RecordedRequest &request) {
        FakeBackend::Reply reply = request.query.contains(kBranchA.toUtf8())
            ? FakeBackend::json(200, R"({"featuredContentType":"CATEGORIES","scope":"BRANCH"})")
            : FakeBackend::json(200, R"({"featuredContentType":"ITEMS","scope":"TENANT"})");
        if (request.query.contains(kBranchA.toUtf8()))
            reply.delayMs = 300;
        return reply;
    });
    auto model = f.started();
    f.settle(*model);
    // Two quick branch changes: the first answer arrives last.
    runDetached(model->loadFeaturedContentSetting({kSettingsBrand, kBranchA, false}), "test: first");
    runDetached(model->loadFeaturedContentSetting({kSettingsBrand, kBranchB, false}), "test: second");
    // One for the start-up load and one for each call above. The number is already 3 before any
    // answer is handled, so each load takes its generation before it first waits, and an older
    // load can tell that it was overtaken.
    QCOMPARE(model->featuredGeneration(), 3);
    QTRY_VERIFY(!model->featuredLoading());
    QCOMPARE(model->featuredScope(), QStringLiteral("TENANT"));
    QTRY_COMPARE(f.backend.count("GET", kSettingsFeaturedPath), 3);
    // Longer than the 300 ms delay, so A's late answer has had time to arrive; without the wait
    // the checks below would pass before it could do harm.
    QTest::qWait(400);
    QCOMPARE(model->featuredContentType(), FeaturedContentType(FeaturedContentType::items));
    QCOMPARE(model->featuredScope(), QStringLiteral("TENANT"));
    QVERIFY(model->featuredLoaded());
}

void SettingsScreenModelTest::featuredFailureShowsOnlyWhenAsked()
{
    SettingsModelFixture f;
    f.backend.on("GET", kSettingsFeaturedPath, FakeBackend::json(500, R"({"message":"Featured store down"})"));
    auto model = f.started();
    // Attaching the spy after the start loses nothing: the failure is reported only once the event
    // loop runs, inside settle().
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    f.settle(*model);
    QVERIFY(!model->featuredLoaded());
    QCOMPARE(settingsFeedback(feedback),
             QStringList{"Failed to load featured home content: [500] Featured store down (sensitive)"});

    // The branch-change reload shows nothing; a brand id that is no UUID fails before sending.
    const int sent = f.backend.count("GET", kSettingsFeaturedPath);
    // The last field decides whether a failure is shown. With false the count of messages stays at
    // one; the same call with true brings it to two. Either way the loading flag must come down.
    runTaskVoid(model->loadFeaturedContentSetting({QStringLiteral("not-a-uuid"), kBranchA, false}));
    QVERIFY(!model->featuredLoading());
    QCOMPARE(f.backend.count("GET", kSettingsFeaturedPath), sent);
    runTaskVoid(model->loadFeaturedContentSetting({QStringLiteral("not-a-uuid"), kBranchA, true}));
    QCOMPARE(feedback.size(), 2);
    QCOMPARE(feedback.last().at(0).toString(),
             QStringLiteral("Failed to load featured home content: Brand id must be a valid UUID."));
}

void SettingsScreenModelTest::reloadKeepsDirtyMinimumOrderDrafts()
{
    SettingsModelFixture f;
    auto model = f.started();
    f.settle(*model);
    // The user typed an override and changed the default; the server's values move on.
    model->editText(SettingsText::minimumOrderCtrl, QStringLiteral("650"));
    // Only the override is marked dirty, so the typed 650 must survive while the clean tenant
    // default follows the server.
    model->setBranchOverrideDirty(true);
    f.backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValue":"0"})"));
    f.backend.on("GET", kSettingsBranchMinimumPath, FakeBackend::json(200, R"({"branches":[]})"));
    runTaskVoid(model->loadMinimumOrderValues(kBranchA));
    QCOMPARE(model->text(SettingsText::minimumOrderCtrl), QStringLiteral("650"));
    QCOMPARE(model->loadedBranchOverride(), std::optional<double>());
    QCOMPARE(model->tenantDefault(), 0.0);
    // The empty list has no record for branch A, so the effective value is the loaded tenant
    // default. That is 0 now, and a default of 0 reads as DISABLED.
    QCOMPARE(model->effectiveMinimumOrder(), 0.0);
    QCOMPARE(model->minimumOrderSource(), QStringLiteral("DISABLED"));

    model->setBranchOverrideDirty(false);
    // The flags are now swapped. The default draft stays at 0, while the clean override field
    // takes 99.5 from the server, which shows that the effective value is derived from the loaded
    // default and not from the draft.
    model->setTenantDefaultDirty(true);
    f.backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValue":99.5})"));
    runTaskVoid(model->loadMinimumOrderValues(kBranchA));
    QCOMPARE(model->tenantDefault(), 0.0);
    QCOMPARE(model->text(SettingsText::minimumOrderCtrl), QStringLiteral("99.5"));
    QCOMPARE(model->minimumOrderSource(), QStringLiteral("TENANT_DEFAULT"));
}

void SettingsScreenModelTest::minimumOrderAnswerOfAnotherBranchNeverApplies()
{
    SettingsModelFixture f;
    auto model = f.started();
    f.settle(*model);
    f.backend.on("GET", kSettingsTenantMinimumPath,
                 [] {
                     FakeBackend::Reply slow = FakeBackend::json(200, R"({"minimumOrderValue":800})");
                     slow.delayMs = 300;
                     return slow;
                 }());
    runDetached(model->loadMinimumOrderValues(kBranchA), "test: slow load");
    // The second request, after the one from start-up. Waiting for it makes sure the load is
    // really out before the selection changes.
    QTRY_COMPARE(f.backend.count("GET", kSettingsTenantMinimumPath), 2);
    // The user picks branch B before the answer lands: branch A's values must not show for B.
    model->setSelectedBranchId(kBranchB);
    QTest::qWait(500);
    QVERIFY(!model->minimumOrderLoading());
    QCOMPARE(model->tenantDefault(), 500.0);
    QCOMPARE(model->text(SettingsText::minimumOrderCtrl), QStringLiteral("500"));

    // Two overlapping loads: the older answer arriving last changes nothing.
    f.backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValue":300})"));
    model->setSelectedBranchId(kBranchA);
    f.backend.on("GET", kSettingsBranchMinimumPath,
                 [] {
                     FakeBackend::Reply slow = FakeBackend::json(200, R"({"branches":[]})");
                     slow.delayMs = 300;
                     return slow;
                 }());
    runDetached(model->loadMinimumOrderValues(kBranchA), "test: older load");
    // The third request for the list, after start-up and the slow load above. The older load must
    // have reached the backend before the replies are swapped, or it would get the new ones.
    QTRY_COMPARE(f.backend.count("GET", kSettingsBranchMinimumPath), 3);
    f.backend.on("GET", kSettingsBranchMinimumPath, FakeBackend::json(200, settingsMinimumList()));
    f.backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValue":400})"));
    runTaskVoid(model->loadMinimumOrderValues(kBranchA));
    QCOMPARE(model->effectiveMinimumOrder(), 500.0);
    QTest::qWait(500);
    // Had the older answer been applied, its empty list would have left branch A without a record
    // and the effective value would no longer be 500, the figure from A's own record.
    QCOMPARE(model->tenantDefault(), 400.0);
    QCOMPARE(model->effectiveMinimumOrder(), 500.0);
    QVERIFY(!model->minimumOrderLoading());
}

void SettingsScreenModelTest::minimumOrderFailureKeepsDrafts()
{
    SettingsModelFixture f;
    auto model = f.started();
    f.settle(*model);
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    f.backend.on("GET", kSettingsBranchMinimumPath, FakeBackend::json(503, R"({"message":"Try later"})"));
    // The tenant request succeeds with 900 while the branch list fails. The default must stay at
    // 500, since a load applies both answers or neither.
    f.backend.on("GET", kSettingsTenantMinimumPath, FakeBackend::json(200, R"({"minimumOrderValue":900})"));
    runTaskVoid(model->loadMinimumOrderValues(std::nullopt));
    QVERIFY(!model->minimumOrderLoading());
    QCOMPARE(model->tenantDefault(), 500.0);
    QCOMPARE(settingsFeedback(feedback), QStringList{"Failed to load minimum order value: [503] Try later (sensitive)"});
}

// The rows separate two reasons for not asking: a dispatcher is refused although a branch is
// selected, and a manager has a role that is not refused but no branch.
void SettingsScreenModelTest::noBranchOrDispatcherSendsNoMinimumOrderRequest_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("selected");
    QTest::newRow("dispatcher") << "DISPATCHER" << kBranchA;
    QTest::newRow("manager without a branch") << "BRANCH_MANAGER" << QString();
}

void SettingsScreenModelTest::noBranchOrDispatcherSendsNoMinimumOrderRequest()
{
    QFETCH(QString, role);
    QFETCH(QString, selected);
    SettingsModelFixture f(role, selected);
    auto model = f.started();
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    f.settle(*model);
    QVERIFY(!model->minimumOrderLoading());
    QCOMPARE(f.backend.count("GET", kSettingsTenantMinimumPath), 0);
    QCOMPARE(f.backend.count("GET", kSettingsBranchMinimumPath), 0);
    // The featured content still loads, without a branch when none is selected.
    QVERIFY2(model->featuredLoaded(), qPrintable(settingsFeedback(feedback).join(u'|')));
    const QList<FakeBackend::RecordedRequest> featured = settingsFeaturedRequests(f.backend);
    QCOMPARE(featured.size(), 1);
    QCOMPARE(featured.first().query.contains("branchId"), !selected.isEmpty());
}

void SettingsScreenModelTest::fulfillmentLoadAndFallback()
{
    SettingsModelFixture f;
    // Brings in the branch list first, because the last part of this test falls back on the
    // settings listed there for branch A.
    runTaskVoid(BranchService::instance().refreshBranches());
    auto model = f.started();
    f.settle(*model);
    // This answer is wrapped in "data" and the one for branch B below is not; the load has to
    // accept both forms.
    f.backend.on("GET", settingsFulfillmentPath(kBranchA),
                 FakeBackend::json(200, R"({"data":{"deliveryEnabled":false,"pickupEnabled":true}})"));
    model->setFulfillmentDrafts(false, false, true);
    runTaskVoid(model->loadFulfillmentSettings(kBranchA));
    QVERIFY(!model->deliveryEnabled() && !model->loadedDeliveryEnabled());
    QVERIFY(model->pickupEnabled() && model->loadedPickupEnabled());
    QVERIFY(!model->fulfillmentDirty() && !model->fulfillmentLoading());

    // An answer for a branch no longer selected is dropped, loading flag and all.
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"deliveryEnabled":true,"pickupEnabled":false})");
    slow.delayMs = 200;
    f.backend.on("GET", settingsFulfillmentPath(kBranchB), slow);
    model->setSelectedBranchId(kBranchB);
    runDetached(model->loadFulfillmentSettings(kBranchB), "test: fulfillment B");
    // B's request is already out when the selection returns to A. Its answer would turn pickup
    // off, so pickup still being on shows that it was dropped. The flag stays raised until the
    // next load for A ends.
    model->setSelectedBranchId(kBranchA);
    QTest::qWait(400);
    QVERIFY(model->fulfillmentLoading());
    QVERIFY(model->pickupEnabled());

    // A failure falls back to the selected branch's listed settings.
    QSignalSpy feedback(model.get(), &SettingsScreenModel::feedback);
    f.backend.on("GET", settingsFulfillmentPath(kBranchA), FakeBackend::json(500, R"({"message":"Nope"})"));
    // The drafts are the reverse of the listed settings, so both values have to change for the
    // fallback to pass. The failing load also clears the dirty state and the flag left raised
    // above.
    model->setFulfillmentDrafts(true, false, true);
    runTaskVoid(model->loadFulfillmentSettings(kBranchA));
    QVERIFY(!model->fulfillmentLoading() && !model->fulfillmentDirty());
    QVERIFY(!model->deliveryEnabled() && model->pickupEnabled());
    QCOMPARE(settingsFeedback(feedback), QStringList{"Failed to load fulfillment settings: [500] Nope (sensitive)"});
}

void SettingsScreenModelTest::closedPageWritesNothing()
{
    SettingsModelFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"featuredContentType":"CATEGORIES"})");
    slow.delayMs = 200;
    f.backend.on("GET", kSettingsFeaturedPath, slow);
    auto model = f.started();
    // Created after the start, so the changes made while starting do not count; from here on there
    // must be none.
    QSignalSpy changes(model.get(), &SettingsScreenModel::changed);
    model->dispose();
    QTest::qWait(400);
    // Only the network loads were still out; none of them writes back.
    QVERIFY(!model->featuredLoaded());
    // The flag remains raised because even the clean-up of a load must not write to a disposed
    // model.
    QVERIFY(model->featuredLoading());
    QVERIFY(changes.isEmpty());
    // A model deleted while its loads are out is no fault either.
    auto gone = f.started();
    // The reply is still 200 ms away when the model is destroyed. The wait below lets it arrive,
    // and the test passes if the pending load ends without touching the freed object.
    gone.reset();
    QTest::qWait(400);
}

// Registers the class with the test runner. The include after it is needed because a class with
// Q_OBJECT is defined in this source file, so its generated meta-object code must be compiled
// here.
KORVELIN_TEST(SettingsScreenModelTest)
#include "settings_screen_model_test.moc"

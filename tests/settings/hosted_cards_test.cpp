#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "api/order_auto_stage_api_handler.h"
#include "models/marketing_format_error.h"
#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screen_models/settings/order_auto_stage_settings_card_state.h"
#include "utils/api_path.h"
#include "utils/async/with_timeout.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using LoyaltyField = LoyaltySettingsCardState::Field;

const QByteArray kHostedAutoPath = "/api/v1/admin/orders/auto-stage-settings";
const QByteArray kHostedLoyaltyPath = "/api/v1/admin/loyalty/settings";
const QString kHostedBrand = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000ab");

QByteArray hostedBranchLoyalty(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/loyalty-settings";
}

QByteArray hostedAutoBranch(const QString &branchId)
{
    return kHostedAutoPath + "/branches/" + branchId.toUtf8();
}

QByteArray hostedSetting(const QString &branchId, bool enabled, int minutes)
{
    return QStringLiteral(R"({"branchId":"%1","branchName":"Gulberg","enabled":%2,"stageTimeoutMinutes":%3})")
        .arg(branchId, enabled ? "true" : "false")
        .arg(minutes)
        .toUtf8();
}

QString hostedOutcome(const std::function<void()> &call)
{
    try {
        call();
        return QStringLiteral("ok");
    } catch (const AdminApiException &error) {
        return error.toString();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

class HostedFixture : public OrderServicesFixture
{
public:
    HostedFixture()
    {
        backend.on("GET", kHostedAutoPath,
                   FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchB, true, 20) + "," + hostedSetting(kBranchA, false, 15) + "]}"));
        backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, hostedSetting(kBranchA, true, 15)));
        backend.on("GET", kHostedLoyaltyPath,
                   FakeBackend::json(200, R"({"enabled":true,"redemptionModes":["points_discount"],"earning":{"spendAmountMinor":25000,"points":"15"},)"
                                          R"("discountRedemption":{"points":400,"amount":12.5}})"));
        backend.on("GET", hostedBranchLoyalty(kBranchA), FakeBackend::json(200, R"({"enabled":"no","source":"BRANCH"})"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }

    std::unique_ptr<OrderAutoStageSettingsCardState> autoStage(const std::optional<QString> &branchId, bool mayEdit = true)
    {
        auto state = std::make_unique<OrderAutoStageSettingsCardState>();
        OrderAutoStageSettingsCardState::Config config;
        config.scopeKey = QStringLiteral("t-1::") + branchId.value_or(QString());
        config.mayEdit = mayEdit;
        config.branchId = branchId;
        state->setConfig(config);
        state->start();
        return state;
    }

    std::unique_ptr<LoyaltySettingsCardState> loyalty(const std::optional<QString> &branchId)
    {
        auto state = std::make_unique<LoyaltySettingsCardState>();
        LoyaltySettingsCardState::Config config;
        config.branchId = branchId;
        config.mayEdit = true;
        state->setConfig(config);
        state->start();
        return state;
    }
};

} // namespace

class HostedCardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsLoyaltyValues_data();
    void readsLoyaltyValues();
    void loyaltyModesAndBranch_data();
    void loyaltyModesAndBranch();
    void loyaltyLoadsAndTracksEdits();
    void loyaltyOvertakenLoadAppliesNothing();
    void handlerRequests();
    void handlerTimesOut();
    void autoStageWithoutBranch();
    void autoStageRowAndDirtyRules();
    void autoStageSaves_data();
    void autoStageSaves();
    void autoStageDropsStaleReplies();
};

void HostedCardsTest::readsLoyaltyValues_data()
{
    QTest::addColumn<QByteArray>("value"); // empty: absent
    QTest::addColumn<QByteArray>("minor");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("integer");
    QTest::addColumn<QString>("money");
    // clang-format off
    QTest::newRow("absent")            << QByteArray()        << QByteArray()        << "fallback" << "7"  << "fb";
    QTest::newRow("minor only")        << QByteArray()        << QByteArray("25000") << "fallback" << "7"  << "250";
    QTest::newRow("minor as text")     << QByteArray()        << QByteArray("\" 1250 \"") << "fallback" << "7" << "12.5";
    QTest::newRow("minor unreadable")  << QByteArray()        << QByteArray("\"x\"") << "fallback" << "7"  << "fb";
    QTest::newRow("major wins")        << QByteArray("100")   << QByteArray("5000")  << "true"     << "100" << "100";
    QTest::newRow("major 100.0")       << QByteArray("100.0") << QByteArray()        << "true"     << "100" << "100";
    QTest::newRow("major 99.99")       << QByteArray("99.99") << QByteArray()        << "true"     << "99"  << "99.99";
    QTest::newRow("major 12.5")        << QByteArray("12.5")  << QByteArray()        << "true"     << "12"  << "12.50";
    QTest::newRow("zero")              << QByteArray("0")     << QByteArray()        << "false"    << "0"   << "0";
    QTest::newRow("text yes")          << QByteArray("\" Yes \"") << QByteArray()    << "true"     << "7"   << "Yes";
    QTest::newRow("text no")           << QByteArray("\"no\"") << QByteArray()       << "false"    << "7"   << "no";
    QTest::newRow("text number")       << QByteArray("\" 42 \"") << QByteArray()     << "fallback" << "42"  << "42";
    QTest::newRow("blank text")        << QByteArray("\"  \"") << QByteArray()       << "fallback" << "7"   << "fb";
    // clang-format on
}

void HostedCardsTest::readsLoyaltyValues()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, minor);
    QFETCH(QString, flag);
    QFETCH(QString, integer);
    QFETCH(QString, money);
    const std::optional<bj::value> major = value.isEmpty() ? std::nullopt : parseJson(value);
    const std::optional<bj::value> minorValue = minor.isEmpty() ? std::nullopt : parseJson(minor);
    const bj::value *m = major ? &*major : nullptr;
    const bool readTrue = LoyaltySettingsCardState::asBool(m, true);
    const bool readFalse = LoyaltySettingsCardState::asBool(m, false);
    QCOMPARE(readTrue != readFalse ? QStringLiteral("fallback") : (readTrue ? QStringLiteral("true") : QStringLiteral("false")), flag);
    QCOMPARE(QString::number(LoyaltySettingsCardState::asInt(m, 7)), integer);
    QCOMPARE(LoyaltySettingsCardState::moneyText(m, QStringLiteral("fb"), minorValue ? &*minorValue : nullptr), money);
}

void HostedCardsTest::loyaltyModesAndBranch_data()
{
    QTest::addColumn<QByteArray>("tenant");
    QTest::addColumn<QByteArray>("branch"); // empty: none
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<QString>("source");
    // clang-format off
    QTest::newRow("defaults, no branch")
        << QByteArray(R"({"enabled":1})") << QByteArray() << "true|true|true|true|100|10|500|50|6" << "Tenant default";
    QTest::newRow("empty modes, branch off by text")
        << QByteArray(R"({"enabled":true,"redemptionModes":[],"pointsExpiryMonths":"12"})") << QByteArray(R"({"enabled":"no","scope":" BRANCH "})")
        << "true|true|true|false|100|10|500|50|12" << "BRANCH";
    QTest::newRow("reward items only, effective flag")
        << QByteArray(R"({"redemptionModes":["REWARD_ITEMS"],"earning":{"spendAmount":99.99},"discountRedemption":{"amountMinor":5000}})")
        << QByteArray(R"({"effectiveEnabled":1,"source":""})") << "false|false|true|true|99.99|10|500|50|6" << "Branch override";
    QTest::newRow("branch flag unreadable: the tenant's")
        << QByteArray(R"({"enabled":"yes"})") << QByteArray(R"({"enabled":"maybe","mode":"TENANT"})")
        << "true|true|true|true|100|10|500|50|6" << "TENANT";
    // clang-format on
}

void HostedCardsTest::loyaltyModesAndBranch()
{
    QFETCH(QByteArray, tenant);
    QFETCH(QByteArray, branch);
    QFETCH(QString, fingerprint);
    QFETCH(QString, source);
    LoyaltySettingsCardState state;
    state.applyTenantSettings(obj(tenant));
    state.applyBranchSettings(branch.isEmpty() ? std::nullopt : std::optional<bj::object>(obj(branch)));
    QCOMPARE(state.currentFingerprint(), fingerprint);
    QCOMPARE(state.branchSource(), source);
}

void HostedCardsTest::loyaltyLoadsAndTracksEdits()
{
    HostedFixture f;
    auto state = f.loyalty(kBranchA);
    QSignalSpy reports(state.get(), &LoyaltySettingsCardState::dirtyChanged);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->currentFingerprint(), QStringLiteral("true|true|false|false|250|15|400|12.50|6"));
    QCOMPARE(state->branchSource(), QStringLiteral("BRANCH"));
    // The forced report tells the page the card is clean.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(0).toBool(), false);

    state->editText(LoyaltyField::spendAmount, QStringLiteral("250 "));
    QCOMPARE(reports.size(), 1);
    state->editText(LoyaltyField::spendAmount, QStringLiteral("300"));
    state->editText(LoyaltyField::earnPoints, QStringLiteral("20"));
    state->editText(LoyaltyField::spendAmount, QStringLiteral("250"));
    state->editText(LoyaltyField::earnPoints, QStringLiteral("15"));
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(1).at(0).toBool(), true);
    QCOMPARE(reports.at(2).at(0).toBool(), false);

    // A failing branch read is silent: the branch follows the tenant.
    f.backend.on("GET", hostedBranchLoyalty(kBranchB), FakeBackend::json(500, "{}"));
    QSignalSpy messages(state.get(), &LoyaltySettingsCardState::message);
    LoyaltySettingsCardState::Config config = state->config();
    config.branchId = kBranchB;
    state->setConfig(config);
    QTRY_COMPARE(state->branchSource(), QStringLiteral("Tenant default"));
    QCOMPARE(state->branchEnabled(), std::optional<bool>(true));
    QCOMPARE(messages.size(), 0);

    // A failing tenant read says so and keeps the form.
    f.backend.on("GET", kHostedLoyaltyPath, FakeBackend::json(503, R"({"message":"Loyalty is resting"})"));
    runTaskVoid(state->load());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Failed to load loyalty settings: [503] Loyalty is resting"));
    QCOMPARE(state->text(LoyaltyField::spendAmount), QStringLiteral("250"));
    QVERIFY(!state->isLoading());
}

void HostedCardsTest::loyaltyOvertakenLoadAppliesNothing()
{
    HostedFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, R"({"enabled":false,"source":"OLD"})");
    slow.delayMs = 300;
    f.backend.on("GET", hostedBranchLoyalty(kBranchB), slow);
    f.backend.on("GET", hostedBranchLoyalty(kBranchC), FakeBackend::json(200, R"({"enabled":true,"source":"NEW"})"));
    auto state = f.loyalty(kBranchB);
    LoyaltySettingsCardState::Config config = state->config();
    config.branchId = kBranchC;
    state->setConfig(config);
    QTRY_COMPARE(state->branchSource(), QStringLiteral("NEW"));
    QTRY_COMPARE(f.backend.count("GET", hostedBranchLoyalty(kBranchB)), 1);
    QTest::qWait(400);
    QCOMPARE(state->branchSource(), QStringLiteral("NEW"));
    QVERIFY(state->baselineFingerprint().contains(u"|true|250"));
}

void HostedCardsTest::handlerRequests()
{
    HostedFixture f;
    std::shared_ptr<OrderAutoStageRepository> handler = OrderAutoStageSettingsCardState::sessionRepository();
    // Without a brand no query; with one, "brandId".
    QCOMPARE(runTask(handler->list(QStringLiteral("  "))).branches().size(), 2);
    f.backend.on("GET", kHostedAutoPath + "?brandId=" + kHostedBrand.toUtf8(), FakeBackend::json(200, R"({"tenantId":"","branches":[]})"));
    QCOMPARE(runTask(handler->list(kHostedBrand)).branches().size(), 0);
    QCOMPARE(f.backend.count("GET", QByteArray(kHostedAutoPath + "?brandId=" + kHostedBrand.toUtf8())), 1);
    const int sent = f.backend.requests().size();

    // Refusals before any request.
    QCOMPARE(hostedOutcome([&] { runTask(handler->list(QStringLiteral("brand-1"))); }),
             QStringLiteral("A valid branch or brand ID is required."));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 0)); }),
             QStringLiteral("Enter between 1 and 1440 minutes."));
    OrderAutoStageApiHandler signedOut(
        AdminApiService::instance(), [] { return QStringLiteral("  "); },
        [] { return std::optional<QString>(); });
    QCOMPARE(hostedOutcome([&] { runTask(signedOut.list(std::nullopt)); }), QStringLiteral("[401] Please sign in again."));
    QCOMPARE(f.backend.requests().size(), sent);

    // The write's body, then the checks of its reply.
    const OrderAutoStageSetting saved = runTask(handler->updateBranch(QStringLiteral(" %1 ").arg(kBranchA), true, 15));
    QCOMPARE(saved.enabled(), true);
    const auto put = f.backend.requests().last();
    QCOMPARE(put.body, QByteArray(R"({"enabled":true,"stageTimeoutMinutes":15})"));
    QCOMPARE(put.header("X-TenantID"), QByteArray("t-1"));
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, hostedSetting(kBranchB, true, 15)));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }),
             QStringLiteral("The server returned a different branch. Refresh before retrying."));
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, ""));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }), QStringLiteral("Invalid settings response."));
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(400, R"({"message":"Bad wait","errors":{"stageTimeoutMinutes":"Too long"}})"));
    QVERIFY(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }).startsWith(u"[400] Bad wait"));
}

void HostedCardsTest::handlerTimesOut()
{
    HostedFixture f;
    FakeBackend::Reply stalled;
    stalled.stall = true;
    f.backend.on("GET", kHostedAutoPath, stalled);
    std::shared_ptr<OrderAutoStageRepository> handler = OrderAutoStageSettingsCardState::sessionRepository();
    QCoro::Task<OrderAutoStageSettingsList> listing = handler->list(std::nullopt);
    QVERIFY(f.backend.waitForRequests(1));
    f.clock.advance(std::chrono::seconds(29));
    QCoreApplication::processEvents();
    f.clock.advance(std::chrono::seconds(2));
    try {
        runTask(std::move(listing));
        QFAIL("answered");
    } catch (const TimeoutError &) {
    }
    // The card shows a time-out as its generic text.
    QCOMPARE(OrderAutoStageSettingsCardState::message(std::make_exception_ptr(TimeoutError(QString(), std::chrono::seconds(30)))),
             OrderAutoStageSettingsCardState::genericFailure);
}

void HostedCardsTest::autoStageWithoutBranch()
{
    HostedFixture f;
    auto state = f.autoStage(std::nullopt);
    QSignalSpy busy(state.get(), &OrderAutoStageSettingsCardState::busyChanged);
    QSignalSpy dirty(state.get(), &OrderAutoStageSettingsCardState::dirtyChanged);
    QVERIFY(!state->isLoading());
    QVERIFY(state->rows().isEmpty());
    // Busy is told after the frame, and only as it ends up.
    QCOMPARE(busy.size(), 0);
    QTRY_COMPARE(busy.size(), 1);
    QCOMPARE(busy.at(0).at(0).toBool(), false);
    QCOMPARE(dirty.size(), 0);
    QCOMPARE(f.backend.requests().size(), 0);
}

void HostedCardsTest::autoStageRowAndDirtyRules()
{
    HostedFixture f;
    auto state = f.autoStage(kBranchA);
    QSignalSpy dirty(state.get(), &OrderAutoStageSettingsCardState::dirtyChanged);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->rows().size(), 1);
    QCOMPARE(state->rows().first().baseline().branchId(), kBranchA);
    QVERIFY(!state->hasUnsavedChanges());

    state->setRowMinutes(QStringLiteral(" 15 "));
    QVERIFY(!state->hasUnsavedChanges());
    state->setRowMinutes(QStringLiteral("015"));
    QVERIFY(state->hasUnsavedChanges());
    state->setRowMinutes(QStringLiteral("15"));
    state->setApplyToAll(true);
    QVERIFY(state->hasUnsavedChanges());
    state->setApplyToAll(false);
    QCOMPARE(dirty.size(), 4);

    // A reply without the card's branch leaves no row; a failed load keeps its message.
    f.backend.on("GET", kHostedAutoPath, FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchB, true, 20) + "]}"));
    runTaskVoid(state->load());
    QVERIFY(state->rows().isEmpty());
    f.backend.on("GET", kHostedAutoPath, FakeBackend::json(200, R"({"branches":[]})"));
    runTaskVoid(state->load());
    QCOMPARE(state->loadError(), OrderAutoStageSettingsCardState::genericFailure);
}

void HostedCardsTest::autoStageSaves_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QByteArray>("reply"); // empty: the fixture's answer
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("puts");
    // clang-format off
    QTest::newRow("letters refused")     << "1O" << QByteArray() << 200 << false << "Enter a whole number of minutes." << 0;
    QTest::newRow("out of range")        << "1441" << QByteArray() << 200 << false << "Enter between 1 and 1440 minutes." << 0;
    QTest::newRow("accepted reply wins") << "015" << QByteArray() << 200 << true << "" << 1;
    QTest::newRow("field errors once")   << "30" << QByteArray(R"({"message":"Too long","errors":{"stageTimeoutMinutes":"Too long","enabled":"Closed"}})") << 400 << false << "Too long\nClosed" << 1;
    QTest::newRow("format error generic")<< "30" << QByteArray(R"({"branchId":"x"})") << 200 << false << "Could not load or save automatic order settings. Please retry." << 1;
    // clang-format on
}

void HostedCardsTest::autoStageSaves()
{
    QFETCH(QString, minutes);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(bool, saved);
    QFETCH(QString, error);
    QFETCH(int, puts);
    HostedFixture f;
    if (!reply.isEmpty())
        f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(status, reply));
    auto state = f.autoStage(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    state->setRowEnabled(true);
    state->setRowMinutes(minutes);
    QCOMPARE(runTask(state->saveRows()), saved);
    QCOMPARE(f.backend.count("PUT", hostedAutoBranch(kBranchA)), puts);
    QCOMPARE(state->rows().first().error.value_or(QString()), error);
    QVERIFY(!state->isSaving());
    QCOMPARE(state->hasUnsavedChanges(), !saved);
    if (saved)
        QCOMPARE(state->rows().first().minutes, QStringLiteral("15"));

    // Without the right to edit nothing is tried.
    auto readOnly = f.autoStage(kBranchA, false);
    QTRY_VERIFY(!readOnly->isLoading());
    readOnly->setRowMinutes(QStringLiteral("20"));
    QCOMPARE(runTask(readOnly->saveRows()), false);
    QCOMPARE(f.backend.count("PUT", hostedAutoBranch(kBranchA)), puts);
}

void HostedCardsTest::autoStageDropsStaleReplies()
{
    HostedFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, hostedSetting(kBranchA, true, 45));
    slow.delayMs = 300;
    f.backend.on("PUT", hostedAutoBranch(kBranchA), slow);
    auto state = f.autoStage(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    state->setRowMinutes(QStringLiteral("45"));
    QCoro::Task<bool> saving = state->saveRows();
    QVERIFY(state->isSaving());
    // Another branch is chosen while the write waits: its reply changes nothing.
    OrderAutoStageSettingsCardState::Config config = state->config();
    config.branchId = kBranchB;
    config.scopeKey = QStringLiteral("t-1::") + kBranchB;
    state->setConfig(config);
    QCOMPARE(runTask(std::move(saving)), false);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->rows().size(), 1);
    QCOMPARE(state->rows().first().baseline().branchId(), kBranchB);
    QCOMPARE(state->rows().first().minutes, QStringLiteral("20"));
}

KORVELIN_TEST(HostedCardsTest)
#include "hosted_cards_test.moc"

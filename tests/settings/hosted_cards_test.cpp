/*
 * Tests the loyalty and automatic order-stage settings cards: how they read JSON, track unsaved
 * edits, save, and treat replies that come too late. Each test builds a HostedFixture, which
 * scripts a fake backend and restores an owner's session, then starts a card state whose load runs
 * asynchronously. Tests therefore wait for loading to end before they edit, and replace a scripted
 * reply before the request that should meet it. Later tests drive single-branch and bulk writes
 * through the same state, and the last one draws the real widget and types into it.
 */
#include "support/coro_test.h"
#include "api/admin_api_service.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "api/admin_api_core.h"
#include "api/order_auto_stage_api_handler.h"
#include "models/marketing_format_error.h"
#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screen_models/settings/order_auto_stage_settings_card_state.h"
#include "screens/settings/order_auto_stage_settings_card.h"
#include "theme/app_motion.h"
#include "utils/api_path.h"
#include "utils/async/with_timeout.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

namespace {

using LoyaltyField = LoyaltySettingsCardState::Field;

const QByteArray kHostedAutoPath = "/api/v1/admin/orders/auto-stage-settings";
const QByteArray kHostedLoyaltyPath = "/api/v1/admin/loyalty/settings";
// Has to be a well-formed ID: handlerRequests shows that a brand such as "brand-1" is refused
// before anything is sent.
const QString kHostedBrand = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000ab");

QByteArray hostedBranchLoyalty(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/loyalty-settings";
}

QByteArray hostedAutoBranch(const QString &branchId)
{
    return kHostedAutoPath + "/branches/" + branchId.toUtf8();
}

// Builds one branch entry as the server sends it. The two-argument arg() fills %1 and %2 together,
// and the next call fills %3, so (kBranchA, false, 15) gives "enabled":false and
// "stageTimeoutMinutes":15. The flag is passed as text to get a bare JSON true or false.
QByteArray hostedSetting(const QString &branchId, bool enabled, int minutes)
{
    return QStringLiteral(R"({"branchId":"%1","branchName":"Gulberg","enabled":%2,"stageTimeoutMinutes":%3})")
        .arg(branchId, enabled ? "true" : "false")
        .arg(minutes)
        .toUtf8();
}

// Turns the result of a call into one string, so a refusal and a success can be compared in the
// same way. Exceptions of other types pass through and fail the test.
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
        // Branch B is listed before A on purpose for the row checks: a card that took the first
        // entry instead of matching its own branch ID would show B's 20 minutes.
        backend.on("GET", kHostedAutoPath,
                   FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchB, true, 20) + "," + hostedSetting(kBranchA, false, 15) + "]}"));
        // The answer is fixed at on and 15 minutes whatever the request body holds, which lets
        // autoStageSaves tell the server's value from the typed one.
        backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, hostedSetting(kBranchA, true, 15)));
        // Mixes the accepted shapes: the spend amount in minor units (25000 becomes 250), the
        // points as text, and the discount as a major amount (12.5 becomes 12.50). No expiry is
        // given, so the form falls back to 6.
        backend.on("GET", kHostedLoyaltyPath,
                   FakeBackend::json(200, R"({"enabled":true,"redemptionModes":["points_discount"],"earning":{"spendAmountMinor":25000,"points":"15"},)"
                                          R"("discountRedemption":{"points":400,"amount":12.5}})"));
        // The flag is text and must still read as false, which makes branch A differ from its
        // enabled tenant.
        backend.on("GET", hostedBranchLoyalty(kBranchA), FakeBackend::json(200, R"({"enabled":"no","source":"BRANCH"})"));
        // Must run before a card state is started, since the requests take their tenant from the
        // session; handlerRequests later finds "t-1" in the X-TenantID header.
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }

    // Returns a state that has been started but may still be loading, so callers wait on
    // isLoading() before editing. Without a branch the scope key ends after "t-1::" and no request
    // is sent.
    std::unique_ptr<OrderAutoStageSettingsCardState> autoStage(const std::optional<QString> &branchId, bool mayEdit = true)
    {
        auto state = std::make_unique<OrderAutoStageSettingsCardState>();
        OrderAutoStageSettingsCardState::Config config;
        config.scopeKey = QStringLiteral("t-1::") + branchId.value_or(QString());
        config.mayEdit = mayEdit;
        config.branchId = branchId;
        // The configuration goes in before start(), so that the first load already asks for the
        // right branch.
        state->setConfig(config);
        state->start();
        return state;
    }

    // Like autoStage, hands back a state whose first load may be unfinished. Only branch A has a
    // scripted loyalty reply by default; a test using another branch sets up its own first.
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

// QTest runs the private slots in order of declaration, and a slot ending in _data fills the table
// for the slot it is named after, which then runs once per row. Column names and types there must
// match the QFETCH lines of the test.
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
    void autoStageAppliesToAll_data();
    void autoStageAppliesToAll();
    void autoStageLateBulkReplyChangesNothing();
    void autoStageWarning_data();
    void autoStageWarning();
    void autoStageCardDraws();
};

void HostedCardsTest::readsLoyaltyValues_data()
{
    // The first two columns hold raw JSON text, so a string value carries its own quotes. The last
    // three are what the flag, integer and money readers must make of it, with "fallback", "7" and
    // "fb" marking that the default was used.
    QTest::addColumn<QByteArray>("value"); // empty: absent
    QTest::addColumn<QByteArray>("minor");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("integer");
    QTest::addColumn<QString>("money");
    // clang-format off
    QTest::newRow("absent")            << QByteArray()        << QByteArray()        << "fallback" << "7"  << "fb";
    QTest::newRow("minor only")        << QByteArray()        << QByteArray("25000") << "fallback" << "7"  << "250";
    // Text in minor units is trimmed and divided by 100: " 1250 " gives 12.5. This path does not
    // pad the decimals, unlike the major amount 12.5 below, which becomes 12.50.
    QTest::newRow("minor as text")     << QByteArray()        << QByteArray("\" 1250 \"") << "fallback" << "7" << "12.5";
    QTest::newRow("minor unreadable")  << QByteArray()        << QByteArray("\"x\"") << "fallback" << "7"  << "fb";
    // When both amounts are present the minor one is ignored: 5000 would have given 50, yet the
    // result is 100.
    QTest::newRow("major wins")        << QByteArray("100")   << QByteArray("5000")  << "true"     << "100" << "100";
    QTest::newRow("major 100.0")       << QByteArray("100.0") << QByteArray()        << "true"     << "100" << "100";
    // The integer reader cuts the fraction off and does not round, so 99.99 gives 99.
    QTest::newRow("major 99.99")       << QByteArray("99.99") << QByteArray()        << "true"     << "99"  << "99.99";
    QTest::newRow("major 12.5")        << QByteArray("12.5")  << QByteArray()        << "true"     << "12"  << "12.50";
    // Zero is a readable value, not a missing one: it must give false, 0 and "0" and not the three
    // defaults.
    QTest::newRow("zero")              << QByteArray("0")     << QByteArray()        << "false"    << "0"   << "0";
    // Flag words are matched after trimming and without regard to case. The money reader trims too
    // but passes the text on as written, so "Yes" keeps its capital.
    QTest::newRow("text yes")          << QByteArray("\" Yes \"") << QByteArray()    << "true"     << "7"   << "Yes";
    QTest::newRow("text no")           << QByteArray("\"no\"") << QByteArray()       << "false"    << "7"   << "no";
    // Numeric text counts as a number but not as a flag, so the boolean falls back although the
    // bare number 100 reads as true.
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
    // A null pointer stands for an absent field. It points into the optional above, which has to
    // outlive the calls below.
    const bj::value *m = major ? &*major : nullptr;
    // One call cannot show whether true was read or was merely the default. Asking with both
    // defaults can: if the two answers differ, the value was unreadable and the row expects
    // "fallback".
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
    // Nine parts joined by "|": tenant enabled, points discount, reward items, branch enabled,
    // spend amount, points earned, points to redeem, discount amount, and expiry in months.
    // Inserting or reordering a part breaks each expected string here and in
    // loyaltyLoadsAndTracksEdits.
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<QString>("source");
    // clang-format off
    QTest::newRow("defaults, no branch")
        << QByteArray(R"({"enabled":1})") << QByteArray() << "true|true|true|true|100|10|500|50|6" << "Tenant default";
    // An empty list of modes switches both modes on, the same as no list at all. The branch flag
    // "no" affects only the fourth part, and the label comes from "scope" after trimming.
    QTest::newRow("empty modes, branch off by text")
        << QByteArray(R"({"enabled":true,"redemptionModes":[],"pointsExpiryMonths":"12"})") << QByteArray(R"({"enabled":"no","scope":" BRANCH "})")
        << "true|true|true|false|100|10|500|50|12" << "BRANCH";
    // A missing tenant flag reads as false, while a list naming one mode turns the other off. The
    // branch flag is taken from effectiveEnabled, and a blank source gives "Branch override"
    // because branch settings do exist.
    QTest::newRow("reward items only, effective flag")
        << QByteArray(R"({"redemptionModes":["REWARD_ITEMS"],"earning":{"spendAmount":99.99},"discountRedemption":{"amountMinor":5000}})")
        << QByteArray(R"({"effectiveEnabled":1,"source":""})") << "false|false|true|true|99.99|10|500|50|6" << "Branch override";
    // "maybe" is no flag, so the fourth part takes the tenant's true. The label here comes from
    // "mode".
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
    // The tenant goes first, because the branch flag falls back to the tenant's value when there
    // is no branch reply or its flag cannot be read.
    state.applyTenantSettings(obj(tenant));
    state.applyBranchSettings(branch.isEmpty() ? std::nullopt : std::optional<bj::object>(obj(branch)));
    QCOMPARE(state.currentFingerprint(), fingerprint);
    QCOMPARE(state.branchSource(), source);
}

void HostedCardsTest::loyaltyLoadsAndTracksEdits()
{
    HostedFixture f;
    auto state = f.loyalty(kBranchA);
    // Attached after start() but before the event loop runs again, so the report sent at the end
    // of the load is still caught.
    QSignalSpy reports(state.get(), &LoyaltySettingsCardState::dirtyChanged);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->currentFingerprint(), QStringLiteral("true|true|false|false|250|15|400|12.50|6"));
    QCOMPARE(state->branchSource(), QStringLiteral("BRANCH"));
    // The forced report tells the page the card is clean.
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.at(0).at(0).toBool(), false);

    // Edits are compared after trimming, so "250 " equals the loaded 250 and nothing is reported.
    state->editText(LoyaltyField::spendAmount, QStringLiteral("250 "));
    QCOMPARE(reports.size(), 1);
    state->editText(LoyaltyField::spendAmount, QStringLiteral("300"));
    state->editText(LoyaltyField::earnPoints, QStringLiteral("20"));
    // Putting back one field is not enough: the points are still 20, so the card stays dirty and
    // silent. Only the next line makes it clean. That gives three reports in all: the load, dirty
    // once, clean once.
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
    // The tenant is enabled, so true here shows that branch A's earlier false was not carried over
    // to B.
    QCOMPARE(state->branchEnabled(), std::optional<bool>(true));
    QCOMPARE(messages.size(), 0);

    // A failing tenant read says so and keeps the form.
    f.backend.on("GET", kHostedLoyaltyPath, FakeBackend::json(503, R"({"message":"Loyalty is resting"})"));
    // Running the load to its end makes the checks below immediate, with no need to poll.
    runTaskVoid(state->load());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Failed to load loyalty settings: [503] Loyalty is resting"));
    // The amount loaded earlier must survive; a failed load that reset the form would show the
    // default 100.
    QCOMPARE(state->text(LoyaltyField::spendAmount), QStringLiteral("250"));
    QVERIFY(!state->isLoading());
}

// Switches branches while the first branch's reply is still on its way. The older load finishes
// last, and must leave the newer result and its baseline alone.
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
    // Makes sure the overtaken request really reached the backend; otherwise there would be no
    // late reply and the test would prove nothing.
    QTRY_COMPARE(f.backend.count("GET", hostedBranchLoyalty(kBranchB)), 1);
    // Longer than the 300 ms delay, so the old reply has arrived before the label is checked
    // again.
    QTest::qWait(400);
    QCOMPARE(state->branchSource(), QStringLiteral("NEW"));
    // The branch flag sits just before the spend amount in the fingerprint. The late reply's false
    // would show as "|false|250", so this also guards the baseline that edits are compared with.
    QVERIFY(state->baselineFingerprint().contains(u"|true|250"));
}

// Checks the request handler without a card: the addresses it builds, what it refuses locally, and
// how it judges a reply. A blank brand counts as none, which is why the first call gets the plain
// path's two branches.
void HostedCardsTest::handlerRequests()
{
    HostedFixture f;
    std::shared_ptr<OrderAutoStageRepository> handler = OrderAutoStageSettingsCardState::sessionRepository();
    // Without a brand no query; with one, "brandId".
    QCOMPARE(runTask(handler->list(QStringLiteral("  "))).branches().size(), 2);
    f.backend.on("GET", kHostedAutoPath + "?brandId=" + kHostedBrand.toUtf8(), FakeBackend::json(200, R"({"tenantId":"","branches":[]})"));
    QCOMPARE(runTask(handler->list(kHostedBrand)).branches().size(), 0);
    QCOMPARE(f.backend.count("GET", QByteArray(kHostedAutoPath + "?brandId=" + kHostedBrand.toUtf8())), 1);
    // Taken after the two valid reads; the comparison further down shows that none of the refusals
    // sent a request.
    const int sent = f.backend.requests().size();

    // Refusals before any request.
    QCOMPARE(hostedOutcome([&] { runTask(handler->list(QStringLiteral("brand-1"))); }),
             QStringLiteral("A valid branch or brand ID is required."));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 0)); }),
             QStringLiteral("Enter between 1 and 1440 minutes."));
    // A second handler whose first supplier yields only blanks, which counts as signed out. The
    // 401 is raised locally, as the unchanged request count confirms.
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
    // A well-formed reply is still refused when it names a branch other than the one written, so
    // that one branch's values cannot land in another's row.
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, hostedSetting(kBranchB, true, 15)));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }),
             QStringLiteral("The server returned a different branch. Refresh before retrying."));
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(200, ""));
    QCOMPARE(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }), QStringLiteral("Invalid settings response."));
    f.backend.on("PUT", hostedAutoBranch(kBranchA), FakeBackend::json(400, R"({"message":"Bad wait","errors":{"stageTimeoutMinutes":"Too long"}})"));
    // Only the start is compared, which leaves open how the field errors are appended to the
    // message.
    QVERIFY(hostedOutcome([&] { runTask(handler->updateBranch(kBranchA, true, 15)); }).startsWith(u"[400] Bad wait"));
}

// Uses a request that is never answered and a clock moved by hand, so the time limit is reached
// without a real wait.
void HostedCardsTest::handlerTimesOut()
{
    HostedFixture f;
    FakeBackend::Reply stalled;
    stalled.stall = true;
    f.backend.on("GET", kHostedAutoPath, stalled);
    std::shared_ptr<OrderAutoStageRepository> handler = OrderAutoStageSettingsCardState::sessionRepository();
    QCoro::Task<OrderAutoStageSettingsList> listing = handler->list(std::nullopt);
    // The request has to be under way before the clock moves.
    QVERIFY(f.backend.waitForRequests(1));
    f.clock.advance(std::chrono::seconds(29));
    QCoreApplication::processEvents();
    // Brings the total to 29 + 2 = 31 seconds, past the 30-second limit. Running the task must
    // then throw TimeoutError; an answer reaches QFAIL, and another kind of exception escapes the
    // handler.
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

// A card with no branch has nothing to load: it sends no request, holds no rows and is not loading
// straight after start().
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
    // Checked last, after the event loop has run, so a load started late would also be counted.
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

    // The minutes are compared as trimmed text and not as numbers: " 15 " matches the saved 15,
    // but "015" counts as an edit.
    state->setRowMinutes(QStringLiteral(" 15 "));
    QVERIFY(!state->hasUnsavedChanges());
    state->setRowMinutes(QStringLiteral("015"));
    QVERIFY(state->hasUnsavedChanges());
    state->setRowMinutes(QStringLiteral("15"));
    // Choosing to apply to all branches is an unsaved change by itself, even though the row equals
    // its baseline again.
    state->setApplyToAll(true);
    QVERIFY(state->hasUnsavedChanges());
    state->setApplyToAll(false);
    // One signal for each real change: "015" on, "15" off, apply-to-all on, then off. The load and
    // the padded " 15 " add none.
    QCOMPARE(dirty.size(), 4);

    // A reply without the card's branch leaves no row; a failed load keeps its message.
    f.backend.on("GET", kHostedAutoPath, FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchB, true, 20) + "]}"));
    runTaskVoid(state->load());
    QVERIFY(state->rows().isEmpty());
    // This reply has no tenantId and is rejected as malformed. An empty tenantId is accepted, as
    // the brand query in handlerRequests shows.
    f.backend.on("GET", kHostedAutoPath, FakeBackend::json(200, R"({"branches":[]})"));
    runTaskVoid(state->load());
    QCOMPARE(state->loadError(), OrderAutoStageSettingsCardState::genericFailure);
}

void HostedCardsTest::autoStageSaves_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QByteArray>("reply"); // empty: the fixture's answer
    // Used only when the row brings its own reply.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("puts");
    // clang-format off
    QTest::newRow("letters refused")     << "1O" << QByteArray() << 200 << false << "Enter a whole number of minutes." << 0;
    QTest::newRow("out of range")        << "1441" << QByteArray() << 200 << false << "Enter between 1 and 1440 minutes." << 0;
    // "015" is sent as 15 and the server answers 15, so the row ends up showing "15" and is clean
    // again.
    QTest::newRow("accepted reply wins") << "015" << QByteArray() << 200 << true << "" << 1;
    // The general message and the first field error are the same text. Duplicates are dropped,
    // leaving "Too long" once, followed by "Closed".
    QTest::newRow("field errors once")   << "30" << QByteArray(R"({"message":"Too long","errors":{"stageTimeoutMinutes":"Too long","enabled":"Closed"}})") << 400 << false << "Too long\nClosed" << 1;
    // The write was sent and answered with 200, but the body lacks the settings. The row stays
    // unsaved and shows the generic text, not parsing details.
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
    // Branch A is saved as off, so this makes the row dirty whatever the minutes are.
    state->setRowEnabled(true);
    state->setRowMinutes(minutes);
    QCOMPARE(runTask(state->saveRows()), saved);
    QCOMPARE(f.backend.count("PUT", hostedAutoBranch(kBranchA)), puts);
    QCOMPARE(state->rows().first().error.value_or(QString()), error);
    QVERIFY(!state->isSaving());
    // A failed save must keep the edits, so that the user can correct them and try again.
    QCOMPARE(state->hasUnsavedChanges(), !saved);
    if (saved)
        QCOMPARE(state->rows().first().minutes, QStringLiteral("15"));

    // Without the right to edit nothing is tried.
    auto readOnly = f.autoStage(kBranchA, false);
    QTRY_VERIFY(!readOnly->isLoading());
    readOnly->setRowMinutes(QStringLiteral("20"));
    QCOMPARE(runTask(readOnly->saveRows()), false);
    // The second state shares the fixture's backend, so an unchanged count means that its save
    // sent nothing.
    QCOMPARE(f.backend.count("PUT", hostedAutoBranch(kBranchA)), puts);
}

// The user moves to another branch while a write is pending. The save then reports false, and the
// row shows branch B's loaded 20 minutes, not the 45 in the late reply.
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
    // The scope key contains the branch ID, so both are changed together, just as the fixture sets
    // them together.
    config.branchId = kBranchB;
    config.scopeKey = QStringLiteral("t-1::") + kBranchB;
    state->setConfig(config);
    // Waits until the delayed write has finished, so the checks below run after its reply had its
    // chance to do damage.
    QCOMPARE(runTask(std::move(saving)), false);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(state->rows().size(), 1);
    QCOMPARE(state->rows().first().baseline().branchId(), kBranchB);
    QCOMPARE(state->rows().first().minutes, QStringLiteral("20"));
}

namespace {

// Built from kHostedAutoPath, which must stay defined above it: globals in one source file are
// initialised in the order they are written.
const QByteArray kHostedAutoBulk = kHostedAutoPath + "/bulk";

// The count is passed separately from the entries so that a test can make them disagree.
QByteArray hostedBulkReply(const QByteArray &branches, int count)
{
    return "{\"tenantId\":\"t-1\",\"applyToAllBranches\":true,\"updatedBranchCount\":" + QByteArray::number(count)
        + ",\"branches\":[" + branches + "]}";
}

// The bodies of the bulk writes sent, as compact JSON, joined by " ; ".
QString hostedBulkBodies(const FakeBackend &backend)
{
    QStringList bodies;
    for (const auto &request : backend.requests()) {
        if (request.method == "PUT" && request.path == kHostedAutoBulk) {
            // Parsing and writing the body again removes differences in spacing. With no bulk
            // write the joined result is empty, which is what the rows without an expected body
            // compare against.
            const std::optional<bj::value> body = parseJson(request.body);
            bodies.append(body ? QString::fromUtf8(writeJson(*body)) : QStringLiteral("unreadable"));
        }
    }
    return bodies.join(QStringLiteral(" ; "));
}

} // namespace

void HostedCardsTest::autoStageAppliesToAll_data()
{
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<QString>("brandId");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QByteArray>("reply"); // empty: A and B updated
    QTest::addColumn<bool>("saved");
    // A piece of the question that must appear; the surrounding wording is not pinned.
    QTest::addColumn<QString>("phrase"); // empty: no dialog
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("rowsAfter");
    const QString generic = OrderAutoStageSettingsCardState::genericFailure;
    const QString plain = R"({"enabled":true,"stageTimeoutMinutes":30,"applyToAllBranches":true})";
    // clang-format off
    QTest::newRow("owner, trimmed wait") << " 30 " << false << "" << true << QByteArray() << true << "automatic progression with a 30-minute wait per stage to all tenant branches?" << plain << "" << 1;
    // The brand changes both the wording of the question and the body, which gains a brandId.
    QTest::newRow("manager in brand")    << "30" << true << kHostedBrand << true << QByteArray() << true << "to all branches you manage in the selected brand?" << R"({"enabled":true,"stageTimeoutMinutes":30,"applyToAllBranches":true,"brandId":")" + kHostedBrand + "\"}" << "" << 1;
    // The range is checked before the user is asked, so zero leads to no dialog and no write, only
    // the row error.
    QTest::newRow("zero opens nothing")  << "0" << false << "" << true << QByteArray() << false << "" << "" << "Enter between 1 and 1440 minutes." << 1;
    // Declining sends nothing and shows no error, and the edits stay in place.
    QTest::newRow("cancelled")           << "30" << false << "" << false << QByteArray() << false << "to all tenant branches?" << "" << "" << 1;
    // One entry is returned while the count claims 3. The reply is rejected as a whole, so the
    // edits stay unsaved under the generic message.
    QTest::newRow("count mismatch")      << "30" << false << "" << true << hostedBulkReply(hostedSetting(kBranchA, true, 30), 3) << false << "to all tenant branches?" << plain << generic << 1;
    // Here the count matches, so the save succeeds. Branch A is missing from the reply, though,
    // and the card is left without a row.
    QTest::newRow("branch left out")     << "30" << false << "" << true << hostedBulkReply(hostedSetting(kBranchB, true, 30), 1) << true << "to all tenant branches?" << plain << "" << 0;
    // clang-format on
}

void HostedCardsTest::autoStageAppliesToAll()
{
    QFETCH(QString, minutes);
    QFETCH(bool, manager);
    QFETCH(QString, brandId);
    QFETCH(bool, answer);
    QFETCH(QByteArray, reply);
    QFETCH(bool, saved);
    QFETCH(QString, phrase);
    QFETCH(QString, body);
    QFETCH(QString, error);
    QFETCH(int, rowsAfter);
    HostedFixture f;
    f.backend.on("PUT", kHostedAutoBulk,
                 FakeBackend::json(200, reply.isEmpty() ? hostedBulkReply(hostedSetting(kBranchA, true, 30) + "," + hostedSetting(kBranchB, true, 30), 2) : reply));
    // Setting a brand makes the card load again from this address, so it needs an answer of its
    // own that contains branch A.
    f.backend.on("GET", kHostedAutoPath + "?brandId=" + kHostedBrand.toUtf8(),
                 FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchA, false, 15) + "]}"));
    auto state = f.autoStage(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    OrderAutoStageSettingsCardState::Config config = state->config();
    config.isBranchManager = manager;
    if (!brandId.isEmpty())
        config.brandId = brandId;
    state->setConfig(config);
    QTRY_VERIFY(!state->isLoading());
    QStringList asked;
    bool busyWhileAsked = false;
    OrderAutoStageSettingsCardState *watched = state.get();
    // Stands in for the dialog: records the question and gives the row's answer. It also notes
    // whether the card already counts as applying while the question is open, which is checked
    // below.
    state->setConfirmer([&asked, &busyWhileAsked, watched, answer](QString title, QString text) -> QCoro::Task<bool> {
        asked.append(title + u'|' + text);
        busyWhileAsked = watched->isApplying();
        co_return answer;
    });
    state->setRowEnabled(true);
    state->setRowMinutes(minutes);
    // Set after the reload that the new configuration caused, because a load clears this choice,
    // as autoStageLateBulkReplyChangesNothing shows.
    state->setApplyToAll(true);
    QVERIFY(state->hasUnsavedChanges());
    QCOMPARE(runTask(state->saveAll()), saved);
    QCOMPARE(asked.size(), phrase.isEmpty() ? 0 : 1);
    if (!phrase.isEmpty()) {
        QVERIFY2(asked.first().startsWith(QStringLiteral("Apply to all branches?|Apply ")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(phrase), qPrintable(asked.first()));
        QVERIFY(busyWhileAsked);
    }
    QCOMPARE(hostedBulkBodies(f.backend), body);
    QCOMPARE(state->rows().size(), rowsAfter);
    if (rowsAfter)
        QCOMPARE(state->rows().first().error.value_or(QString()), error);
    // A successful bulk write resets the choice; a refusal, a cancel or a bad reply keeps it, so
    // the user can retry.
    QCOMPARE(state->applyToAll(), !saved);
    QCOMPARE(state->hasUnsavedChanges(), !saved);
    QVERIFY(!state->isBusy());
}

void HostedCardsTest::autoStageLateBulkReplyChangesNothing()
{
    HostedFixture f;
    FakeBackend::Reply slow = FakeBackend::json(200, hostedBulkReply(hostedSetting(kBranchA, true, 45) + "," + hostedSetting(kBranchB, true, 45), 2));
    slow.delayMs = 300;
    f.backend.on("PUT", kHostedAutoBulk, slow);
    auto state = f.autoStage(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    state->setConfirmer([](QString, QString) -> QCoro::Task<bool> { co_return true; });
    state->setRowMinutes(QStringLiteral("45"));
    state->setApplyToAll(true);
    QCoro::Task<bool> saving = state->saveAll();
    QVERIFY(state->isSaving());
    // Loads afresh while the bulk write is still waiting. The row returns to the saved 15 minutes
    // and the apply-to-all choice is cleared.
    runTaskVoid(state->load());
    // The write's valid reply arrives after the load and is dropped: the save reports false, and
    // 45 must not appear in the row.
    QCOMPARE(runTask(std::move(saving)), false);
    QCOMPARE(state->rows().first().minutes, QStringLiteral("15"));
    QVERIFY(!state->applyToAll());
    QVERIFY(!state->isBusy());
}

// The saved wait is 15 minutes in each row. The warning is due when progression is newly turned
// on, when the wait gets shorter while it is on, or when the settings are to go to all branches.
void HostedCardsTest::autoStageWarning_data()
{
    QTest::addColumn<bool>("savedOn");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<bool>("applyAll");
    QTest::addColumn<bool>("warns");
    // clang-format off
    QTest::newRow("turned on, same wait")  << false << true << "15" << false << true;
    QTest::newRow("turned back off")       << false << false << "15" << false << false;
    // 14 is below the saved 15 and warns, while 16 in the next row does not.
    QTest::newRow("on, shorter wait")      << true << true << "14" << false << true;
    QTest::newRow("on, longer wait")       << true << true << "16" << false << false;
    // Text that is no number cannot be compared with the saved wait, so it gives no warning.
    QTest::newRow("on, wait not a number") << true << true << "1x" << false << false;
    // Apply-to-all warns even with progression off and the wait unchanged.
    QTest::newRow("off, apply to all")     << false << false << "15" << true << true;
    // clang-format on
}

void HostedCardsTest::autoStageWarning()
{
    QFETCH(bool, savedOn);
    QFETCH(bool, on);
    QFETCH(QString, minutes);
    QFETCH(bool, applyAll);
    QFETCH(bool, warns);
    HostedFixture f;
    f.backend.on("GET", kHostedAutoPath,
                 FakeBackend::json(200, "{\"tenantId\":\"t-1\",\"branches\":[" + hostedSetting(kBranchA, savedOn, 15) + "]}"));
    auto state = f.autoStage(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    state->setRowEnabled(on);
    state->setRowMinutes(minutes);
    state->setApplyToAll(applyAll);
    QCOMPARE(state->showsWarning(), warns);
}

void HostedCardsTest::autoStageCardDraws()
{
    // Without animations the card reaches its final look at once, which the checks and the
    // screenshot need.
    AppMotion::setAnimationsEnabled(false);
    HostedFixture f;
    OrderAutoStageSettingsCardState::Config config;
    config.scopeKey = QStringLiteral("t-1::") + kBranchA;
    config.mayEdit = true;
    config.branchId = kBranchA;
    OrderAutoStageSettingsCard card(config);
    card.resize(620, 200);
    card.show();
    QTRY_VERIFY(!card.state()->isLoading());
    QLineEdit *minutes = nullptr;
    // The field appears only after the rows are loaded and drawn, so it is polled for. Its object
    // name ends in the branch ID.
    QTRY_VERIFY((minutes = card.findChild<QLineEdit *>(QStringLiteral("auto-stage-minutes-") + kBranchA)));
    QVERIFY(card.findChild<QWidget *>(QStringLiteral("auto-stage-toggle-") + kBranchA));
    QVERIFY(card.findChild<QWidget *>(QStringLiteral("auto-stage-apply-all")));
    QCOMPARE(minutes->text(), QStringLiteral("15"));
    // Found by type alone, so this relies on the refresh button being the first tool button in the
    // card.
    auto *refresh = card.findChild<QToolButton *>();
    QTRY_VERIFY(refresh->isEnabled());

    // Typing keeps the field (and its focus) and marks the card unsaved.
    minutes->setFocus();
    // The cursor stands at the end of "15", so one backspace leaves "1".
    QTest::keyClick(minutes, Qt::Key_Backspace);
    QCOMPARE(card.state()->rows().first().minutes, QStringLiteral("1"));
    // The same pointer must come back: a card that rebuilt its row on each keystroke would create
    // a new field and lose the focus.
    QCOMPARE(card.findChild<QLineEdit *>(QStringLiteral("auto-stage-minutes-") + kBranchA), minutes);
    // Refreshing is blocked while there are unsaved edits, since a load would replace them.
    QVERIFY(!refresh->isEnabled());
    card.state()->setRowEnabled(true);
    card.state()->setApplyToAll(true);
    // Lets the card lay out the changed content first, so that the size hint read next includes
    // it. The second wait lets the resize take effect before the picture is taken.
    QTest::qWait(50);
    card.resize(620, card.sizeHint().height());
    QTest::qWait(50);
    saveScreenshot(&card, QStringLiteral("auto_stage_card_edited"));
}

// The .moc include beneath has to stay, because a class with Q_OBJECT declared in a source file
// needs its generated code included there.
KORVELIN_TEST(HostedCardsTest)
#include "hosted_cards_test.moc"

/*
 * Checks the loyalty settings card at two levels. Most tests drive its state object without
 * widgets: they load it from fake answers, edit texts by field key, save, and compare the requests
 * and messages that result. A save validates first, then writes the tenant settings, then the
 * branch flag if there is a branch, and finally reloads; the tables cover a stop at each of these
 * points. The last test builds the real card for its layout, typing and edit rights.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/settings/loyalty_settings_card_state.h"
#include "screens/settings/loyalty_settings_card.h"
#include "theme/app_motion.h"
#include "widgets/active_toggle_pill.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using LoyaltyCardField = LoyaltySettingsCardState::Field;

const QByteArray kLoyaltyCardPath = "/api/v1/admin/loyalty/settings";

// Used for registering the GET and PUT answers alike, so the two cannot drift apart.
QByteArray loyaltyCardBranchPath(const QString &branchId)
{
    return "/api/v1/admin/branches/" + branchId.toUtf8() + "/loyalty-settings";
}

// "field=value" pairs by the card's field keys, ";"-separated.
void loyaltyCardEdit(LoyaltySettingsCardState &state, const QString &edits)
{
    // Empty parts are skipped, so a row with no edits leaves the state as loaded.
    for (const QString &pair : edits.split(u';', Qt::SkipEmptyParts)) {
        const QString key = pair.section(u'=', 0, 0);
        // Finds the field by asking the card for each key. A key that matches none changes nothing
        // and raises no error, so a misspelt row would test the loaded values.
        for (LoyaltyCardField field : {LoyaltyCardField::spendAmount, LoyaltyCardField::earnPoints, LoyaltyCardField::discountPoints,
                                       LoyaltyCardField::discountValue, LoyaltyCardField::expiryMonths}) {
            // Takes what follows the first "=", so "discountValue=" sets a blank text.
            if (LoyaltySettingsCard::fieldKey(field) == key)
                state.editText(field, pair.section(u'=', 1));
        }
    }
}

// The requests a save made, as "METHOD path" with branch A written "A".
QStringList loyaltyCardRequests(const FakeBackend &backend)
{
    QStringList out;
    // Replacing the id lets the expected lists be written as plain constants.
    for (const FakeBackend::RecordedRequest &request : backend.requests())
        out.append(QString::fromUtf8(request.method + ' ' + request.path).replace(kBranchA, QStringLiteral("A")));
    return out;
}

// Serves one tenant record and one record for branch A, in loose forms the state has to normalise.
// The record answered by GET stays the same after a PUT, so a reload brings the first values back.
class LoyaltyCardFixture : public OrderServicesFixture
{
public:
    LoyaltyCardFixture()
    {
        // The spend amount comes in minor units (25000 is 250.0), the points as text, the mode in
        // lower case, and the expiry is left out. The "as loaded" row shows what becomes of them:
        // 250.0, 15, POINTS_DISCOUNT and 6 months.
        backend.on("GET", kLoyaltyCardPath,
                   FakeBackend::json(200, R"({"enabled":true,"redemptionModes":["points_discount"],"earning":{"spendAmountMinor":25000,"points":"15"},)"
                                          R"("discountRedemption":{"points":400,"amount":12.5}})"));
        // The text "no" is read as off; a later save sends it back as false.
        backend.on("GET", loyaltyCardBranchPath(kBranchA), FakeBackend::json(200, R"({"enabled":"no","source":"BRANCH"})"));
        backend.on("PUT", kLoyaltyCardPath, FakeBackend::json(200, "{}"));
        backend.on("PUT", loyaltyCardBranchPath(kBranchA), FakeBackend::json(200, "{}"));
        restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
    }

    // Loaded for the branch (none: tenant only); requests cleared.
    std::unique_ptr<LoyaltySettingsCardState> loaded(const std::optional<QString> &branchId, bool mayEdit = true)
    {
        auto state = std::make_unique<LoyaltySettingsCardState>();
        LoyaltySettingsCardState::Config config;
        config.branchId = branchId;
        config.branchName = QStringLiteral("Gulberg");
        config.mayEdit = mayEdit;
        // The branch has to be known before start(), which loads the tenant's settings and, when
        // one is set, the branch's.
        state->setConfig(config);
        state->start();
        // Aborts on a timeout, because a function with a return value cannot use QVERIFY.
        if (!QTest::qWaitFor([&state] { return !state->isLoading(); }, 5000))
            qFatal("loyalty did not load");
        backend.clearRequests();
        return state;
    }
};

} // namespace

// Private slots are run as tests by Qt, with rows from the matching _data slot; the moc include at
// the end of the file is needed because the class lives in a .cpp.
class LoyaltyCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void trimsTypedText_data();
    void trimsTypedText();
    void sendsBody_data();
    void sendsBody();
    void refusesBeforeSending_data();
    void refusesBeforeSending();
    void writesBranchAfterTenant_data();
    void writesBranchAfterTenant();
    void inputColumns_data();
    void inputColumns();
    void cardDraws();
};

// Two rules side by side: money keeps the longest valid beginning and cuts the rest, whole numbers
// drop what is not a digit and join what remains.
void LoyaltyCardTest::trimsTypedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("whole");
    // clang-format off
    QTest::newRow("plain")           << "250"     << "250"    << "250";
    // Cut, not rounded, to two decimals. As a whole number the point simply vanishes, so 12.345
    // turns into 12345.
    QTest::newRow("third decimal")   << "12.345"  << "12.34"  << "12345";
    QTest::newRow("second point")    << "1.2.3"   << "1.2"    << "123";
    QTest::newRow("leading point")   << ".5"      << ".5"     << "5";
    // Money stops at the letter and gives 12, while the whole number skips it and gives 123.
    QTest::newRow("letter inside")   << "12a3"    << "12"     << "123";
    // A sign cannot begin an amount, so the money text ends before its first digit and is empty.
    QTest::newRow("sign")            << "-5"      << ""       << "5";
    // Digits outside ASCII are accepted by neither rule.
    QTest::newRow("Arabic digits")   << "١٢"      << ""       << "";
    // clang-format on
}

void LoyaltyCardTest::trimsTypedText()
{
    QFETCH(QString, typed);
    QFETCH(QString, money);
    QFETCH(QString, whole);
    QCOMPARE(LoyaltySettingsCardState::trimMoneyText(typed), money);
    QCOMPARE(LoyaltySettingsCardState::trimWholeText(typed), whole);
}

void LoyaltyCardTest::sendsBody_data()
{
    QTest::addColumn<QString>("switches"); // flipped after the load: programme, points, rewards
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QByteArray>("body");
    // The loaded earning rule, 25000 minor units divided by 100 and 15 points, shared by the rows
    // that do not touch it.
    const QByteArray earning = R"("earning":{"spendAmount":250.0,"points":15})";
    // clang-format off
    QTest::newRow("as loaded")
        << "" << ""
        << QByteArray(R"({"enabled":true,"redemptionModes":["POINTS_DISCOUNT"],)" + earning + R"(,"discountRedemption":{"points":400,"amount":12.5},"pointsExpiryMonths":6})");
    // With the discount mode off, its two fields are not validated: zero and blank pass here,
    // though they are refused while the mode is on. Both are still sent, the blank one as 0.0.
    QTest::newRow("points discount off: zero discount still sent")
        << "points rewards" << "discountPoints=0;discountValue="
        << QByteArray(R"({"enabled":true,"redemptionModes":["REWARD_ITEMS"],)" + earning + R"(,"discountRedemption":{"points":0,"amount":0.0},"pointsExpiryMonths":6})");
    // Adding rewards keeps the points mode, so both are listed. The spaces around 99.5 are dropped
    // when the number is read.
    QTest::newRow("programme off, both modes, trimmed texts")
        << "programme rewards" << "expiryMonths=12;spendAmount= 99.5 ;earnPoints=3"
        << QByteArray(R"({"enabled":false,"redemptionModes":["POINTS_DISCOUNT","REWARD_ITEMS"],"earning":{"spendAmount":99.5,"points":3},"discountRedemption":{"points":400,"amount":12.5},"pointsExpiryMonths":12})");
    // clang-format on
}

void LoyaltyCardTest::sendsBody()
{
    QFETCH(QString, switches);
    QFETCH(QString, edits);
    QFETCH(QByteArray, body);
    LoyaltyCardFixture f;
    auto state = f.loaded(std::nullopt);
    // The words flip what was loaded: programme on, points discount on, reward items off.
    if (switches.contains(u"programme"))
        state->setEnabled(!state->enabled());
    if (switches.contains(u"points"))
        state->setPointsDiscount(!state->pointsDiscount());
    if (switches.contains(u"rewards"))
        state->setRewardItems(!state->rewardItems());
    loyaltyCardEdit(*state, edits);
    QVERIFY(runTask(state->save()));
    const QList<FakeBackend::RecordedRequest> requests = f.backend.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().method, QByteArray("PUT"));
    // Compared as parsed JSON, so the text layout of the body does not matter.
    QCOMPARE(parseJson(requests.first().body), parseJson(body));
    // No branch: no branch write, then the reload.
    QCOMPARE(loyaltyCardRequests(f.backend), QStringList({"PUT /api/v1/admin/loyalty/settings", "GET /api/v1/admin/loyalty/settings"}));
}

// Lists the checks a save makes before it sends anything, and their order: earning rule, discount
// rule, redemption mode, expiry.
void LoyaltyCardTest::refusesBeforeSending_data()
{
    QTest::addColumn<bool>("mayEdit");
    QTest::addColumn<QString>("switches"); // modes flipped after the load (points on, rewards off)
    QTest::addColumn<QString>("edits");
    QTest::addColumn<QString>("message");
    const QString earning = QStringLiteral("Enter a valid earning rule.");
    const QString discount = QStringLiteral("Enter a valid points discount rule.");
    // The server's record would read back as both modes and six months.
    const QString modes = QStringLiteral("Choose at least one redemption mode.");
    const QString expiry = QStringLiteral("Enter expiry months above 0.");
    // clang-format off
    QTest::newRow("spend zero")                 << true  << ""       << "spendAmount=0"      << earning;
    QTest::newRow("spend blank")                << true  << ""       << "spendAmount="       << earning;
    // The text reaches the check untouched. Had editText trimmed it as a whole number, 2.5 would
    // have become 25 and passed.
    QTest::newRow("earn points not whole")      << true  << ""       << "earnPoints=2.5"     << earning;
    // Both rules are broken, but one message is given, for the earning rule.
    QTest::newRow("earning before discount")    << true  << ""       << "earnPoints=0;discountPoints=0" << earning;
    QTest::newRow("discount points zero")       << true  << ""       << "discountPoints=0"   << discount;
    QTest::newRow("discount value blank")       << true  << ""       << "discountValue="     << discount;
    // The expiry is wrong too; the missing mode is reported first.
    QTest::newRow("no redemption mode")         << true  << "points" << "expiryMonths=0"     << modes;
    QTest::newRow("expiry zero")                << true  << ""       << "expiryMonths=0"     << expiry;
    QTest::newRow("expiry blank")               << true  << ""       << "expiryMonths="      << expiry;
    // Nothing is wrong with the values here. The save returns false without a message because the
    // right to edit is missing.
    QTest::newRow("may not edit: silent")       << false << ""       << ""                   << "";
    // clang-format on
}

void LoyaltyCardTest::refusesBeforeSending()
{
    QFETCH(bool, mayEdit);
    QFETCH(QString, switches);
    QFETCH(QString, edits);
    QFETCH(QString, message);
    LoyaltyCardFixture f;
    // Loaded for a branch, so the empty request log below covers the branch write as well as the
    // tenant write.
    auto state = f.loaded(kBranchA, mayEdit);
    if (switches.contains(u"points"))
        state->setPointsDiscount(!state->pointsDiscount());
    loyaltyCardEdit(*state, edits);
    QSignalSpy messages(state.get(), &LoyaltySettingsCardState::message);
    QVERIFY(!runTask(state->save()));
    QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(messages.at(0).at(0).toString(), message);
        // The second argument is false for input the user can correct; a write refused by the
        // server reports true in the next test.
        QCOMPARE(messages.at(0).at(1).toBool(), false);
    }
    // The log was cleared after loading, so zero means that neither a write nor a reload took
    // place.
    QCOMPARE(f.backend.requests().size(), 0);
    QVERIFY(!state->isSaving());
}

// The writes are sequential and not undone: a refusal ends the save at that request, and the
// reload is skipped.
void LoyaltyCardTest::writesBranchAfterTenant_data()
{
    QTest::addColumn<int>("tenantStatus");
    QTest::addColumn<int>("branchStatus");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QString>("message");
    const QString put = QStringLiteral("PUT /api/v1/admin/loyalty/settings");
    const QString putBranch = QStringLiteral("PUT /api/v1/admin/branches/A/loyalty-settings");
    const QString reload = QStringLiteral("GET /api/v1/admin/loyalty/settings");
    const QString reloadBranch = QStringLiteral("GET /api/v1/admin/branches/A/loyalty-settings");
    // clang-format off
    QTest::newRow("both stored, then reloaded") << 200 << 200 << QStringList{put, putBranch, reload, reloadBranch} << "";
    // The branch would have accepted its write, but it is never asked.
    QTest::newRow("tenant refused: no branch write") << 422 << 200 << QStringList{put}
        << "Failed to save loyalty settings: [422] Points are too generous";
    // The tenant's settings are already stored by the time the branch refuses, and no request
    // takes them back.
    QTest::newRow("branch refused after the tenant") << 200 << 403 << QStringList{put, putBranch}
        << "Failed to save loyalty settings: [403] Points are too generous";
    // clang-format on
}

void LoyaltyCardTest::writesBranchAfterTenant()
{
    QFETCH(int, tenantStatus);
    QFETCH(int, branchStatus);
    QFETCH(QStringList, requests);
    QFETCH(QString, message);
    LoyaltyCardFixture f;
    const QByteArray refusal = R"({"message":"Points are too generous"})";
    // Replaces the accepting answers from the fixture, so this has to come after the fixture is
    // built.
    f.backend.on("PUT", kLoyaltyCardPath, FakeBackend::json(tenantStatus, tenantStatus == 200 ? "{}" : refusal));
    f.backend.on("PUT", loyaltyCardBranchPath(kBranchA), FakeBackend::json(branchStatus, branchStatus == 200 ? "{}" : refusal));
    auto state = f.loaded(kBranchA);
    // Attached after loading, so neither spy holds anything from the first load.
    QSignalSpy reports(state.get(), &LoyaltySettingsCardState::dirtyChanged);
    QSignalSpy messages(state.get(), &LoyaltySettingsCardState::message);
    // 20 differs from the loaded 15, which makes the state dirty and reports it once.
    state->editText(LoyaltyCardField::earnPoints, QStringLiteral("20"));
    QCOMPARE(reports.size(), 1);
    const bool saved = runTask(state->save());
    QCOMPARE(saved, message.isEmpty());
    QCOMPARE(loyaltyCardRequests(f.backend), requests);
    QVERIFY(!state->isSaving());
    if (saved) {
        // The branch flag is written although unchanged (it was read as off).
        QCOMPARE(parseJson(f.backend.requests().at(1).body), parseJson(R"({"enabled":false})"));
        // Success is silent; the return value and the dirty report carry it.
        QCOMPARE(messages.size(), 0);
        // The last report says clean. The reload has brought back the fixture's record, so the
        // field holds 15 again, not the typed 20.
        QCOMPARE(reports.last().at(0).toBool(), false);
    } else {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), message);
        // Marks a failure on the server's side, unlike the false given for invalid input.
        QCOMPARE(messages.at(0).at(1).toBool(), true);
        // Still unsaved: the next Save sends both again.
        QVERIFY(state->isDirty());
    }
}

// The window is checked before the grid: below 720 the inputs stack. Otherwise 600 and 400 are the
// lowest grid widths for three and two columns, and the rows sit on both sides of each limit.
void LoyaltyCardTest::inputColumns_data()
{
    QTest::addColumn<int>("grid");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("columns");
    // clang-format off
    QTest::newRow("narrow window stacks")   << 700 << 719  << 1;
    // 720 is the first window width that does not stack, so this row pins two limits at once.
    QTest::newRow("three from 600")         << 600 << 720  << 3;
    QTest::newRow("two below 600")          << 599 << 1200 << 2;
    QTest::newRow("two from 400")           << 400 << 1200 << 2;
    QTest::newRow("one below 400")          << 399 << 1200 << 1;
    // clang-format on
}

void LoyaltyCardTest::inputColumns()
{
    QFETCH(int, grid);
    QFETCH(int, window);
    QFETCH(int, columns);
    QCOMPARE(LoyaltySettingsCard::inputColumns(grid, window), columns);
}

// Runs one card through loading, layout, typing, mode changes and loss of edit rights. The widget
// pointers found at the start are used to the end, so the card has to keep its inputs through
// these changes.
void LoyaltyCardTest::cardDraws()
{
    LoyaltyCardFixture f;
    LoyaltySettingsCardState::Config config;
    config.branchId = kBranchA;
    config.branchName = QStringLiteral("Gulberg");
    config.mayEdit = true;
    // The card creates and starts its own state from the config; the test reaches it through
    // state().
    LoyaltySettingsCard card(config);
    card.resize(860, 420);
    card.show();
    QTRY_VERIFY(!card.state()->isLoading());
    QLineEdit *spend = nullptr;
    // The inputs may appear a moment after loading ends, so the lookup is repeated until it
    // succeeds. The assignment inside the condition is intended.
    QTRY_VERIFY((spend = card.findChild<QLineEdit *>(QStringLiteral("loyalty-input-spendAmount"))));
    auto *earn = card.findChild<QLineEdit *>(QStringLiteral("loyalty-input-earnPoints"));
    auto *discount = card.findChild<QLineEdit *>(QStringLiteral("loyalty-input-discountPoints"));
    auto *expiry = card.findChild<QLineEdit *>(QStringLiteral("loyalty-input-expiryMonths"));
    QVERIFY(earn && discount && expiry);
    // 25000 minor units are shown as 250, without empty decimals.
    QCOMPARE(spend->text(), QStringLiteral("250"));
    // Gives the card the height its layout asks for at this width, so that squeezed rows do not
    // distort the position checks.
    card.resize(860, card.layout()->totalHeightForWidth(860));
    QTest::qWait(30);
    // Three to a row at this width: the expiry field opens the second row.
    const auto x = [&card](QWidget *w) { return w->mapTo(&card, QPoint()).x(); };
    const auto y = [&card](QWidget *w) { return w->mapTo(&card, QPoint()).y(); };
    QVERIFY(x(spend) < x(earn) && x(earn) < x(discount));
    QCOMPARE(y(spend), y(discount));
    QVERIFY(y(expiry) > y(spend));

    // Typing keeps the leading amount and the digits.
    spend->setFocus();
    // Selecting first makes the typed keys replace the loaded 250 instead of adding to it.
    spend->selectAll();
    // The keys arrive one by one; the final 5 would be a third decimal and is dropped.
    QTest::keyClicks(spend, QStringLiteral("12.345"));
    QCOMPARE(spend->text(), QStringLiteral("12.34"));
    earn->selectAll();
    // The letter is skipped and typing goes on, which leaves 12.
    QTest::keyClicks(earn, QStringLiteral("1a2"));
    QCOMPARE(earn->text(), QStringLiteral("12"));
    // The state follows each key, without waiting for the field to lose focus.
    QCOMPARE(card.state()->text(LoyaltyCardField::spendAmount), QStringLiteral("12.34"));
    QVERIFY(card.state()->isDirty());

    // The points discount chip turns its two inputs off; the branch tile shows its source.
    auto *points = card.findChild<QAbstractButton *>(QStringLiteral("loyalty-mode-points-discount"));
    QVERIFY(points && points->isChecked());
    QTest::mouseClick(points, Qt::LeftButton);
    QVERIFY(!card.state()->pointsDiscount());
    QVERIFY(!points->isChecked());
    QVERIFY(!discount->isEnabled());
    auto *branch = card.findChild<ActiveTogglePill *>(QStringLiteral("loyalty-branch-toggle"));
    // Off, because the branch record said "no".
    QVERIFY(branch && !branch->value());
    // Turns on the other mode, so the card in the screenshot again has one redemption mode.
    QTest::mouseClick(card.findChild<QAbstractButton *>(QStringLiteral("loyalty-mode-reward-items")), Qt::LeftButton);
    QTest::qWait(30);
    saveScreenshot(&card, QStringLiteral("settings/loyalty_card_edited"));

    // Without the right to edit, nothing can change.
    config.mayEdit = false;
    // Same branch, just without edit rights: the live card has to lock the widgets it already has.
    card.setConfig(config);
    QVERIFY(!spend->isEnabled());
    QVERIFY(!points->isEnabled());
    // The pill has a tap switch of its own, so that is asked instead of isEnabled().
    QVERIFY(!branch->isTapEnabled());
}

KORVELIN_TEST(LoyaltyCardTest)
#include "loyalty_card_test.moc"

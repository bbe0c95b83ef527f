/*
 * Drives the state behind the tax and payment card, and in some tests the card widget itself,
 * against a fake backend. The static readers are checked with plain tables. The other tests feed
 * settings in, by a load or directly, look at the resulting ONLINE and CARD drafts, edit them, and
 * check what saveAll sends or reports. Drafts are compared as one-line strings with branch ids
 * shortened to letters. Loads run asynchronously, so a test has to wait for isLoading to drop, or
 * for a request count or value to change, before it trusts a draft.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/settings/tax_payment_settings_card_state.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "screens/settings/tax_payment_settings_card.h"
#include "theme/app_motion.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

using PayState = TaxPaymentSettingsCardState;

const QByteArray kPaymentPath = "/api/v1/admin/payment-method-settings";

// The query is part of the key a reply is registered under, so each branch can be given its own
// reply and its requests can be counted apart.
QByteArray paymentTarget(const QString &branchId)
{
    return kPaymentPath + "?branchId=" + branchId.toUtf8();
}

// These two are the branches the card may choose from. kBranchC is left out, so tests use it as a
// branch outside the selectable ones.
QList<Branch> paymentBranches()
{
    return {Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Gulberg"})").arg(kBranchA).toUtf8())),
            Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"Clifton"})").arg(kBranchB).toUtf8()))};
}

QList<bj::object> paymentObjects(const QByteArray &json)
{
    const std::optional<bj::value> parsed = parseJson(json);
    QList<bj::object> out;
    if (!parsed || !parsed->is_array())
        qFatal("bad fixture JSON: %s", json.constData());
    // Each element must be an object, because get_object does not check the kind. The guard above
    // covers the array itself and nothing inside it.
    for (const bj::value &element : parsed->get_array())
        out.append(element.get_object());
    return out;
}

// A draft in one line: id|on|all|stored-all|own branch|chosen branches|account title.
QString paymentDraftLine(const PayState::PaymentDraft &draft)
{
    // A dash marks an id that is absent, whereas an empty place means no chosen branches or no
    // title. The flags are spelled out so that a failed comparison can be read without counting
    // fields.
    return QStringList{draft.settingId.value_or(QStringLiteral("-")), draft.enabled ? "on" : "off",
                       draft.allBranches ? "all" : "some", draft.storedForAllBranches ? "stored-all" : "stored-some",
                       draft.primaryBranchId.value_or(QStringLiteral("-")), draft.selectedBranchIds.values().join(u','),
                       draft.accountTitle}
        .join(u'|');
}

// Works on its own copy of the line, so the caller's text is left alone. Apply it to the finished
// string, since the letters are no longer ids that a state would recognise.
QString paymentShort(QString line)
{
    return line.replace(kBranchA, QStringLiteral("A")).replace(kBranchB, QStringLiteral("B")).replace(kBranchC, QStringLiteral("C"));
}

// Each test builds its own fixture, with a signed-in session and stubbed replies. Registering a
// path again replaces the earlier reply, which tests use to change an answer halfway through.
class PaymentCardFixture : public OrderServicesFixture
{
public:
    explicit PaymentCardFixture(const QString &role = QStringLiteral("TENANT_OWNER"))
    {
        // With an empty brand list the card saves as for a single brand. serveTwoBrands puts
        // another reply on the same path.
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"));
    }

    // Branch A: an online setting for A only, a card setting for all branches.
    void serveDefaults()
    {
        // The spellings differ on purpose of the readers: "online" in lower case has to match
        // ONLINE, and the text "yes" has to count as enabled.
        backend.on("GET", paymentTarget(kBranchA),
                   FakeBackend::json(200, QStringLiteral(R"([{"id":"on-1","paymentMethod":"online","isEnabled":true,"branchId":"%1","accountTitle":"Gulberg Foods"},)"
                                                         R"({"id":"card-1","paymentMethod":"CARD","isEnabled":"yes","applyToAllBranches":true}])")
                                              .arg(kBranchA)
                                              .toUtf8()));
        backend.on("GET", paymentTarget(kBranchB),
                   FakeBackend::json(200, R"([{"id":"on-2","paymentMethod":"ONLINE","isEnabled":false,"applyToAllBranches":true,"accountTitle":"Everyone"}])"));
    }

    // Two brands listed, so the card writes per brand.
    void serveTwoBrands()
    {
        backend.on("GET", "/api/v1/menu/brands",
                   FakeBackend::json(200, R"({"content":[{"id":"aaaaaaaa-0000-4000-8000-0000000000a1","name":"Copper","sortOrder":1},)"
                                          R"({"id":"bbbbbbbb-0000-4000-8000-0000000000b2","name":"Lantern","sortOrder":2}]})"));
        // The reply has to be registered before this load, and the load has to come before the
        // save that depends on the number of brands.
        runTask(RestaurantBrandService::instance().ensureLoaded(true));
    }

    std::unique_ptr<PayState> started(const std::optional<QString> &branchId, bool maySelect = true)
    {
        auto state = std::make_unique<PayState>();
        // Inputs go in before start, so the first load knows its branch. The state comes back
        // while still loading, and with no branch it stays that way.
        state->setInputs(branchId, paymentBranches(), maySelect);
        state->start();
        return state;
    }
};

} // namespace

class PaymentCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    void readsFlags_data();
    void readsFlags();
    void readsCoveredBranches_data();
    void readsCoveredBranches();
    void appliesSettings_data();
    void appliesSettings();
    void labelsMethods_data();
    void labelsMethods();
    void loadsAndKeepsOrder();
    void failureKeepsDrafts();
    void dirtyReloadKeepsEdits();
    void editsCountOnlyOutsideFilling();
    void choosesTargets_data();
    void choosesTargets();
    void savesPayments_data();
    void savesPayments();
    void saveChecksAndFailures();
    void render_data();
    void render();
};

void PaymentCardTest::readsFlags_data()
{
    // A setting's flag can arrive as a boolean, a text or a number, so the rows cover each kind
    // along with null and an object.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("expected");
    // clang-format off
    QTest::newRow("true")           << QByteArray("true")    << true;
    QTest::newRow("false")          << QByteArray("false")   << false;
    QTest::newRow("null")           << QByteArray("null")    << false;
    // Text is trimmed and compared without case, so " YeS " counts as yes.
    QTest::newRow("Yes in any case")<< QByteArray("\" YeS \"") << true;
    QTest::newRow("text 1")         << QByteArray("\"1\"")   << true;
    QTest::newRow("number 1")       << QByteArray("1")       << true;
    // Of the numbers tried, 1 is true and 2 is not: this is not the usual rule that anything but
    // zero is true.
    QTest::newRow("number 2")       << QByteArray("2")       << false;
    QTest::newRow("text on")        << QByteArray("\"on\"")  << false;
    QTest::newRow("object")         << QByteArray("{}")      << false;
    // clang-format on
}

void PaymentCardTest::readsFlags()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, expected);
    const std::optional<bj::value> value = parseJson(json);
    QVERIFY(value);
    // The reader takes a pointer, so that the result of a key lookup can be passed straight in. A
    // null pointer, as for an absent key, reads as false.
    QCOMPARE(PayState::boolValue(&*value), expected);
    QCOMPARE(PayState::boolValue(nullptr), false);
}

void PaymentCardTest::readsCoveredBranches_data()
{
    // Listed branches come first and the setting's own branchId last: b1 and b2 from the list,
    // then b3. Blanks around b1 are dropped.
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("ids");
    // clang-format off
    QTest::newRow("list then own branch")     << QByteArray(R"({"branchIds":[" b1 ","b2"],"branchId":"b3"})") << "b1,b2,b3";
    // A null id does not end the search within an element; branchId is tried next and gives b2.
    // The empty object adds nothing.
    QTest::newRow("objects by id or branchId")<< QByteArray(R"({"branches":[{"id":"b1"},{"id":null,"branchId":"b2"},{}]})") << "b1,b2";
    // A key holding null counts as absent, so branchIds is passed over and branchIdList supplies
    // b4. The keys are alternatives and are not merged, hence no b5.
    QTest::newRow("first present key wins")   << QByteArray(R"({"branchIds":null,"branchIdList":["b4"],"branch_ids":["b5"]})") << "b4";
    // A bare text is accepted where a list is expected, and the same id coming from branchId is
    // not added twice.
    QTest::newRow("single value, repeats")    << QByteArray(R"({"branch_ids":"b1","branchId":"b1"})") << "b1";
    QTest::newRow("numbers as text, blanks")  << QByteArray(R"({"branchIds":[7,"  ",null]})") << "7";
    QTest::newRow("nothing")                  << QByteArray(R"({"branchId":null})") << "";
    // clang-format on
}

void PaymentCardTest::readsCoveredBranches()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, ids);
    QCOMPARE(PayState::branchIdsFromRule(obj(setting)).values().join(u','), ids);
}

void PaymentCardTest::appliesSettings_data()
{
    // The online and card columns use the format of paymentDraftLine. In the first row the setting
    // for all branches comes first in the reply, yet the one naming branch A wins and gives
    // own|on|some|stored-some|A|A|Own. CARD is not in the reply and keeps the default line.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("branch"); // the card's branch; "-" for none
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("card");
    const QString A = kBranchA, B = kBranchB, C = kBranchC;
    // clang-format off
    QTest::newRow("branch-specific beats all branches")
        << QStringLiteral(R"([{"id":"all","paymentMethod":"ONLINE","isEnabled":true,"applyToAllBranches":true,"accountTitle":"All"},)"
                          R"({"id":"own","paymentMethod":" online ","isEnabled":"Yes","branchId":"%1","accountTitle":"Own"}])").arg(A)
        << A << "own|on|some|stored-some|A|A|Own" << "-|off|some|stored-some|-||";
    // c1 is first but inactive, so it loses. c2 and c3 are both active and equally specific, so
    // the earlier c2 is taken. Its isEnabled of 2 does not read as true, so the draft is off.
    QTest::newRow("active beats inactive, reply order otherwise")
        << QStringLiteral(R"([{"id":"c1","paymentMethod":"CARD","isActive":false,"branchIds":["%1"]},)"
                          R"({"id":"c2","paymentMethod":"CARD","isActive":true,"isEnabled":2,"branchIds":["%1"]},)"
                          R"({"id":"c3","paymentMethod":"CARD","active":"1","branchIds":["%1"]}])").arg(A)
        << A << "-|off|some|stored-some|-||" << "c2|off|some|stored-some|-|A|";
    // C is not selectable and drops out. The remaining B and A are all the selectable branches, so
    // the draft switches to all with no single choices, while stored-some still records that the
    // reply named branches one by one.
    QTest::newRow("every selectable branch listed: all, no chips")
        << QStringLiteral(R"([{"id":"o","paymentMethod":"ONLINE","enabled":true,"branchIds":["%1","%2","%3"]}])").arg(B, A, C)
        << A << "o|on|all|stored-some|-||" << "-|off|some|stored-some|-||";
    // Branch C is neither kept as the own branch nor as a choice, and the card's branch B is
    // chosen in its place. No flag is given, so the draft is off.
    QTest::newRow("only outside branches: the card's branch")
        << QStringLiteral(R"([{"id":"o","paymentMethod":"ONLINE","branchId":"%1","branchIds":["%1"]}])").arg(C)
        << B << "o|off|some|stored-some|-|B|" << "-|off|some|stored-some|-||";
    // With no card branch to fall back on, the choice stays empty.
    QTest::newRow("outside branches and no card branch: nothing chosen")
        << QStringLiteral(R"([{"id":"o","paymentMethod":"ONLINE","branchIds":["%1"]}])").arg(C)
        << "-" << "o|off|some|stored-some|-||" << "-|off|some|stored-some|-||";
    // The text "true" counts for applyToAllBranches, and the id is trimmed to c. The own branch A
    // is kept even though the scope is all.
    QTest::newRow("stored for all branches")
        << QStringLiteral(R"([{"id":" c ","paymentMethod":"CARD","isEnabled":true,"applyToAllBranches":"true","branchId":"%1"}])").arg(A)
        << A << "-|off|some|stored-some|-||" << "c|on|all|stored-all|A||";
    // A blank id becomes no id at all, and the numeric title 7 becomes text. The setting names no
    // branch, so the card's branch A is chosen. CASH has no draft here and leaves CARD at its
    // default.
    QTest::newRow("other methods ignored, blank id absent")
        << QStringLiteral(R"([{"id":"  ","paymentMethod":"ONLINE","isEnabled":true,"accountTitle":7},{"id":"x","paymentMethod":"CASH"}])")
        << A << "-|on|some|stored-some|-|A|7" << "-|off|some|stored-some|-||";
    // clang-format on
}

void PaymentCardTest::appliesSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, branch);
    QFETCH(QString, online);
    QFETCH(QString, card);
    PayState state;
    // The inputs have to be set before settings are applied, as both the selectable branches and
    // the fallback choice come from them.
    state.setInputs(branch == u"-" ? std::nullopt : std::optional<QString>(branch), paymentBranches(), true);
    // A draft left over from before is reset first.
    state.applyPaymentSettings(paymentObjects(R"([{"id":"old","paymentMethod":"CARD","isEnabled":true,"bankName":"Old"}])"));
    state.applyPaymentSettings(paymentObjects(settings.toUtf8()));
    QCOMPARE(paymentShort(paymentDraftLine(state.draft(QStringLiteral("ONLINE")))), online);
    QCOMPARE(paymentShort(paymentDraftLine(state.draft(QStringLiteral("CARD")))), card);
    // The bank name is not part of the draft line, so the leftover "Old" is checked separately.
    QCOMPARE(state.draft(QStringLiteral("CARD")).bankName, QString());
}

void PaymentCardTest::labelsMethods_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    // Icons are carried as plain numbers, which the test tables can hold and print without
    // registering the enum.
    QTest::addColumn<int>("icon");
    QTest::newRow("all") << " all "
                         << "All methods" << int(LineIcon::wallet);
    QTest::newRow("cash") << "CASH"
                          << "Cash" << int(LineIcon::payments);
    QTest::newRow("online") << "Online"
                            << "Online" << int(LineIcon::domain);
    QTest::newRow("card") << "card"
                          << "Card" << int(LineIcon::creditCard);
    // Known codes are matched after trimming and without case. An unknown one comes back
    // untouched, including its trailing blank, and gets the receipt icon.
    QTest::newRow("unknown unchanged") << "wallet "
                                       << "wallet " << int(LineIcon::receipt);
}

void PaymentCardTest::labelsMethods()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    QFETCH(int, icon);
    QCOMPARE(PayState::methodLabel(code), label);
    QCOMPARE(int(TaxPaymentSettingsCard::methodIcon(code)), icon);
}

void PaymentCardTest::loadsAndKeepsOrder()
{
    PaymentCardFixture f;
    f.serveDefaults();
    FakeBackend::Reply slow = FakeBackend::json(200, R"([{"id":"late","paymentMethod":"ONLINE","isEnabled":true}])");
    // Long enough for branch B to be asked for and shown before this reply arrives.
    slow.delayMs = 300;
    f.backend.on("GET", paymentTarget(kBranchC), slow);

    // No branch: the placeholder stays and nothing is asked.
    auto none = f.started(std::nullopt);
    QTest::qWait(30);
    QVERIFY(none->isLoading());
    QCOMPARE(f.backend.requests().size(), 0);

    // A second load of the branch being loaded is ignored.
    auto state = f.started(kBranchA);
    // The load begun by start is still running, so this one returns without asking again; the
    // count of 1 below confirms it.
    runTaskVoid(state->load());
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(f.backend.count("GET", paymentTarget(kBranchA)), 1);
    QCOMPARE(state->shownBranchId(), std::optional<QString>(kBranchA));
    QCOMPARE(paymentShort(paymentDraftLine(state->draft(QStringLiteral("ONLINE")))),
             QStringLiteral("on-1|on|some|stored-some|A|A|Gulberg Foods"));
    QCOMPARE(paymentShort(paymentDraftLine(state->draft(QStringLiteral("CARD")))),
             QStringLiteral("card-1|on|all|stored-all|-||"));

    // Another branch shows the placeholder; a slow answer for it is overtaken by the next branch.
    state->setInputs(kBranchC, paymentBranches(), true);
    // Checked straight after the switch, without waiting: isLoading has to be set inside
    // setInputs, or the old branch's drafts would show for a moment as those of the new one.
    QVERIFY(state->isLoading());
    state->setInputs(kBranchB, paymentBranches(), true);
    QTRY_COMPARE(state->shownBranchId(), std::optional<QString>(kBranchB));
    // 400 ms outlasts the 300 ms delay, so the late reply has arrived by now. Had it been applied,
    // the branch shown would be C and the ONLINE id would be "late".
    QTest::qWait(400);
    QCOMPARE(f.backend.count("GET", paymentTarget(kBranchC)), 1);
    QCOMPARE(state->shownBranchId(), std::optional<QString>(kBranchB));
    QCOMPARE(state->draft(QStringLiteral("ONLINE")).settingId, std::optional<QString>(QStringLiteral("on-2")));

    // A reply of the wrong shape counts as no settings.
    f.backend.on("GET", paymentTarget(kBranchA), FakeBackend::json(200, R"({"unexpected":true})"));
    state->setInputs(kBranchA, paymentBranches(), true);
    QTRY_COMPARE(state->shownBranchId(), std::optional<QString>(kBranchA));
    // The reply is an object where an array is expected. The drafts fall back to their defaults,
    // so nothing of branch B's settings is carried over to A.
    QCOMPARE(paymentShort(paymentDraftLine(state->draft(QStringLiteral("ONLINE")))), QStringLiteral("-|off|some|stored-some|-||"));
}

void PaymentCardTest::failureKeepsDrafts()
{
    PaymentCardFixture f;
    f.serveDefaults();
    // Takes the place of the reply that serveDefaults registered for branch B.
    f.backend.on("GET", paymentTarget(kBranchB), FakeBackend::json(500, R"({"message":"Billing is down"})"));
    auto state = f.started(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    // Attached after the first load has finished, so the counts below cover the failures alone.
    QSignalSpy messages(state.get(), &PayState::message);
    state->setInputs(kBranchB, paymentBranches(), true);
    QTRY_VERIFY(!state->isLoading());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("Failed to load tax/payment settings: [500] Billing is down"));
    // The second argument of the message signal marks it as an error.
    QCOMPARE(messages.at(0).at(1).toBool(), true);
    // The previous branch's values stay on show.
    QCOMPARE(state->shownBranchId(), std::optional<QString>(kBranchA));
    QCOMPARE(state->draft(QStringLiteral("ONLINE")).accountTitle, QStringLiteral("Gulberg Foods"));

    // Without a session the load fails before any request.
    f.secrets.seed(AdminSession::accessTokenKey, QString());
    AdminSession::instance().resetForTesting();
    // Taken after the session is dropped. An unchanged count at the end shows that the 401 in the
    // message was raised locally and did not come from the backend.
    const int asked = f.backend.requests().size();
    state->setInputs(kBranchC, paymentBranches(), true);
    QTRY_COMPARE(messages.size(), 2);
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("Failed to load tax/payment settings: [401] Please sign in again."));
    QCOMPARE(f.backend.requests().size(), asked);
}

void PaymentCardTest::dirtyReloadKeepsEdits()
{
    PaymentCardFixture f;
    f.serveDefaults();
    auto state = f.started(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    QSignalSpy dirty(state.get(), &PayState::dirtyChanged);
    state->editText(QStringLiteral("ONLINE"), PayState::TextField::accountTitle, QStringLiteral("Typed title"));
    QCOMPARE(dirty.size(), 1);

    // The branch list changes under a dirty card: the reload leaves the edits alone.
    QList<Branch> more = paymentBranches();
    more.append(Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"DHA"})").arg(kBranchC).toUtf8())));
    state->setInputs(kBranchA, more, true);
    // A reload of the branch already shown runs in the background, so the card does not go back to
    // its placeholder while the user is editing.
    QVERIFY(!state->isLoading());
    QTRY_COMPARE(f.backend.count("GET", paymentTarget(kBranchA)), 2);
    // The count rises when the request goes out, not when its reply is handled. The pause gives
    // the reply time to arrive, because a check made too early would pass even if the edits were
    // about to be overwritten.
    QTest::qWait(50);
    QVERIFY(state->isDirty());
    QCOMPARE(state->draft(QStringLiteral("ONLINE")).accountTitle, QStringLiteral("Typed title"));

    // A clean card reloads as told.
    state->clearDirty();
    state->setInputs(kBranchA, paymentBranches(), true);
    // The wait is on the value and not on isLoading, which does not turn true for a background
    // reload of the same branch.
    QTRY_COMPARE(state->draft(QStringLiteral("ONLINE")).accountTitle, QStringLiteral("Gulberg Foods"));
    QVERIFY(!state->isDirty());
}

void PaymentCardTest::editsCountOnlyOutsideFilling()
{
    PaymentCardFixture f;
    f.serveDefaults();
    TaxPaymentSettingsCard card(kBranchA, paymentBranches(), true);
    card.resize(760, 900);
    card.show();
    TaxPaymentSettingsCardState *state = card.state();
    // Connected before the event loop has had a chance to deliver the reply, so a dirty signal
    // sent while the fields are being filled would be counted.
    QSignalSpy dirty(state, &PayState::dirtyChanged);
    QTRY_VERIFY(!state->isLoading());
    QLineEdit *title = nullptr;
    // The field is built after the load, so it is looked up again until it exists.
    QTRY_VERIFY((title = card.findChild<QLineEdit *>(QStringLiteral("payment-field-ONLINE-accountTitle"))));
    // Filling the fields from the load is not an edit.
    QCOMPARE(title->text(), QStringLiteral("Gulberg Foods"));
    QCOMPARE(dirty.size(), 0);
    // Moving the cursor is.
    title->setCursorPosition(2);
    QCOMPARE(dirty.size(), 1);
    QVERIFY(state->isDirty());

    // The chips and the scope switch edit the draft.
    state->clearDirty();
    // The CARD setting was loaded for all branches, so the toggle turns that off. The choice then
    // starts from the card's own branch A and not from nothing.
    state->toggleAllBranches(QStringLiteral("CARD"));
    QVERIFY(!state->draft(QStringLiteral("CARD")).allBranches);
    QCOMPARE(state->draft(QStringLiteral("CARD")).selectedBranchIds.values(), QStringList{kBranchA});
    QVERIFY(state->isDirty());
    // The chips belong to the narrower scope and are built after the toggle, hence the retry. A
    // chip for B appears although B is not chosen.
    QTRY_VERIFY(card.findChild<QWidget *>(QStringLiteral("payment-branch-chip-CARD-") + kBranchB));
}

void PaymentCardTest::choosesTargets_data()
{
    // In the first row the scope is all, so the targets are the selectable A and B. The own branch
    // C and the fallback A play no part.
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("targets");
    const QString A = kBranchA, B = kBranchB, C = kBranchC;
    // clang-format off
    QTest::newRow("all selectable, primary ignored") << true  << QStringList{}               << C << A  << "A,B";
    // The blank in " B" is trimmed and the id merges with the first B; C is not selectable and is
    // dropped. The own branch A is then added at the end, which gives B,A.
    QTest::newRow("chosen then primary")             << false << QStringList{B, " " + B, C}   << A << A  << "B,A";
    QTest::newRow("nothing chosen: fallback")        << false << QStringList{}               << "" << B << "B";
    // The fallback is held to the same limit as the choices, so an empty list of targets is
    // possible. saveChecksAndFailures shows what a save makes of it.
    QTest::newRow("fallback not selectable")         << false << QStringList{C}              << "" << C << "";
    // clang-format on
}

void PaymentCardTest::choosesTargets()
{
    QFETCH(bool, all);
    QFETCH(QStringList, selected);
    QFETCH(QString, primary);
    QFETCH(QString, fallback);
    QFETCH(QString, targets);
    // The state is not started and needs no backend: the targets depend on its inputs and the
    // draft alone.
    PayState state;
    state.setInputs(kBranchA, paymentBranches(), true);
    PayState::PaymentDraft draft;
    draft.allBranches = all;
    for (const QString &id : selected)
        draft.selectedBranchIds.insert(id);
    // An empty cell leaves the own branch unset, which is not the same as setting it to an empty
    // id.
    if (!primary.isEmpty())
        draft.primaryBranchId = primary;
    QCOMPARE(paymentShort(state.targetBranchIdsForPaymentDraft(draft, fallback).join(u',')), targets);
}

void PaymentCardTest::savesPayments_data()
{
    // The edit column is empty for rows that save the draft as loaded, and "on" just switches the
    // method on. In the branches column a dash stands for no branch sent, a letter for branchId,
    // and letters in brackets for branchIds.
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("multiBrand");
    QTest::addColumn<QByteArray>("stored"); // the branch's stored card setting
    QTest::addColumn<QString>("edit");      // "all", "none", "B" (also tick B)
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("branches"); // branchId or branchIds as sent
    QTest::addColumn<bool>("applyToAll");
    const QString post = QStringLiteral("POST");
    // An update carries the id of the stored setting in its path; a create has none.
    const QString put = QStringLiteral("PUT s-1");
    const QString owner = QStringLiteral("TENANT_OWNER");
    const QString manager = QStringLiteral("BRANCH_MANAGER");
    const QByteArray forAll = R"({"id":"s-1","paymentMethod":"CARD","isEnabled":true,"applyToAllBranches":true})";
    const QByteArray own = QStringLiteral(R"({"id":"s-1","paymentMethod":"CARD","isEnabled":true,"branchId":"%1"})").arg(kBranchA).toUtf8();
    // clang-format off
    QTest::newRow("one brand, all, known id")        << owner << false << forAll     << "" << put  << "-"   << true;
    QTest::newRow("one brand, all, no id")           << owner << false << QByteArray() << "all" << post << "-" << true;
    QTest::newRow("card's branch, known id")         << owner << false << own        << "" << put  << "A"   << false;
    QTest::newRow("card's branch, no id")            << owner << false << QByteArray() << "on" << post << "A" << false;
    // The id s-1 is known, but it belongs to a setting for A alone. Covering B as well takes a new
    // setting with a branch list instead of an update.
    QTest::newRow("two branches: create")            << owner << false << own        << "B" << post << "[A,B]" << false;
    // With two brands, "all" is sent as the list of selectable branches with the flag false. The
    // stored id is not reused, even though that setting already covers every branch.
    QTest::newRow("brands, all, stored for all")     << owner << true  << forAll     << "" << post << "[A,B]" << false;
    QTest::newRow("brands, all, stored for one")     << owner << true  << own        << "all" << post << "[A,B]" << false;
    // A manager's "all branches" are the branches the manager may choose, never the tenant's.
    QTest::newRow("manager, all, stored for all")    << manager << false << forAll << "" << post << "[A,B]" << false;
    QTest::newRow("manager, all, no id")             << manager << false << QByteArray() << "all" << post << "[A,B]" << false;
    // clang-format on
}

void PaymentCardTest::savesPayments()
{
    QFETCH(QString, role);
    QFETCH(bool, multiBrand);
    QFETCH(QByteArray, stored);
    QFETCH(QString, edit);
    QFETCH(QString, call);
    QFETCH(QString, branches);
    QFETCH(bool, applyToAll);
    PaymentCardFixture f(role);
    if (multiBrand)
        f.serveTwoBrands();
    // An empty stored value yields "[]", a reply without settings, so those rows start from a
    // default draft with no id.
    f.backend.on("GET", paymentTarget(kBranchA), FakeBackend::json(200, "[" + stored + "]"));
    f.backend.on("POST", kPaymentPath, FakeBackend::json(201, R"({"id":"s-new"})"));
    f.backend.on("PUT", kPaymentPath + "/s-1", FakeBackend::json(200, R"({"id":"s-1"})"));
    auto state = f.started(kBranchA);
    QTRY_VERIFY(!state->isLoading());
    const QString card = QStringLiteral("CARD");
    // Without a stored setting the method starts switched off, so the "all" rows have to switch it
    // on too before they can expect a write.
    if (edit == u"on" || (stored.isEmpty() && edit == u"all"))
        state->toggleEnabled(card);
    // Toggled just when needed: a setting stored for all branches already has this scope, and
    // another toggle would turn it off.
    if (edit == u"all" && !state->draft(card).allBranches)
        state->toggleAllBranches(card);
    if (edit == u"B")
        state->toggleBranch(card, kBranchB);
    // Rows with an empty edit change nothing, so the state is marked by hand. It also gives the
    // check after the save something to clear.
    state->markDirty();
    QVERIFY(runTask(state->saveAll()));
    QVERIFY(!state->isDirty());
    QList<FakeBackend::RecordedRequest> writes;
    for (const auto &request : f.backend.requests()) {
        if (request.method != "GET")
            writes.append(request);
    }
    // One write, although there are two methods: ONLINE is off and has no stored id, so nothing is
    // sent for it.
    QCOMPARE(writes.size(), 1);
    // For an update the part of the path after the base and its slash is added, so
    // ".../payment-method-settings/s-1" turns into "PUT s-1".
    const QString sent = QString::fromUtf8(writes.first().method)
        + (writes.first().method == "PUT" ? QStringLiteral(" ") + QString::fromUtf8(writes.first().path.mid(kPaymentPath.size() + 1)) : QString());
    QCOMPARE(sent, call);
    const bj::object body = obj(writes.first().body);
    QCOMPARE(body.at("applyToAllBranches").as_bool(), applyToAll);
    QString shownBranches = QStringLiteral("-");
    // The lookup with at throws when the key is absent, so the body has to carry branchId even
    // when it is null. branchIds is optional and, where present, replaces the text shown.
    if (!body.at("branchId").is_null())
        shownBranches = qstr(body.at("branchId").as_string());
    if (const bj::value *ids = body.if_contains("branchIds")) {
        QStringList list;
        for (const bj::value &id : ids->as_array())
            list.append(qstr(id.as_string()));
        shownBranches = u'[' + list.join(u',') + u']';
    }
    QCOMPARE(paymentShort(shownBranches), branches);
}

void PaymentCardTest::saveChecksAndFailures()
{
    PaymentCardFixture f;
    f.serveDefaults();
    auto state = f.started(kBranchA);
    // Still loading: nothing to write.
    QVERIFY(runTask(state->saveAll()));
    // The save above ran before this wait and returned true, so a card that is still loading does
    // not hold up a caller that saves several cards in turn.
    QTRY_VERIFY(!state->isLoading());
    QSignalSpy messages(state.get(), &PayState::message);
    const QString online = QStringLiteral("ONLINE");
    state->editText(online, PayState::TextField::accountMethodName, QStringLiteral("IBFT"));
    // The method is on and has an account method name but no number, so the save stops at the
    // check with a message.
    QCOMPARE(runTask(state->saveAll()), false);
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("Online payment account number is required."));
    state->editText(online, PayState::TextField::accountNumber, QStringLiteral("0300"));
    state->editText(online, PayState::TextField::bankName, QStringLiteral("JazzCash"));

    // ONLINE is written, CARD fails: ONLINE keeps its new id and the card stays dirty.
    f.backend.on("PUT", kPaymentPath + "/on-1", FakeBackend::json(200, R"({"id":"on-9"})"));
    f.backend.on("PUT", kPaymentPath + "/card-1", FakeBackend::json(500, R"({"message":"Card gateway offline"})"));
    QCOMPARE(runTask(state->saveAll()), false);
    QCOMPARE(messages.last().at(0).toString(), QStringLiteral("[500] Card gateway offline"));
    QCOMPARE(messages.last().at(1).toBool(), true);
    // The new id is kept although the save as a whole failed. The retry below then writes ONLINE
    // to on-9 and not to the earlier on-1.
    QCOMPARE(state->draft(online).settingId, std::optional<QString>(QStringLiteral("on-9")));
    QVERIFY(state->isDirty());
    QVERIFY(!state->isSaving());

    // A reply without an id keeps the draft's.
    f.backend.on("PUT", kPaymentPath + "/on-9", FakeBackend::json(200, "{}"));
    // Replaces the failing reply, so this time both methods go through and the dirty mark is
    // cleared.
    f.backend.on("PUT", kPaymentPath + "/card-1", FakeBackend::json(200, "{}"));
    QVERIFY(runTask(state->saveAll()));
    QCOMPARE(state->draft(online).settingId, std::optional<QString>(QStringLiteral("on-9")));
    QVERIFY(!state->isDirty());

    // The card's branch is not among the branches and nothing is chosen: nothing is sent.
    f.backend.on("GET", paymentTarget(kBranchC), FakeBackend::json(200, "[]"));
    auto outside = f.started(kBranchC);
    QTRY_VERIFY(!outside->isLoading());
    QSignalSpy outsideMessages(outside.get(), &PayState::message);
    // An enabled method needs at least one target. C is the fallback but is not selectable, so the
    // list of targets comes out empty and the save is refused.
    outside->toggleEnabled(QStringLiteral("CARD"));
    // Counted after the load has finished, so its request is not mistaken for one made by the
    // save.
    const int sent = f.backend.requests().size();
    QCOMPARE(runTask(outside->saveAll()), false);
    QCOMPARE(outsideMessages.size(), 1);
    QCOMPARE(outsideMessages.at(0).at(0).toString(), QStringLiteral("Select at least one branch for Card."));
    QCOMPARE(f.backend.requests().size(), sent);
}

void PaymentCardTest::render_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("maySelect");
    QTest::newRow("wide") << 760 << true;
    QTest::newRow("locked") << 520 << false;
}

void PaymentCardTest::render()
{
    QFETCH(int, width);
    QFETCH(bool, maySelect);
    PaymentCardFixture f;
    f.serveDefaults();
    TaxPaymentSettingsCard card(kBranchA, paymentBranches(), maySelect);
    // The height is provisional, since the content that decides it is not built until the load is
    // done.
    card.resize(width, 200);
    card.show();
    QTRY_VERIFY(!card.state()->isLoading());
    QTRY_VERIFY(card.findChild<QWidget *>(QStringLiteral("payment-card-content")));
    // The locked part has to exist exactly when the user may not select a branch: absent in the
    // wide row, present in the locked one.
    QCOMPARE(card.findChild<QWidget *>(QStringLiteral("payment-card-locked")) != nullptr, !maySelect);
    QTest::qWait(50);
    // heightForWidth gives -1 when the height does not depend on the width, in which case the size
    // hint is used. Without this step the picture would be cut at the provisional 200 pixels.
    card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height());
    QTest::qWait(50);
    // The row's tag ends the file name, giving payment_card_wide and payment_card_locked, so the
    // rows do not overwrite each other's picture.
    saveScreenshot(&card, QStringLiteral("payment_card_") + QString::fromLatin1(QTest::currentDataTag()));
}

KORVELIN_TEST(PaymentCardTest)
#include "payment_card_test.moc"

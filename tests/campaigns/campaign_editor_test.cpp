/*
 * Drives the top-customer campaign editor's model, and in the last three tests its real widgets,
 * against a fake backend and preference store. A scripted UI object answers the pickers and logs
 * toasts, errors and opened campaigns, so a test can read back what the model asked for. The usual
 * path is to build the fixture, load the settings with initialize(), fill the form, then run
 * previewCustomers() or generate(). Much of the coverage follows the generation request: its body
 * is stored before the POST, kept while the outcome is uncertain, and dropped after success or a
 * rejection. Replies must be registered before the call that uses them; registering a route again
 * changes its reply from then on.
 */
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/service_session_fixture.h"
#include "support/test_registry.h"

#include "navigation/app_navigator.h"
#include "screen_models/top_customer_campaigns/top_customer_campaign_editor_model.h"
#include "screens/top_customer_campaigns_screen.h"
#include "services/admin_session.h"
#include "theme/app_motion.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"

#include <QSignalSpy>
#include <QTest>

using service_test::objectOf;
using service_test::outcomeOf;
using service_test::parsed;
using service_test::Running;

namespace {

// A POST here creates a campaign. The route test also appends "/new-1" to it to answer the GET for
// the created campaign.
const QByteArray kGeneratePath = "/api/v1/admin/promotional-offers/top-customers/campaigns";
const QByteArray kPreviewPath = "/api/v1/admin/promotional-offers/top-customers/preview";
const QByteArray kBranchesPath = "/api/v1/menu/branches/me";

// Records what the editor asks of its page; the pickers answer as told.
class RecordingEditorUi : public TopCustomerCampaignEditorUi
{
public:
    void showError(const QString &text) override { errors.append(text); }
    void showToast(const QString &text) override { toasts.append(text); }
    QCoro::Task<std::optional<QDate>> pickDay(QDate first, QDate initial, QDate last, QString subtitle) override
    {
        // The order matters to pickersSetLocalTimes: the first entry is the earliest day allowed
        // and the last entry is the subtitle.
        dayAsks.append(QStringList{first.toString(Qt::ISODate), initial.toString(Qt::ISODate), last.toString(Qt::ISODate), subtitle});
        co_return day;
    }
    // The proposed time is ignored. An empty answer means the user cancelled.
    QCoro::Task<std::optional<QTime>> pickTime(QTime) override { co_return time; }
    void openCampaign(const QString &campaignId) override { opened.append(campaignId); }

    QStringList errors, toasts, opened;
    QList<QStringList> dayAsks;
    // Both answers start empty, so a picker that a test has not scripted behaves as if it were
    // cancelled.
    std::optional<QDate> day;
    std::optional<QTime> time;
};

// selectedCount is what the action bar turns into "2 customers selected" and "Generate 2 customer
// codes". The second customer has no phone, so the preview is also drawn with that member absent.
const QByteArray kPreviewReply = R"({"selectedCount":2,"eligibleCustomerCount":9,"asOf":"2025-03-05T09:07:00Z",
  "customers":[{"rank":1,"fullName":"Hina Aslam","phone":"+92 321 4000001","deliveredCheckoutCount":14,"totalSpendMinor":2450000},
               {"rank":2,"fullName":"Omar Khan","deliveredCheckoutCount":9,"totalSpendMinor":1325050}]})";
// The id is what openCampaign() must receive. The same body serves first attempts (201), a retry
// (200) and the detail GET.
const QByteArray kGenerated = R"({"campaign":{"id":"new-1","name":"VIP","isActive":true},"recipients":[]})";

// Registers the replies that loading and previewing need, then signs in. The generate route is
// left to the tests, since its outcome is what they vary.
class EditorFixture : public OrderServicesFixture
{
public:
    explicit EditorFixture(const QString &role = QStringLiteral("TENANT_OWNER"), const QByteArray &profileExtra = {})
    {
        // Branch B is listed before branch A, so the sorted ids expected in requestBody cannot
        // come from the server's order.
        backend.on("GET", kBranchesPath,
                   FakeBackend::json(200, R"({"branches":[{"id":")" + kBranchB.toUtf8() + R"(","name":"Model Town"},)"
                                                                                          R"({"id":")"
                                         + kBranchA.toUtf8() + R"(","name":"Gulberg"}]})"));
        backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        backend.on("POST", kPreviewPath, FakeBackend::json(200, kPreviewReply));
        // The role decides which scopes the editor offers. The user id matters too:
        // anotherAccountStopsEverything changes it while keeping the same tenant.
        restoreSession(QStringLiteral("u-1"), role, QStringLiteral("t-1"), profileExtra);
    }
    // The editor, settings loaded, named and valid.
    std::unique_ptr<TopCustomerCampaignEditorModel> readyEditor()
    {
        // The model is given a pointer to the fixture's ui, so the fixture has to outlive it.
        // Tests declare the fixture first, which makes the model go first on scope exit.
        auto model = std::make_unique<TopCustomerCampaignEditorModel>(&ui);
        runTask(model->initialize());
        // QVERIFY cannot be used here because it expands to a plain return, which does not compile
        // in a function that returns a value.
        if (!model->isReady())
            qFatal("editor settings did not load");
        // The padding is deliberate: the request and the refilled form are both expected to hold
        // "VIP thanks" without it.
        model->setText(CampaignTextField::name, QStringLiteral(" VIP thanks "));
        return model;
    }
    // Looks the request up under the model's own draft key, so it finds what that model stored and
    // no other entry. Callers pass a model that has been initialised. The value must be a QString,
    // otherwise std::get throws.
    std::optional<QString> storedDraft(const TopCustomerCampaignEditorModel &model) const
    {
        const auto all = prefs.snapshot();
        const QString key = model.draft()->key();
        // Keeps "nothing stored" distinct from a stored empty text.
        if (!all.contains(key))
            return std::nullopt;
        return std::get<QString>(all.value(key));
    }
    // Counts the POSTs the backend received, so zero shows that nothing was sent and two shows a
    // retry.
    int generations() const { return backend.count("POST", kGeneratePath); }
    // Reads the newest request whatever its route, so call it straight after the POST of interest.
    // At least one request must have been recorded.
    QByteArray lastBody() const { return backend.requests().constLast().body; }

    RecordingEditorUi ui;
};

// Lets a test compare the ids of two attempts without comparing the whole bodies.
QString requestIdOf(const QByteArray &body)
{
    return jsonread::text(parsed(body).as_object().if_contains("requestId"));
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// of the same name. A failed QVERIFY or QCOMPARE returns from the slot at once, so anything that
// must be undone belongs in cleanup() or a destructor.
class CampaignEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that screenshots and widget checks do not catch a
    // transition half way.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Runs after each test, even one that failed early. Without it the phone layout forced by
    // renderPending could leak into a later test.
    void cleanup() { FormFactorRules::setForced(std::nullopt); }

    // Each row names a rule, a text and the message expected for it. An empty message means the
    // text is accepted.
    void validators_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 0 and 1001 lie just outside the inclusive range 1 to 1000.
        QTest::newRow("top 0") << "top"
                               << "0"
                               << "Enter 1–1000.";
        QTest::newRow("top 1001") << "top"
                                  << "1001"
                                  << "Enter 1–1000.";
        QTest::newRow("top letters") << "top"
                                     << "abc"
                                     << "Enter 1–1000.";
        QTest::newRow("top decimal") << "top"
                                     << "12.5"
                                     << "Enter 1–1000.";
        // An explicit sign is refused even though 25 itself is in range.
        QTest::newRow("top sign") << "top"
                                  << "+25"
                                  << "Enter 1–1000.";
        // Spaces around the digits are tolerated, unlike a sign or a decimal point.
        QTest::newRow("top padded") << "top"
                                    << " 25 "
                                    << "";
        QTest::newRow("percent 101") << "percent"
                                     << "101"
                                     << "Enter 1–100.";
        // Twenty nines do not fit even in an unsigned 64-bit integer. The overflow must give the
        // range message and not wrap round to some accepted number.
        QTest::newRow("priority overlong") << "priority"
                                           << "99999999999999999999"
                                           << "Enter 0–2147483647.";
        // The largest signed 32-bit value is itself allowed.
        QTest::newRow("priority max") << "priority"
                                      << "2147483647"
                                      << "";
        QTest::newRow("fixed 0") << "fixed"
                                 << "0"
                                 << "Enter a valid positive amount.";
        // Grouping commas and a single decimal digit are accepted; requestBody shows the same text
        // becoming 150050.
        QTest::newRow("fixed commas") << "fixed"
                                      << "1,500.5"
                                      << "";
        // A blank cap means no cap and is sent as null. A cap that is filled in must be above
        // zero, as the next row checks.
        QTest::newRow("cap blank") << "cap"
                                   << "  "
                                   << "";
        QTest::newRow("cap 0") << "cap"
                               << "0"
                               << "Enter a valid positive amount.";
        // A blank minimum is accepted as well, but requestBody expects it to be sent as 0, not
        // null.
        QTest::newRow("minimum blank") << "minimum"
                                       << ""
                                       << "";
        QTest::newRow("minimum negative") << "minimum"
                                          << "-5"
                                          << "Enter a valid amount.";
        // Lower case and padding pass the check because the request carries the tidied form: " vip
        // " is sent as "VIP".
        QTest::newRow("prefix lower") << "prefix"
                                      << " vip "
                                      << "";
        QTest::newRow("prefix dash") << "prefix"
                                     << "vip-1"
                                     << "Use 1–12 letters or digits.";
        // Thirteen letters, one more than the limit.
        QTest::newRow("prefix 13") << "prefix"
                                   << "ABCDEFGHIJKLM"
                                   << "Use 1–12 letters or digits.";
    }
    void validators()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, message);
        using M = TopCustomerCampaignEditorModel;
        QString got;
        // The rule name picks the validator and its limits. The final branch takes any other name
        // as a prefix, so a new rule needs its own branch or its rows would be checked against the
        // wrong validator.
        if (rule == u"top")
            got = M::integerError(text, 1, 1000);
        else if (rule == u"percent")
            got = M::integerError(text, 1, 100);
        else if (rule == u"priority")
            got = M::integerError(text, 0, 2147483647);
        else if (rule == u"fixed")
            got = M::amountError(text, false, true);
        else if (rule == u"cap")
            got = M::amountError(text, true, true);
        else if (rule == u"minimum")
            got = M::amountError(text, false, false);
        else
            got = M::prefixError(text);
        QCOMPARE(got, message);
    }

    // The expected column holds just the two members that depend on the benefit type; the rest of
    // the body is the same for all rows and is checked in the test itself.
    void requestBody_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QByteArray>("expected");
        // A percentage is sent as typed, 15 for " 15 ", without the factor of 100 that amounts
        // get.
        QTest::newRow("percent, no cap") << "PERCENT"
                                         << " 15 "
                                         << "" << QByteArray(R"({"benefitValue":15,"maxDiscountMinor":null})");
        // Amounts are sent in hundredths: 1,500.5 is 1500.50 and becomes 150050, and 2,000 becomes
        // 200000.
        QTest::newRow("fixed with cap") << "FIXED_MINOR"
                                        << "1,500.5"
                                        << "2,000" << QByteArray(R"({"benefitValue":150050,"maxDiscountMinor":200000})");
        // One decimal digit counts as tenths, so 1.5 is 150 and not 105.
        QTest::newRow("fixed 1.5") << "FIXED_MINOR"
                                   << "1.5"
                                   << "" << QByteArray(R"({"benefitValue":150,"maxDiscountMinor":null})");
        // Texts left over from another benefit type must not reach the server: 10 and 500 are
        // typed, yet 0 and null are sent.
        QTest::newRow("free delivery ignores both") << "FREE_DELIVERY"
                                                    << "10"
                                                    << "500" << QByteArray(R"({"benefitValue":0,"maxDiscountMinor":null})");
    }
    // Builds the body directly with buildRequest(), so nothing is posted or stored here.
    void requestBody()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, cap);
        QFETCH(QByteArray, expected);
        EditorFixture f;
        auto model = f.readyEditor();
        model->setBenefitType(type);
        model->setText(CampaignTextField::benefitValue, value);
        model->setText(CampaignTextField::maxDiscount, cap);
        model->setText(CampaignTextField::minSubtotal, QString());
        model->setText(CampaignTextField::codePrefix, QStringLiteral(" vip "));
        model->setScopeCode(QStringLiteral("BRANCHES"));
        // Selected in the opposite order to the one expected below, so the ids must be sorted and
        // not merely kept in click order.
        model->setBranchSelected(kBranchB, true);
        model->setBranchSelected(kBranchA, true);
        model->setDate(CampaignDateField::validFrom, QDateTime(QDate(2025, 3, 5), QTime(14, 7)));
        const bj::object body = model->buildRequest(QStringLiteral("r-1"));
        QStringList keys;
        // A Boost.JSON object iterates in insertion order, so the comparison below pins the order
        // of the members as well as their names. A member added to the request has to be added to
        // that list at the same place.
        for (const auto &member : body)
            keys.append(qstr(member.key()));
        QCOMPARE(keys, (QStringList{"requestId", "name", "description", "selection", "benefitType", "benefitValue", "minSubtotalMinor", "maxDiscountMinor", "startsAt", "endsAt", "priority", "codePrefix"}));
        const bj::object want = objectOf(expected);
        // Boost.JSON does not treat an integer and a double as equal, so an amount written as
        // 150050.0 would fail here.
        QCOMPARE(body.at("benefitValue"), want.at("benefitValue"));
        QCOMPARE(body.at("maxDiscountMinor"), want.at("maxDiscountMinor"));
        QCOMPARE(body.at("name"), bj::value("VIP thanks"));
        QVERIFY(body.at("description").is_null());
        QCOMPARE(body.at("minSubtotalMinor"), bj::value(0));
        QCOMPARE(body.at("codePrefix"), bj::value("VIP"));
        // Local 14:07 in Karachi is 09:07 UTC; branch ids sorted; no brand for a branch scope.
        QCOMPARE(body.at("startsAt"), bj::value("2025-03-05T09:07:00.000Z"));
        QVERIFY(body.at("endsAt").is_null());
        // Nothing above sets the count, the metric or the period, so 50, TOTAL_SPEND, PKR and the
        // two nulls are the form's starting values. Object comparison ignores member order, unlike
        // the key list above.
        QCOMPARE(body.at("selection"),
                 parsed(R"({"topN":50,"rankingMetric":"TOTAL_SPEND","currency":"PKR","from":null,"to":null,
                            "scope":{"applyToAllBranches":false,"brandId":null,"branchIds":[")"
                        + kBranchA.toUtf8() + R"(",")"
                        + kBranchB.toUtf8() + R"("]}})"));
    }

    // An owner starts with the whole tenant, while a branch manager gets branches as the single
    // choice.
    void scopesFollowTheRole()
    {
        {
            // The inner block destroys the owner's fixture before the manager's is built, so the
            // two sign-ins do not overlap in the shared AdminSession.
            EditorFixture owner;
            auto model = owner.readyEditor();
            QCOMPARE(model->scopeCode(), QStringLiteral("TENANT"));
            QCOMPARE(model->selection().at("scope"), parsed(R"({"applyToAllBranches":true,"brandId":null,"branchIds":[]})"));
            QCOMPARE(model->scopeOptions().constFirst().first, QStringLiteral("TENANT"));
            QCOMPARE(model->branches().size(), 2);
        }
        EditorFixture manager(QStringLiteral("BRANCH_MANAGER"));
        auto model = manager.readyEditor();
        QCOMPARE(model->scopeCode(), QStringLiteral("BRANCHES"));
        QCOMPARE(model->scopeOptions().size(), 1);
        // A restored tenant-wide request is narrowed for a manager.
        model->restoreForm(objectOf(R"({"selection":{"scope":{"applyToAllBranches":true}}})"));
        // Loading runs a second time on the same model, and the scope is checked after it, so the
        // manager's limit has to hold over a scope that was already restored.
        runTask(model->initialize());
        QCOMPARE(model->scopeCode(), QStringLiteral("BRANCHES"));
    }

    // The reverse of buildRequest(): a stored body is turned back into form texts. It runs on a
    // model that has not loaded its settings, so restoring must not depend on them.
    void restoresTheFormFromARequest()
    {
        EditorFixture f;
        TopCustomerCampaignEditorModel model(&f.ui);
        // The body mixes usable members with a null description, a number among the branch ids and
        // an unreadable start date. Restoring has to keep the good ones and leave the others
        // empty.
        model.restoreForm(objectOf(R"({"requestId":"r","name":"Eid","description":null,
            "selection":{"topN":25,"rankingMetric":"ORDER_COUNT","from":"2025-01-01T19:00:00.000Z","to":null,
                         "scope":{"applyToAllBranches":false,"brandId":"b-1","branchIds":["x",5,"y"]}},
            "benefitType":"FIXED_MINOR","benefitValue":12345,"minSubtotalMinor":150000,"maxDiscountMinor":null,
            "startsAt":"garbage","endsAt":"2025-04-01T00:00:00Z","priority":3,"codePrefix":"EID"})"));
        QCOMPARE(model.text(CampaignTextField::name), QStringLiteral("Eid"));
        QCOMPARE(model.text(CampaignTextField::description), QString());
        QCOMPARE(model.text(CampaignTextField::topN), QStringLiteral("25"));
        QCOMPARE(model.rankingMetric(), QStringLiteral("ORDER_COUNT"));
        // Hundredths go back to text: 12345 becomes 123.45, while 150000 becomes 1500 with no
        // trailing decimals.
        QCOMPARE(model.text(CampaignTextField::benefitValue), QStringLiteral("123.45"));
        QCOMPARE(model.text(CampaignTextField::minSubtotal), QStringLiteral("1500"));
        QCOMPARE(model.text(CampaignTextField::maxDiscount), QString());
        QCOMPARE(model.text(CampaignTextField::priority), QStringLiteral("3"));
        // The body has both a brand and branch ids; the brand decides the scope.
        QCOMPARE(model.scopeCode(), QStringLiteral("BRAND"));
        // The 5 is skipped because it is not a string; its neighbours survive.
        QCOMPARE(model.selectedBranchIds().values(), (QStringList{"x", "y"}));
        // 19:00 UTC on 1 January is midnight on 2 January in Karachi, five hours ahead, so the
        // local day differs from the one in the body.
        QCOMPARE(model.date(CampaignDateField::rankingFrom), std::optional<QDateTime>(QDateTime(QDate(2025, 1, 2), QTime(0, 0))));
        QVERIFY(!model.date(CampaignDateField::validFrom));
        QVERIFY(model.isRestored());
    }

    // Walks one model through loading, ready, previewed and edited, checking that label and action
    // change together.
    void actionBarFollowsTheState()
    {
        EditorFixture f;
        TopCustomerCampaignEditorModel model(&f.ui);
        // Before initialize() the bar has a label but no action, so pressing it can start nothing.
        QCOMPARE(model.actionBar().label, QStringLiteral("Loading settings…"));
        QCOMPARE(model.actionBar().action, CampaignEditorActionBar::Action::none);
        runTask(model.initialize());
        QCOMPARE(model.actionBar().label, QStringLiteral("Preview customers"));
        QVERIFY(!model.actionBar().giftIcon);
        model.setText(CampaignTextField::name, QStringLiteral("VIP"));
        runTask(model.previewCustomers());
        QCOMPARE(model.actionBar().title, QStringLiteral("2 customers selected"));
        QCOMPARE(model.actionBar().label, QStringLiteral("Generate 2 customer codes"));
        QCOMPARE(model.actionBar().action, CampaignEditorActionBar::Action::generate);
        QVERIFY(model.actionBar().giftIcon);

        // Any change drops the preview.
        model.setText(CampaignTextField::topN, QStringLiteral("60"));
        QVERIFY(!model.preview());
        QCOMPARE(model.actionBar().label, QStringLiteral("Preview customers"));

        // A preview that selects nobody still counts as a preview, so the label shows the zero,
        // but the action is withheld.
        f.backend.on("POST", kPreviewPath, FakeBackend::json(200, R"({"selectedCount":0,"eligibleCustomerCount":0,"customers":[]})"));
        runTask(model.previewCustomers());
        QCOMPARE(model.actionBar().label, QStringLiteral("Generate 0 customer codes"));
        QCOMPARE(model.actionBar().action, CampaignEditorActionBar::Action::none);

        // Settings that cannot load offer a retry.
        f.backend.on("GET", kBranchesPath, FakeBackend::json(500, R"({"message":"down"})"));
        // A fresh model is needed because the first one has already loaded its settings.
        TopCustomerCampaignEditorModel failing(&f.ui);
        runTask(failing.initialize());
        QCOMPARE(failing.loadError(), std::optional<QString>(TopCustomerCampaignEditorModel::loadFailedMessage));
        QCOMPARE(failing.actionBar().label, QStringLiteral("Retry loading"));
        QCOMPARE(failing.actionBar().action, CampaignEditorActionBar::Action::retryLoading);
    }

    // Trips the checks one after another. Scope and period problems are told as toasts, name and
    // count problems as field errors.
    void formChecksStopBeforeSending()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        model->setScopeCode(QStringLiteral("BRANCHES"));
        runTask(model->previewCustomers());
        QCOMPARE(f.ui.toasts, QStringList{QStringLiteral("Select at least one branch.")});
        model->setBranchSelected(kBranchA, true);
        // Start and end share the same instant, which shows that an empty period is refused and
        // not just a reversed one.
        const QDateTime at(QDate(2025, 3, 5), QTime(10, 0));
        model->setDate(CampaignDateField::rankingFrom, at);
        model->setDate(CampaignDateField::rankingTo, at);
        runTask(model->previewCustomers());
        QCOMPARE(f.ui.toasts.constLast(), QStringLiteral("End must be after start."));
        // Spaces alone do not count as a name.
        model->setText(CampaignTextField::name, QStringLiteral("  "));
        model->setText(CampaignTextField::topN, QStringLiteral("12.5"));
        runTask(model->generate());
        QCOMPARE(model->fieldError(CampaignTextField::name), QStringLiteral("Enter a name."));
        QCOMPARE(model->fieldError(CampaignTextField::topN), QStringLiteral("Enter 1–1000."));
        // The sum is zero only if neither route was called, so the refusals happened before any
        // sending.
        QCOMPARE(f.backend.count("POST", kPreviewPath) + f.generations(), 0);
        // A form that fails its checks must not leave a request behind that would lock the editor
        // when it is next opened.
        QVERIFY(!f.storedDraft(*model));
    }

    void requestIsStoredBeforeItLeaves()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        // Stays empty if the handler below is not reached, which makes the later comparison fail.
        std::optional<QString> atPost;
        f.backend.onRequest("POST", kGeneratePath, [&](const FakeBackend::RecordedRequest &) {
            // Runs while the backend is answering, so it captures what the store held when the
            // POST arrived. Reading the store after generate() would be too late, since success
            // clears it.
            atPost = f.storedDraft(*model);
            return FakeBackend::json(201, kGenerated);
        });
        runTask(model->generate());
        // Stored text and posted body must match character for character, because a retry sends
        // the stored one.
        QCOMPARE(atPost, std::optional<QString>(QString::fromUtf8(f.lastBody())));
        QCOMPARE(f.ui.opened, QStringList{QStringLiteral("new-1")});
        QVERIFY(!f.storedDraft(*model));
        QVERIFY(!model->pendingRequest());
    }

    // After these outcomes the editor cannot tell whether the campaign was created, so the request
    // must be kept for a retry. The "unreadable" row answers 200 with an array instead of a
    // campaign object.
    void uncertainOutcomesKeepTheRequest_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer within 60 s
        QTest::newRow("time-out") << 0;
        QTest::newRow("409") << 409;
        QTest::newRow("502") << 502;
        QTest::newRow("unreadable") << 200;
    }
    void uncertainOutcomesKeepTheRequest()
    {
        QFETCH(int, status);
        EditorFixture f;
        auto model = f.readyEditor();
        FakeBackend::Reply reply = FakeBackend::json(status, status == 200 ? "[1]" : R"({"message":"Try later"})");
        // For status 0 the reply is held back, so the client's own time-out has to end the
        // request.
        reply.stall = status == 0;
        f.backend.on("POST", kGeneratePath, reply);
        // Starts generate() without waiting for it, leaving the test free to move the clock while
        // the request is out.
        Running<void> sending(model->generate());
        // The POST must have arrived before the clock moves; otherwise the minute could pass
        // before the time-out has begun to count.
        QTRY_COMPARE(f.generations(), 1);
        // The fixture's clock is moved by hand, so the 60 seconds cost no real waiting.
        if (status == 0)
            f.clock.advance(std::chrono::seconds(60));
        QTRY_VERIFY(sending.done());
        // Copied now because lastBody() will return the retry's body later on.
        const QByteArray first = f.lastBody();
        QCOMPARE(f.storedDraft(*model), std::optional<QString>(QString::fromUtf8(first)));
        QVERIFY(model->pendingRequest());
        QCOMPARE(model->actionBar().label, QStringLiteral("Retry saved campaign"));
        QCOMPARE(f.ui.errors.size(), 1);

        // The form is locked: edits change nothing that is sent; the retry re-sends the saved body.
        model->setText(CampaignTextField::name, QStringLiteral("Another name"));
        // The retry is answered with 200 instead of 201, and the editor must take either as
        // success.
        f.backend.on("POST", kGeneratePath, FakeBackend::json(200, kGenerated));
        runTask(model->generate());
        QCOMPARE(f.generations(), 2);
        // Equal bytes mean the same requestId went out again and that "Another name" did not get
        // in.
        QCOMPARE(f.lastBody(), first);
        QCOMPARE(f.ui.opened, QStringList{QStringLiteral("new-1")});
        QVERIFY(!f.storedDraft(*model));
    }

    // A 422 is a definite refusal, unlike the uncertain outcomes above: the stored request is
    // dropped and the form opens for corrections.
    void rejectionRefillsAndUnlocks()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        model->setText(CampaignTextField::topN, QStringLiteral("25"));
        f.backend.on("POST", kGeneratePath,
                     FakeBackend::json(422, R"({"message":"Invalid campaign","errors":{"codePrefix":"Prefix taken"}})"));
        runTask(model->generate());
        const QString firstId = requestIdOf(f.lastBody());
        // The status and message come first, and the field's own message follows on a new line.
        QCOMPARE(f.ui.errors, QStringList{QStringLiteral("[422] Invalid campaign\nPrefix taken")});
        QVERIFY(!f.storedDraft(*model));
        QVERIFY(!model->pendingRequest());
        // Polls instead of checking once, so the test does not rely on the form being open at the
        // moment generate() returns.
        QTRY_VERIFY(model->isReady() && !model->isBusy());
        QCOMPARE(model->text(CampaignTextField::topN), QStringLiteral("25"));
        // The fixture typed " VIP thanks " with spaces; the trimmed text shows that the form was
        // refilled from the request.
        QCOMPARE(model->text(CampaignTextField::name), QStringLiteral("VIP thanks"));
        // The next attempt is a new request.
        f.backend.on("POST", kGeneratePath, FakeBackend::json(201, kGenerated));
        runTask(model->generate());
        // Reusing the refused id would present the corrected form as the old request.
        QVERIFY(requestIdOf(f.lastBody()) != firstId);
    }

    // If the request cannot be stored it must not be sent, since an uncertain outcome would then
    // leave nothing to retry with.
    void failingStoreSendsNothing()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        // Writes fail for the draft's key, which can be asked for because readyEditor() has
        // already initialised the model.
        f.prefs.failWritesTo(model->draft()->key());
        runTask(model->generate());
        QCOMPARE(f.generations(), 0);
        QCOMPARE(f.ui.errors, QStringList{CampaignGenerationDraft::saveFailedMessage});
        QVERIFY(!model->pendingRequest());
        QVERIFY(!model->isBusy());
        // The editor returns to its ordinary state and does not offer a retry of a request that
        // was not saved.
        QCOMPARE(model->actionBar().label, QStringLiteral("Preview customers"));
    }

    void savedRequestOpensLockedAndIsResentAsSaved()
    {
        EditorFixture f;
        // Used just to learn the draft key for this account, so that a request can be seeded
        // before the model under test loads.
        TopCustomerCampaignEditorModel probe(&f.ui);
        runTask(probe.initialize());
        // Leaves out members the form would write and adds "extra", which buildRequest() does not
        // produce. A body rebuilt from the form would therefore differ from this one.
        const QString saved = QStringLiteral(R"({"requestId":"0b6f7e1c-3a1d-4c2e-9f00-1234567890ab","name":"Saved VIP",)"
                                             R"("selection":{"topN":5},"benefitType":"PERCENT","benefitValue":10,"extra":2.0})");
        f.prefs.seed(probe.draft()->key(), saved);
        TopCustomerCampaignEditorModel model(&f.ui);
        runTask(model.initialize());
        QVERIFY(model.pendingRequest());
        QCOMPARE(model.text(CampaignTextField::name), QStringLiteral("Saved VIP"));
        QCOMPARE(model.actionBar().label, QStringLiteral("Retry saved campaign"));
        f.backend.on("POST", kGeneratePath, FakeBackend::json(201, kGenerated));
        runTask(model.generate());
        // Compared as parsed JSON, so spacing is free, but "extra" must still be there and 2.0
        // must still be a double.
        QCOMPARE(parsed(f.lastBody()), parsed(saved.toUtf8()));
        QCOMPARE(f.ui.opened, QStringList{QStringLiteral("new-1")});
    }

    // The model was loaded for one account and the session then changes underneath it. Both
    // actions must notice this before sending.
    void anotherAccountStopsEverything()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        AdminSession::instance().resetForTesting();
        // The role and tenant stay the same and the user id alone changes, which is enough to
        // count as another account.
        f.restoreSession(QStringLiteral("u-2"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        runTask(model->previewCustomers());
        runTask(model->generate());
        QCOMPARE(f.backend.count("POST", kPreviewPath) + f.generations(), 0);
        // One toast for the preview and one for the generation.
        QCOMPARE(f.ui.toasts, (QStringList{TopCustomerCampaignEditorModel::accountChangedMessage, TopCustomerCampaignEditorModel::accountChangedMessage}));
    }

    void pickersSetLocalTimes()
    {
        EditorFixture f;
        auto model = f.readyEditor();
        // A preview is in place first, so the test can tell a pick that changed the form from one
        // that did not.
        runTask(model->previewCustomers());
        // Only the day is scripted; the time is still empty, so the first pick is cancelled at its
        // second step.
        f.ui.day = QDate(2025, 3, 5);
        runTask(model->pick(CampaignDateField::validFrom));
        // Cancelling the time leaves the field as it was.
        QVERIFY(!model->date(CampaignDateField::validFrom));
        QVERIFY(model->preview());
        // The 33 seconds are dropped: the field is expected to hold 14:07 exactly.
        f.ui.time = QTime(14, 7, 33);
        runTask(model->pick(CampaignDateField::rankingTo));
        QCOMPARE(model->date(CampaignDateField::rankingTo), std::optional<QDateTime>(QDateTime(QDate(2025, 3, 5), QTime(14, 7))));
        QVERIFY(!model->preview());
        // The first request for a day came from the cancelled pick of validFrom, the last from
        // rankingTo, and the subtitle names the section the field belongs to.
        QCOMPARE(f.ui.dayAsks.constFirst().constLast(), QStringLiteral("Reward validity"));
        QCOMPARE(f.ui.dayAsks.constLast().constLast(), QStringLiteral("Order ranking period"));
        QCOMPARE(f.ui.dayAsks.constLast().constFirst(), QStringLiteral("2020-01-01"));
    }

    // Uses the real navigator and screens to show that the detail page takes the editor's place
    // instead of being stacked on it.
    void successReplacesTheEditorRoute()
    {
        EditorFixture f;
        f.backend.on("POST", kGeneratePath, FakeBackend::json(201, kGenerated));
        f.backend.on("GET", kGeneratePath + "/new-1", FakeBackend::json(200, kGenerated));
        QWidget window;
        window.resize(1200, 1400);
        auto *navigator = new AppNavigator(&window);
        navigator->setGeometry(window.rect());
        // A plain page lies beneath the editor, so the stack has two routes before and after;
        // stacking the detail page on top would make three.
        navigator->push(new QWidget);
        auto *editor = new TopCustomerCampaignEditor;
        navigator->push(editor);
        window.show();
        // The editor starts loading by itself here; the test does not call initialize().
        QTRY_VERIFY(editor->model()->isReady() && !editor->model()->isBusy());
        QVERIFY(!saveScreenshot(&window, QStringLiteral("campaigns/editor-form")).isEmpty());
        editor->model()->setText(CampaignTextField::name, QStringLiteral("VIP"));
        runTask(editor->model()->previewCustomers());
        // Gives the event loop a moment to lay out and paint the preview before the screenshot.
        QTest::qWait(40);
        QVERIFY(!saveScreenshot(&window, QStringLiteral("campaigns/editor-preview")).isEmpty());
        // QPointer turns null when the editor is deleted, so it can be polled below without
        // touching a dead object.
        QPointer<TopCustomerCampaignEditor> guard(editor);
        // The preview is loaded, so the primary button now generates the campaign.
        QTest::mouseClick(editor->actionBar()->primaryButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        QCOMPARE(navigator->routes().size(), 2);
        QTRY_VERIFY(window.findChild<TopCustomerCampaignDetailScreen *>());
    }

    // While a request is out the texts look locked, as they are; afterwards they open again.
    void textsLookLockedWhileGenerating()
    {
        EditorFixture f;
        FakeBackend::Reply refused = FakeBackend::json(422, R"({"message":"Invalid campaign"})");
        // The delay keeps the request open long enough for the locked state to be observed.
        refused.delayMs = 200;
        f.backend.on("POST", kGeneratePath, refused);
        TopCustomerCampaignEditor editor;
        editor.resize(1200, 1400);
        editor.show();
        QTRY_VERIFY(editor.model()->isReady() && !editor.model()->isBusy());
        editor.model()->setText(CampaignTextField::name, QStringLiteral("VIP"));
        auto *name = editor.findChild<QWidget *>(QStringLiteral("campaign-field-name"));
        auto *description = editor.findChild<QWidget *>(QStringLiteral("campaign-field-description"));
        QVERIFY(name && description);
        // Checked before sending as well, so the later "disabled" result is known to come from the
        // request.
        QVERIFY(name->isEnabled() && description->isEnabled());
        // Starts the task without waiting. The next checks run with no event loop in between, so
        // the model must be busy and the fields locked before generate() first suspends.
        runDetached(editor.model()->generate(), "test");
        QVERIFY(editor.model()->isBusy());
        QVERIFY(!name->isEnabled() && !description->isEnabled());
        // Waits for the POST first, then for the model to become idle, so the final check looks at
        // the state after the refusal.
        QTRY_COMPARE(f.generations(), 1);
        QTRY_VERIFY(editor.model()->isReady() && !editor.model()->isBusy());
        QVERIFY(name->isEnabled() && description->isEnabled());
    }

    void renderPending()
    {
        EditorFixture f;
        // Set before the editor is built so that it is laid out for a phone from the start;
        // cleanup() removes it again.
        FormFactorRules::setForced(FormFactor::phone);
        TopCustomerCampaignEditorModel probe(&f.ui);
        runTask(probe.initialize());
        // Seeded under the key of the signed-in account before the editor exists, as it looks for
        // a saved request while loading.
        f.prefs.seed(probe.draft()->key(), QStringLiteral(R"({"requestId":"r","name":"Ramadan VIP","benefitType":"FIXED_MINOR","benefitValue":25000})"));
        TopCustomerCampaignEditor editor;
        editor.resize(430, 900);
        editor.show();
        QTRY_VERIFY(editor.model()->pendingRequest().has_value());
        QTest::qWait(40);
        QVERIFY(editor.findChild<QWidget *>(QStringLiteral("campaign-pending"))->isVisible());
        QVERIFY(!saveScreenshot(&editor, QStringLiteral("campaigns/editor-pending-phone")).isEmpty());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file; without
// it the class's meta-object code would be missing at link time.
KORVELIN_TEST(CampaignEditorTest)
#include "campaign_editor_test.moc"

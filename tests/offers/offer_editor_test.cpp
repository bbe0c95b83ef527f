/*
 * Exercises the promotional offer editor from its smallest pieces up to the whole page: preview
 * texts, field validators, the model's starting values, the request body, saving against a fake
 * back end, the date and time pickers, and the drawn page. Most checks drive the model through its
 * setters and then read payload() or save(), whose outcome reaches a recording UI that stores
 * warnings, save errors and closings. Tests that need a session or replies create their own
 * OrderServicesFixture, and restore the session before building the model or page. Form factor and
 * picker overrides are global to the tests, so they have to be reset after use.
 */
#include "support/coro_test.h"
#include "support/order_services_fixture.h"
#include "support/screenshot.h"
#include "support/test_registry.h"

#include "screen_models/promotional_offers/offer_preview_texts.h"
#include "screen_models/promotional_offers/promotional_offer_editor_model.h"
#include "screens/promotional_offers/promotional_offer_editor.h"
#include "theme/app_motion.h"
#include "widgets/rider_date_picker_dialog.h"
#include "widgets/schedule_time_picker.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <algorithm>

namespace {

// Creating an offer posts to this path itself; editing one puts to the same path with a slash and
// the offer id appended, as in "/o-1" below.
const QByteArray kEditorOffersPath = "/api/v1/admin/promotional-offers/manage";

// Takes the place of the page's UI so the model can be tested without widgets. The model keeps the
// pointer it is given and calls it later from payload() and save(), so each test declares the
// recorder before the model and it outlives it. Nothing clears the lists between calls: after
// several attempts a test looks at last() or compares the whole list.
class RecordingEditorUi : public PromotionalOfferEditorUi
{
public:
    void showWarning(const QString &text) override { warnings.append(text); }
    void showSaveError(const QString &text) override { errors.append(text); }
    void closeSaved() override { ++closed; }
    QStringList warnings, errors;
    // A counter rather than a flag, so comparing it with 1 also shows that one save does not close
    // the editor twice.
    int closed = 0;
};

// Builds the lists of trigger and benefit types the model accepts, plus the raw defaults object
// for a new offer. A type outside these lists, such as "WEEKLY" or the lower-case "fixed_minor",
// falls back to NONE or PERCENT in initialValues(). With "{}" the model uses its built-in
// defaults.
PromotionalOfferMetadata editorMetadata(const QByteArray &defaults = "{}")
{
    PromotionalOfferMetadata metadata;
    metadata.triggerTypes = {QStringLiteral("NONE"), QStringLiteral("ORDER_SEQUENCE")};
    metadata.benefitTypes = {QStringLiteral("PERCENT"), QStringLiteral("FIXED_MINOR"), QStringLiteral("FREE_DELIVERY")};
    metadata.defaults = obj(defaults);
    return metadata;
}

// Goes through the same API parsing as a real reply. The id and name are pasted into the JSON
// without escaping, so they must not hold quotes or backslashes. The address is filled in because
// the branch tile test needs an address label it can press.
Branch editorBranch(const QString &id, const QString &name)
{
    // Passing both values to one arg() call replaces %1 and %2 in a single pass, so a percent sign
    // followed by a digit inside an id would not be replaced again.
    return Branch::fromApi(obj(QStringLiteral(R"({"id":"%1","name":"%2","address":"Main road"})").arg(id, name).toUtf8()));
}

// The value is in the machine's local time zone, which matters once payload() turns it into UTC.
// The return type is optional so the result can go straight into the setters and preview
// functions, where std::nullopt means no date.
std::optional<QDateTime> localAt(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Gives QVERIFY2 something to print when a body appears although a warning was expected. The
// returned array is a temporary, but it lives until the end of the full expression, so the
// constData() pointer taken from it is still valid inside the check.
QByteArray bodyText(const std::optional<bj::object> &body)
{
    return body ? writeJson(*body) : QByteArray("none");
}

} // namespace

// QtTest runs the private slots as tests, and a slot with a matching _data function runs once for
// each row that function adds. initTestCase() runs once before everything, cleanup() after each
// test function run.
class OfferEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With animations off, widget states settle without waiting for transitions, which the page
    // tests rely on when they click and take pictures.
    void initTestCase() { AppMotion::setAnimationsEnabled(false); }
    // Undoes the forced desktop form factor of the page tests. Doing it here rather than at the
    // end of those tests covers a failed check too, since QCOMPARE and QVERIFY return from the
    // test function early.
    void cleanup() { FormFactorRules::setForced(std::nullopt); }

    // The texts are computed while the rows are built, so previewTexts() only compares two
    // strings. QtTest stores a plain literal streamed into a row as a QString decoded from UTF-8,
    // which is why both columns are QString and the dashes in the expected texts survive.
    void previewTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        const QList<Branch> shown{editorBranch(QStringLiteral("b-1"), QStringLiteral("Clifton")),
                                  editorBranch(QStringLiteral("b-2"), QStringLiteral("DHA"))};
        QTest::newRow("no date") << OfferPreviewTexts::dateText(std::nullopt) << "Not set";
        // Day comes before month and the clock has twelve hours: 5 March at 19:30 becomes
        // 05/03/2025, two spaces, then 7:30 PM with no leading zero on the hour.
        QTest::newRow("evening date") << OfferPreviewTexts::dateText(localAt(2025, 3, 5, 19, 30)) << "05/03/2025  7:30 PM";
        QTest::newRow("no schedule") << OfferPreviewTexts::schedule(std::nullopt, std::nullopt) << "No schedule limit";
        QTest::newRow("only start") << OfferPreviewTexts::schedule(localAt(2025, 6, 1, 9, 0), std::nullopt)
                                    << "Starts 01/06/2025  9:00 AM";
        // Five minutes past midnight has to read 12:05 AM, the case where a twelve-hour clock must
        // not show a zero hour.
        QTest::newRow("only end") << OfferPreviewTexts::schedule(std::nullopt, localAt(2025, 6, 1, 0, 5))
                                  << "Ends 01/06/2025  12:05 AM";
        QTest::newRow("both") << OfferPreviewTexts::schedule(localAt(2025, 6, 1, 9, 0), localAt(2025, 6, 2, 21, 0))
                              << "01/06/2025  9:00 AM – 02/06/2025  9:00 PM";
        QTest::newRow("percent") << OfferPreviewTexts::benefit("PERCENT", " 15 ") << "15% OFF";
        // The typed text is shown as it stands, in major units; turning it into minor units
        // happens in payload(), not in the preview.
        QTest::newRow("amount keeps its comma") << OfferPreviewTexts::benefit("FIXED_MINOR", "1,500") << "PKR 1,500 OFF";
        QTest::newRow("no value") << OfferPreviewTexts::benefit("FIXED_MINOR", "  ") << "Set discount value";
        QTest::newRow("free delivery ignores the value") << OfferPreviewTexts::benefit("FREE_DELIVERY", "20") << "Free delivery";
        QTest::newRow("tenant whatever is ticked") << OfferPreviewTexts::branches("TENANT", {"b-1"}, shown) << "All tenant branches";
        QTest::newRow("brand") << OfferPreviewTexts::branches("BRAND", {}, shown) << "All branches in this brand";
        QTest::newRow("none ticked") << OfferPreviewTexts::branches("BRANCHES", {}, shown) << "Choose branches";
        QTest::newRow("one shown") << OfferPreviewTexts::branches("BRANCHES", {"b-2"}, shown) << "DHA";
        // The name can only be looked up among the branches passed in. For "b-9" there is none, so
        // the text falls back to the count, and the wording stays plural even for one.
        QTest::newRow("one not shown") << OfferPreviewTexts::branches("BRANCHES", {"b-9"}, shown) << "1 branches selected";
        QTest::newRow("two") << OfferPreviewTexts::branches("BRANCHES", {"b-1", "b-2"}, shown) << "2 branches selected";
        QTest::newRow("trimmed name") << OfferPreviewTexts::name("  Weekend  ") << "Weekend";
        QTest::newRow("blank name") << OfferPreviewTexts::name("  ") << "Your offer name";
        QTest::newRow("code upper-cased") << OfferPreviewTexts::code(" weekend15 ", false) << "WEEKEND15";
        // The automatic text appears when the code is blank and auto apply is on. With both
        // missing, the next row expects a hint to the user instead.
        QTest::newRow("automatic") << OfferPreviewTexts::code("", true) << "Automatic discount";
        QTest::newRow("neither") << OfferPreviewTexts::code("", false) << "Add a promo code or enable auto apply";
        QTest::newRow("no usage") << OfferPreviewTexts::usage(" ") << "— per customer";
        QTest::newRow("usage") << OfferPreviewTexts::usage("3") << "3 per customer";
    }
    void previewTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    // An empty message in a row means the text is accepted. The same input can be fine for one
    // validator and refused by another: "0" passes nonNegative but fails positive, and an empty
    // text passes money but fails positive.
    void validators_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("required blank") << "required"
                                        << "  "
                                        << "This field is required.";
        QTest::newRow("required") << "required"
                                  << "x"
                                  << "";
        // The spaces around the digit show that the text is trimmed before it is parsed.
        QTest::newRow("zero is not negative") << "nonNegative"
                                              << " 0 "
                                              << "";
        QTest::newRow("fraction") << "nonNegative"
                                  << "12.5"
                                  << "Enter zero or a positive number.";
        QTest::newRow("plus sign") << "nonNegative"
                                   << "+5"
                                   << "Enter zero or a positive number.";
        QTest::newRow("negative") << "nonNegative"
                                  << "-1"
                                  << "Enter zero or a positive number.";
        // Twenty nines is about 1e20, while a signed 64-bit integer ends near 9.2e18. The number
        // has to be refused rather than wrapped or cut down to something that looks valid.
        QTest::newRow("beyond 64 bits") << "nonNegative"
                                        << "99999999999999999999"
                                        << "Enter zero or a positive number.";
        QTest::newRow("positive zero") << "positive"
                                       << "0"
                                       << "Enter a positive whole number.";
        QTest::newRow("positive empty") << "positive"
                                        << ""
                                        << "Enter a positive whole number.";
        QTest::newRow("positive one") << "positive"
                                      << "1"
                                      << "";
        QTest::newRow("money empty") << "money"
                                     << " "
                                     << "";
        // Zero passes this field check. A zero discount is turned down later by payload() with a
        // warning of its own, as the "percent zero" row in bodies_data() shows.
        QTest::newRow("money zero") << "money"
                                    << "0"
                                    << "";
        QTest::newRow("money negative") << "money"
                                        << "-5"
                                        << "Enter a positive amount.";
        QTest::newRow("money with commas") << "money"
                                           << "1,500"
                                           << "";
        QTest::newRow("money text") << "money"
                                    << "abc"
                                    << "Enter a positive amount.";
        QTest::newRow("subtotal empty") << "subtotal"
                                        << ""
                                        << "";
        // Refuses the same negative input as money but words it differently, because a minimum
        // subtotal of zero is a normal value.
        QTest::newRow("subtotal negative") << "subtotal"
                                           << "-5"
                                           << "Enter zero or a valid amount.";
        QTest::newRow("subtotal with commas") << "subtotal"
                                              << "1,500"
                                              << "";
    }
    void validators()
    {
        QFETCH(QString, validator);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The validator column picks the function. Any name not listed here ends in the last
        // branch, minimumSubtotal, so a row for a new validator also needs a branch of its own.
        std::optional<QString> actual;
        if (validator == u"required")
            actual = PromotionalOfferEditorModel::required(text);
        else if (validator == u"nonNegative")
            actual = PromotionalOfferEditorModel::nonNegativeInt(text);
        else if (validator == u"positive")
            actual = PromotionalOfferEditorModel::positiveInt(text);
        else if (validator == u"money")
            actual = PromotionalOfferEditorModel::money(text);
        else
            actual = PromotionalOfferEditorModel::minimumSubtotal(text);
        // Validators return no value when the text is fine. Mapping that to a null QString lets it
        // match the rows' "", as Qt treats null and empty strings as equal in comparisons.
        QCOMPARE(actual.value_or(QString()), message);
    }

    // Follows three ways a model gets its first values: no offer and no defaults, no offer with
    // defaults from metadata, and an existing offer. Only plain model state is checked, so no
    // fixture or session is set up.
    void initialValues()
    {
        RecordingEditorUi ui;
        // Empty defaults: the built-in ones.
        PromotionalOfferEditorModel fresh(std::nullopt, editorMetadata(), {}, &ui);
        QCOMPARE(fresh.text(PromotionalOfferEditorModel::Field::priority), QStringLiteral("0"));
        QCOMPARE(fresh.text(PromotionalOfferEditorModel::Field::minSubtotal), QStringLiteral("0"));
        QCOMPARE(fresh.text(PromotionalOfferEditorModel::Field::benefitValue), QStringLiteral("10"));
        QCOMPARE(fresh.text(PromotionalOfferEditorModel::Field::usageLimit), QStringLiteral("1"));
        QCOMPARE(fresh.benefitType(), QStringLiteral("PERCENT"));
        QCOMPARE(fresh.triggerType(), QStringLiteral("NONE"));
        QVERIFY(fresh.isActive() && !fresh.isAutoApply() && !fresh.isStackable());
        // A new offer starts limited to branches with none ticked, so it cannot be saved until the
        // user picks a branch or widens the scope.
        QCOMPARE(fresh.scopeType(), QStringLiteral("BRANCHES"));
        // Defaults readers: numbers by their integer part, texts parsed, a lower-case type refused.
        PromotionalOfferEditorModel read(
            std::nullopt,
            editorMetadata(R"({"priority":7.9,"usageLimitPerCustomer":"3","benefitValue":"x","benefitType":"fixed_minor",
                              "triggerType":"ORDER_SEQUENCE","isActive":"TRUE","isAutoApply":"yes","stackable":true})"),
            {}, &ui);
        QCOMPARE(read.text(PromotionalOfferEditorModel::Field::priority), QStringLiteral("7"));
        QCOMPARE(read.text(PromotionalOfferEditorModel::Field::usageLimit), QStringLiteral("3"));
        // The default "x" is not a number, so the built-in 10 stays, while the text "3" above
        // parses and replaces the built-in 1.
        QCOMPARE(read.text(PromotionalOfferEditorModel::Field::benefitValue), QStringLiteral("10"));
        QCOMPARE(read.benefitType(), QStringLiteral("PERCENT"));
        QCOMPARE(read.triggerType(), QStringLiteral("ORDER_SEQUENCE"));
        QVERIFY(read.isActive());
        QVERIFY(!read.isAutoApply());
        // The model shows major units with 100 minor units to one: 150000 becomes "1500" and
        // 250050 becomes "2500.5", without a trailing zero. The branch id carries spaces on
        // purpose, to show that it is trimmed.
        QVERIFY(read.isStackable());
        // An existing offer: amounts in major units, an unknown trigger falls back.
        PromotionalOffer offer = PromotionalOffer::fromMap(obj(R"({"id":"o-1","name":"Lunch","benefitType":"FIXED_MINOR",
            "benefitValue":150000,"minSubtotalMinor":250050,"triggerType":"WEEKLY","applyToAllBranches":false,
            "branches":[{"branchId":" b-9 "}]})"));
        PromotionalOfferEditorModel existing(offer, editorMetadata(), {editorBranch("b-1", "Clifton")}, &ui);
        QCOMPARE(existing.text(PromotionalOfferEditorModel::Field::benefitValue), QStringLiteral("1500"));
        QCOMPARE(existing.text(PromotionalOfferEditorModel::Field::minSubtotal), QStringLiteral("2500.5"));
        QCOMPARE(existing.triggerType(), QStringLiteral("NONE"));
        QCOMPARE(existing.scopeType(), QStringLiteral("BRANCHES"));
        QCOMPARE(existing.branchIds(), QList<QString>{QStringLiteral("b-9")});
        // The offer's "b-9" is not among the branches given to the model, only "b-1" is. It stays
        // selected although no row can show it, and the note tells the user so; dropping it would
        // silently shrink the offer on the next save.
        QCOMPARE(existing.retainedNote(), QStringLiteral("Previously selected branches outside this view are retained."));
        // Saved unchanged, the amount goes back in minor units.
        const std::optional<bj::object> body = existing.payload();
        // A failed QVERIFY leaves the function, so the lines below read the body only when there
        // is one.
        QVERIFY(body);
        QCOMPARE(body->at("benefitValue").as_int64(), 150000);
        QCOMPARE(body->at("minSubtotalMinor").as_int64(), 250050);
        QVERIFY(ui.warnings.isEmpty());
    }

    // The role comes from the restored session, so restoreSession() has to run before the model is
    // built. The back end's own branch list is empty here: the preselected "b-1" comes from the
    // list handed to the constructor.
    void managerGetsTheirSingleBranch()
    {
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.restoreSession(QStringLiteral("u-2"), QStringLiteral("BRANCH_MANAGER"), QStringLiteral("t-1"));
        RecordingEditorUi ui;
        PromotionalOfferEditorModel model(std::nullopt, editorMetadata(), {editorBranch("b-1", "Clifton")}, &ui);
        QCOMPARE(model.branchIds(), QList<QString>{QStringLiteral("b-1")});
        // A manager may not widen an offer to the whole tenant.
        QCOMPARE(model.scopeOptions().first().first, QStringLiteral("BRANCHES"));
        // An offer that already covers the whole tenant keeps that choice at the head of the list,
        // so opening it does not change its scope. Once the manager narrows it to branches the
        // tenant option no longer leads, and the step cannot be taken back from there.
        PromotionalOffer tenantWide = PromotionalOffer::fromMap(obj(R"({"id":"o-2","name":"All","applyToAllBranches":true})"));
        PromotionalOfferEditorModel keeps(tenantWide, editorMetadata(), {}, &ui);
        QCOMPARE(keeps.scopeOptions().first().first, QStringLiteral("TENANT"));
        keeps.setScopeType(QStringLiteral("BRANCHES"));
        QCOMPARE(keeps.scopeOptions().first().first, QStringLiteral("BRANCHES"));
    }

    // Each row gives the input that varies and what payload() must make of it. The expected column
    // is a QByteArray, so every row wraps its text: a bare literal would be stored as a QString
    // and not match the column type.
    void bodies_data()
    {
        QTest::addColumn<QString>("benefitType");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("maxDiscount");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QByteArray>("expected"); // keys checked, or the warning
        QTest::newRow("percent") << "PERCENT"
                                 << "15"
                                 << ""
                                 << "NONE"
                                 << "BRANCHES"
                                 << QByteArray(R"({"benefitValue":15,"maxDiscountMinor":null,"triggerValue":null})");
        // An empty cap is sent as null, as in the row above, but a typed "0" is sent as the number
        // 0. The two must stay apart in the body.
        QTest::newRow("percent 100") << "PERCENT"
                                     << "100"
                                     << "0"
                                     << "NONE"
                                     << "BRANCHES"
                                     << QByteArray(R"({"benefitValue":100,"maxDiscountMinor":0})");
        QTest::newRow("percent fraction") << "PERCENT"
                                          << "12.5"
                                          << ""
                                          << "NONE"
                                          << "BRANCHES"
                                          << QByteArray("Percentage must be between 1 and 100.");
        QTest::newRow("percent zero") << "PERCENT"
                                      << "0"
                                      << ""
                                      << "NONE"
                                      << "BRANCHES"
                                      << QByteArray("Percentage must be between 1 and 100.");
        QTest::newRow("percent 101") << "PERCENT"
                                     << "101"
                                     << ""
                                     << "NONE"
                                     << "BRANCHES"
                                     << QByteArray("Percentage must be between 1 and 100.");
        // Commas are dropped and the amount is multiplied by 100: "1,500" gives 150000 and the cap
        // "250.5" gives 25050.
        QTest::newRow("amount") << "FIXED_MINOR"
                                << "1,500"
                                << "250.5"
                                << "NONE"
                                << "BRANCHES"
                                << QByteArray(R"({"benefitValue":150000,"maxDiscountMinor":25050})");
        // 0.004 is above zero as typed, but times 100 it is 0.4 and rounds to 0 minor units. The
        // check for a positive amount therefore has to look at the rounded value.
        QTest::newRow("amount rounding to zero") << "FIXED_MINOR"
                                                 << "0.004"
                                                 << ""
                                                 << "NONE"
                                                 << "BRANCHES"
                                                 << QByteArray("Enter a positive discount amount.");
        // The cap "500" is typed and still goes out as null, and the blank value goes out as 0
        // without a warning, since neither has a meaning for free delivery.
        QTest::newRow("free delivery clears value and cap") << "FREE_DELIVERY"
                                                            << ""
                                                            << "500"
                                                            << "NONE"
                                                            << "BRANCHES"
                                                            << QByteArray(R"({"benefitValue":0,"maxDiscountMinor":null})");
        QTest::newRow("order sequence") << "PERCENT"
                                        << "10"
                                        << ""
                                        << "ORDER_SEQUENCE"
                                        << "BRANCHES"
                                        << QByteArray(R"({"triggerType":"ORDER_SEQUENCE","triggerValue":3})");
        // bodies() ticks two branches before it sets the scope, yet the list is sent empty: with
        // the tenant scope the ticks are left out of the body.
        QTest::newRow("tenant scope") << "PERCENT"
                                      << "10"
                                      << ""
                                      << "NONE"
                                      << "TENANT"
                                      << QByteArray(R"({"scope":{"applyToAllBranches":true,"brandId":null,"branchIds":[]}})");
        // The ids come out in the order they were ticked, "b-2" before "b-1", not sorted.
        QTest::newRow("branch scope") << "PERCENT"
                                      << "10"
                                      << ""
                                      << "NONE"
                                      << "BRANCHES"
                                      << QByteArray(R"({"scope":{"applyToAllBranches":false,"brandId":null,"branchIds":["b-2","b-1"]}})");
    }
    // Fills one model from the row and then compares either the warning or the body. The order
    // number "3" is typed in every row, so the rows with trigger NONE also prove that a leftover
    // number is sent as null.
    void bodies()
    {
        QFETCH(QString, benefitType);
        QFETCH(QString, value);
        QFETCH(QString, maxDiscount);
        QFETCH(QString, trigger);
        QFETCH(QString, scope);
        QFETCH(QByteArray, expected);
        RecordingEditorUi ui;
        PromotionalOfferEditorModel model(std::nullopt, editorMetadata(), {}, &ui);
        using F = PromotionalOfferEditorModel::Field;
        model.setText(F::name, QStringLiteral("  Weekend deal "));
        model.setText(F::promoCode, QStringLiteral(" weekend15 "));
        model.setText(F::maxDiscount, maxDiscount);
        model.setBenefitType(benefitType);
        model.setText(F::benefitValue, value);
        model.setTriggerType(trigger);
        model.setText(F::triggerValue, QStringLiteral("3"));
        model.toggleBranch(QStringLiteral("b-2"));
        model.toggleBranch(QStringLiteral("b-1"));
        model.setScopeType(scope);
        model.setStartsAt(localAt(2025, 3, 1, 12, 0));
        const std::optional<bj::object> body = model.payload();
        // The first character tells the two kinds of row apart: a brace means JSON to look for in
        // the body, anything else is the exact warning. In the warning case there must be no body
        // at all and no second warning.
        if (!expected.startsWith('{')) {
            QVERIFY2(!body, bodyText(body).constData());
            QCOMPARE(ui.warnings, QStringList{QString::fromUtf8(expected)});
            return;
        }
        QVERIFY2(body, qPrintable(ui.warnings.join(u'|')));
        const bj::object want = obj(expected);
        // Only the keys named in the row are compared here. Both sides are compared as written
        // JSON, so for the nested scope object the order of its keys counts as well.
        for (const auto &member : want)
            QCOMPARE(writeJson(body->at(member.key())), writeJson(member.value()));
        QCOMPARE(body->at("name").as_string(), "Weekend deal");
        // The typed " weekend15 " is trimmed and upper-cased on the way out.
        QCOMPARE(body->at("promoCode").as_string(), "WEEKEND15");
        // Noon local time is expected as 07:00 UTC, so the tests have to run in a zone five hours
        // ahead of UTC. In any other zone this line fails although the model is right.
        QCOMPARE(body->at("startsAt").as_string(), "2025-03-01T07:00:00.000Z");
        // Fields left empty are sent as explicit nulls, not left out; the key list below would
        // otherwise be shorter.
        QVERIFY(body->at("endsAt").is_null());
        QVERIFY(body->at("description").is_null());
        // Pins the full set of keys and their order. Adding, removing or moving a field in
        // payload() means changing this text too.
        QStringList keys;
        for (const auto &member : *body)
            keys.append(qstr(member.key()));
        QCOMPARE(keys.join(u','), QStringLiteral("name,description,promoCode,isActive,isAutoApply,startsAt,endsAt,priority,"
                                                 "triggerType,triggerValue,minSubtotalMinor,benefitType,benefitValue,"
                                                 "maxDiscountMinor,usageLimitPerCustomer,stackable,scope"));
    }

    // Walks one model through payload()'s stages: field errors first, then the checks across
    // fields one at a time, then a body. Field errors are read from the model, while the later
    // checks speak through the UI's warnings.
    void crossFieldWarningsAndFieldErrors()
    {
        RecordingEditorUi ui;
        PromotionalOfferEditorModel model(std::nullopt, editorMetadata(), {}, &ui);
        using F = PromotionalOfferEditorModel::Field;
        // Field checks first: nothing else is reported.
        model.setText(F::usageLimit, QStringLiteral("0"));
        QVERIFY(!model.payload());
        QCOMPARE(model.fieldErrors().value(F::name), QStringLiteral("This field is required."));
        QCOMPARE(model.fieldErrors().value(F::usageLimit), QStringLiteral("Enter a positive whole number."));
        QVERIFY(ui.warnings.isEmpty());
        model.setText(F::name, QStringLiteral("Lunch"));
        model.setText(F::usageLimit, QStringLiteral("2"));
        // Start and end are the same moment on purpose. With no branch ticked either, two checks
        // fail at once, which shows that the branch check comes before the date check. It also
        // settles that an equal end does not count as after the start.
        model.setStartsAt(localAt(2025, 3, 1, 12, 0));
        model.setEndsAt(localAt(2025, 3, 1, 12, 0));
        // Only the first failing check is told.
        QVERIFY(!model.payload());
        QCOMPARE(ui.warnings, QStringList{QStringLiteral("Select at least one branch.")});
        model.toggleBranch(QStringLiteral("b-1"));
        QVERIFY(!model.payload());
        QCOMPARE(ui.warnings.last(), QStringLiteral("End date must be after start date."));
        // Without an end date there is nothing to compare, so the offer is valid with just a
        // start. The successful payload() also leaves no field errors from the first attempt
        // behind.
        model.setEndsAt(std::nullopt);
        QVERIFY(model.payload());
        QVERIFY(model.fieldErrors().isEmpty());
        // An order number is checked only with its trigger.
        model.setTriggerType(QStringLiteral("ORDER_SEQUENCE"));
        QVERIFY(!model.payload());
        QCOMPARE(model.fieldErrors().value(F::triggerValue), QStringLiteral("Enter a positive whole number."));
    }

    // Covers a create and an edit through real requests to the fake back end. The PUT replies are
    // queued in order, 400 first and then 200, so the same model fails once and succeeds on its
    // second save.
    void saveOverTheBackEnd()
    {
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.backend.on("POST", kEditorOffersPath, FakeBackend::json(201, R"({"data":{"id":"o-9"}})"));
        f.backend.onSequence("PUT", kEditorOffersPath + "/o-1",
                             {FakeBackend::json(400, R"({"message":"Promo code already exists"})"),
                              FakeBackend::json(200, R"({"data":{"id":"o-1"}})")});
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        using F = PromotionalOfferEditorModel::Field;

        RecordingEditorUi created;
        PromotionalOfferEditorModel fresh(std::nullopt, editorMetadata(), {}, &created);
        fresh.setText(F::name, QStringLiteral("New"));
        // The tenant scope needs no ticked branch, so the name is the only other thing to fill in
        // before saving.
        fresh.setScopeType(QStringLiteral("TENANT"));
        runDetached(fresh.save(), "test");
        // No event loop has run since runDetached(), so save() must raise the flag before its
        // first wait. The reply can only come in while QTRY_COMPARE processes events.
        QVERIFY(fresh.isSaving());
        QTRY_COMPARE(created.closed, 1);
        QCOMPARE(f.backend.count("POST", kEditorOffersPath), 1);
        FakeBackend::RecordedRequest post;
        // Requests other than the save are recorded as well, so the loop picks out the POST; if
        // there were several, the last would win.
        for (const FakeBackend::RecordedRequest &request : f.backend.requests()) {
            if (request.method == "POST")
                post = request;
        }
        QCOMPARE(obj(post.body).at("name").as_string(), "New");
        QCOMPARE(post.header("authorization"), QByteArray("Bearer tok-t-1"));

        // A failure keeps every value and lets the user try again.
        RecordingEditorUi edited;
        PromotionalOffer offer = PromotionalOffer::fromMap(obj(R"({"id":"o-1","name":"Lunch","applyToAllBranches":true,"benefitValue":10})"));
        PromotionalOfferEditorModel existing(offer, editorMetadata(), {}, &edited);
        existing.setText(F::promoCode, QStringLiteral("dup"));
        runDetached(existing.save(), "test");
        // The UI gets the status code in brackets followed by the message from the reply body.
        QTRY_COMPARE(edited.errors, QStringList{QStringLiteral("[400] Promo code already exists")});
        QVERIFY(!existing.isSaving());
        QCOMPARE(existing.text(F::promoCode), QStringLiteral("dup"));
        QCOMPARE(edited.closed, 0);
        runDetached(existing.save(), "test");
        QTRY_COMPARE(edited.closed, 1);
        // Both attempts have to reach the back end: the refused one and the one after it.
        QCOMPARE(f.backend.count("PUT", QByteArray(kEditorOffersPath + "/o-1")), 2);
    }

    // Two ways a save ends without closing the editor: no session to send it with, and a model
    // that is gone before the reply comes.
    void backDuringSaveAndBlankToken()
    {
        using F = PromotionalOfferEditorModel::Field;
        {
            // Nobody signed in: no token, no request.
            OrderServicesFixture f;
            f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
            RecordingEditorUi signedOut;
            PromotionalOfferEditorModel early(std::nullopt, editorMetadata(), {}, &signedOut);
            early.setText(F::name, QStringLiteral("X"));
            early.setScopeType(QStringLiteral("TENANT"));
            runDetached(early.save(), "test");
            QTRY_COMPARE(signedOut.errors, QStringList{QStringLiteral("Session expired. Please login again.")});
            QCOMPARE(f.backend.count("POST", kEditorOffersPath), 0);
        }
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        FakeBackend::Reply slow = FakeBackend::json(201, R"({"data":{"id":"o-9"}})");
        // The reply is held back long enough for the model to be deleted while its save is still
        // waiting.
        slow.delayMs = 200;
        f.backend.on("POST", kEditorOffersPath, slow);
        RecordingEditorUi left;
        // Created on the heap so that it can be deleted in the middle of the save. The detached
        // coroutine outlives the object, so after dispose() it must not touch the model or the UI.
        auto *model = new PromotionalOfferEditorModel(std::nullopt, editorMetadata(), {}, &left);
        model->setText(F::name, QStringLiteral("X"));
        model->setScopeType(QStringLiteral("TENANT"));
        runDetached(model->save(), "test");
        // The page goes: the save still reaches the back end, its result is dropped.
        model->dispose();
        delete model;
        QTRY_COMPARE(f.backend.count("POST", kEditorOffersPath), 1);
        // 300 ms is longer than the 200 ms delay, and events keep running during the wait. The
        // reply has its chance to arrive, so an untouched recorder shows that the result was
        // dropped, not that it was still on its way.
        QTest::qWait(300);
        QCOMPARE(left.closed, 0);
        QVERIFY(left.errors.isEmpty());
    }

    // Replaces both dialogs with coroutines that note what they were asked and answer at once, so
    // pickDateTime() can run to its end with no dialog open.
    void pickersOpenOnTheRangeAndTheDial()
    {
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        RiderDatePickerRequest asked;
        std::optional<QDate> answer = QDate(2031, 2, 3);
        // The lambda holds references to locals of this function. It reads answer on each call,
        // which lets the reset further down act as a cancelled dialog, and it is also why both
        // overrides are cleared before the function ends.
        setRiderDatePickerOverride([&](QWidget *, RiderDatePickerRequest request) -> QCoro::Task<std::optional<QDate>> {
            asked = request;
            co_return answer;
        });
        QString timeTitle;
        // Starts as typed so that the later check for dial proves the page passed the mode on.
        ScheduleTimeEntryMode mode = ScheduleTimeEntryMode::typed;
        QTime initialTime;
        setScheduleTimePickerOverride(
            [&](QWidget *, QString title, QTime initial, ScheduleTimeEntryMode entry) -> QCoro::Task<std::optional<QTime>> {
                timeTitle = title;
                initialTime = initial;
                mode = entry;
                co_return QTime(18, 45, 30);
            });
        PromotionalOfferEditor page(std::nullopt, editorMetadata(), {});
        // Uses the fixture's clock, the one the range is expected to follow, rather than asking
        // the system for the date.
        const QDate today = f.clock.nowDateTime().toLocalTime().date();
        // An old start: the picker opens on the first selectable day, the range stays.
        const std::optional<QDateTime> picked = runTask(page.pickDateTime(QDateTime(QDate(2001, 5, 6), QTime(7, 15))));
        // The range runs from 1 January of last year to 1 January ten years ahead. In 2025, for
        // example, that is 2024-01-01 to 2035-01-01, so a start in 2001 lies before it and the
        // initial date moves to the first day, while the time 7:15 is kept.
        QCOMPARE(asked.firstDate, QDate(today.year() - 1, 1, 1));
        QCOMPARE(asked.lastDate, QDate(today.year() + 10, 1, 1));
        QCOMPARE(asked.initialDate, asked.firstDate);
        QCOMPARE(asked.title, QStringLiteral("Select date"));
        QVERIFY(asked.subtitle.isEmpty());
        QCOMPARE(timeTitle, QStringLiteral("Select time"));
        QCOMPARE(initialTime, QTime(7, 15));
        QCOMPARE(mode, ScheduleTimeEntryMode::dial);
        // The time picker answers 18:45:30 and the result has 18:45, so the seconds are cut off
        // when date and time are joined.
        QCOMPARE(picked, std::optional<QDateTime>(QDateTime(QDate(2031, 2, 3), QTime(18, 45))));
        answer.reset();
        // A cancelled date picker ends the whole pick with no value, even though the time picker
        // would still have answered.
        QCOMPARE(runTask(page.pickDateTime(std::nullopt)), std::nullopt);
        setRiderDatePickerOverride({});
        setScheduleTimePickerOverride({});
    }

    // The whole branch row ticks and unticks, its texts and padding included, not only the box.
    void branchTileTicksWherePressed_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("branch name") << "name";
        QTest::newRow("address") << "address";
        QTest::newRow("padding at the right") << "padding";
        QTest::newRow("tick box") << "box";
    }
    // Presses the same spot twice and expects the branch to be ticked and then unticked. One press
    // must toggle once: if the box and the row around it both reacted, the branch would be back
    // where it started.
    void branchTileTicksWherePressed()
    {
        QFETCH(QString, where);
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        FormFactorRules::setForced(FormFactor::desktop);
        PromotionalOfferEditor page(std::nullopt, editorMetadata(), {editorBranch("b-1", "Clifton"), editorBranch("b-2", "DHA Phase 6")});
        page.model()->setScopeType(QStringLiteral("BRANCHES"));
        page.resize(1300, 1500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *tile = nullptr;
        // Looks the tile up again on every retry, since it may not exist or be visible yet when
        // the window appears. The assignment inside the check keeps the pointer for the lines
        // below.
        QTRY_VERIFY((tile = page.findChild<QWidget *>(QStringLiteral("offer-branch-b-2"))) && tile->isVisible());
        QWidget *target = tile->findChild<QWidget *>(QStringLiteral("offer-branch-check"));
        QPoint at = target->rect().center();
        if (where == u"padding") {
            target = tile;
            // Four pixels from the right edge at mid-height lies on the tile itself, beside its
            // labels.
            at = QPoint(tile->width() - 4, tile->height() / 2);
        } else if (where != u"box") {
            target = tile->findChild<QLabel *>(where == u"name" ? QStringLiteral("offer-branch-name") : QStringLiteral("offer-branch-address"));
            QVERIFY(target && target->isVisible());
            at = target->rect().center();
        }
        // The event goes straight to the chosen widget, not to whatever lies under the mouse. A
        // press on a label therefore only counts if it is passed on to the tile.
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        // The model must know about the tick at once, while the box is checked with retries
        // because the view may follow a moment later.
        QCOMPARE(page.model()->branchIds(), QList<QString>{QStringLiteral("b-2")});
        QTRY_VERIFY(tile->findChild<QCheckBox *>(QStringLiteral("offer-branch-check"))->isChecked());
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QVERIFY(page.model()->branchIds().isEmpty());
    }

    // One size on each side of the width of 1000 where the page switches layout. The narrow one is
    // taller to leave room for the sections stacked below each other.
    void render_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1300, 1500);
        QTest::newRow("narrow") << QSize(700, 2600);
    }
    // Fills the page with sample values, checks which layout it chose and saves a picture under a
    // name for that layout. The picture is not compared with anything here.
    void render()
    {
        QFETCH(QSize, size);
        OrderServicesFixture f;
        f.backend.on("GET", "/api/v1/menu/branches/me", FakeBackend::json(200, R"({"branches":[]})"));
        f.backend.on("GET", "/api/v1/menu/brands", FakeBackend::json(200, R"({"content":[]})"));
        f.restoreSession(QStringLiteral("u-1"), QStringLiteral("TENANT_OWNER"), QStringLiteral("t-1"));
        FormFactorRules::setForced(FormFactor::desktop);
        PromotionalOfferEditor page(std::nullopt, editorMetadata(),
                                    {editorBranch("b-1", "Clifton"), editorBranch("b-2", "DHA Phase 6")});
        using F = PromotionalOfferEditorModel::Field;
        page.model()->setText(F::name, QStringLiteral("Weekend feast"));
        page.model()->setText(F::promoCode, QStringLiteral("weekend15"));
        page.model()->setText(F::description, QStringLiteral("15% off every family platter this weekend."));
        page.model()->toggleBranch(QStringLiteral("b-1"));
        page.model()->setStartsAt(localAt(2025, 6, 1, 9, 0));
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The layout follows the resize, which may be handled only once events run, hence the
        // retries.
        QTRY_COMPARE(page.isWide(), size.width() >= 1000);
        // A short pause lets pending layout and paint events finish before the picture is taken.
        QTest::qWait(50);
        saveScreenshot(&page, QStringLiteral("offers/editor-%1").arg(size.width() >= 1000 ? "wide" : "narrow"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class is complete; without it the slots would have no meta-object to run them from.
KORVELIN_TEST(OfferEditorTest)
#include "offer_editor_test.moc"

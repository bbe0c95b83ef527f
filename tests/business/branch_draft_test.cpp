/*
 * Checks how a branch draft, a JSON object of mostly text fields, is validated and turned into the
 * object to be sent. Each data row lays a few changed members over one valid base draft, so a row
 * fails or passes because of what it changes. The outcome is either a BranchDraftFormatError with
 * an exact message or a result whose named member must have an exact JSON text. In both cases the
 * draft passed in has to come out unchanged.
 */
#include "support/test_registry.h"

#include "models/business_branch_draft.h"
#include "utils/json/json.h"

#include <QTest>

namespace {

// Valid, but untidy on purpose: texts have blanks around them, coordinates and radius are texts
// instead of numbers, and tenantId is a member that must not reach the result.
const QByteArray kDraftBase = R"({"tenantId":"t-9","name":" Gulberg ","address":" 12 Main Boulevard ",)"
                              R"("phone":" +92 (300) 123-4567 ","email":"gulberg@copper.example","latitude":"31.5",)"
                              R"("longitude":" 74 ","deliveryRadiusKm":"6.0","minimumOrderValueOverride":null,)"
                              R"("brandId":"brand-a","deliveryEnabled":true,"pickupEnabled":true,"active":true})";

// Stops the whole run on text that doesn't parse or isn't an object, since a broken row would
// otherwise test something other than its name says.
bj::object draftObject(const QByteArray &json)
{
    const auto v = parseJson(json);
    if (!v || !v->is_object())
        qFatal("bad draft JSON: %s", json.constData());
    return v->as_object();
}

} // namespace

class BranchDraftTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalisesInKeyOrder();
    void validate_data();
    void validate();
};

// Compares the written JSON, so member order and the spelling of numbers count too: " 74 " has to
// become 74, while "6.0" stays 6.0. A change in the order of the keys fails here even if the
// values are right.
void BranchDraftTest::normalisesInKeyOrder()
{
    const bj::object draft = draftObject(kDraftBase);
    const bj::object result = BusinessBranchDraft::validate(draft, true);
    QCOMPARE(writeJson(result),
             QByteArray(R"({"name":"Gulberg","address":"12 Main Boulevard","phone":"+92 (300) 123-4567",)"
                        R"("email":"gulberg@copper.example","latitude":31.5,"longitude":74,"deliveryRadiusKm":6.0,)"
                        R"("minimumOrderValueOverride":null,"brandId":"brand-a","deliveryEnabled":true,)"
                        R"("pickupEnabled":true,"active":true})"));
    // Validation may not trim or convert in place; the base text is parsed again to have something
    // untouched to compare with.
    QCOMPARE(writeJson(draft), writeJson(draftObject(kDraftBase)));
}

// A row gives either an error or a key with its value. Rows with an error leave key and value
// empty, because no result exists to look into.
void BranchDraftTest::validate_data()
{
    QTest::addColumn<QByteArray>("changes"); // members set on the base draft
    QTest::addColumn<bool>("brandRequired");
    QTest::addColumn<QString>("error");    // empty: passes
    QTest::addColumn<QByteArray>("key");   // checked member of the result
    QTest::addColumn<QByteArray>("value"); // its JSON text

    const QByteArray name255 = "{\"name\":\"" + QByteArray(255, 'n') + "\"}";
    const QByteArray name256 = "{\"name\":\"" + QByteArray(256, 'n') + "\"}";
    // 7 digits and 44 blanks make 51 characters, but 7 after trimming. The row passes only if the
    // length is measured on the trimmed text.
    const QByteArray phone51 = "{\"phone\":\"1234567" + QByteArray(44, ' ') + "\"}";
    // 8 digits, a blank and 42 hyphens make 51 characters that trimming can't shorten. The digit
    // count alone would be acceptable, so it is the length that gets this one refused.
    const QByteArray phoneLong = "{\"phone\":\"12345678 " + QByteArray(42, '-') + "\"}";

    // clang-format off
    QTest::newRow("blank name reported before later blanks") << QByteArray(R"({"name":"  ","phone":"","email":""})") << false << "name is required." << QByteArray() << QByteArray();
    QTest::newRow("null address counts as empty") << QByteArray(R"({"address":null})") << false << "address is required." << QByteArray() << QByteArray();
    // An empty text is reported as missing and not as an invalid address, so the check for
    // presence comes before the one for format.
    QTest::newRow("absent email") << QByteArray(R"({"email":""})") << false << "email is required." << QByteArray() << QByteArray();
    QTest::newRow("number as name becomes its text") << QByteArray(R"({"name":12})") << false << "" << QByteArray("name") << QByteArray(R"("12")");
    QTest::newRow("name of 255 passes") << name255 << false << "" << QByteArray("active") << QByteArray("true");
    QTest::newRow("name of 256 refused") << name256 << false << "Name, phone or email is too long." << QByteArray() << QByteArray();
    QTest::newRow("phone of 51 after trim refused") << phoneLong << false << "Name, phone or email is too long." << QByteArray() << QByteArray();
    QTest::newRow("trailing blanks trimmed before the length") << phone51 << false << "" << QByteArray("phone") << QByteArray(R"("1234567")");
    QTest::newRow("email with a blank") << QByteArray(R"({"email":"a b@c.de"})") << false << "Enter a valid email address." << QByteArray() << QByteArray();
    // The bytes C2 A0 are the no-break space in UTF-8. The literal is split after them because the
    // b that follows is a hex digit and would be read as part of the escape.
    QTest::newRow("email with a no-break space") << QByteArray("{\"email\":\"a\xC2\xA0" "b@c.de\"}") << false << "Enter a valid email address." << QByteArray() << QByteArray();
    QTest::newRow("email without a dot after @") << QByteArray(R"({"email":"a@cde"})") << false << "Enter a valid email address." << QByteArray() << QByteArray();
    // In a raw string the \n stays two characters; the JSON parser turns it into the line break.
    QTest::newRow("email with a line break inside") << QByteArray(R"({"email":"a@c.de\nx"})") << false << "Enter a valid email address." << QByteArray() << QByteArray();
    // Only digits count towards the length of a number: 12-34-56 has 6 and fails, the base phone
    // has 12, and the next row has 15 and passes despite its plus sign and blanks.
    QTest::newRow("phone of 6 digits") << QByteArray(R"({"phone":"12-34-56"})") << false << "Enter a valid contact number." << QByteArray() << QByteArray();
    QTest::newRow("phone of 15 digits") << QByteArray(R"({"phone":"+123 456 789 012 345"})") << false << "" << QByteArray("phone") << QByteArray(R"("+123 456 789 012 345")");
    QTest::newRow("phone of 16 digits") << QByteArray(R"({"phone":"1234567890123456"})") << false << "Enter a valid contact number." << QByteArray() << QByteArray();
    // Seven digits by Unicode, which would be enough, but they are not ASCII digits and have to be
    // refused.
    QTest::newRow("phone in Arabic-Indic digits") << QByteArray("{\"phone\":\"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\"}") << false << "Enter a valid contact number." << QByteArray() << QByteArray();
    QTest::newRow("phone with a dot") << QByteArray(R"({"phone":"300.1234567"})") << false << "Enter a valid contact number." << QByteArray() << QByteArray();
    QTest::newRow("latitude 90") << QByteArray(R"({"latitude":"90"})") << false << "" << QByteArray("latitude") << QByteArray("90");
    QTest::newRow("latitude 90.0001") << QByteArray(R"({"latitude":"90.0001"})") << false << "Enter a valid latitude." << QByteArray() << QByteArray();
    // Comparisons with NaN are false, so a check that merely looks for values below -90 or above
    // 90 would let it through.
    QTest::newRow("latitude nan") << QByteArray(R"({"latitude":"nan"})") << false << "Enter a valid latitude." << QByteArray() << QByteArray();
    QTest::newRow("latitude stored as a number") << QByteArray(R"({"latitude":-12.25})") << false << "" << QByteArray("latitude") << QByteArray("-12.25");
    QTest::newRow("longitude -180") << QByteArray(R"({"longitude":"-180"})") << false << "" << QByteArray("longitude") << QByteArray("-180");
    QTest::newRow("longitude 180.5") << QByteArray(R"({"longitude":"180.5"})") << false << "Enter a valid longitude." << QByteArray() << QByteArray();
    QTest::newRow("longitude inf") << QByteArray(R"({"longitude":"inf"})") << false << "Enter a valid longitude." << QByteArray() << QByteArray();
    QTest::newRow("longitude blank") << QByteArray(R"({"longitude":""})") << false << "Enter a valid longitude." << QByteArray() << QByteArray();
    // The lower bound itself is excluded: 0 is refused, 0.5 in the next row passes.
    QTest::newRow("radius 0") << QByteArray(R"({"deliveryRadiusKm":"0"})") << false << "Enter a valid deliveryRadiusKm." << QByteArray() << QByteArray();
    QTest::newRow("radius 0.5") << QByteArray(R"({"deliveryRadiusKm":"0.5"})") << false << "" << QByteArray("deliveryRadiusKm") << QByteArray("0.5");
    QTest::newRow("radius 12 stays an integer") << QByteArray(R"({"deliveryRadiusKm":"12"})") << false << "" << QByteArray("deliveryRadiusKm") << QByteArray("12");
    QTest::newRow("radius 12.5 a decimal") << QByteArray(R"({"deliveryRadiusKm":"12.5"})") << false << "" << QByteArray("deliveryRadiusKm") << QByteArray("12.5");
    // Too large for a double, whose range ends near 1.8e308, so it can't be accepted as a finite
    // radius.
    QTest::newRow("radius 1e400") << QByteArray(R"({"deliveryRadiusKm":"1e400"})") << false << "Enter a valid deliveryRadiusKm." << QByteArray() << QByteArray();
    QTest::newRow("brand required without brand") << QByteArray(R"({"brandId":null})") << true << "Select a business first." << QByteArray() << QByteArray();
    QTest::newRow("brand required with blank brand") << QByteArray(R"({"brandId":"  "})") << true << "Select a business first." << QByteArray() << QByteArray();
    // The same draft fails two rows above when a brand is required; here the null is passed on to
    // the result.
    QTest::newRow("no brand when not required") << QByteArray(R"({"brandId":null})") << false << "" << QByteArray("brandId") << QByteArray("null");
    QTest::newRow("delivery and pickup off") << QByteArray(R"({"deliveryEnabled":false,"pickupEnabled":false})") << false << "Enable delivery or pickup." << QByteArray() << QByteArray();
    QTest::newRow("pickup only") << QByteArray(R"({"deliveryEnabled":false})") << false << "" << QByteArray("pickupEnabled") << QByteArray("true");
    QTest::newRow("delivery only") << QByteArray(R"({"pickupEnabled":false})") << false << "" << QByteArray("deliveryEnabled") << QByteArray("true");
    QTest::newRow("minimum null stays null") << QByteArray(R"({"minimumOrderValueOverride":null})") << false << "" << QByteArray("minimumOrderValueOverride") << QByteArray("null");
    // 0 and null are different answers: 0 is kept as a number and null stays null, so neither may
    // be folded into the other.
    QTest::newRow("minimum 0 disables") << QByteArray(R"({"minimumOrderValueOverride":"0"})") << false << "" << QByteArray("minimumOrderValueOverride") << QByteArray("0");
    // The upper bound is included. One hundredth more, in the next row, is refused.
    QTest::newRow("minimum at the top") << QByteArray(R"({"minimumOrderValueOverride":"21474836.47"})") << false << "" << QByteArray("minimumOrderValueOverride") << QByteArray("21474836.47");
    QTest::newRow("minimum over the top") << QByteArray(R"({"minimumOrderValueOverride":"21474836.48"})") << false << "Enter a minimum between 0 and 21474836.47." << QByteArray() << QByteArray();
    QTest::newRow("minimum negative") << QByteArray(R"({"minimumOrderValueOverride":"-1"})") << false << "Enter a minimum between 0 and 21474836.47." << QByteArray() << QByteArray();
    QTest::newRow("minimum not a number") << QByteArray(R"({"minimumOrderValueOverride":"abc"})") << false << "Enter a minimum between 0 and 21474836.47." << QByteArray() << QByteArray();
    // clang-format on
}

void BranchDraftTest::validate()
{
    QFETCH(QByteArray, changes);
    QFETCH(bool, brandRequired);
    QFETCH(QString, error);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);

    bj::object draft = draftObject(kDraftBase);
    // Replaces members of the base one by one; {"name":12} swaps the name and leaves the phone,
    // email and other members valid.
    for (const auto &member : draftObject(changes))
        draft[member.key()] = member.value();
    const QByteArray before = writeJson(draft);
    try {
        const bj::object result = BusinessBranchDraft::validate(draft, brandRequired);
        // Reaching this line means nothing was thrown, so a row that expects an error fails here
        // and names the message that was missed.
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("passed, expected: ") + error));
        QVERIFY(!result.contains("tenantId"));
        // Gives null for a key that isn't in the result, hence the check before the value is
        // written.
        const bj::value *checked = result.if_contains(std::string_view(key.constData(), key.size()));
        QVERIFY(checked);
        QCOMPARE(writeJson(*checked), value);
    } catch (const BranchDraftFormatError &e) {
        // Also catches a row that should have passed: its expected error is empty and can't equal
        // a real message.
        QCOMPARE(e.message(), error);
    }
    // Runs after success and after a thrown error, so a draft half changed before the throw is
    // noticed as well.
    QCOMPARE(writeJson(draft), before);
}

#include "branch_draft_test.moc"
KORVELIN_TEST(BranchDraftTest)

/*
 * Checks the rules of the rider account form as plain function calls, with no backend or widgets.
 * Tables feed single inputs to the phone, username and password checks, where an empty optional
 * means no error. The comparison of one field before and after an edit has its own table, and the
 * last test runs a whole form through the update payload, which should carry only what the user
 * really changed.
 */
#include "support/test_registry.h"

#include "utils/rider_account_form.h"

#include <QTest>

namespace {

using OptText = std::optional<QString>;

// Dereferences the parse result without a check, so the text has to be valid JSON.
bj::value riderFormJson(const char *text)
{
    return *parseJson(QByteArrayView(text));
}

} // namespace

class RiderAccountFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void phones_data();
    void phones();
    void usernames_data();
    void usernames();
    void passwords_data();
    void passwords();
    void fieldChanged_data();
    void fieldChanged();
    void updatePayloadSendsOnlyRealChanges();
};

// In each row exactly one of the two results is set: a number that normalizes has no error, and
// one with an error has no normalized form.
void RiderAccountFormTest::phones_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<OptText>("normalized");
    QTest::addColumn<OptText>("error");
    const OptText invalid = QStringLiteral("Enter a valid phone, e.g. 03001234567 or +923001234567.");
    const OptText pk = QStringLiteral("+923001234567");
    // Dropping the separators leaves 03001234567, and the leading 0 is then replaced by +92.
    QTest::newRow("local with separators") << QStringLiteral("0300-123 4567") << pk << OptText();
    QTest::newRow("country code without plus") << QStringLiteral("923001234567") << pk << OptText();
    // A number with its own plus keeps its country code. Only the spaces go, inside as well as at
    // both ends.
    QTest::newRow("international keeps plus") << QStringLiteral(" +44 20 7946 0958 ") << OptText(QStringLiteral("+442079460958")) << OptText();
    // These two spaces are outside ASCII, so stripping only the plain space would leave the number
    // invalid.
    QTest::newRow("no-break and ideographic spaces") << QStringLiteral("0300\u00A0123\u30004567") << pk << OptText();
    QTest::newRow("short local") << QStringLiteral("03001234") << OptText() << invalid;
    // Without this rule 00 would be read as an international prefix and the number would be
    // accepted as +923001234567.
    QTest::newRow("double zero is not a prefix here") << QStringLiteral("00923001234567") << OptText() << invalid;
    QTest::newRow("letters") << QStringLiteral("0300abc4567") << OptText() << invalid;
    QTest::newRow("blank") << QStringLiteral("   ") << OptText() << OptText(QStringLiteral("Phone is required."));
}

void RiderAccountFormTest::phones()
{
    QFETCH(QString, phone);
    QFETCH(OptText, normalized);
    QFETCH(OptText, error);
    QCOMPARE(RiderAccountForm::normalizedPhone(phone), normalized);
    QCOMPARE(RiderAccountForm::phoneError(phone), error);
}

void RiderAccountFormTest::usernames_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<OptText>("error");
    const OptText shape = QStringLiteral(
        "Start with a letter or digit; use letters, digits, . _ @ + or -, with at least one letter.");
    QTest::newRow("mixed after a letter") << QStringLiteral("a1.b+c@d-e_f") << OptText();
    // Surrounding blanks are ignored, otherwise the leading space would break the rule for the
    // first character.
    QTest::newRow("digit first with a letter") << QStringLiteral(" 7ali ") << OptText();
    QTest::newRow("digits only") << QStringLiteral("12345") << shape;
    QTest::newRow("underscore first") << QStringLiteral("_ali") << shape;
    // The last character is a letter in Unicode, but only ASCII letters are allowed.
    QTest::newRow("non-ASCII letter") << QStringLiteral("al\u00EF") << shape;
    QTest::newRow("blank") << QStringLiteral("  ") << OptText(QStringLiteral("User ID is required."));
    // The limit is inclusive: 255 characters pass and 256 do not.
    QTest::newRow("255") << QString(255, u'a') << OptText();
    QTest::newRow("256") << QString(256, u'a') << OptText(QStringLiteral("Use at most 255 characters."));
}

void RiderAccountFormTest::usernames()
{
    QFETCH(QString, username);
    QFETCH(OptText, error);
    QCOMPARE(RiderAccountForm::usernameError(username), error);
}

void RiderAccountFormTest::passwords_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("required");
    QTest::addColumn<OptText>("error");
    // One code point that takes two UTF-16 units and four UTF-8 bytes, so the rows below can tell
    // the three ways of counting apart.
    const QString fourBytes = QStringLiteral("\U0001F600");
    // An empty password is an error only when one is required. When editing it means no change.
    QTest::newRow("empty when editing keeps the old") << QString() << false << OptText();
    QTest::newRow("empty when creating") << QString() << true << OptText(QStringLiteral("Password is required."));
    // Eight blanks would meet the minimum length, but they count as a missing password even where
    // an empty one is allowed.
    QTest::newRow("blanks only") << QStringLiteral("        ") << false << OptText(QStringLiteral("Password is required."));
    // Trimmed, this would be 7 characters and too short. It passes because the outer blanks are
    // part of the password.
    QTest::newRow("eight with blanks") << QStringLiteral(" ab cd e ") << true << OptText();
    QTest::newRow("seven") << QStringLiteral("abcdefg") << true << OptText(QStringLiteral("Use at least 8 characters."));
    // Four code points of two UTF-16 units each: short, although size() says 8.
    QTest::newRow("code points, not units") << fourBytes.repeated(4) << true
                                            << OptText(QStringLiteral("Use at least 8 characters."));
    // 18 times 4 bytes is exactly 72, which is still allowed, and 19 times 4 is 76, which is not.
    QTest::newRow("72 bytes") << fourBytes.repeated(18) << true << OptText();
    QTest::newRow("76 bytes") << fourBytes.repeated(19) << true
                              << OptText(QStringLiteral("Password must not exceed 72 UTF-8 bytes."));
}

void RiderAccountFormTest::passwords()
{
    QFETCH(QString, password);
    QFETCH(bool, required);
    QFETCH(OptText, error);
    QCOMPARE(RiderAccountForm::passwordError(password, required), error);
}

// The before and after columns hold JSON text. An empty before stands for a field that was
// missing, which is not the same as JSON null.
void RiderAccountFormTest::fieldChanged_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("changed");
    QTest::newRow("user ID letter case") << QStringLiteral("username") << QByteArray("\"Ali.K\"") << QByteArray("\" ali.k \"") << false;
    // A missing user ID and an empty one count as equal, so an untouched blank field is not sent.
    QTest::newRow("user ID missing before") << QStringLiteral("username") << QByteArray() << QByteArray("\"\"") << false;
    QTest::newRow("user ID renamed") << QStringLiteral("username") << QByteArray("\"ali\"") << QByteArray("\"ali2\"") << true;
    QTest::newRow("phone local vs +92") << QStringLiteral("phone") << QByteArray("\"03001234567\"") << QByteArray("\"+92 300 1234567\"") << false;
    // Neither side can be normalized as a phone, so what remains to compare is the text without
    // its outer blanks.
    QTest::newRow("invalid phone kept") << QStringLiteral("phone") << QByteArray("\"12\"") << QByteArray("\" 12 \"") << false;
    QTest::newRow("phone changed") << QStringLiteral("phone") << QByteArray("\"03001234567\"") << QByteArray("\"03001234568\"") << true;
    // One side parses as an integer and the other as a floating-point number, so comparing the
    // JSON values by kind would report a change.
    QTest::newRow("number by value") << QStringLiteral("dailySalaryMinor") << QByteArray("250") << QByteArray("250.0") << false;
    QTest::newRow("number changed") << QStringLiteral("dailySalaryMinor") << QByteArray("250") << QByteArray("300") << true;
    // Null means no salary was set and zero is a salary of nothing, so moving between them is a
    // real change.
    QTest::newRow("null vs zero") << QStringLiteral("dailySalaryMinor") << QByteArray("null") << QByteArray("0") << true;
    QTest::newRow("name case matters") << QStringLiteral("fullName") << QByteArray("\"Ali\"") << QByteArray("\"ali\"") << true;
}

void RiderAccountFormTest::fieldChanged()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, changed);
    const std::optional<bj::value> old = before.isEmpty() ? std::nullopt : parseJson(before);
    const bj::value now = *parseJson(after);
    // A missing old value is passed as a null pointer. Otherwise the pointer refers to the local
    // above, which lives through the call.
    QCOMPARE(RiderAccountForm::fieldChanged(key.toStdString(), old ? &*old : nullptr, now), changed);
}

void RiderAccountFormTest::updatePayloadSendsOnlyRealChanges()
{
    const bj::value initial = riderFormJson(
        R"({"fullName":"Ali","phone":"03001234567","username":"Ali","vehicleType":"Bike","vehicleNumber":"",)"
        R"("fixedCommissionMinor":5000,"distanceCommissionMinorPerKm":null,"dailySalaryMinor":100000})");
    // Case-only user ID, same phone in another form, a cleared commission and a new salary.
    const bj::value values = riderFormJson(
        R"({"fullName":"Ali Khan","phone":"+923001234567","username":"ali","vehicleType":"Bike","vehicleNumber":"",)"
        R"("fixedCommissionMinor":null,"distanceCommissionMinorPerKm":null,"dailySalaryMinor":120000})");
    // Name and salary differ and are sent. Phone and user ID are equal once normalized. The
    // commission cleared from 5000 to null is left out of the body as well. The password goes out
    // as typed, with its blanks.
    const bj::object body = RiderAccountForm::updatePayload(values.as_object(), initial.as_object(), QStringLiteral(" secret pw "));
    // Comparing the written text also fixes the order of the members, with the password last.
    QCOMPARE(QString::fromUtf8(writeJson(body)),
             QStringLiteral(R"({"fullName":"Ali Khan","dailySalaryMinor":120000,"password":" secret pw "})"));
    // Equal forms and an empty password give an empty body, which tells a caller that there is
    // nothing to send.
    QVERIFY(RiderAccountForm::updatePayload(initial.as_object(), initial.as_object(), QString()).empty());
}

KORVELIN_TEST(RiderAccountFormTest)
#include "rider_account_form_test.moc"

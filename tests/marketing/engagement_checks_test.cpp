/*
 * Pins down the input checks for WhatsApp numbers, headlines, notification presets, Meta tracking
 * settings and broadcasts, along with the exact message each one gives. Each table row feeds a
 * static check, and the thrown message or "ok" is compared with the expected text. Many rows break
 * two rules at once, so they fix the order in which the rules are tried as well as the rules
 * themselves. The last test covers the shape and uniqueness of broadcast request ids. No backend
 * or session is needed, and rows don't depend on each other.
 */
#include "support/test_registry.h"

#include "marketing_fixture.h"

#include "models/marketing_format_error.h"
#include "services/marketing/broadcast_notification_service.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/helper/random_uuid.h"

#include <QRegularExpression>
#include <QTest>

using namespace marketing_test;

namespace {

// The message a check raises, or "ok".
template<class F>
QString checkOutcome(F check)
{
    // Only the format error counts as an outcome. An exception of another type escapes and fails
    // the test rather than being mistaken for a validation message.
    try {
        check();
        return QStringLiteral("ok");
    } catch (const MarketingFormatError &e) {
        return e.message();
    }
}

// Builds strings of an exact length for the limit rows; a count of zero or less gives an empty
// string. The unit matters for byte limits: 1400 times "é" is 1400 characters but 2800 UTF-8
// bytes.
QString repeated(QStringView unit, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

// Given when the typed text has the wrong shape: too long, a character that isn't allowed or a
// plus sign in the middle. The next message is for text of the right shape whose digits don't make
// a usable number.
const QString kBadNumber = QStringLiteral("Enter an international WhatsApp number, such as +923001234567.");
const QString kBadDigits = QStringLiteral("Use a country code and 8–15 digits, without a leading zero.");
const QString kTimeMessage = QStringLiteral("Choose a valid time.");
const QString kDaysMessage = QStringLiteral("Select one day for weekly, or one or more for selected days.");
const QString kBroadcastLengths = QStringLiteral("Enter a title (up to 200 characters) and message (up to 2000 characters).");
// Presets have the same 3000-byte limit but word it differently, so their rows spell out their own
// message and can't share this one.
const QString kBroadcastBytes = QStringLiteral("Title and message together exceed 3000 UTF-8 bytes. Shorten the message.");

} // namespace

class EngagementChecksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatsApp_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("blank") << "   " << "";
        // Spaces, brackets and hyphens are removed and the plus is kept, leaving 12 digits.
        QTest::newRow("grouped with country code") << " +92 (300) 123-4567 " << "+923001234567";
        // A plus and 50 digits make 51 characters. The digit count is wrong too, so getting the
        // shape message proves that length is tested before digits are counted.
        QTest::newRow("51 characters, checked first") << QString(u'+' + repeated(u"1", 50)) << kBadNumber;
        // One plus, 40 spaces and 9 digits make exactly 50 characters. The length limit applies to
        // the text as typed, while the 8 to 15 range applies to the digits left after cleaning.
        QTest::newRow("50 characters pass the shape") << QString(u'+' + repeated(u" ", 40) + u"923001234") << "+923001234";
        QTest::newRow("letter") << "+92300123456a" << kBadNumber;
        QTest::newRow("plus inside") << "92+3001234567" << kBadNumber;
        // These are digits to Unicode, so a check built on QChar::isDigit would accept them. Only
        // ASCII digits may pass.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("+٩٢٣٠٠١٢٣٤٥٦٧") << kBadNumber;
        // Eleven digits are within range, so the leading zero alone causes the refusal.
        QTest::newRow("leading zero, no country code") << "03001234567" << kBadDigits;
        QTest::newRow("00 prefix") << "00923001234567" << kBadDigits;
        QTest::newRow("7 digits") << "+1234567" << kBadDigits;
        QTest::newRow("8 digits") << "+12345678" << "+12345678";
        QTest::newRow("15 digits") << "+123456789012345" << "+123456789012345";
        QTest::newRow("16 digits") << "+1234567890123456" << kBadDigits;
        // Every character is allowed, yet no digit remains, so this is an error. Blank input
        // differs: it returns an empty string without complaint.
        QTest::newRow("punctuation only") << "+()-" << kBadDigits;
        // clang-format on
    }
    void whatsApp()
    {
        QFETCH(QString, typed);
        // One variable takes either the cleaned number or the error message, so a single expected
        // column serves both kinds of row.
        QString got;
        try {
            got = CustomerEngagementService::normalizeWhatsApp(typed);
        } catch (const MarketingFormatError &e) {
            got = e.message();
        }
        QTEST(got, "expected");
    }

    void headline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("startMin"); // -1: none
        QTest::addColumn<int>("endMin");
        QTest::addColumn<QString>("expected");
        const QString tooLong = QStringLiteral("Headline must be at most 500 characters.");
        const QString noText = QStringLiteral("Enter a headline or clear its dates.");
        const QString order = QStringLiteral("End time must be after start time.");
        // clang-format off
        QTest::newRow("501 without dates") << repeated(u"a", 501) << -1 << -1 << tooLong;
        // 504 characters as typed, 500 after trimming: the limit counts the trimmed text.
        QTest::newRow("500 plus blanks") << QString(u"  " + repeated(u"a", 500) + u"  ") << -1 << -1 << "ok";
        // Both the length and the date order are wrong, and the length is reported.
        QTest::newRow("501 before the date order") << repeated(u"a", 501) << 10 << 5 << tooLong;
        // Blanks count as no text. Either date on its own is enough to require a headline, while
        // no text and no dates together is the valid way to clear it.
        QTest::newRow("empty with only an end") << "  " << -1 << 5 << noText;
        QTest::newRow("empty with only a start") << "" << 5 << -1 << noText;
        QTest::newRow("empty without dates clears") << "" << -1 << -1 << "ok";
        // The end has to be strictly later, so a headline of zero duration is refused.
        QTest::newRow("equal times") << "Eid" << 5 << 5 << order;
        QTest::newRow("end before start") << "Eid" << 6 << 5 << order;
        QTest::newRow("end after start") << "Eid" << 5 << 6 << "ok";
        // clang-format on
    }
    void headline()
    {
        QFETCH(QString, text);
        QFETCH(int, startMin);
        QFETCH(int, endMin);
        // A fixed UTC time keeps the rows independent of the machine's clock and time zone.
        const QDateTime base(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        const auto at = [&base](int minutes) {
            // Turns the table's minutes into optional times: 5 becomes 10:05, and -1 becomes no
            // date at all.
            return minutes < 0 ? std::optional<QDateTime>() : std::optional<QDateTime>(base.addSecs(minutes * 60));
        };
        QTEST(checkOutcome([&] { CustomerEngagementService::validateHeadline(text, at(startMin), at(endMin)); }),
              "expected");
    }

    void preset_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The braces are left off so that a schedule can be appended. These three fields are
        // valid, which means a row built from them can fail only on its schedule.
        const QByteArray base = R"("name":"Lunch","title":"Hungry?","text":"Biryani is back")";
        const auto with = [&base](const char *schedule) {
            return QByteArray("{" + base + ",\"schedule\":" + schedule + "}");
        };
        // 2000 characters meet the text limit but take 4000 bytes. With a 200-byte title that
        // makes 4200, so the byte rule is the one that fails.
        const QString twoByte = repeated(u"é", 2000);
        // clang-format off
        QTest::newRow("no schedule") << QByteArray("{" + base + "}") << "ok";
        // A schedule that isn't an object is passed over as if there were none, and its content is
        // not checked.
        QTest::newRow("schedule not an object") << with("\"DAILY\"") << "ok";
        QTest::newRow("name 101") << QString(R"({"name":"%1","title":"t","text":"x"})").arg(repeated(u"n", 101)).toUtf8()
                                  << "name is required (maximum 100 characters).";
        // The name is null, the title empty and the text absent, yet only the name is reported:
        // fields are checked in the order name, title, text.
        QTest::newRow("name before title") << QByteArray(R"({"name":null,"title":""})") << "name is required (maximum 100 characters).";
        QTest::newRow("blank title") << QByteArray(R"({"name":"a","title":"   ","text":"x"})") << "title is required (maximum 200 characters).";
        QTest::newRow("missing text") << QByteArray(R"({"name":"a","title":"t"})") << "text is required (maximum 2000 characters).";
        // The number is read as the text "5", which is a valid name.
        QTest::newRow("numeric name by its text") << QByteArray(R"({"name":5,"title":"t","text":"x"})") << "ok";
        QTest::newRow("200 + 2000 two-byte over 3000 bytes")
            << QString(R"({"name":"a","title":"%1","text":"%2"})").arg(repeated(u"t", 200), twoByte).toUtf8()
            << "Title and message together must fit within 3000 UTF-8 bytes.";
        // 200 bytes of title, 2798 of "é" and 3 trailing spaces make 3001. Trimmed it would be
        // 2998 and pass, so the row shows that bytes are counted before trimming.
        QTest::newRow("untrimmed bytes count")
            << QString(R"({"name":"a","title":"%1","text":"%2   "})").arg(repeated(u"t", 200), repeated(u"é", 1399)).toUtf8()
            << "Title and message together must fit within 3000 UTF-8 bytes.";
        // 200 plus 2800 is exactly 3000, which is still allowed.
        QTest::newRow("just within bytes")
            << QString(R"({"name":"a","title":"%1","text":"%2"})").arg(repeated(u"t", 200), repeated(u"é", 1400)).toUtf8()
            << "ok";
        QTest::newRow("time 24:00") << with(R"({"frequency":"DAILY","time":"24:00"})") << kTimeMessage;
        // The hour needs two digits, so "09:30" passes where this does not.
        QTest::newRow("time 9:30") << with(R"({"frequency":"DAILY","time":"9:30"})") << kTimeMessage;
        QTest::newRow("time missing") << with(R"({"frequency":"DAILY"})") << kTimeMessage;
        // A weekly schedule without a day is wrong as well, but the time is checked first.
        QTest::newRow("time before days") << with(R"({"frequency":"WEEKLY","time":"7:00","daysOfWeek":[]})") << kTimeMessage;
        QTest::newRow("daily") << with(R"({"frequency":"DAILY","time":"23:59"})") << "ok";
        // A daily schedule must not name days, even valid ones.
        QTest::newRow("daily with a day") << with(R"({"frequency":"DAILY","time":"09:30","daysOfWeek":["MONDAY"]})") << kDaysMessage;
        QTest::newRow("weekly two days") << with(R"({"frequency":"WEEKLY","time":"09:30","daysOfWeek":["MONDAY","FRIDAY"]})") << kDaysMessage;
        // Days are counted after duplicates are merged, so Monday twice is one day and satisfies
        // the weekly rule.
        QTest::newRow("weekly one day twice") << with(R"({"frequency":"WEEKLY","time":"09:30","daysOfWeek":["MONDAY","MONDAY"]})") << "ok";
        QTest::newRow("selected none") << with(R"({"frequency":"SELECTED_DAYS","time":"00:00","daysOfWeek":[]})") << kDaysMessage;
        QTest::newRow("selected three") << with(R"({"frequency":"SELECTED_DAYS","time":"00:00","daysOfWeek":["MONDAY","TUESDAY","SUNDAY"]})") << "ok";
        // Day names are matched by exact case, so this one is not recognised as a day.
        QTest::newRow("lower-case day") << with(R"({"frequency":"SELECTED_DAYS","time":"00:00","daysOfWeek":["monday"]})") << kDaysMessage;
        // An unknown frequency has no message of its own and ends in the one about days.
        QTest::newRow("unknown frequency") << with(R"({"frequency":"MONTHLY","time":"00:00"})") << kDaysMessage;
        // clang-format on
    }
    void preset()
    {
        QFETCH(QByteArray, json);
        // Parsing happens outside the checked lambda, so broken JSON in a row can't pass for an
        // outcome of the check.
        const bj::object map = objectOf(json);
        QTEST(checkOutcome([&map] { CustomerEngagementService::validatePreset(map); }), "expected");
    }

    void meta_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        const QString token = QStringLiteral("Enter the Meta app client token (8–255 letters, digits, underscores or hyphens).");
        // clang-format off
        QTest::newRow("all empty, disabled") << QByteArray(R"({"enabled":false,"pixelId":null})") << "ok";
        QTest::newRow("act_ and digits") << QByteArray(R"({"adAccountId":"act_1234"})") << "ok";
        // After trimming and removing the prefix nothing is left, and an empty id counts as not
        // set rather than as invalid.
        QTest::newRow("act_ alone") << QByteArray(R"({"adAccountId":" act_ "})") << "ok";
        // The prefix is matched by exact case, so the letters stay in the id and fail the digits
        // rule.
        QTest::newRow("ACT_ is not removed") << QByteArray(R"({"adAccountId":"ACT_1"})") << "Enter a valid adAccountId using positive digits.";
        QTest::newRow("zero") << QByteArray(R"({"appId":"0"})") << "Enter a valid appId using positive digits.";
        // An id needs at least one digit other than zero, however long it is.
        QTest::newRow("zeros") << QByteArray(R"({"businessId":"000"})") << "Enter a valid businessId using positive digits.";
        QTest::newRow("33 digits") << QString(R"({"pixelId":"%1"})").arg(repeated(u"1", 33)).toUtf8() << "Enter a valid pixelId using positive digits.";
        QTest::newRow("32 digits") << QString(R"({"pixelId":"%1"})").arg(repeated(u"1", 32)).toUtf8() << "ok";
        QTest::newRow("number value by its text") << QByteArray(R"({"pixelId":123})") << "ok";
        // The JSON lists appId first, so the message shows that the order comes from the check and
        // not from the input.
        QTest::newRow("pixel checked before app") << QByteArray(R"({"appId":"x","pixelId":"y"})") << "Enter a valid pixelId using positive digits.";
        // Seven allowed characters, one short of the minimum. The format of a given token is
        // checked even when tracking is disabled; the rules on platforms and actions are tried
        // only with tracking enabled.
        QTest::newRow("7-character token, disabled") << QByteArray(R"({"enabled":false,"appClientToken":"abc-_12"})") << token;
        // Nine characters are long enough, so the dot alone is at fault.
        QTest::newRow("token with a dot") << QByteArray(R"({"appClientToken":"abcd.efgh"})") << token;
        // The action list is empty too, but the missing platform is reported first.
        QTest::newRow("both platforms off before actions")
            << QByteArray(R"({"enabled":true,"websiteEnabled":false,"mobileAppEnabled":false,"enabledActions":[]})") << "Select at least one platform.";
        QTest::newRow("no actions") << QByteArray(R"({"enabled":true,"websiteEnabled":true,"enabledActions":[],"pixelId":"1"})") << "Select at least one tracking action.";
        QTest::newRow("website without pixel") << QByteArray(R"({"enabled":true,"websiteEnabled":true,"enabledActions":["PURCHASE"],"pixelId":null})") << "Website tracking requires a Pixel ID.";
        // The App ID is given, so one of the two mobile values is not enough.
        QTest::newRow("mobile without token")
            << QByteArray(R"({"enabled":true,"mobileAppEnabled":true,"enabledActions":["PURCHASE"],"appId":"12"})") << "Mobile tracking requires an App ID and client token.";
        QTest::newRow("mobile complete")
            << QByteArray(R"({"enabled":true,"mobileAppEnabled":true,"enabledActions":["PURCHASE"],"appId":"12","appClientToken":"abc_DEF-9"})") << "ok";
        // clang-format on
    }
    void meta()
    {
        QFETCH(QByteArray, json);
        const bj::object map = objectOf(json);
        QTEST(checkOutcome([&map] { CustomerEngagementService::validateMeta(map); }), "expected");
    }

    void broadcast_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("at both limits") << repeated(u"t", 200) << repeated(u"m", 2000) << "BOTH" << "ok";
        // One character over in either field gives the same message, which names both limits.
        QTest::newRow("title 201") << repeated(u"t", 201) << "m" << "BOTH" << kBroadcastLengths;
        QTest::newRow("message 2001") << "t" << repeated(u"m", 2001) << "BOTH" << kBroadcastLengths;
        QTest::newRow("spaces-only title") << "   " << "m" << "BOTH" << kBroadcastLengths;
        // 204 characters as typed, but the 200 left after trimming are what counts.
        QTest::newRow("blanks do not count") << QString(u"  " + repeated(u"t", 200) + u"  ") << "m" << "PUSH_ONLY" << "ok";
        // 200 plus 2802 bytes is 3002, although both fields are within their character limits. One
        // "é" fewer, in the next row, gives exactly 3000 and passes.
        QTest::newRow("multi-byte over 3000 bytes") << repeated(u"t", 200) << repeated(u"é", 1401) << "BOTH" << kBroadcastBytes;
        QTest::newRow("multi-byte at 3000 bytes") << repeated(u"t", 200) << repeated(u"é", 1400) << "INBOX_ONLY" << "ok";
        QTest::newRow("lower-case mode") << "t" << "m" << "both" << "Choose a delivery channel.";
        // Title and mode are both wrong; the lengths are checked before the mode.
        QTest::newRow("empty title before bad mode") << "" << "m" << "x" << kBroadcastLengths;
        // clang-format on
    }
    void broadcast()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, mode);
        QTEST(checkOutcome([&] { BroadcastNotificationService::validate(title, text, mode); }), "expected");
    }

    void requestIdShape()
    {
        // The third group has to start with 4, the UUID version, and the fourth with 8, 9, a or b,
        // the variant bits. \z is used because $ would also match before a trailing newline.
        static const QRegularExpression shape(
            QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"));
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = BroadcastNotificationService::newRequestId();
            QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set drops duplicates, so its size reaches 200 only if no id came up twice.
        QCOMPARE(seen.size(), 200);
        // The bit rule on fixed bytes: all ones and all zeros.
        QCOMPARE(uuidV4FromBytes(QByteArray(16, char(0xFF))), QStringLiteral("ffffffff-ffff-4fff-bfff-ffffffffffff"));
        QCOMPARE(uuidV4FromBytes(QByteArray(16, '\0')), QStringLiteral("00000000-0000-4000-8000-000000000000"));
    }
};

KORVELIN_TEST(EngagementChecksTest)
#include "engagement_checks_test.moc"

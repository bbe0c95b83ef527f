/*
 * Normalises and checks the user ID, phone and password of a rider account and builds the body of
 * an update. The error functions return a message, or nothing when the input passes. Change
 * detection uses the same phone normalisation as validation, so two spellings of one number count
 * as equal, and the update body relies on that detection to leave unchanged values out.
 */
#include "utils/rider_account_form.h"

#include <QRegularExpression>

#include <array>

namespace {

// ASCII \s plus every Unicode space separator and the other blanks a pasted number may carry;
// written out because switching PCRE to Unicode properties would change \d as well.
const QString riderFormBlanks = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}\\x{FEFF}");

// The update copies profile values by this list, in this order; a key missing here is dropped from
// the body even if the form supplies it.
constexpr std::array<std::string_view, 8> riderFormProfileKeys = {
    "fullName", "phone", "username", "vehicleType", "vehicleNumber", "fixedCommissionMinor",
    "distanceCommissionMinorPerKm", "dailySalaryMinor"};

QString riderFormTrimmedText(const bj::value *value)
{
    return jsonread::text(value).trimmed();
}

} // namespace

QString RiderAccountForm::usernameFrom(const bj::object &row)
{
    // A blank username does not end the search: {"username": "  ", "email": "a@b"} yields "a@b".
    for (const char *key : {"username", "email"}) {
        const auto it = row.find(key);
        if (it == row.end())
            continue;
        const QString value = riderFormTrimmedText(&it->value());
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString RiderAccountForm::strippedPhone(const QString &phone)
{
    // The blanks are spliced into a character class, so the hyphen is escaped to stay a literal
    // and not form a range.
    static const QRegularExpression separators(QStringLiteral("[") + riderFormBlanks + QStringLiteral("()\\-]"));
    QString cleaned = phone;
    cleaned.remove(separators);
    return cleaned;
}

std::optional<QString> RiderAccountForm::normalizedPhone(const QString &phone)
{
    // \A and \z bind the whole text; unlike $, \z does not let a trailing newline through.
    static const QRegularExpression localNumber(QStringLiteral("\\A0[0-9]{10}\\z"));
    static const QRegularExpression international(QStringLiteral("\\A\\+?[1-9][0-9]{6,14}\\z"));

    const QString cleaned = strippedPhone(phone);
    // 0300-1234567 loses its hyphen, matches as 0 plus ten digits, then swaps the 0 for +92 and
    // becomes +923001234567.
    if (localNumber.match(cleaned).hasMatch())
        return QStringLiteral("+92") + cleaned.mid(1);
    // The first digit must be 1–9, so this form cannot overlap the local one. 923001234567 gains a
    // "+" and ends up equal to the local spelling of that number.
    if (international.match(cleaned).hasMatch())
        return cleaned.startsWith(u'+') ? cleaned : u'+' + cleaned;
    return std::nullopt;
}

std::optional<QString> RiderAccountForm::usernameError(const QString &username)
{
    static const QRegularExpression shape(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9._@+\\-]*\\z"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    const QString value = username.trimmed();
    if (value.isEmpty())
        return QStringLiteral("User ID is required.");
    if (value.toUcs4().size() > 255)
        return QStringLiteral("Use at most 255 characters.");
    // The shape alone would accept "12345"; the second pattern is what demands a letter.
    if (!shape.match(value).hasMatch() || !letter.match(value).hasMatch())
        return QStringLiteral("Start with a letter or digit; use letters, digits, . _ @ + or -, with at least one "
                              "letter.");
    return std::nullopt;
}

std::optional<QString> RiderAccountForm::passwordError(const QString &password, bool required)
{
    // Typed blanks are not empty, so they fail the next check even when the password is optional.
    if (password.isEmpty() && !required)
        return std::nullopt;
    if (password.trimmed().isEmpty())
        return QStringLiteral("Password is required.");
    if (password.toUcs4().size() < 8)
        return QStringLiteral("Use at least 8 characters.");
    // Characters and bytes are limited separately: 40 two-byte letters pass the minimum of 8 but
    // make 80 bytes and fail here.
    if (password.toUtf8().size() > 72)
        return QStringLiteral("Password must not exceed 72 UTF-8 bytes.");
    return std::nullopt;
}

std::optional<QString> RiderAccountForm::phoneError(const QString &phone)
{
    if (phone.trimmed().isEmpty())
        return QStringLiteral("Phone is required.");
    if (!normalizedPhone(phone))
        return QStringLiteral("Enter a valid phone, e.g. 03001234567 or +923001234567.");
    return std::nullopt;
}

bool RiderAccountForm::fieldChanged(std::string_view key, const bj::value *before, const bj::value &after)
{
    if (key == "username")
        return riderFormTrimmedText(before).toLower() != riderFormTrimmedText(&after).toLower();
    if (key == "phone") {
        const auto comparable = [](const bj::value *value) {
            const QString text = riderFormTrimmedText(value);
            // A phone that cannot be normalised falls back to its trimmed text; otherwise two
            // different invalid entries would both be "none" and look unchanged.
            return normalizedPhone(text).value_or(text);
        };
        return comparable(before) != comparable(&after);
    }
    // A missing value and a JSON null count as the same: null to null is no change, null to a
    // value or back is one.
    const bool beforeNull = !before || before->is_null();
    if (beforeNull || after.is_null())
        return beforeNull != after.is_null();
    if (before->is_number() && after.is_number())
        return jsonread::number(before) != jsonread::number(&after);
    return *before != after;
}

bj::object RiderAccountForm::updatePayload(const bj::object &values, const bj::object &initialValues,
                                           const QString &password)
{
    bj::object body;
    for (const std::string_view key : riderFormProfileKeys) {
        const auto it = values.find(key);
        // Nulls are skipped before the comparison, so this body cannot clear a field by sending
        // null for it.
        if (it == values.end() || it->value().is_null())
            continue;
        const auto initial = initialValues.find(key);
        const bj::value *before = initial == initialValues.end() ? nullptr : &initial->value();
        if (fieldChanged(key, before, it->value()))
            body[key] = it->value();
    }
    if (!password.isEmpty())
        body["password"] = jstr(password);
    return body;
}

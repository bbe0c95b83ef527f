/*
 * Checks a typed branch form and returns a cleaned copy ready to send. The checks run in a fixed
 * order on that copy: required texts, their formats, coordinates and radius, brand, order modes,
 * then the optional minimum order. The first failure throws with its message, and the partly
 * cleaned copy is discarded.
 */
#include "models/business_branch_draft.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// White space as the browser-side rules count it; PCRE2's own \s is ASCII only.
#define BRANCH_DRAFT_SPACE u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// A missing or null member reads as empty text, which the required checks and the number reader
// both refuse.
QString branchDraftText(const bj::object &map, const char *key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || value->is_null())
        return QString();
    return jsonTextForm(*value);
}

} // namespace

BranchDraftFormatError::BranchDraftFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

std::optional<bj::value> BusinessBranchDraft::readNumber(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+\\z"));
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    const QString trimmed = text.trimmed();
    // Digits too long for a qint64 fall through to the decimal pattern and become a double. So
    // "12" gives the integer 12, "1e3" the double 1000, and "9223372036854775808" a double as
    // well.
    if (integer.match(trimmed).hasMatch()) {
        bool ok = false;
        const qint64 value = trimmed.toLongLong(&ok);
        if (ok)
            return bj::value(value);
    }
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return bj::value(value);
}

bj::object BusinessBranchDraft::validate(const bj::object &draft, bool brandRequired)
{
    static const QRegularExpression email(QStringLiteral("^[^" BRANCH_DRAFT_SPACE "@]+@[^" BRANCH_DRAFT_SPACE
                                                         "@]+\\.[^" BRANCH_DRAFT_SPACE "@]+\\z"));
    // The hyphen stands last in the class, so it is a literal and not a range.
    static const QRegularExpression phoneSeparators(QStringLiteral("[" BRANCH_DRAFT_SPACE "()+-]"));
    static const QRegularExpression phoneDigits(QStringLiteral("^[0-9]{7,15}\\z"));

    bj::object map = draft;
    // Plain erase would move the last member into the gap; stable_erase keeps the key order.
    map.stable_erase("tenantId");

    for (const char *key : {"name", "address", "phone", "email"}) {
        const QString value = branchDraftText(map, key).trimmed();
        // Writing the trimmed text back also makes each of these members a string, which the
        // unchecked get_string calls below depend on.
        map[key] = jstr(value);
        if (value.isEmpty())
            throw BranchDraftFormatError(QString::fromLatin1(key) + QStringLiteral(" is required."));
    }
    const QString name = qstr(map.at("name").get_string());
    const QString phone = qstr(map.at("phone").get_string());
    const QString mail = qstr(map.at("email").get_string());
    // Lengths are counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > 255 || phone.size() > 50 || mail.size() > 255)
        throw BranchDraftFormatError(QStringLiteral("Name, phone or email is too long."));
    if (!email.match(mail).hasMatch())
        throw BranchDraftFormatError(QStringLiteral("Enter a valid email address."));
    // Separators are removed from a copy, and the map keeps the number as typed. For example, "+1
    // (555) 010-0000" is tested as "15550100000", whose 11 digits pass.
    if (!phoneDigits.match(QString(phone).remove(phoneSeparators)).hasMatch())
        throw BranchDraftFormatError(QStringLiteral("Enter a valid contact number."));

    for (const char *key : {"latitude", "longitude", "deliveryRadiusKm"}) {
        const std::optional<bj::value> number = readNumber(branchDraftText(map, key));
        const double value = number ? (number->is_int64() ? double(number->get_int64()) : number->get_double()) : 0;
        const std::string_view field(key);
        // An unreadable number leaves value at 0, a legal coordinate, so the test of number itself
        // must stay. The limits are inclusive for coordinates (90 passes, 90.5 fails), while a
        // radius of 0 fails.
        const bool valid = number && (field != "latitude" || std::abs(value) <= 90)
            && (field != "longitude" || std::abs(value) <= 180) && (field != "deliveryRadiusKm" || value > 0);
        if (!valid)
            throw BranchDraftFormatError(QStringLiteral("Enter a valid ") + QString::fromLatin1(key) + u'.');
        map[key] = *number;
    }

    // The brand id is only tested; the returned map keeps it untrimmed.
    if (brandRequired && branchDraftText(map, "brandId").trimmed().isEmpty())
        throw BranchDraftFormatError(QStringLiteral("Select a business first."));

    // Only a boolean false counts as switched off. A missing flag or the text "false" does not
    // trigger the error below.
    const auto exactlyFalse = [&map](const char *key) {
        const bj::value *value = map.if_contains(key);
        return value && value->is_bool() && !value->get_bool();
    };
    if (exactlyFalse("deliveryEnabled") && exactlyFalse("pickupEnabled"))
        throw BranchDraftFormatError(QStringLiteral("Enable delivery or pickup."));

    const bj::value *minimum = map.if_contains("minimumOrderValueOverride");
    // An absent or null minimum is valid and stays as it is. Blank text is not: it fails to parse
    // and throws.
    if (!minimum || minimum->is_null())
        return map;
    const std::optional<bj::value> number = readNumber(jsonTextForm(*minimum));
    // The -1 only fills in for an unreadable number; a minimum of 0 is accepted.
    const double value = number ? (number->is_int64() ? double(number->get_int64()) : number->get_double()) : -1;
    if (!number || value < 0 || value > maxMinimumOrder)
        throw BranchDraftFormatError(QStringLiteral("Enter a minimum between 0 and 21474836.47."));
    map["minimumOrderValueOverride"] = *number;
    return map;
}

#undef BRANCH_DRAFT_SPACE

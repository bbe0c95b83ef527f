/*
 * Converts brands, their staff assignments, the business profile and social links between JSON and
 * value types. Reading is lenient: alternative key names are tried in order, and missing values
 * become empty text, an absent optional or 0. Writing is selective, since toPayload decides per
 * field whether a blank is sent or left out. Link checking is a separate step: fromMap and toMap
 * accept any text, and a caller that wants bad links refused has to call validate, which throws.
 * The comparison at the end gives brands their list order.
 */
#include "models/restaurant_brand.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>
#include <string_view>

namespace {

QString brandText(const bj::value *v)
{
    return jsonread::text(v);
}

// The first of `keys` present and not null in `map`.
const bj::value *firstOf(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *v = map.if_contains(key);
        if (v && !v->is_null())
            return v;
    }
    return nullptr;
}

// Present (not null) keys keep their text as sent; missing ones stay absent.
std::optional<QString> optionalBrandText(const bj::object &map, std::string_view key)
{
    const bj::value *v = firstOf(map, {key});
    if (!v)
        return std::nullopt;
    return brandText(v);
}

// Lets blank links be stored as absent, so one state stands for "no link".
std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

// ---- SocialMediaLinks ----------------------------------------------------------------------

SocialLinkFormatError::SocialLinkFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

// The position of a name here is also the index of its link in m_values, so the order and the
// array's size must stay in step with that member.
const std::array<QString, 4> &SocialMediaLinks::keys()
{
    static const std::array<QString, 4> names{QStringLiteral("facebook"), QStringLiteral("instagram"),
                                              QStringLiteral("tiktok"), QStringLiteral("youtube")};
    return names;
}

// Anything other than an object, null included, gives a set with no links, and keys outside the
// four names are ignored.
SocialMediaLinks SocialMediaLinks::fromMap(const bj::value *value)
{
    SocialMediaLinks links;
    const bj::object *map = value ? value->if_object() : nullptr;
    if (!map)
        return links;
    for (size_t i = 0; i < keys().size(); ++i) {
        const bj::value *v = firstOf(*map, {keys()[i].toStdString()});
        links.m_values[i] = nonEmpty(brandText(v).trimmed());
    }
    return links;
}

// An unknown key and a known key without a link both give an absent result, so the two cannot be
// told apart here.
std::optional<QString> SocialMediaLinks::value(const QString &key) const
{
    for (size_t i = 0; i < keys().size(); ++i) {
        if (keys()[i] == key)
            return m_values[i];
    }
    return std::nullopt;
}

bj::object SocialMediaLinks::toMap() const
{
    bj::object map;
    for (size_t i = 0; i < keys().size(); ++i) {
        const std::optional<QString> link = m_values[i] ? nonEmpty(m_values[i]->trimmed()) : std::nullopt;
        // Unset links are written as explicit nulls, so the result has all four keys whatever is
        // set.
        map[keys()[i].toStdString()] = link ? jval(*link) : bj::value(nullptr);
    }
    return map;
}

// Checks the output of toMap, so it judges the trimmed text that would be sent and skips blank
// links. It stops at the first link that fails, in the order of keys(), and names that key in the
// message.
void SocialMediaLinks::validate() const
{
    const bj::object map = toMap();
    for (const QString &key : keys()) {
        const bj::value *v = map.if_contains(key.toStdString());
        if (!v || v->is_null())
            continue;
        if (!isSafeUrl(brandText(v)))
            throw SocialLinkFormatError(QStringLiteral("Use an absolute HTTPS URL without credentials for ") + key
                                        + QStringLiteral("."));
    }
}

bool SocialMediaLinks::isSafeUrl(const QString &text)
{
    // The length is measured before trimming, so surrounding spaces count: 2048 characters pass
    // and 2049 do not.
    if (text.size() > 2048)
        return false;
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // Strict parsing rejects malformed text instead of repairing it. The scheme and host tests
    // then turn away relative links such as "/page" and other schemes such as "http".
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty())
        return false;
    if (!url.userInfo().isEmpty())
        return false;
    // An empty user-info part ("https://@host") still hides where the link goes.
    const qsizetype start = trimmed.indexOf(QStringLiteral("://"));
    if (start < 0)
        return false;
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    qsizetype end = trimmed.indexOf(authorityEnd, start + 3);
    if (end < 0)
        end = trimmed.size();
    return !trimmed.mid(start + 3, end - start - 3).contains(u'@');
}

// ---- RestaurantBrand -----------------------------------------------------------------------

qint64 RestaurantBrand::toInt(const bj::value *value)
{
    if (value) {
        if (value->is_int64())
            return value->get_int64();
        // Values above the qint64 maximum give 0 instead of wrapping to a negative number.
        if (value->is_uint64()) {
            const std::uint64_t u = value->get_uint64();
            return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(u) : 0;
        }
        if (value->is_double()) {
            // Truncates towards zero, so 12.9 gives 12 and -12.9 gives -12. The limits are -2^63
            // and 2^63: the lower one fits qint64 and is allowed, the upper one does not and is
            // refused.
            const double d = std::trunc(value->get_double());
            // Out of range or not finite has no integer: the fallback applies.
            if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
                return 0;
            return qint64(d);
        }
    }
    // The whole text must be an optional sign and ASCII digits: "+7" gives 7, while "12.5" and
    // "1,000" give 0.
    static const QRegularExpression decimal(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString text = brandText(value).trimmed();
    if (!decimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    // Digits can match the pattern and still be too large for qint64. The conversion then reports
    // failure and the result is 0.
    return ok ? parsed : 0;
}

RestaurantBrand RestaurantBrand::fromMap(const bj::object &map)
{
    Fields f;
    f.id = brandText(firstOf(map, {"id", "brandId"})).trimmed();
    f.name = brandText(firstOf(map, {"name", "brandName"})).trimmed();
    f.slug = brandText(map.if_contains("slug")).trimmed();
    f.description = brandText(map.if_contains("description")).trimmed();
    // These four stay untrimmed and distinguish absent from empty, which toPayload relies on when
    // choosing what to send.
    f.businessType = optionalBrandText(map, "businessType");
    f.ownerName = optionalBrandText(map, "ownerName");
    f.ownerContact = optionalBrandText(map, "ownerContact");
    f.contactNumber = optionalBrandText(map, "contactNumber");
    f.socialMediaLinks = SocialMediaLinks::fromMap(map.if_contains("socialMediaLinks"));
    f.logoUrl = brandText(firstOf(map, {"logoUrl", "logo"})).trimmed();
    const bj::value *active = firstOf(map, {"active", "isActive"});
    // A brand without either key is active. A present value that is not a boolean, such as 1 or
    // "true", makes it inactive.
    f.isActive = !active || (active->is_bool() && active->get_bool());
    f.sortOrder = toInt(firstOf(map, {"sortOrder", "displayOrder"}));
    f.featuredContentType = FeaturedContentType::fromValue(map.if_contains("featuredContentType"));
    return RestaurantBrand(std::move(f));
}

// The body leaves out the id, the logo and the social links, so a caller that needs them sent has
// to add them itself.
bj::object RestaurantBrand::toPayload() const
{
    bj::object body;
    body["name"] = jval(m_f.name.trimmed());
    const std::pair<const char *, const std::optional<QString> *> optionals[] = {
        {"businessType", &m_f.businessType},
        {"ownerName", &m_f.ownerName},
        {"ownerContact", &m_f.ownerContact},
        {"contactNumber", &m_f.contactNumber},
    };
    for (const auto &[key, value] : optionals) {
        // Tests presence and not content: an optional holding blank text is sent as "", while an
        // absent one leaves its key out.
        if (*value)
            body[key] = jval((*value)->trimmed());
    }
    // Unlike the optionals above, a blank slug or description is left out of the body, so emptying
    // one sends no change for it.
    if (!m_f.slug.trimmed().isEmpty())
        body["slug"] = jval(m_f.slug.trimmed());
    if (!m_f.description.trimmed().isEmpty())
        body["description"] = jval(m_f.description.trimmed());
    // A new brand without an order lets the server place it.
    if (!m_f.id.isEmpty() || m_f.sortOrder > 0)
        body["sortOrder"] = m_f.sortOrder;
    body["featuredContentType"] = jval(m_f.featuredContentType.wireValue());
    body["isActive"] = m_f.isActive;
    return body;
}

// ---- RestaurantBrandAssignment ---------------------------------------------------------------

RestaurantBrandAssignment RestaurantBrandAssignment::fromMap(const bj::object &map)
{
    RestaurantBrandAssignment a;
    a.userId = brandText(firstOf(map, {"userId", "id"})).trimmed();
    a.name = brandText(firstOf(map, {"fullName", "name"})).trimmed();
    a.email = brandText(map.if_contains("email")).trimmed();
    a.phone = brandText(map.if_contains("phone")).trimmed();
    a.role = brandText(firstOf(map, {"role", "assignmentRole"})).trimmed();
    return a;
}

// ---- BusinessProfile -----------------------------------------------------------------------

BusinessProfile BusinessProfile::fromMap(const bj::object &map)
{
    BusinessProfile profile;
    // The name keeps its surrounding spaces here, whereas a brand's name is trimmed on reading.
    profile.name = brandText(firstOf(map, {"businessName", "name"}));
    profile.contactNumber = optionalBrandText(map, "contactNumber");
    profile.socialMediaLinks = SocialMediaLinks::fromMap(map.if_contains("socialMediaLinks"));
    return profile;
}

// Sorts by sortOrder, then by name ignoring case, then by id. With equal orders "alpha" comes
// before "Beta". The id decides between equal names, which keeps the order the same from one sort
// to the next as long as ids differ.
bool brandListedBefore(const RestaurantBrand &a, const RestaurantBrand &b)
{
    if (a.sortOrder() != b.sortOrder())
        return a.sortOrder() < b.sortOrder();
    const int byName = QString::compare(a.name().toLower(), b.name().toLower());
    if (byName != 0)
        return byName < 0;
    return QString::compare(a.id(), b.id()) < 0;
}

/*
 * Reads the business type catalog from a JSON reply and looks types up by normalised code. The
 * catalog reader checks the list and hands each entry to the tag reader, and both signal a wrong
 * shape with the same exception. Each tag computes its normalised code once, on construction, and
 * the lookups compare against that stored form.
 */
#include "models/brand_type_tag.h"

#include <QSet>

#include <cmath>
#include <limits>

BrandTypeReadError::BrandTypeReadError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString normalizeBrandType(const QString &code)
{
    return code.trimmed().toUpper();
}

namespace {

QString requiredText(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value || !value->is_string())
        throw BrandTypeReadError(QStringLiteral("Business type reply without a text \"%1\".")
                                     .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    return qstr(value->get_string());
}

// A number with its fraction dropped; absent is 0; anything else (null included) fails.
qint64 tagCount(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    if (!value)
        return 0;
    if (value->is_int64())
        return value->get_int64();
    // A larger unsigned value matches none of the branches below either and ends in the throw, so
    // it cannot wrap to a negative count.
    if (value->is_uint64() && value->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value->get_uint64());
    if (value->is_double()) {
        // Truncation goes toward zero: 3.9 gives 3 and -0.5 gives 0. The bound lies just under the
        // qint64 limit, because casting a double outside that range is undefined.
        const double d = std::trunc(value->get_double());
        if (std::isfinite(d) && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    throw BrandTypeReadError(QStringLiteral("Business type reply with an unreadable \"%1\".")
                                 .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
}

} // namespace

// The code is read from m_f because fields has already been moved from. This relies on m_f being
// declared before m_normalizedCode, since members initialise in declaration order.
BrandTypeTag::BrandTypeTag(Fields fields)
    : m_f(std::move(fields)), m_normalizedCode(normalizeBrandType(m_f.code))
{
}

BrandTypeTag BrandTypeTag::fromMap(const bj::object &map)
{
    Fields f;
    f.id = requiredText(map, "id");
    f.code = requiredText(map, "code");
    f.name = requiredText(map, "name");
    const bj::value *active = map.if_contains("isActive");
    // The text "true" or the number 1 leaves the tag inactive without raising an error.
    f.isActive = active && active->is_bool() && active->get_bool();
    f.activeBrandCount = tagCount(map, "activeBrandCount");
    f.totalBrandCount = tagCount(map, "totalBrandCount");
    f.sectionCount = tagCount(map, "sectionCount");
    return BrandTypeTag(std::move(f));
}

BrandTypeCatalog::BrandTypeCatalog(QList<BrandTypeTag> tags, qint64 untypedActiveBrandCount)
    : m_tags(std::move(tags)), m_untypedActiveBrandCount(untypedActiveBrandCount)
{
}

BrandTypeCatalog BrandTypeCatalog::fromMap(const bj::object &map)
{
    const bj::value *tags = map.if_contains("tags");
    if (!tags || !tags->is_array())
        throw BrandTypeReadError(QStringLiteral("Business types reply without a list of \"tags\"."));
    QList<BrandTypeTag> list;
    list.reserve(qsizetype(tags->get_array().size()));
    for (const bj::value &entry : tags->get_array()) {
        if (!entry.is_object())
            throw BrandTypeReadError(QStringLiteral("Business types reply with a tag that is not an object."));
        // An exception from one tag leaves this function too, so a caller gets the complete
        // catalog or none.
        list.append(BrandTypeTag::fromMap(entry.get_object()));
    }
    return BrandTypeCatalog(std::move(list), tagCount(map, "untypedActiveBrandCount"));
}

std::optional<BrandTypeTag> BrandTypeCatalog::find(const QString &code) const
{
    const QString wanted = normalizeBrandType(code);
    for (const BrandTypeTag &tag : m_tags) {
        if (tag.normalizedCode() == wanted)
            return tag;
    }
    return std::nullopt;
}

QList<BrandTypeTag> BrandTypeCatalog::selectable(const QStringList &codes) const
{
    QSet<QString> kept;
    for (const QString &code : codes)
        kept.insert(normalizeBrandType(code));
    QList<BrandTypeTag> out;
    for (const BrandTypeTag &tag : m_tags) {
        // The result is drawn from the catalog alone: a code it lacks adds nothing, and a repeated
        // code does not repeat a tag. With codes {" cafe "}, an inactive tag "CAFE" is kept.
        if (tag.isActive() || kept.contains(tag.normalizedCode()))
            out.append(tag);
    }
    return out;
}

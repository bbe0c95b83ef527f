/*
 * Reads the custom sections of the marketplace home page from a server answer and builds the body
 * that saves one back. The list reader checks the outer shape and passes each entry to the
 * single-section reader; a bad entry in either step throws, so the caller gets the full list or
 * none of it.
 */
#include "models/marketplace_home_section.h"

MarketplaceHomeFormatError::MarketplaceHomeFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

// The pointer test covers an absent key, which gives an empty text; a present value, null
// included, goes to jsonread::text.
QString homeSectionText(const bj::value *value)
{
    return value ? jsonread::text(value) : QString();
}

} // namespace

MarketplaceHomeSection MarketplaceHomeSection::fromMap(const bj::object &map)
{
    MarketplaceHomeSection section;
    section.id = homeSectionText(map.if_contains("id"));
    section.title = homeSectionText(map.if_contains("title"));
    if (const bj::value *types = map.if_contains("businessTypes"); types && !types->is_null()) {
        if (!types->is_array())
            throw MarketplaceHomeFormatError(QStringLiteral("Invalid homepage section."));
        for (const bj::value &code : types->get_array()) {
            if (!code.is_string())
                throw MarketplaceHomeFormatError(QStringLiteral("Invalid homepage section."));
            section.businessTypes.append(qstr(code.get_string()));
        }
    }
    // The order is checked but not stored. An absent key passes, whereas an explicit null fails
    // because it is not a number.
    if (const bj::value *order = map.if_contains("sortOrder"); order && !order->is_number())
        throw MarketplaceHomeFormatError(QStringLiteral("Invalid homepage section."));
    const bj::value *active = map.if_contains("isActive");
    section.isActive = active && active->is_bool() && active->get_bool();
    return section;
}

QList<MarketplaceHomeSection> MarketplaceHomeSection::readList(const bj::object &answer)
{
    const bj::value *list = answer.if_contains("sections");
    if (!list || !list->is_array())
        throw MarketplaceHomeFormatError(QStringLiteral("Invalid homepage sections."));
    QList<MarketplaceHomeSection> sections;
    for (const bj::value &entry : list->get_array()) {
        if (!entry.is_object())
            throw MarketplaceHomeFormatError(QStringLiteral("Invalid homepage sections."));
        sections.append(fromMap(entry.get_object()));
    }
    return sections;
}

// Visibility comes from the argument, not from isActive, and the section itself stays unchanged.
// The id is not part of the body.
bj::object MarketplaceHomeSection::saveBody(bool visible) const
{
    bj::object body;
    body["title"] = jstr(title);
    bj::array codes;
    for (const QString &code : businessTypes)
        codes.emplace_back(jstr(code));
    body["businessTypes"] = std::move(codes);
    body["isActive"] = visible;
    return body;
}

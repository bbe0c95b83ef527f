/*
 * Tests text against a UUID pattern and hands back its trimmed form when it matches. The overloads
 * for optional text treat a missing value as no UUID and pass the rest to the QStringView ones.
 */
#include "utils/helper/uuid_helper.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &uuidPattern()
{
    // \z, not $: PCRE2's $ also matches before a final newline.
    static const QRegularExpression re(QStringLiteral(
        "\\A[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}\\z"));
    return re;
}

} // namespace

bool UuidHelper::isUuid(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    return !trimmed.isEmpty() && uuidPattern().match(trimmed.toString()).hasMatch();
}

bool UuidHelper::isUuid(const std::optional<QString> &value)
{
    return value && isUuid(QStringView(*value));
}

std::optional<QString> UuidHelper::uuidOrNull(QStringView value)
{
    if (!isUuid(value))
        return std::nullopt;
    // Trimmed again because isUuid tolerates surrounding blanks; the case of the letters is kept.
    return value.trimmed().toString();
}

std::optional<QString> UuidHelper::uuidOrNull(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    return uuidOrNull(QStringView(*value));
}

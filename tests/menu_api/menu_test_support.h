#pragma once

#include "utils/json/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace menu_test {

inline const QString kTenant = QStringLiteral("t-menu");
inline const QString kBranch = QStringLiteral("6b1f7c2e-4a3d-4e8f-9a0b-1c2d3e4f5a6b");
inline const QString kBrand = QStringLiteral("3f2b8c1e-9d4a-4b6e-8f21-0c5d7e9a1b23");
inline const QString kCategory = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
inline const QString kItemA = QStringLiteral("11111111-1111-4111-8111-111111111111");
inline const QString kItemB = QStringLiteral("22222222-2222-4222-8222-222222222222");

// A token shaped like the server's; the tenant claim is left out for an empty tenant.
inline QString tokenForTenant(const QString &tenant)
{
    const QByteArray payload = tenant.isEmpty() ? QByteArray(R"({"sub":"u1"})")
                                                : QByteArray(R"({"tenantId":")") + tenant.toUtf8() + "\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

inline bj::object obj(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v || !v->is_object())
        qFatal("bad fixture JSON: %s", text);
    return v->get_object();
}

inline bj::value val(const char *text)
{
    std::optional<bj::value> v = parseJson(QByteArray(text));
    if (!v)
        qFatal("bad fixture JSON: %s", text);
    return *v;
}

inline QByteArray normalised(const QByteArray &json)
{
    std::optional<bj::value> v = parseJson(json);
    return v ? writeJson(*v) : QByteArray("<not JSON: ") + json + '>';
}

// Rows write lists as "a|b|c": GCC rejects braced lists inside coroutine lambda bodies.
inline QStringList names(const char *joined)
{
    if (!*joined)
        return {};
    return QString::fromUtf8(joined).split(u'|');
}

// The "id" of each item (or its "name" when it has none), joined with "|".
inline QString identities(const QList<bj::object> &items)
{
    QStringList out;
    for (const bj::object &item : items) {
        const bj::value holder(item);
        const bj::value *id = jsonread::firstPresent(&holder, {"id", "name"});
        out.append(id ? jsonread::text(id) : QStringLiteral("?"));
    }
    return out.join(u'|');
}

} // namespace menu_test

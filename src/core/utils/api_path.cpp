/*
 * Builds request URLs from parts whose encoding is settled before they are joined. Literals and
 * ids are appended to one byte array in call order, while query pairs stay raw until they are
 * encoded, and joinUrl puts both behind a base URL. A refused id is kept as state instead of being
 * reported at once, so calls can be chained and validity tested at the end.
 */
#include "utils/api_path.h"

namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~';
}

QByteArrayView trimSlashes(QByteArrayView s)
{
    while (s.startsWith('/'))
        s = s.sliced(1);
    while (s.endsWith('/'))
        s.chop(1);
    return s;
}

} // namespace

std::optional<QByteArray> encodePathSegment(const QString &id)
{
    if (id.isEmpty() || id == u"." || id == u"..")
        return std::nullopt;
    return QUrl::toPercentEncoding(id);
}

ApiPath::ApiPath(QByteArrayView literal)
    : m_path(literal.toByteArray())
{
}

void ApiPath::appendSegment(QByteArrayView encodedSegment)
{
    // "/api" and "/api/" followed by "x" both give "/api/x"; an empty path gains a leading '/'.
    if (!m_path.endsWith('/'))
        m_path += '/';
    m_path += encodedSegment;
}

ApiPath &ApiPath::lit(QByteArrayView literal)
{
    const QByteArrayView trimmed = trimSlashes(literal);
    if (!trimmed.isEmpty())
        appendSegment(trimmed);
    return *this;
}

ApiPath &ApiPath::id(const QString &id)
{
    const std::optional<QByteArray> segment = encodePathSegment(id);
    if (!segment) {
        // Tested before the flag is cleared below, since a flag still true is what marks the first
        // refusal.
        if (m_valid)
            m_invalidId = id;
        m_valid = false;
        return *this;
    }
    appendSegment(*segment);
    return *this;
}

QByteArray ApiPath::encoded() const
{
    return m_valid ? m_path : QByteArray();
}

FormQuery &FormQuery::add(QStringView name, QStringView value)
{
    m_pairs.append({name.toString(), value.toString()});
    return *this;
}

QByteArray FormQuery::encodeComponent(QStringView s)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = s.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            // char may be signed, and a negative value would index outside the table; as an
            // unsigned byte, 0xC3 gives "%C3".
            const auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

QByteArray FormQuery::encoded() const
{
    QByteArray out;
    for (const auto &[name, value] : m_pairs) {
        // Works as the separator test because each pair adds at least '=', even when name and
        // value are empty.
        if (!out.isEmpty())
            out += '&';
        out += encodeComponent(name);
        out += '=';
        out += encodeComponent(value);
    }
    return out;
}

QUrl joinUrl(const QUrl &base, const QByteArray &encodedPath, const FormQuery &query)
{
    QByteArray path = base.path(QUrl::FullyEncoded).toLatin1();
    while (path.endsWith('/'))
        path.chop(1);
    // Base path "/v1/" with "users" or "/users" gives "/v1/users"; an empty encodedPath leaves
    // "/v1".
    if (!encodedPath.isEmpty() && !encodedPath.startsWith('/'))
        path += '/';
    path += encodedPath;

    QUrl url = base;
    url.setFragment(QString());
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    // A null string removes the query together with its '?'; an empty but non-null one would leave
    // a bare '?'.
    if (query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(QString::fromLatin1(query.encoded()), QUrl::StrictMode);
    return url;
}

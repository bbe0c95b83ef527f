/*
 * Puts a version parameter on image links, recognises signed links and derives an identity without
 * the query. withImageVersionToken asks isSignedImageUrl first and returns such links untouched;
 * for others it decodes the query into ordered pairs, sets "v" and encodes the pairs anew.
 */
#include "utils/image_url_utils.h"

#include "utils/api_path.h"

#include <QByteArray>
#include <algorithm>
#include <QList>
#include <QPair>
#include <QUrl>

namespace {

// A form-encoded query component: '+' is a blank, then %XX escapes.
QString decodeComponent(QByteArray component)
{
    // Must come before the unescaping, or an escaped plus (%2B) would end up as a blank as well.
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

} // namespace

QString withImageVersionToken(const QString &url, const QString &versionToken)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        return {};
    const QString token = versionToken.trimmed();
    if (token.isEmpty() || isSignedImageUrl(link))
        return link;

    QUrl parsed(link, QUrl::StrictMode);
    // A link that strict parsing refuses still gets its token, appended as plain text with the
    // fitting separator.
    if (!parsed.isValid())
        return link + (link.contains(QLatin1Char('?')) ? QStringLiteral("&v=") : QStringLiteral("?v=")) + token;

    // Decoded parameters; a repeated name keeps its first place and its last value.
    QList<QPair<QString, QString>> params;
    // Split while still encoded, so that an escaped '&' stays inside its value: "a=1%262" is one
    // pair with the value "1&2".
    const QByteArray query = parsed.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates: "a=b=c" gives a the value "b=c". A name without '=' gets
        // an empty value.
        const qsizetype eq = pair.indexOf('=');
        const QString name = decodeComponent(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1));
        auto existing = std::find_if(params.begin(), params.end(), [&](const auto &p) { return p.first == name; });
        if (existing != params.end())
            existing->second = value;
        else
            params.append({name, value});
    }
    auto v = std::find_if(params.begin(), params.end(), [](const auto &p) { return p.first == QLatin1String("v"); });
    if (v != params.end())
        v->second = token;
    else
        params.append({QStringLiteral("v"), token});

    // Every pair is encoded again, not just "v", so the spelling of the other parameters may
    // change. A signature over the query would not survive that.
    FormQuery rebuilt;
    for (const auto &[name, value] : params)
        rebuilt.add(name, value);
    parsed.setQuery(QString::fromLatin1(rebuilt.encoded()), QUrl::StrictMode);
    return QString::fromUtf8(parsed.toEncoded());
}

bool isSignedImageUrl(const QString &url)
{
    // The markers below are lower case and are searched for in the whole text, so this works for
    // links that do not parse, too.
    const QString text = url.trimmed().toLower();
    if (text.isEmpty())
        return false;
    for (const char *marker : {"x-amz-signature=", "x-amz-algorithm=", "x-amz-credential=", "x-goog-signature=",
                               "googleaccessid="}) {
        if (text.contains(QLatin1String(marker)))
            return true;
    }
    return text.contains(QLatin1String("signature="))
        && (text.contains(QLatin1String("expires=")) || text.contains(QLatin1String("se=")));
}

QString imageStableIdentity(const QString &url)
{
    const QString link = url.trimmed();
    if (link.isEmpty())
        return {};
    const QUrl parsed(link, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return link;
    // Signature and expiry travel in the query, so two signings of the same object end in the same
    // text.
    return QString::fromUtf8(parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded());
}

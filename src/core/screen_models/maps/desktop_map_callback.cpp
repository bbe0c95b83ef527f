/*
 * Turns a navigation URL into a typed callback or nothing: scheme and host act as the gate, and
 * the first path segment picks the kind.
 */
#include "screen_models/maps/desktop_map_callback.h"

#include <QUrlQuery>

std::optional<DesktopMapCallback> parseDesktopMapCallback(const QUrl &url)
{
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("korvelin-admin")
        || url.host().toLower() != QLatin1String("map"))
        return std::nullopt;
    // Only the first non-empty segment counts, so "/ready/" and "/ready/x" both read as ready.
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString first = segments.isEmpty() ? QString() : segments.first();
    if (first == QLatin1String("ready"))
        return DesktopMapCallback{};
    if (first != QLatin1String("marker"))
        return std::nullopt;
    const QUrlQuery query(url);
    // Decoding comes before trimming, so an id of "%20" counts as blank and is refused.
    const QString type = query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded).trimmed();
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    if (type.isEmpty() || id.isEmpty())
        return std::nullopt;
    return DesktopMapCallback{DesktopMapCallbackKind::marker, type, id};
}

/*
 * Accepts a text as a web link when QUrl parses it strictly and its scheme is http or https.
 */
#include "utils/helper/url_helper.h"

#include <QUrl>

bool UrlHelper::isHttpUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

#pragma once

// Image links as the image cache needs them: a version token in the query so a changed
// image gets a new link, except for signed storage links, whose query is covered by their
// signature and must reach the storage server byte for byte.

#include "app_export.h"

#include <QString>

// The trimmed link with the query parameter "v" set to the trimmed token (an existing "v"
// keeps its place, a new one goes last). An empty token or a signed link gives the trimmed
// link unchanged; an empty link gives "".
APP_EXPORT QString withImageVersionToken(const QString &url, const QString &versionToken);

// True for pre-signed (expiring) storage links: S3 and Google Cloud signature parameters, or
// "signature=" together with "expires=" or "se=", in any case.
APP_EXPORT bool isSignedImageUrl(const QString &url);

// The identity an image keeps across re-signing: for a link with a scheme and a host, the link
// without query and fragment; otherwise the trimmed text; "" for a blank link.
APP_EXPORT QString imageStableIdentity(const QString &url);

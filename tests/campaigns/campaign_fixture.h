/*
 * Builds the JSON text that campaign tests serve as backend replies: campaignPage wraps rows made
 * by campaignJson into one page object, and the path constants name the routes.
 */
#pragma once

#include "support/service_session_fixture.h"

#include <QByteArray>
#include <QByteArrayList>

namespace campaign_test {
using namespace service_test;

inline const QByteArray kCampaignsPath = "/api/v1/admin/promotional-offers/top-customers/campaigns";
inline const QByteArray kPreviewPath = "/api/v1/admin/promotional-offers/top-customers/preview";

// A campaign row; `extra` adds members as JSON text without braces.
inline QByteArray campaignJson(const QString &id, const QByteArray &extra = {})
{
    QByteArray out = "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"Campaign " + id.toUtf8() + "\"";
    if (!extra.isEmpty())
        out += "," + extra;
    return out + "}";
}

// `totalPages` is pasted in unquoted, so "1" becomes a JSON number; no rows give an empty array.
inline QByteArray campaignPage(const QByteArrayList &rows, const QByteArray &totalPages = "1")
{
    return "{\"campaigns\":[" + rows.join(',') + "],\"totalPages\":" + totalPages + "}";
}

} // namespace campaign_test

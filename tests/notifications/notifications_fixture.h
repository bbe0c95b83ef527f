/*
 * Builds the broadcast records, pages and paths that the notification tests share, as raw JSON
 * text, so that a test can also put in values of the wrong type.
 */
#pragma once

#include "support/service_session_fixture.h"

#include <QByteArray>
#include <QByteArrayList>

namespace notifications_test {
using namespace service_test;

inline const QByteArray kBroadcastsPath = "/api/v1/admin/notifications/broadcasts";
inline const QByteArray kBroadcastPath = "/api/v1/admin/notifications/broadcast";
inline const QByteArray kPresetsPath = "/api/v1/admin/notifications/presets";
// The last two parts are the tenant and user of the test session.
inline const QString kIntentKey = QStringLiteral("broadcast-intent-v1:t-1:u1");

// One broadcast record; `extra` adds members as JSON text without braces.
inline QByteArray broadcastJson(const QByteArray &id, const QByteArray &status = "SENT", const QByteArray &extra = {})
{
    QByteArray out = R"({"notificationId":")" + id + R"(","title":"Offer )" + id + R"(","text":"Message )" + id
        + R"(","deliveryMode":"BOTH","createdAt":"2026-12-01T10:00:00Z","pushStatus":")" + status
        + R"(","audienceCount":120,"inboxRecipientCount":118)";
    // The comma is added here, so extra must start with a member.
    if (!extra.isEmpty())
        out += "," + extra;
    return out + "}";
}

// hasNext is spliced in unquoted, so "1" gives a number.
inline QByteArray broadcastPage(const QByteArrayList &rows, const QByteArray &hasNext = "false")
{
    return R"({"broadcasts":[)" + rows.join(',') + R"(],"hasNext":)" + hasNext + "}";
}

} // namespace notifications_test

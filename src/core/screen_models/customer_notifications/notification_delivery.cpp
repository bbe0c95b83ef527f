/*
 * Turns the JSON record of a send into the badges and texts that describe its delivery, and tells
 * whether its push is still running. Members are read through two small helpers that supply
 * fallbacks, so incomplete records still give a full summary. It also takes the snapshot of tenant
 * and profile that pages compare to notice a change of account.
 */
#include "screen_models/customer_notifications/notification_delivery.h"

#include "services/admin_session.h"
#include "utils/helper/local_time.h"

#include <QRegularExpression>

namespace {

// Gives null only for an absent member; a JSON null comes back as a pointer to a null value, which
// callers test themselves. The pointer refers into `record` and lives no longer than it.
const bj::value *deliveryField(const bj::object &record, std::string_view key)
{
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &it->value();
}

// The member as text, or `fallback` when it is absent or null.
QString deliveryText(const bj::object &record, std::string_view key, const QString &fallback)
{
    const bj::value *v = deliveryField(record, key);
    return !v || v->is_null() ? fallback : jsonread::text(v);
}

} // namespace

const QList<QString> &notificationModes()
{
    static const QList<QString> modes{QStringLiteral("BOTH"), QStringLiteral("PUSH_ONLY"), QStringLiteral("INBOX_ONLY")};
    return modes;
}

QString notificationModeLabel(const QString &mode)
{
    if (mode == u"PUSH_ONLY")
        return QStringLiteral("Push only");
    if (mode == u"INBOX_ONLY")
        return QStringLiteral("Inbox only");
    return QStringLiteral("Push & inbox");
}

NotificationDeliverySummary notificationDeliverySummary(const bj::object &record)
{
    using Tone = NotificationDeliveryBadge::Tone;
    const QString mode = deliveryText(record, "deliveryMode", QStringLiteral("BOTH"));
    const QString status = deliveryText(record, "pushStatus", QStringLiteral("UNKNOWN"));
    const QString statusLabel = status.toLower().replace(u'_', u' ');
    // The anchors demand that the entire text is a number, so "3" counts as 3 while "2.5" or "3
    // failed" counts as 0.
    static const QRegularExpression wholeNumber(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString failureText = jsonread::text(deliveryField(record, "failure")).trimmed();
    const qint64 failures = wholeNumber.match(failureText).hasMatch() ? failureText.toLongLong() : 0;

    NotificationDeliverySummary summary;
    summary.badges.append({notificationModeLabel(mode), Tone::mode});
    // Both badge conditions exclude just the opposite single-channel mode, so an unfamiliar mode
    // gets the inbox and push badges, in line with its "Push & inbox" label.
    if (mode != u"PUSH_ONLY")
        summary.badges.append(
            {QStringLiteral("Inbox: ") + deliveryText(record, "inboxRecipientCount", QStringLiteral("0")) + QStringLiteral(" recipients"),
             Tone::grey});
    if (mode != u"INBOX_ONLY") {
        // One failed push is enough for red, whatever the status says.
        const bool bad = failures > 0 || status == u"UNAVAILABLE" || status == u"FAILED";
        summary.badges.append({QStringLiteral("Push: ") + statusLabel, bad ? Tone::red : Tone::grey});
    }
    summary.audience = QStringLiteral("Audience: ") + deliveryText(record, "audienceCount", QStringLiteral("0"))
        + QStringLiteral(" customers");
    // Left unset for an absent or null error, so callers can tell "no error" from an error with
    // text.
    if (const bj::value *error = deliveryField(record, "pushError"); error && !error->is_null())
        summary.pushError = jsonread::text(error);
    return summary;
}

bool isBroadcastRunning(const bj::object &record)
{
    const bj::value *status = deliveryField(record, "pushStatus");
    // A missing or non-string status counts as finished, which keeps such a record from being
    // polled. The comparison is case-sensitive.
    if (!status || !status->is_string())
        return false;
    const QString s = qstr(status->get_string());
    return s == u"PENDING" || s == u"SENDING";
}

QString broadcastCreatedText(const bj::value *createdAt)
{
    return LocalTime::format(createdAt, u"d MMM yyyy · h:mm a", QString());
}

NotificationAccount NotificationAccount::now()
{
    const AdminSession &session = AdminSession::instance();
    NotificationAccount account;
    account.tenantId = session.tenantId();
    // Signed out, uid stays empty, so the snapshot differs from one taken while a profile was
    // present.
    if (const auto profile = session.profile())
        account.uid = profile->uid();
    return account;
}

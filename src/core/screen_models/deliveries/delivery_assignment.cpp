/*
 * Turns one assignment history event into the icon, colour and texts that the history sheet shows.
 * The functions are stateless and independent: each reads the raw JSON event through the `rows`
 * helpers and supplies its own fallback, so an event with missing fields can still be drawn. Only
 * the rider label needs more than the event, namely the row's rider and the loaded rider rows.
 */
#include "screen_models/deliveries/delivery_assignment.h"

#include "screen_models/deliveries/delivery_rows.h"
#include "utils/helper/local_time.h"

namespace delivery::history {

namespace {

// Rules are tried from top to bottom and the first match wins, so the order of the table matters.
// "DELIVERY_FAILED" contains both "FAIL" and "DELIVER" and gets the error icon because "FAIL"
// stands higher. A new word belongs above any rule whose word it contains.
struct HistoryStyleRule {
    const char16_t *word;
    EventIcon icon;
    QRgb color;
};

// clang-format off
const HistoryStyleRule kHistoryStyleRules[] = {
    {u"FAIL",         EventIcon::errorOutline,  0xFFDC2626},
    {u"CANCEL",       EventIcon::errorOutline,  0xFFDC2626},
    {u"UNASSIGN",     EventIcon::personRemoved, 0xFFDC2626},
    {u"DELIVER",      EventIcon::taskDone,      0xFF16A34A},
    {u"PAYMENT",      EventIcon::payments,      0xFF16A34A},
    {u"CASH_SETTLED", EventIcon::payments,      0xFF16A34A},
    {u"DISPATCH",     EventIcon::route,         0xFF2563EB},
    {u"ASSIGN",       EventIcon::personAdded,   0xFFFFC107},
};
// clang-format on

} // namespace

EventStyle eventStyle(const QString &eventType)
{
    const QString upper = eventType.toUpper();
    for (const HistoryStyleRule &rule : kHistoryStyleRules) {
        if (upper.contains(QStringView(rule.word)))
            return EventStyle{rule.icon, rule.color};
    }
    // No rule matched: the defaults of `EventStyle` give the plain history icon.
    return EventStyle{};
}

QString eventType(const bj::object &event)
{
    return rows::text(event, {"eventType"}, QStringLiteral("EVENT")).toUpper();
}

QString countText(qsizetype count, bool failed)
{
    // After a failure the count says nothing about the real history, so a dash is shown rather
    // than "0 events".
    if (failed)
        return QStringLiteral("\u2014");
    return QString::number(count) + QStringLiteral(" event") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString riderLabel(const bj::object &event, const QString &rowRiderId, const QString &rowRiderName,
                   const QList<bj::object> &riderRows)
{
    const QString named = rows::text(event, {"riderName", "fullName"});
    if (!named.isEmpty())
        return named;
    const QString riderId = rows::text(event, {"riderId"});
    // The row's name is used only when the ids agree, since an order may have had other riders
    // earlier. With an empty row name the search goes on in the rider rows.
    if (!riderId.isEmpty() && riderId == rowRiderId && !rowRiderName.isEmpty())
        return rowRiderName;
    if (!riderId.isEmpty()) {
        for (const bj::object &rider : riderRows) {
            if (rows::text(rider, {"riderId", "id"}) == riderId)
                return rows::text(rider, {"fullName", "riderName", "name"}, riderId);
        }
        // `riderRows` holds a single page of riders, so a rider missing from it is normal and the
        // id is shown.
        return riderId;
    }
    return QStringLiteral("Not recorded");
}

QString transitionText(const bj::object &event)
{
    const QString previous = rows::text(event, {"previousStatus"});
    const QString next = rows::text(event, {"newStatus"});
    // The comparison ignores case, so "READY" followed by "ready" shows one status and not a
    // change.
    if (!previous.isEmpty() && previous.toUpper() != next.toUpper())
        return rows::pretty(previous) + QStringLiteral(" to ") + rows::pretty(next);
    return rows::pretty(next);
}

QString timeText(const bj::object &event)
{
    const QString created = rows::text(event, {"createdAt"});
    if (created.isEmpty())
        return QStringLiteral("Time not recorded");
    return LocalTime::format(created, u"d MMM yyyy, h:mm a", QStringLiteral("Time not recorded"));
}

QString actorText(const bj::object &event)
{
    return rows::pretty(rows::text(event, {"actorRole"}, QStringLiteral("Unknown actor")));
}

// The values pass through the same readers as real events: "ASSIGNED" picks the `personAdded`
// style, and the timestamp is one that `timeText` can format.
bj::object placeholderEvent()
{
    bj::object event;
    event["eventType"] = "ASSIGNED";
    event["riderName"] = "Rider full name";
    event["actorRole"] = "MANAGER";
    event["createdAt"] = "2026-01-01T10:00:00Z";
    event["previousStatus"] = "READY";
    event["newStatus"] = "ASSIGNED";
    return event;
}

} // namespace delivery::history

// The demo's notification presets: saved messages with optional schedules, their sends and
// delivery histories. Deliveries move from queued through sending to sent over seconds, and
// schedules that come due while the demo runs send on their own.

#include "marketing.h"

#include "demo_json.h"

#include <QTimeZone>

#include <algorithm>

using namespace demo;

namespace {

// Monday comes first because presetDemoNextRun looks names up by QDate::dayOfWeek() - 1: Qt
// numbers Monday 1 and Sunday 7, so Wednesday (3) reads index 2. presetRefusal checks submitted
// day names against the same list, so both must keep the same spelling.
const QStringList &presetDemoDays()
{
    static const QStringList days{QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"), QStringLiteral("WEDNESDAY"),
                                  QStringLiteral("THURSDAY"), QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"),
                                  QStringLiteral("SUNDAY")};
    return days;
}

// The four endpoint methods below call this before anything else, so a caller with another role
// gets a 403 without setting off scheduled sends.
bool presetDemoManager(const QString &role)
{
    return role == u"TENANT_OWNER" || role == u"BRANCH_MANAGER";
}

// Falls back to Asia/Karachi twice: when the schedule names no zone, and when Qt does not know the
// name. The caller can therefore rely on a valid zone for its date arithmetic.
QTimeZone presetDemoZone(const bj::object &schedule)
{
    const QString name = textOf(schedule, "timezone").trimmed();
    const QTimeZone zone(name.isEmpty() ? QByteArrayLiteral("Asia/Karachi") : name.toUtf8());
    return zone.isValid() ? zone : QTimeZone(QByteArrayLiteral("Asia/Karachi"));
}

// The first run of an enabled schedule after `after`, or an invalid time.
QDateTime presetDemoNextRun(const bj::object &schedule, const QDateTime &after)
{
    // A missing or non-boolean "enabled" counts as switched off, and so does an unreadable time
    // below. Callers must check isValid() on the result.
    const bj::value *enabled = schedule.if_contains("enabled");
    if (!enabled || !enabled->is_bool() || !enabled->get_bool())
        return {};
    const QTime time = QTime::fromString(textOf(schedule, "time"), QStringLiteral("HH:mm"));
    if (!time.isValid())
        return {};
    const QString frequency = textOf(schedule, "frequency");
    QStringList days;
    if (const bj::value *list = schedule.if_contains("daysOfWeek"); list && list->is_array()) {
        for (const bj::value &d : list->get_array())
            days.append(textOf(&d));
    }
    const QTimeZone zone = presetDemoZone(schedule);
    // The search starts from the calendar day in the schedule's own zone, which can differ from
    // the UTC day: 20:00 UTC on Monday is already 01:00 on Tuesday in Karachi.
    const QDate today = after.toTimeZone(zone).date();
    // Today alone is not enough, and neither are the six days after it. For a Monday 09:00
    // schedule asked about at Monday 10:00, offset 0 gives a time already past and offset 7 gives
    // the answer.
    for (int offset = 0; offset <= 8; ++offset) {
        const QDate day = today.addDays(offset);
        // A daily schedule ignores "daysOfWeek". For other frequencies the day must be listed, so
        // an empty list matches no day and the method ends with an invalid time.
        if (frequency != u"DAILY" && !days.contains(presetDemoDays().at(day.dayOfWeek() - 1)))
            continue;
        const QDateTime at(day, time, zone);
        // Strictly later, so asking again at the exact moment of a run gives the following run and
        // not the same one twice.
        if (at > after)
            return at.toUTC();
    }
    return {};
}

} // namespace

// Works on a copy, so "nextRunAt" and "lastDelivery" go into the answer and are not written back
// to the stored preset. The next run is worked out afresh from the schedule instead of being read
// from m_presetNextRun, which may have no entry yet for a new or just edited preset.
bj::object DemoMarketing::presetView(const bj::object &preset)
{
    bj::object view = preset;
    const QString id = textOf(preset, "id");
    if (const bj::value *schedule = preset.if_contains("schedule"); schedule && schedule->is_object()) {
        const QDateTime next = presetDemoNextRun(schedule->get_object(), QDateTime::currentDateTimeUtc());
        if (next.isValid())
            view["nextRunAt"] = js(isoUtc(next));
    }
    // A reference, so the progress made by advanceDelivery is kept in the history. A preset that
    // has sent nothing gets an empty list here and no "lastDelivery".
    QList<bj::object> &deliveries = m_presetDeliveries[id];
    if (!deliveries.isEmpty()) {
        advanceDelivery(deliveries.first());
        view["lastDelivery"] = deliveries.first();
    }
    return view;
}

// No timer drives a delivery: its state is derived from the time since it was queued, whenever
// someone reads it. At 2999 ms it is QUEUED, at 3000 ms SENDING and from 10000 ms SENT, so one
// first read after a minute goes straight to SENT.
void DemoMarketing::advanceDelivery(bj::object &delivery)
{
    const QString id = textOf(delivery, "id");
    const auto started = m_deliveryStarted.constFind(id);
    // Without a start time the delivery has already finished, and its record stays as it is.
    if (started == m_deliveryStarted.constEnd())
        return;
    const qint64 ms = started->msecsTo(QDateTime::currentDateTimeUtc());
    // The result is edited as a copy and put back at the end, which keeps its other fields, such
    // as the audience count and the delivery mode read below.
    bj::object result = delivery.if_contains("result") && delivery["result"].is_object() ? delivery["result"].get_object() : bj::object();
    if (ms < 3000) {
        delivery["status"] = "QUEUED";
        result["pushStatus"] = "PENDING";
    } else if (ms < 10000) {
        delivery["status"] = "SENDING";
        result["pushStatus"] = "SENDING";
    } else {
        delivery["status"] = "SENT";
        result["pushStatus"] = textOf(result, "deliveryMode") == u"INBOX_ONLY" ? "UNAVAILABLE" : "SENT";
        // An invented but repeatable failure count from 0 to 4: 123 customers give 3.
        result["failure"] = qint64(m_customerCount % 5);
        // Forgetting the start time makes SENT final, because later calls return early.
        m_deliveryStarted.remove(id);
    }
    delivery["result"] = std::move(result);
}

// Shared ground for manual and scheduled sends. The new delivery goes to the front of the preset's
// history, which is what lets presetView take the first entry as the latest. The preset must have
// an "id", since at() throws without one. The returned object is a copy and does not follow later
// progress.
bj::object DemoMarketing::startDelivery(const bj::object &preset, const QString &mode, bool scheduled)
{
    bj::object result;
    result["deliveryMode"] = js(mode);
    result["pushStatus"] = "PENDING";
    result["audienceCount"] = m_customerCount;
    // A push-only send leaves nothing in the inbox, so its recipient count is 0 although the
    // audience is still the full customer count.
    result["inboxRecipientCount"] = mode == u"PUSH_ONLY" ? 0 : m_customerCount;
    result["failure"] = 0;
    bj::object delivery;
    delivery["id"] = js(newUuid());
    delivery["presetId"] = preset.at("id");
    delivery["status"] = "QUEUED";
    delivery["createdAt"] = js(isoUtc(QDateTime::currentDateTimeUtc()));
    delivery["title"] = preset.if_contains("title") ? preset.at("title") : bj::value("");
    delivery["trigger"] = scheduled ? "SCHEDULE" : "MANUAL";
    delivery["result"] = std::move(result);
    // advanceDelivery finds the start time by this id; without the entry the delivery would stay
    // QUEUED.
    m_deliveryStarted.insert(textOf(delivery, "id"), QDateTime::currentDateTimeUtc());
    m_presetDeliveries[textOf(preset, "id")].prepend(delivery);
    return delivery;
}

// Schedules are checked when a request arrives: presets, preset and presetDeliveries call this
// before they read anything, so their answers already include sends that have just come due.
void DemoMarketing::runDueSchedules()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const bj::object &preset : std::as_const(m_presets)) {
        const QString id = textOf(preset, "id");
        const bj::value *schedule = preset.if_contains("schedule");
        if (!schedule || !schedule->is_object())
            continue;
        auto due = m_presetNextRun.find(id);
        // The first look at a preset, or the first after an edit cleared its entry, only notes the
        // next run. Nothing is sent for times that passed before.
        if (due == m_presetNextRun.end()) {
            m_presetNextRun.insert(id, presetDemoNextRun(schedule->get_object(), now));
            continue;
        }
        // An invalid time is stored for a disabled schedule, so it is skipped here until preset()
        // clears the entry on an update.
        if (!due->isValid() || *due > now)
            continue;
        const QString mode = textOf(preset, "deliveryMode");
        // Several missed runs become one send, because the next run is then counted from now: a
        // daily preset not looked at for three days sends once. The iterator `due` stays valid
        // across this call, which changes other containers but not m_presetNextRun.
        startDelivery(preset, mode.isEmpty() ? QStringLiteral("BOTH") : mode, true);
        say(QStringLiteral("Scheduled preset \"%1\" sent to %2 customers").arg(textOf(preset, "name")).arg(m_customerCount));
        *due = presetDemoNextRun(schedule->get_object(), now);
    }
}

// Gathers the errors of all fields before answering, keyed by field name, so a form can mark
// everything in one go. Schedule errors use dotted keys such as "schedule.time".
std::optional<DemoMarketing::Reply> DemoMarketing::presetRefusal(const bj::object &body) const
{
    bj::object errors;
    const auto required = [&](bj::string_view key, int limit) {
        const QString value = textOf(body, key).trimmed();
        // Length is measured after trimming, so a value of spaces alone counts as missing. The
        // body itself is not changed.
        if (value.isEmpty() || value.size() > limit)
            errors[key] = js(QStringLiteral("Required, at most %1 characters.").arg(limit));
    };
    required("name", 100);
    required("title", 200);
    required("text", 2000);
    const QString mode = textOf(body, "deliveryMode");
    if (mode != u"BOTH" && mode != u"PUSH_ONLY" && mode != u"INBOX_ONLY")
        errors["deliveryMode"] = "Must be BOTH, PUSH_ONLY or INBOX_ONLY.";
    const bj::value *schedule = body.if_contains("schedule");
    // An absent or null schedule is fine and means the preset is sent by hand; any other
    // non-object is refused below.
    if (schedule && schedule->is_object()) {
        const bj::object &s = schedule->get_object();
        const QString frequency = textOf(s, "frequency");
        if (frequency != u"DAILY" && frequency != u"WEEKLY" && frequency != u"SELECTED_DAYS")
            errors["schedule.frequency"] = "Must be DAILY, WEEKLY or SELECTED_DAYS.";
        if (!QTime::fromString(textOf(s, "time"), QStringLiteral("HH:mm")).isValid())
            errors["schedule.time"] = "Must be a time of day as HH:mm.";
        qsizetype days = 0;
        if (const bj::value *list = s.if_contains("daysOfWeek"); list && list->is_array()) {
            for (const bj::value &d : list->get_array()) {
                if (!presetDemoDays().contains(textOf(&d)))
                    errors["schedule.daysOfWeek"] = "Use MONDAY to SUNDAY.";
            }
            days = qsizetype(list->get_array().size());
        }
        // The count includes repeated names, so ["MONDAY", "MONDAY"] is refused for a weekly
        // schedule. This message replaces an earlier one about an unknown day, as both use the
        // same key.
        if (frequency == u"WEEKLY" && days != 1)
            errors["schedule.daysOfWeek"] = "A weekly schedule runs on exactly one day.";
        if (frequency == u"SELECTED_DAYS" && days < 1)
            errors["schedule.daysOfWeek"] = "Choose at least one day.";
        if (s.contains("timezone") && !QTimeZone(textOf(s, "timezone").toUtf8()).isValid())
            errors["schedule.timezone"] = "Unknown time zone.";
    } else if (schedule && !schedule->is_null()) {
        errors["schedule"] = "Must be an object or null.";
    }
    if (errors.empty())
        return std::nullopt;
    bj::object out;
    out["message"] = "Check the preset's fields.";
    out["errors"] = std::move(errors);
    return jsonReply(400, out);
}

DemoMarketing::Reply DemoMarketing::presets(const Request &request, const QString &role)
{
    if (!presetDemoManager(role))
        return message(403, QStringLiteral("Only owners and managers manage presets."));
    runDueSchedules();
    if (request.method == "POST") {
        const std::optional<bj::object> body = bodyObject(request.body);
        if (!body)
            return message(400, QStringLiteral("Send a JSON object."));
        // Checked before the fields, so a full list answers 409 even for a faulty body. With a
        // limit of 10 the tenth preset is accepted and the eleventh refused.
        if (m_presets.size() >= kMaxPresets)
            return message(409, QStringLiteral("You already have %1 presets. Delete one first.").arg(kMaxPresets));
        if (const std::optional<Reply> refusal = presetRefusal(*body))
            return *refusal;
        bj::object preset = *body;
        // Set after copying the body, so an "id" sent by the client is overwritten.
        preset["id"] = js(newUuid());
        m_presets.append(preset);
        say(QStringLiteral("Preset \"%1\" created").arg(textOf(preset, "name")));
        return jsonReply(201, presetView(preset));
    }
    bj::array list;
    for (const bj::object &preset : std::as_const(m_presets))
        list.push_back(presetView(preset));
    bj::object answer;
    answer["presets"] = std::move(list);
    answer["maxPresets"] = kMaxPresets;
    return jsonReply(200, answer);
}

DemoMarketing::Reply DemoMarketing::preset(const Request &request, const QString &presetId, const QString &role)
{
    if (!presetDemoManager(role))
        return message(403, QStringLiteral("Only owners and managers manage presets."));
    runDueSchedules();
    // Looked up after the due schedules have run; the iterator then serves the read, the update
    // and the delete, and must not be used once erase() has run.
    const auto it = std::find_if(m_presets.begin(), m_presets.end(),
                                 [&presetId](const bj::object &p) { return textOf(p, "id") == presetId; });
    if (it == m_presets.end())
        return message(404, QStringLiteral("Preset not found."));
    if (request.method == "DELETE") {
        say(QStringLiteral("Preset \"%1\" deleted").arg(textOf(*it, "name")));
        // Only the planned run goes with the preset. Its deliveries stay in m_presetDeliveries and
        // can still be read by id.
        m_presetNextRun.remove(presetId);
        m_presets.erase(it);
        return noContent();
    }
    if (request.method == "PUT") {
        const std::optional<bj::object> body = bodyObject(request.body);
        if (!body)
            return message(400, QStringLiteral("Send a JSON object."));
        if (const std::optional<Reply> refusal = presetRefusal(*body))
            return *refusal;
        // The body replaces the whole preset: a field left out is gone afterwards, and leaving out
        // "schedule" ends the scheduled sends. The id comes from the path, whatever the body says.
        bj::object updated = *body;
        updated["id"] = js(presetId);
        // A schedule the staff touched again is no longer paused by the server.
        *it = updated;
        // The old planned time belongs to the old schedule. Dropping it makes the next
        // runDueSchedules plan from the new one.
        m_presetNextRun.remove(presetId);
        return jsonReply(200, presetView(updated));
    }
    return jsonReply(200, presetView(*it));
}

DemoMarketing::Reply DemoMarketing::presetDeliveries(const QString &presetId, const QHash<QString, QString> &query,
                                                     const QString &role)
{
    if (!presetDemoManager(role))
        return message(403, QStringLiteral("Only owners and managers read deliveries."));
    runDueSchedules();
    bool ok = true;
    // A missing limit means 20 and leaves `ok` true; text that is not a whole number turns it
    // false and is refused below.
    const qint64 limit = query.contains(QStringLiteral("limit")) ? query.value(QStringLiteral("limit")).toLongLong(&ok) : 20;
    if (!ok || limit < 1 || limit > 100)
        return message(400, QStringLiteral("limit must be a whole number from 1 to 100."));
    bj::array list;
    // An id without deliveries, even an unknown one, yields an empty list and a 200 answer, not a
    // 404.
    QList<bj::object> &deliveries = m_presetDeliveries[presetId];
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, deliveries.size()); ++i) {
        // Advanced before it is copied, so the answer shows the state as of now. Entries beyond
        // the limit are left alone and catch up when they are next read.
        advanceDelivery(deliveries[i]);
        list.push_back(deliveries.at(i));
    }
    bj::object answer;
    answer["deliveries"] = std::move(list);
    return jsonReply(200, answer);
}

DemoMarketing::Reply DemoMarketing::presetDelivery(const QString &deliveryId, const QString &role)
{
    if (!presetDemoManager(role))
        return message(403, QStringLiteral("Only owners and managers read deliveries."));
    // Delivery ids are not indexed by preset, so all histories are searched. The loops use
    // non-const references because advanceDelivery must update the stored record.
    for (QList<bj::object> &deliveries : m_presetDeliveries) {
        for (bj::object &delivery : deliveries) {
            if (textOf(delivery, "id") == deliveryId) {
                advanceDelivery(delivery);
                return jsonReply(200, delivery);
            }
        }
    }
    return message(404, QStringLiteral("Delivery not found."));
}

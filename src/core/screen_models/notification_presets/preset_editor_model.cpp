/*
 * Holds the form state for creating or editing one notification preset, and the polled list of one
 * preset's deliveries. The editor reads the preset's JSON once in its constructor, lets the
 * setters change the fields, and save() turns them back into JSON through body() and sends it. The
 * history loads on start() and then on timer ticks while a delivery it holds is pending. Both
 * remember the tenant they were created under and begin no save or load once the session's tenant
 * differs. Their coroutines watch the object through a QPointer, because it can be destroyed while
 * a reply is awaited.
 */
#include "screen_models/notification_presets/preset_editor_model.h"

#include "api/admin_api_core.h"
#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/clock.h"
#include "screen_models/failure_text.h"
#include "screen_models/notification_presets/notification_presets_model.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/api_path.h"
#include "utils/async/detached.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// Null means the key is absent; a JSON null comes back as a pointer to a null value, so callers
// test for both. The pointer borrows from the object and must not outlive it.
const bj::value *editorField(const bj::object &object, std::string_view key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->value();
}

QString editorText(const bj::object &object, std::string_view key)
{
    const bj::value *v = editorField(object, key);
    return !v || v->is_null() ? QString() : jsonread::text(v);
}

// The whole trimmed text must be an optional sign and one to six digits, so toInt() cannot
// overflow: "09" gives 9, while "9a" and an empty text give none.
std::optional<int> editorWholeNumber(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("\\A[+-]?[0-9]{1,6}\\z"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toInt();
}

} // namespace

const QStringList &PresetEditorModel::weekDays()
{
    static const QStringList days{QStringLiteral("MONDAY"), QStringLiteral("TUESDAY"), QStringLiteral("WEDNESDAY"),
                                  QStringLiteral("THURSDAY"), QStringLiteral("FRIDAY"), QStringLiteral("SATURDAY"),
                                  QStringLiteral("SUNDAY")};
    return days;
}

const QList<QPair<QString, QString>> &PresetEditorModel::frequencies()
{
    static const QList<QPair<QString, QString>> list{{QStringLiteral("DAILY"), QStringLiteral("Every day")},
                                                     {QStringLiteral("WEEKLY"), QStringLiteral("Weekly")},
                                                     {QStringLiteral("SELECTED_DAYS"), QStringLiteral("Selected weekdays")}};
    return list;
}

// Without a preset the member defaults stand and m_id stays empty, which makes save() create
// instead of update.
PresetEditorModel::PresetEditorModel(std::optional<bj::object> preset, Refresh refresh, QObject *parent)
    : QObject(parent), m_refresh(std::move(refresh)), m_tenantId(AdminSession::instance().tenantId())
{
    if (!preset)
        return;
    m_id = notification_presets::idOf(*preset);
    m_name = editorText(*preset, "name");
    m_title = editorText(*preset, "title");
    m_message = editorText(*preset, "text");
    const QString mode = editorText(*preset, "deliveryMode");
    // Only an absent or null mode becomes BOTH; an empty text is kept as it is.
    m_mode = editorField(*preset, "deliveryMode") && !editorField(*preset, "deliveryMode")->is_null() ? mode : QStringLiteral("BOTH");
    const bj::value *schedule = editorField(*preset, "schedule");
    m_scheduled = schedule && schedule->is_object();
    if (!m_scheduled)
        return;
    const bj::object &s = schedule->get_object();
    if (const bj::value *f = editorField(s, "frequency"); f && !f->is_null())
        m_frequency = jsonread::text(f);
    // Parts after the minute are ignored, so "09:30:00" gives 09:30. An unreadable hour counts as
    // 12 and an unreadable or absent minute as 0: "9" gives 09:00, and an absent time gives 12:00.
    const QStringList parts = editorText(s, "time").split(u':');
    const int hour = editorWholeNumber(parts.value(0)).value_or(12);
    const int minute = parts.size() > 1 ? editorWholeNumber(parts.at(1)).value_or(0) : 0;
    const QTime time(hour, minute);
    // An hour or minute out of range cannot be shown; the picker starts at noon then.
    m_time = time.isValid() ? time : QTime(12, 0);
    if (const bj::value *days = editorField(s, "daysOfWeek"); days && days->is_array()) {
        for (const bj::value &day : days->get_array()) {
            const QString name = jsonread::text(&day);
            // Repeated days are dropped while the order of first appearance is kept;
            // setFrequency() relies on that order when it keeps the first day.
            if (!m_days.contains(name))
                m_days.append(name);
        }
    }
    m_timezone = editorText(s, "timezone");
    const bj::value *enabled = editorField(s, "enabled");
    // Only an explicit false switches the schedule off; an absent or non-boolean value counts as
    // enabled.
    m_enabled = !(enabled && enabled->is_bool() && !enabled->get_bool());
}

// Builds the same shape for a new and an existing preset; the id goes into the path in save(), not
// in here. Texts are trimmed here and not in the setters, so the fields keep what was typed.
bj::object PresetEditorModel::body() const
{
    bj::object body;
    body["deliveryMode"] = jval(m_mode);
    body["name"] = jval(m_name.trimmed());
    body["title"] = jval(m_title.trimmed());
    body["text"] = jval(m_message.trimmed());
    if (!m_scheduled) {
        // An unscheduled preset sends an explicit null instead of leaving the key out. Schedule
        // fields already filled in stay in the members and return if the schedule is switched on
        // again.
        body["schedule"] = nullptr;
        return body;
    }
    bj::object schedule;
    schedule["frequency"] = jval(m_frequency);
    schedule["time"] = jval(m_time.toString(QStringLiteral("HH:mm")));
    bj::array days;
    // Days picked earlier survive a switch to DAILY in m_days, so they are left out here and an
    // empty array is sent.
    if (m_frequency != u"DAILY") {
        for (const QString &day : m_days)
            days.push_back(jval(day));
    }
    schedule["daysOfWeek"] = std::move(days);
    const QString zone = m_timezone.trimmed();
    // A blank time zone is omitted, not sent as an empty text.
    if (!zone.isEmpty())
        schedule["timezone"] = jval(zone);
    schedule["enabled"] = m_enabled;
    body["schedule"] = std::move(schedule);
    return body;
}

// Validation and request share one try block, so a rejected form and a failed request end in the
// same error text. False also covers a save that never began, in which case m_error is left
// untouched.
QCoro::Task<bool> PresetEditorModel::save()
{
    // Refuses a second save while one runs, and a form opened under another tenant, whose preset
    // must not be written with the current session.
    if (m_saving || m_disposed || AdminSession::instance().tenantId() != m_tenantId)
        co_return false;
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<PresetEditorModel> self(this);
    const bj::object payload = body();
    // The exception is stored because C++ does not allow co_await inside a catch handler, and the
    // refresh after a conflict has to be awaited.
    std::exception_ptr failure;
    try {
        CustomerEngagementService::validatePreset(payload);
        ApiPath path = ServiceEndpoints::notificationPresets();
        if (m_id)
            path.id(*m_id);
        QCoro::Task<bj::object> send = CustomerEngagementService::instance().object(
            m_id ? QStringLiteral("PUT") : QStringLiteral("POST"), path, payload);
        co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before any member is touched again, since the form may have been destroyed during the
    // request.
    if (!self)
        co_return false;
    // m_saving stays true after a success, so the setters keep ignoring changes until the dialog
    // is gone.
    if (!failure)
        co_return true;
    const bool conflict = apiStatusOf(failure) == 409;
    if (conflict && m_refresh) {
        // The page behind shows the server's presets while the message is read.
        QCoro::Task<void> refresh = m_refresh();
        co_await std::move(refresh);
        if (!self)
            co_return false;
    }
    // A disposed form that still exists gets neither the message nor the signal.
    if (!m_disposed) {
        m_error = onboardingFailureText(failure);
        m_saving = false;
        Q_EMIT changed();
    }
    co_return false;
}

// Like the other setters that compare first, this emits only on a real change, so a widget writing
// back the text it was just given causes no further signal.
void PresetEditorModel::setName(const QString &text)
{
    if (editable() && text != m_name) {
        m_name = text;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setTitle(const QString &text)
{
    if (editable() && text != m_title) {
        m_title = text;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setMessage(const QString &text)
{
    if (editable() && text != m_message) {
        m_message = text;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setMode(const QString &mode)
{
    if (editable() && mode != m_mode) {
        m_mode = mode;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setScheduled(bool on)
{
    if (editable() && on != m_scheduled) {
        m_scheduled = on;
        Q_EMIT changed();
    }
}

// With MONDAY and FRIDAY chosen, switching to WEEKLY leaves MONDAY. The other frequencies leave
// m_days alone.
void PresetEditorModel::setFrequency(const QString &frequency)
{
    if (!editable())
        return;
    m_frequency = frequency;
    // Weekly keeps the day chosen first.
    if (frequency == u"WEEKLY" && m_days.size() > 1)
        m_days = QStringList{m_days.constFirst()};
    Q_EMIT changed();
}

// Days are kept in the order they were picked, not in week order.
void PresetEditorModel::setDay(const QString &day, bool on)
{
    if (!editable())
        return;
    // Weekly allows one day, so clearing first makes a new pick replace the old one. Switching any
    // day off therefore leaves none.
    if (m_frequency == u"WEEKLY")
        m_days.clear();
    if (on && !m_days.contains(day))
        m_days.append(day);
    else if (!on)
        m_days.removeAll(day);
    Q_EMIT changed();
}

// Invalid times are ignored, which together with the constructor's noon fallback keeps m_time
// valid for body() to format.
void PresetEditorModel::setTime(QTime time)
{
    if (editable() && time.isValid() && time != m_time) {
        m_time = time;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setTimezone(const QString &text)
{
    if (editable() && text != m_timezone) {
        m_timezone = text;
        Q_EMIT changed();
    }
}

void PresetEditorModel::setEnabled(bool on)
{
    if (editable() && on != m_enabled) {
        m_enabled = on;
        Q_EMIT changed();
    }
}

// ---- Delivery history ----------------------------------------------------------------------

DeliveryHistoryModel::DeliveryHistoryModel(bj::object preset, QObject *parent)
    : QObject(parent), m_preset(std::move(preset)), m_tenantId(AdminSession::instance().tenantId())
{
}

// Stops the timer even when the owner never called dispose().
DeliveryHistoryModel::~DeliveryHistoryModel()
{
    dispose();
}

// The timer pointer doubles as the started mark, so a second call does nothing, and a disposed
// model cannot be started.
void DeliveryHistoryModel::start()
{
    if (m_timer || m_disposed)
        return;
    m_timer = Clock::instance().createTimer(this);
    connect(m_timer, &AppTimer::timeout, this, &DeliveryHistoryModel::tick);
    runDetached(load(), "delivery history: load");
    m_timer->start(tickInterval);
}

// Final: a load still waiting for its reply sees the flag afterwards and ends without storing
// anything or emitting changed().
void DeliveryHistoryModel::dispose()
{
    m_disposed = true;
    if (m_timer)
        m_timer->stop();
}

bool DeliveryHistoryModel::isCurrent() const
{
    return !m_disposed && AdminSession::instance().tenantId() == m_tenantId;
}

// The timer keeps running when nothing is pending; such ticks simply send no request. A failed
// load keeps the old list, so a pending delivery in it makes the next tick try again.
void DeliveryHistoryModel::tick()
{
    if (m_disposed)
        return;
    const bool running = std::any_of(m_deliveries.begin(), m_deliveries.end(), [](const bj::object &delivery) {
        const bj::value v(delivery);
        return notification_presets::pending(&v);
    });
    if (running)
        runDetached(load(), "delivery history: tick");
}

// Gathers the new list in a local and swaps it in only when every request succeeded. One failed
// fetch therefore discards the whole result and leaves the previous deliveries in view beside the
// error.
QCoro::Task<void> DeliveryHistoryModel::load()
{
    if (m_loading || !isCurrent())
        co_return;
    m_loading = true;
    Q_EMIT changed();
    QPointer<DeliveryHistoryModel> self(this);
    // A copy, so the loop after the first co_await does not read members of an object that may be
    // gone.
    const QList<bj::object> before = m_deliveries;
    std::exception_ptr failure;
    QList<bj::object> next;
    try {
        CustomerEngagementService &service = CustomerEngagementService::instance();
        const ApiPath path = ServiceEndpoints::notificationPresetDeliveries(notification_presets::idOf(m_preset));
        FormQuery query;
        query.add(u"limit", u"20");
        QCoro::Task<std::optional<bj::value>> list = service.request(QStringLiteral("GET"), path, std::nullopt, query);
        const std::optional<bj::value> reply = co_await std::move(list);
        const bj::value *entries = nullptr;
        // The reply may be the array itself or an object holding it under "deliveries". Any other
        // shape gives an empty list, not an error.
        if (reply && reply->is_array())
            entries = &*reply;
        else if (reply && reply->is_object())
            entries = editorField(reply->get_object(), "deliveries");
        if (entries && entries->is_array()) {
            for (const bj::value &entry : entries->get_array()) {
                if (entry.is_object())
                    next.append(entry.get_object());
            }
        }
        // A send still in progress stays in view with its latest state, even past the 20 newest.
        for (const bj::object &earlier : before) {
            const bj::value shown(earlier);
            if (!notification_presets::pending(&shown))
                continue;
            const QString id = editorText(earlier, "id");
            QCoro::Task<bj::object> fetch = service.object(QStringLiteral("GET"), ServiceEndpoints::presetDelivery(id));
            const bj::object fresh = co_await std::move(fetch);
            if (!self)
                co_return;
            // A delivery also in the new list is replaced in place, keeping its position; one that
            // dropped out goes to the front. Once fetched in its finished state it is no longer
            // pending, so the next load stops fetching it separately.
            const auto same = std::find_if(next.begin(), next.end(),
                                           [&id](const bj::object &d) { return editorText(d, "id") == id; });
            if (same != next.end())
                *same = fresh;
            else
                next.prepend(fresh);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed)
        co_return;
    // If the tenant changed meanwhile, the result is dropped, but m_loading is still cleared
    // below.
    if (!failure && isCurrent()) {
        m_deliveries = std::move(next);
        m_error.reset();
    } else if (failure) {
        m_error = onboardingFailureText(failure);
    }
    m_loading = false;
    Q_EMIT changed();
}

/*
 * Lists a tenant's notification presets and carries out the send, delete, schedule and edit
 * commands on them, leaving dialogs and messages to m_ui. start() records the tenant that
 * isAllowed() compares with, loads the list and sets up the reloads. action() asks the user for
 * what a command needs, then runAction() calls the service and reloads; edit() does the same
 * around the editor. m_busy holds the ids of presets being worked on, so one preset is blocked
 * while the others stay usable. The model, its visibility and the session can change during a
 * wait, so they are checked again afterwards.
 */
#include "screen_models/notification_presets/notification_presets_model.h"

#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "screen_models/customer_notifications/notification_delivery.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/api_path.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/time_helper.h"

#include <QPointer>

#include <cmath>

// runAction() adds this below the error text when a send fails.
const QString NotificationPresetsModel::sendAdvice = QStringLiteral(
    "If delivery is uncertain, retry Send now to reuse the same request. Check delivery history before starting another send.");
const QString NotificationPresetsModel::noScheduleMessage = QStringLiteral("This preset no longer has a schedule.");

namespace {

// Null means the key is absent; a JSON null comes back as a pointer to a null value, so callers
// test for both. The pointer leads into the object and is valid only as long as that object is.
const bj::value *presetsField(const bj::object &object, std::string_view key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &it->value();
}

// Absent, null and values of another kind all come back as a null pointer, so callers need one
// test.
const bj::object *presetsObject(const bj::object &object, std::string_view key)
{
    const bj::value *v = presetsField(object, key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

// The member as text; "" when absent or null.
QString presetsText(const bj::object &object, std::string_view key)
{
    const bj::value *v = presetsField(object, key);
    return !v || v->is_null() ? QString() : jsonread::text(v);
}

bool presetsRoleAllowed()
{
    const auto profile = AdminSession::instance().profile();
    return profile && (profile->role() == AdminRole::tenantOwner || profile->role() == AdminRole::branchManager);
}

} // namespace

namespace notification_presets {

// Decides whether tick() keeps reloading. Anything but these two statuses, a missing delivery
// included, counts as finished.
bool pending(const bj::value *delivery)
{
    if (!delivery || !delivery->is_object())
        return false;
    const bj::value *s = presetsField(delivery->get_object(), "status");
    if (!s || !s->is_string())
        return false;
    const QString text = qstr(s->get_string());
    return text == u"QUEUED" || text == u"SENDING";
}

// Only the underscores change and the case stays: "IN_PROGRESS" becomes "IN PROGRESS".
QString status(const bj::value *value)
{
    if (!value || value->is_null())
        return QStringLiteral("Unknown");
    return jsonread::text(value).replace(u'_', u' ');
}

QString date(const bj::value *value)
{
    return LocalTime::format(value, u"d MMM, h:mm a", QStringLiteral("—"));
}

QString idOf(const bj::object &preset)
{
    return presetsText(preset, "id");
}

QString subtitle(const bj::object &preset)
{
    const bj::object *schedule = presetsObject(preset, "schedule");
    if (!schedule)
        return QStringLiteral("Manual send");
    const bj::value *time = presetsField(*schedule, "time");
    // A JSON null is passed on as no time at all. When no text comes back, the line shows a dash
    // in its place.
    const std::optional<QString> shown = TimeHelper::formatStoredTime(
        time && !time->is_null() ? std::optional<QString>(jsonread::text(time)) : std::nullopt);
    const QString zone = presetsText(*schedule, "timezone");
    return status(presetsField(*schedule, "frequency")) + QStringLiteral(" · ") + shown.value_or(QStringLiteral("—"))
        + QStringLiteral(" · ") + (zone.isEmpty() ? QStringLiteral("Tenant timezone") : zone);
}

QStringList badges(const bj::object &preset)
{
    QStringList out;
    const QString mode = presetsText(preset, "deliveryMode");
    // A preset without a mode counts as BOTH, the same default that action() and runAction() use.
    out.append(notificationModeLabel(mode.isEmpty() ? QStringLiteral("BOTH") : mode));
    if (const bj::object *schedule = presetsObject(preset, "schedule")) {
        const bj::value *enabled = presetsField(*schedule, "enabled");
        // Only a JSON true counts as running; a schedule without the flag shows as paused.
        if (enabled && enabled->is_bool() && enabled->get_bool())
            out.append(QStringLiteral("Scheduled · Next ") + date(presetsField(preset, "nextRunAt")));
        else
            out.append(QStringLiteral("Schedule paused"));
        const bj::value *days = presetsField(*schedule, "daysOfWeek");
        if (days && days->is_array() && !days->get_array().empty()) {
            QStringList shortDays;
            // Three letters of each name are kept, so "MONDAY" and "FRIDAY" read "MON · FRI".
            for (const bj::value &day : days->get_array())
                shortDays.append(jsonread::text(&day).left(3));
            out.append(shortDays.join(QStringLiteral(" · ")));
        }
    }
    if (const bj::object *last = presetsObject(preset, "lastDelivery"))
        out.append(QStringLiteral("Last send: ") + status(presetsField(*last, "status")));
    return out;
}

} // namespace notification_presets

NotificationPresetsModel::NotificationPresetsModel(NotificationPresetsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

NotificationPresetsModel::~NotificationPresetsModel()
{
    dispose();
}

void NotificationPresetsModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Must be set before the first load below, because isAllowed() compares the session with it.
    // Until start() has run, isAllowed() is false and no command goes through.
    m_tenantId = AdminSession::instance().tenantId();
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] {
        if (isShown())
            runDetached(load(), "presets: resume");
    }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &NotificationPresetsModel::tick);
    runDetached(load(), "presets: load");
    timer->start(tickInterval);
}

void NotificationPresetsModel::dispose()
{
    m_disposed = true;
    m_pagePolling.stop();
}

bool NotificationPresetsModel::isAllowed() const
{
    // Unlike the notifications page, another profile of the same tenant keeps this page working.
    return m_started && AdminSession::instance().tenantId() == m_tenantId && presetsRoleAllowed();
}

QString NotificationPresetsModel::headerSubtitle() const
{
    return QStringLiteral("%1/%2 saved · Shared with your team").arg(m_presets.size()).arg(m_maximum);
}

QCoro::Task<void> NotificationPresetsModel::load()
{
    // Covers every caller, so resume, the timer and the reload after a command cannot run two
    // loads at once; the later one is dropped.
    if (m_loading || !isAllowed() || !isShown())
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<NotificationPresetsModel> self(this);
    // Holding the failure lets both outcomes share the check that the model still exists and is
    // shown.
    std::exception_ptr failure;
    bj::object reply;
    try {
        QCoro::Task<bj::object> fetch = CustomerEngagementService::instance().object(
            QStringLiteral("GET"), ServiceEndpoints::notificationPresets());
        reply = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isShown())
        co_return;
    // A good reply that arrives after access was lost matches neither branch: the old list stays,
    // no error is set and loading still ends.
    if (!failure && isAllowed()) {
        QList<bj::object> presets;
        // Entries that are not objects are skipped, and a reply without a list empties the page.
        if (const bj::value *list = presetsField(reply, "presets"); list && list->is_array()) {
            for (const bj::value &entry : list->get_array()) {
                if (entry.is_object())
                    presets.append(entry.get_object());
            }
        }
        m_presets = std::move(presets);
        const std::optional<double> max = jsonread::number(presetsField(reply, "maxPresets"));
        // 12.7 becomes 12. A missing number, or one of a billion or more, gives defaultMaximum;
        // the limit keeps the conversion to int in range.
        m_maximum = max && std::abs(*max) < 1e9 ? int(std::trunc(*max)) : defaultMaximum;
        m_loaded = true;
    } else if (failure) {
        m_error = onboardingFailureText(failure);
    }
    m_loading = false;
    Q_EMIT changed();
}

void NotificationPresetsModel::tick()
{
    if (!isShown() || !AppLifecycle::instance().isForeground())
        return;
    // Only a delivery under way can change the list by itself, so a page without one sends no
    // requests on the timer.
    const bool running = std::any_of(m_presets.begin(), m_presets.end(), [](const bj::object &preset) {
        return notification_presets::pending(presetsField(preset, "lastDelivery"));
    });
    if (running)
        runDetached(load(), "presets: tick");
}

// Only "send" and "delete" ask the user first; any other action text goes straight on and
// runAction() treats it as switching the schedule.
QCoro::Task<void> NotificationPresetsModel::action(bj::object preset, QString action)
{
    const QString id = notification_presets::idOf(preset);
    if (m_busy.contains(id) || !isAllowed() || !isShown())
        co_return;
    QPointer<NotificationPresetsModel> self(this);
    std::optional<QString> mode;
    if (action == u"send") {
        // A mode returned here comes before the preset's own as the dialog's starting choice.
        QCoro::Task<std::optional<QString>> read = CustomerEngagementService::instance().pendingPresetMode(id);
        std::optional<QString> start = co_await std::move(read);
        if (!self || !isShown() || !isAllowed())
            co_return;
        if (!start) {
            const QString own = presetsText(preset, "deliveryMode");
            start = own.isEmpty() ? QStringLiteral("BOTH") : own;
        }
        QCoro::Task<std::optional<QString>> dialog = m_ui->chooseSendMode(preset, *start);
        mode = co_await std::move(dialog);
        // No mode means that no choice was made, so nothing is sent and the preset was never
        // marked busy.
        if (!self || !mode)
            co_return;
    } else if (action == u"delete") {
        const QString text = QStringLiteral("This removes “") + presetsText(preset, "name")
            + QStringLiteral("” and its future scheduled sends.");
        QCoro::Task<bool> confirm = m_ui->confirmDelete(text);
        const bool confirmed = co_await std::move(confirm);
        if (!self || !confirmed)
            co_return;
    }
    // The preset is not marked busy while a dialog is open, so another command may have started on
    // it meanwhile. runAction() marks it before its first wait, which leaves no gap after this
    // check.
    if (!isShown() || !isAllowed() || m_busy.contains(id))
        co_return;
    QCoro::Task<void> run = runAction(id, std::move(preset), std::move(action), std::move(mode));
    co_await std::move(run);
}

QCoro::Task<void> NotificationPresetsModel::runAction(QString id, bj::object preset, QString action,
                                                      std::optional<QString> mode)
{
    m_busy.insert(id);
    m_error.reset();
    Q_EMIT changed();
    QPointer<NotificationPresetsModel> self(this);
    CustomerEngagementService &service = CustomerEngagementService::instance();
    std::exception_ptr failure;
    // Turned off when the page was left or access was lost during the request.
    bool reload = true;
    try {
        if (action == u"send") {
            QCoro::Task<bj::object> send = service.sendPreset(id, mode);
            co_await std::move(send);
            if (self && isShown() && isAllowed())
                m_ui->showSuccess(QStringLiteral("Notification queued for sending."));
            else
                reload = false;
        } else if (action == u"delete") {
            QCoro::Task<std::optional<bj::value>> remove = service.request(QStringLiteral("DELETE"), ServiceEndpoints::notificationPreset(id));
            co_await std::move(remove);
        } else {
            // The preset is read afresh so that the PUT below carries its current name, title and
            // text instead of the list's older copy.
            QCoro::Task<bj::object> fetch = service.object(QStringLiteral("GET"), ServiceEndpoints::notificationPreset(id));
            const bj::object fetched = co_await std::move(fetch);
            if (!self || !isShown() || !isAllowed()) {
                reload = false;
            } else if (const bj::object *schedule = presetsObject(fetched, "schedule"); !schedule) {
                // The reload comes before the throw because load() clears m_error. The message is
                // set after it, in the shared handling below, and so stays visible next to the
                // updated list.
                QCoro::Task<void> again = load();
                co_await std::move(again);
                throw MarketingFormatError(noScheduleMessage);
            } else {
                // The new state is the opposite of what the user saw, not of what was just
                // fetched. If the list showed the schedule on and a colleague has already paused
                // it, the request still says off and does not turn it on again.
                const bj::object *shown = presetsObject(preset, "schedule");
                const bj::value *enabled = shown ? presetsField(*shown, "enabled") : nullptr;
                const bool wasOn = enabled && enabled->is_bool() && enabled->get_bool();
                // The other schedule fields are sent back as fetched; only "enabled" differs.
                bj::object nextSchedule = *schedule;
                nextSchedule["enabled"] = !wasOn;
                bj::object body;
                for (std::string_view key : {std::string_view("name"), std::string_view("title"), std::string_view("text")}) {
                    // A field missing from the fetched preset is left out of the body, not sent as
                    // null.
                    if (const bj::value *v = presetsField(fetched, key))
                        body[key] = *v;
                }
                const QString fetchedMode = presetsText(fetched, "deliveryMode");
                body["deliveryMode"] = jval(fetchedMode.isEmpty() ? QStringLiteral("BOTH") : fetchedMode);
                body["schedule"] = std::move(nextSchedule);
                QCoro::Task<bj::object> put = service.object(QStringLiteral("PUT"), ServiceEndpoints::notificationPreset(id), std::move(body));
                co_await std::move(put);
            }
        }
        // load() catches its own request failures and puts them in m_error, so they do not count
        // as a failure of the command.
        if (reload && self && isShown()) {
            QCoro::Task<void> again = load();
            co_await std::move(again);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && isShown()) {
        m_error = onboardingFailureText(failure);
        if (action == u"send")
            *m_error += u'\n' + sendAdvice;
    }
    // Reached after success and failure alike, which is why exceptions are caught above: an id
    // left in the set would block every later command on this preset.
    m_busy.remove(id);
    Q_EMIT changed();
}

QCoro::Task<void> NotificationPresetsModel::edit(std::optional<bj::object> preset)
{
    // No preset means a new one: there is no id, so nothing is fetched or marked busy and the
    // editor opens without content.
    const std::optional<QString> id = preset ? std::optional<QString>(notification_presets::idOf(*preset)) : std::nullopt;
    if (!isAllowed() || !isShown() || (id && m_busy.contains(*id)))
        co_return;
    QPointer<NotificationPresetsModel> self(this);
    std::exception_ptr failure;
    if (id) {
        // The mark lasts until the editor closes, so the preset cannot be sent, deleted or
        // switched while it is being edited.
        m_busy.insert(*id);
        Q_EMIT changed();
    }
    try {
        std::optional<bj::object> fetched;
        if (id) {
            QCoro::Task<bj::object> fetch = CustomerEngagementService::instance().object(QStringLiteral("GET"), ServiceEndpoints::notificationPreset(*id));
            // The editor gets the preset as the service has it now, not the list's copy. If this
            // request fails the editor does not open and the error shows.
            fetched = co_await std::move(fetch);
        }
        if (self && isShown() && isAllowed()) {
            QCoro::Task<bool> editor = m_ui->openEditor(fetched);
            const bool saved = co_await std::move(editor);
            // Closing the editor without saving leaves the list as it is and saves a request.
            if (saved && self && isShown()) {
                QCoro::Task<void> again = load();
                co_await std::move(again);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && isShown())
        m_error = onboardingFailureText(failure);
    // Runs whether the editor saved, was closed or failed, so the preset is free for commands
    // again.
    if (id)
        m_busy.remove(*id);
    Q_EMIT changed();
}

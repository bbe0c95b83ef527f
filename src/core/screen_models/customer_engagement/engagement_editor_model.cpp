/*
 * Loads, holds and saves one engagement form: a preparation estimate, a headline or the WhatsApp
 * button, with the configured kind choosing the branch taken in both load() and saveKind(). The
 * constructor starts a load, and save() refuses until a load has succeeded under the tenant
 * captured at construction. Typed values sit in members, and changed() tells the view to read them
 * again. Coroutines hold a QPointer to the model and test it, then the disposed flag, after an
 * await before they touch members. A separate free function decides which card buttons a role
 * gets.
 */
#include "screen_models/customer_engagement/engagement_editor_model.h"

#include "api/admin_api_core.h"
#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/json/json.h"

#include <QPointer>

#include <algorithm>

namespace {

// A missing key gives a null QString, so callers need no separate lookup; a present value goes
// through jsonread::text whatever its JSON type.
QString engagementMember(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : jsonread::text(&it->value());
}

// Only a JSON boolean true counts. A missing key, null, the number 1 or the string "true" all read
// as false.
bool engagementIsTrue(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it != map.end() && it->value().is_bool() && it->value().get_bool();
}

// The returned pointer aims into the map passed in, so it is valid only while that map lives
// unchanged. Null covers both a missing key and a value that is not an object.
const bj::object *engagementChild(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it != map.end() && it->value().is_object() ? &it->value().get_object() : nullptr;
}

std::optional<QDateTime> engagementLocalTime(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    // The type is tested before parsing, so a null or numeric value means "no time set" and never
    // reaches the parser.
    if (it == map.end() || !it->value().is_string())
        return std::nullopt;
    std::optional<QDateTime> parsed = LocalTime::parse(&it->value());
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed->toLocalTime();
}

// Local times go back to UTC here, the reverse of engagementLocalTime. An absent time becomes an
// explicit JSON null, so the key still appears in the request body.
bj::value engagementUtcText(const std::optional<QDateTime> &value)
{
    if (!value)
        return nullptr;
    return jval(LocalTime::toIso8601Utc(*value));
}

} // namespace

QList<EngagementCardButton> engagementCardButtons(const EngagementCardInput &input)
{
    QList<EngagementCardButton> buttons;
    if (!input.role || (*input.role != AdminRole::tenantOwner && *input.role != AdminRole::branchManager))
        return buttons;
    const bool owner = *input.role == AdminRole::tenantOwner;
    // An owner may act on the selected brand, a manager only when it equals the profile's brand.
    // For example, a manager of brand A with A selected and a branch shown gets preparation,
    // headline and presets; with B selected, only headline and presets. A missing profile brand
    // never matches, because the selected one is known to be present here.
    if (input.selectedBrandId && (owner || input.profileBrandId == input.selectedBrandId))
        buttons.append(EngagementCardButton::preparation);
    if (input.branchId && !input.branchId->isEmpty())
        buttons.append(EngagementCardButton::headline);
    buttons.append(EngagementCardButton::presets);
    if (owner)
        buttons.append({EngagementCardButton::whatsapp, EngagementCardButton::meta});
    return buttons;
}

EngagementEditorModel::EngagementEditorModel(EngagementEditorConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_tenantId(AdminSession::instance().tenantId())
{
    // QCoro tasks start at once, so load() runs up to its first suspension inside this
    // constructor. Its first changed() therefore fires before a view can connect; a new view
    // should read the current state itself.
    runDetached(load(), "engagement editor: load");
}

EngagementEditorModel::~EngagementEditorModel()
{
    // QPointer guards clear only when the QObject base destructor runs, so this flag covers the
    // time before that.
    m_disposed = true;
}

void EngagementEditorModel::dispose()
{
    m_disposed = true;
}

void EngagementEditorModel::setPickers(DatePicker datePicker, TimePicker timePicker)
{
    m_datePicker = std::move(datePicker);
    m_timePicker = std::move(timePicker);
}

bool EngagementEditorModel::sameTenant() const
{
    return AdminSession::instance().tenantId() == m_tenantId;
}

QString EngagementEditorModel::failureText(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. A MarketingFormatError carries
    // wording meant for the form and is returned as it is; everything else leaves the try block
    // and gets its text from exceptionText below.
    try {
        std::rethrow_exception(error);
    } catch (const MarketingFormatError &e) {
        return e.message();
    } catch (...) {
    }
    return exceptionText(error, QStringLiteral("Something went wrong. Please try again."));
}

std::optional<qint64> EngagementEditorModel::minutesOf(const QString &text)
{
    return NumberHelper::parseDigits(text);
}

// ---- Loading ---------------------------------------------------------------------------

QCoro::Task<void> EngagementEditorModel::load()
{
    if (m_disposed)
        co_return;
    // Each load takes its own number, so when two overlap only the latest may apply its answer. If
    // load 1 ends after load 2 began, it sees 1 against 2 and leaves.
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_loaded = false;
    m_error.reset();
    Q_EMIT changed();
    QPointer<EngagementEditorModel> self(this);
    CustomerEngagementService &service = CustomerEngagementService::instance();
    bj::object reply;
    QStringList presets;
    std::optional<QString> failure;
    try {
        switch (m_config.kind) {
        case EngagementEditorKind::whatsapp: {
            QCoro::Task<bj::object> read = service.object(QStringLiteral("GET"), ServiceEndpoints::whatsappButton());
            reply = co_await std::move(read);
            break;
        }
        case EngagementEditorKind::headline: {
            QCoro::Task<bj::object> read = service.headline(m_config.branchId.value_or(QString()));
            reply = co_await std::move(read);
            QCoro::Task<QStringList> local = service.localHeadlines();
            presets = co_await std::move(local);
            break;
        }
        case EngagementEditorKind::preparation: {
            ApiPath path = ApiPath("menu/brands").id(m_config.brandId.value_or(QString()));
            QCoro::Task<bj::object> read = service.object(QStringLiteral("GET"), std::move(path));
            reply = co_await std::move(read);
            break;
        }
        }
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The order matters: self must be tested first, since the other two operands read members of a
    // model that may be destroyed. A superseded load also leaves m_loading alone, because the
    // newer load will clear it.
    if (!self || m_disposed || generation != m_loadGeneration)
        co_return;
    // Under another account nothing is applied, not even the guard's failure: the form stays
    // empty and Save off.
    if (sameTenant() && failure) {
        // The form values keep what they held before this load, while m_loaded stays false, so
        // save() refuses until a later load succeeds.
        m_error = failure;
    } else if (sameTenant()) {
        switch (m_config.kind) {
        case EngagementEditorKind::whatsapp:
            m_enabled = engagementIsTrue(reply, "enabled");
            m_showOnWebsite = engagementIsTrue(reply, "showOnWebsite");
            m_showOnMobileApp = engagementIsTrue(reply, "showOnMobileApp");
            m_text = engagementMember(reply, "whatsappNumber");
            break;
        case EngagementEditorKind::headline: {
            const bj::object *headline = engagementChild(reply, "headline");
            m_text = headline ? engagementMember(*headline, "text") : QString();
            m_startsAt = headline ? engagementLocalTime(*headline, "startsAt") : std::nullopt;
            m_endsAt = headline ? engagementLocalTime(*headline, "endsAt") : std::nullopt;
            m_localPresets = presets;
            break;
        }
        case EngagementEditorKind::preparation: {
            const bj::object *range = engagementChild(reply, "standardPreparationTime");
            // The estimate has no flag of its own in the reply: the presence of the range object
            // is what switches it on.
            m_enabled = range != nullptr;
            m_minimum = range ? engagementMember(*range, "minMinutes") : QString();
            m_maximum = range ? engagementMember(*range, "maxMinutes") : QString();
            break;
        }
        }
        m_loaded = true;
    }
    m_loading = false;
    Q_EMIT changed();
}

// ---- Typed values ----------------------------------------------------------------------

void EngagementEditorModel::setText(const QString &text)
{
    // An unchanged value emits nothing, so a view that writes its field back on changed() does not
    // loop. The other setters follow the same rule.
    if (m_saving || text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void EngagementEditorModel::setMinimum(const QString &text)
{
    if (m_saving || text == m_minimum)
        return;
    m_minimum = text;
    Q_EMIT changed();
}

void EngagementEditorModel::setMaximum(const QString &text)
{
    if (m_saving || text == m_maximum)
        return;
    m_maximum = text;
    Q_EMIT changed();
}

// Shared by two kinds: for WhatsApp it is sent as the button's switch, for preparation it decides
// whether the minutes are sent. The headline kind neither loads nor sends it.
void EngagementEditorModel::setEnabled(bool on)
{
    if (m_saving || on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT changed();
}

void EngagementEditorModel::setShowOnWebsite(bool on)
{
    if (m_saving || on == m_showOnWebsite)
        return;
    m_showOnWebsite = on;
    Q_EMIT changed();
}

void EngagementEditorModel::setShowOnMobileApp(bool on)
{
    if (m_saving || on == m_showOnMobileApp)
        return;
    m_showOnMobileApp = on;
    Q_EMIT changed();
}

// ---- Headline tiles and presets --------------------------------------------------------

QCoro::Task<void> EngagementEditorModel::pick(bool start)
{
    if (m_saving || m_picking || m_disposed)
        co_return;
    // One flag serves both tiles, so start and end cannot be picked at the same time.
    m_picking = true;
    Q_EMIT changed();
    QPointer<EngagementEditorModel> self(this);
    const std::optional<QDateTime> current = start ? m_startsAt : m_endsAt;
    const QDateTime from = current ? *current : Clock::instance().nowDateTime().toLocalTime();
    DatePick request;
    request.initial = from.date();
    // The range stretches to include the initial date. A stored year of 1995 gives 1995-01-01 to
    // 2100-12-31, while 2030 gives 2000-01-01 to 2100-12-31.
    request.first = QDate(std::min(2000, from.date().year()), 1, 1);
    request.last = QDate(std::max(2100, from.date().year()), 12, 31);
    request.title = start ? QStringLiteral("Headline start date") : QStringLiteral("Headline end date");
    request.subtitle = QStringLiteral("Choose a date, then a time.");
    // Every exit after m_picking is set must run this, or the tiles and Save would stay off. It
    // captures the QPointer instead of the model, so it can be called even after the model is
    // gone.
    const auto finish = [self] {
        if (!self || self->m_disposed)
            return;
        self->m_picking = false;
        Q_EMIT self->changed();
    };
    try {
        std::optional<QDate> day;
        // With no picker installed the day stays empty, which ends the same way as a cancelled
        // dialog.
        if (m_datePicker) {
            QCoro::Task<std::optional<QDate>> askDay = m_datePicker(request);
            day = co_await std::move(askDay);
        }
        if (!self || m_disposed || !day || !day->isValid()) {
            finish();
            co_return;
        }
        std::optional<QTime> time;
        if (m_timePicker) {
            QCoro::Task<std::optional<QTime>> askTime
                = m_timePicker(start ? QStringLiteral("Start time") : QStringLiteral("End time"), from.time());
            time = co_await std::move(askTime);
        }
        if (!self || m_disposed || !time || !time->isValid()) {
            finish();
            co_return;
        }
        // The value is stored only once both parts are known, so cancelling the time step also
        // discards the chosen day. Seconds are dropped: 18:45:30 becomes 18:45:00.
        const QDateTime chosen(*day, QTime(time->hour(), time->minute(), 0), Qt::LocalTime);
        if (start)
            m_startsAt = chosen;
        else
            m_endsAt = chosen;
    } catch (...) {
        // The flag is released before the exception goes on to the caller; m_error is not set
        // here.
        finish();
        throw;
    }
    finish();
}

void EngagementEditorModel::clearStart()
{
    if (!tilesEnabled() || !m_startsAt)
        return;
    m_startsAt.reset();
    Q_EMIT changed();
}

void EngagementEditorModel::clearEnd()
{
    if (!tilesEnabled() || !m_endsAt)
        return;
    m_endsAt.reset();
    Q_EMIT changed();
}

// Only the form is emptied. The stored headline stays until save(), which writes empty text and
// absent times as JSON null.
void EngagementEditorModel::clearHeadline()
{
    if (m_saving)
        return;
    m_text.clear();
    m_startsAt.reset();
    m_endsAt.reset();
    Q_EMIT changed();
}

// Replaces the text alone; the chosen start and end stay.
void EngagementEditorModel::usePreset(const QString &text)
{
    if (m_saving)
        return;
    m_text = text;
    Q_EMIT changed();
}

QCoro::Task<void> EngagementEditorModel::refreshPresets()
{
    QPointer<EngagementEditorModel> self(this);
    QCoro::Task<QStringList> read = CustomerEngagementService::instance().localHeadlines();
    const QStringList presets = co_await std::move(read);
    if (!self || m_disposed)
        co_return;
    m_localPresets = presets;
    Q_EMIT changed();
}

// Stores the trimmed text, so "  Closed today " is kept as "Closed today" and blank text does
// nothing. The list is then read again from the service instead of being edited here. A failed
// write reaches the caller as an exception, not through error().
QCoro::Task<void> EngagementEditorModel::saveAsPreset()
{
    const QString trimmed = m_text.trimmed();
    if (m_saving || m_disposed || trimmed.isEmpty())
        co_return;
    QPointer<EngagementEditorModel> self(this);
    QCoro::Task<void> write = CustomerEngagementService::instance().saveLocalHeadline(trimmed);
    co_await std::move(write);
    if (!self || m_disposed)
        co_return;
    QCoro::Task<void> reread = refreshPresets();
    co_await std::move(reread);
}

QCoro::Task<void> EngagementEditorModel::deletePreset(QString text)
{
    if (m_saving || m_disposed)
        co_return;
    QPointer<EngagementEditorModel> self(this);
    // The same service call as for saving; the second argument, true, turns it into a removal.
    QCoro::Task<void> write = CustomerEngagementService::instance().saveLocalHeadline(text, true);
    co_await std::move(write);
    if (!self || m_disposed)
        co_return;
    QCoro::Task<void> reread = refreshPresets();
    co_await std::move(reread);
}

// ---- Saving ----------------------------------------------------------------------------

QCoro::Task<bool> EngagementEditorModel::save()
{
    if (m_disposed || m_saving || m_loading || !m_loaded || !sameTenant())
        co_return false;
    m_saving = true;
    m_error.reset();
    m_closingMessage.reset();
    Q_EMIT changed();
    QPointer<EngagementEditorModel> self(this);
    std::optional<QString> failure;
    try {
        QCoro::Task<void> run = saveKind();
        co_await std::move(run);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The outcome is held in a local, so the caller still learns it when the model has gone or the
    // dialog has closed, without members being touched.
    if (!self || m_disposed)
        co_return !failure;
    m_error = failure;
    m_saving = false;
    Q_EMIT changed();
    co_return !failure;
}

// Runs inside save(), which turns anything thrown here into error(). The checks come before the
// request, so a rejected form sends nothing.
QCoro::Task<void> EngagementEditorModel::saveKind()
{
    QPointer<EngagementEditorModel> self(this);
    CustomerEngagementService &service = CustomerEngagementService::instance();
    switch (m_config.kind) {
    case EngagementEditorKind::whatsapp: {
        const QString number = CustomerEngagementService::normalizeWhatsApp(m_text);
        // Switching the button on needs a number and at least one platform. Switched off, the form
        // may be saved incomplete, and an empty number is sent as null.
        if (m_enabled && (number.isEmpty() || !(m_showOnWebsite || m_showOnMobileApp)))
            throw MarketingFormatError(QStringLiteral("Choose a platform and enter a WhatsApp number."));
        bj::object body;
        body["enabled"] = m_enabled;
        body["showOnWebsite"] = m_showOnWebsite;
        body["showOnMobileApp"] = m_showOnMobileApp;
        body["whatsappNumber"] = number.isEmpty() ? bj::value(nullptr) : jval(number);
        QCoro::Task<bj::object> put = service.object(QStringLiteral("PUT"), ServiceEndpoints::whatsappButton(),
                                                     std::move(body));
        const bj::object reply = co_await std::move(put);
        if (!self || m_disposed)
            co_return;
        // The form takes the number from the server's reply, so the closing message shows what was
        // stored and not what was typed.
        m_text = engagementMember(reply, "whatsappNumber");
        m_closingMessage = m_text.isEmpty() ? QStringLiteral("WhatsApp settings saved.")
                                            : QStringLiteral("WhatsApp number saved: ") + m_text;
        break;
    }
    case EngagementEditorKind::headline: {
        // No result is used, so a headline can be refused at this point only by an exception.
        CustomerEngagementService::validateHeadline(m_text, m_startsAt, m_endsAt);
        const QString trimmed = m_text.trimmed();
        bj::object value;
        value["text"] = trimmed.isEmpty() ? bj::value(nullptr) : jval(trimmed);
        value["startsAt"] = engagementUtcText(m_startsAt);
        value["endsAt"] = engagementUtcText(m_endsAt);
        QCoro::Task<bj::object> put = service.headline(m_config.branchId.value_or(QString()), std::move(value));
        co_await std::move(put);
        break;
    }
    case EngagementEditorKind::preparation: {
        const std::optional<qint64> minimum = minutesOf(m_minimum);
        const std::optional<qint64> maximum = minutesOf(m_maximum);
        // Unreadable minutes matter only while the estimate is on. When it is off, both values are
        // passed as absent whatever the fields contain.
        if (m_enabled && (!minimum || !maximum))
            throw MarketingFormatError(QStringLiteral("Enter minimum and maximum minutes."));
        QCoro::Task<bj::object> put = service.preparation(m_config.brandId.value_or(QString()),
                                                          m_enabled ? minimum : std::nullopt,
                                                          m_enabled ? maximum : std::nullopt);
        co_await std::move(put);
        // Other screens read the estimate from the brand list.
        QCoro::Task<QList<RestaurantBrand>> reload = RestaurantBrandService::instance().refresh();
        // Waits for the refresh after the write, so the brand list is read with the new estimate
        // in place before save() reports success.
        co_await std::move(reload);
        break;
    }
    }
}

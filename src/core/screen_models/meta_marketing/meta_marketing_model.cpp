/*
 * Loads a tenant's Meta tracking settings, action catalogue and insights, and edits and saves
 * those settings. The free functions turn dates and reply JSON into query text, labels and figures
 * without touching a model. MetaMarketingModel sends its three requests one after another and
 * publishes the results together, only when all have succeeded. MetaSettingsEditorModel works on
 * its own copy of the settings and builds a complete PUT body from it. Both remember the tenant
 * they were created under and send requests only for its owner; after dispose(), a waiting request
 * ends without further signals.
 */
#include "screen_models/meta_marketing/meta_marketing_model.h"

#include "api/admin_api_core.h"
#include "api/response_format_error.h"
#include "api/service_endpoints.h"
#include "models/marketing_format_error.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/marketing/customer_engagement_service.h"
#include "utils/rider_timeline_calendar.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

namespace {

QString metaFailureText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Something went wrong. Please try again."));
}

// The caller passes the tenant id it stored at construction. An owner who signs in to a different
// tenant therefore fails the test, as does a session without a profile.
bool metaIsOwnerOf(const std::optional<QString> &tenantId)
{
    const AdminSession &session = AdminSession::instance();
    const std::shared_ptr<const AdminProfile> profile = session.profile();
    return profile && profile->role() == AdminRole::tenantOwner && session.tenantId() == tenantId;
}

QString metaText(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : jsonread::text(&it->value());
}

// Only a JSON true counts; the text "true" or the number 1 reads as false.
bool metaIsTrue(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it != map.end() && it->value().is_bool() && it->value().get_bool();
}

// Midnight UTC of the day with milliseconds, such as "2026-03-01T00:00:00.000Z".
QString metaIso(const QDate &day)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

namespace meta_marketing {

DayRange defaultRange(const QDateTime &nowUtc)
{
    const QDate today = nowUtc.toUTC().date();
    // 29 days back plus today makes 30: on 30 March the range starts on 1 March.
    return {today.addDays(-29), today};
}

std::optional<QString> rangeError(const QDate &first, const QDate &last)
{
    // daysTo() gives the difference, one less than the days covered. A difference of 365 is 366
    // days and passes; 366 is 367 days and is refused.
    if (first.daysTo(last) < 366)
        return std::nullopt;
    return QStringLiteral("Choose a range of no more than 366 days.");
}

QString rangeStartText(const DayRange &range)
{
    return metaIso(range.first);
}

QString rangeEndText(const DayRange &range)
{
    return metaIso(range.last.addDays(1));
}

QString rangeLabel(const DayRange &range)
{
    // A fixed locale keeps the month names English whatever the system language is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(range.first, QStringLiteral("d MMM yyyy")) + QStringLiteral(" – ")
        + english.toString(range.last, QStringLiteral("d MMM yyyy")) + QStringLiteral(" · UTC");
}

QString words(const QString &id)
{
    // Lowering everything first leaves just the first letter of each word upper case. Two
    // underscores in a row give an empty part, which has no first letter to index.
    QStringList parts = id.toLower().split(u'_');
    for (QString &part : parts) {
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    }
    return parts.join(u' ');
}

QString statusLabel(const std::optional<QString> &status)
{
    // The default goes through words() like a real status and comes out as "Not Configured".
    const QString value = status.value_or(QStringLiteral("NOT_CONFIGURED"));
    if (value == u"CONFIGURED_UNVERIFIED")
        return QStringLiteral("Configured · Not verified");
    return words(value);
}

double numberAt(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return 0;
    // The JSON value keeps signed, unsigned and floating numbers as separate kinds, so each is
    // tested before its getter is used. A double that is not finite falls through to 0.
    const bj::value &value = it->value();
    if (value.is_int64())
        return double(value.get_int64());
    if (value.is_uint64())
        return double(value.get_uint64());
    if (value.is_double() && std::isfinite(value.get_double()))
        return value.get_double();
    return 0;
}

QString countText(double value)
{
    QLocale english(QLocale::English, QLocale::UnitedStates);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    // Up to three decimals, trailing zeros dropped.
    QString text = english.toString(std::round(value * 1000) / 1000, 'f', 3);
    // 1234.5 arrives as "1,234.500" and ends as "1,234.5"; 7 goes from "7.000" to "7". Once the
    // point is gone the loop stops, so the zeros of 100 stay.
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    // A small negative such as -0.0001 rounds to negative zero, which should not show a minus
    // sign.
    return text == u"-0" ? QStringLiteral("0") : text;
}

// Works in whole cents as long as they fit 64 bits. The size test is negated so that NaN also
// takes the double path instead of reaching llround().
QString moneyText(double minor)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Beyond whole 64-bit units the answer cannot be counted in cents: the nearest double shows.
    if (!(std::fabs(minor) < 9.2e18))
        return english.toString(std::round(minor) / 100, 'f', 2);
    // Minor units are whole numbers; a fraction rounds half away from zero to a whole unit first.
    const qint64 whole = qint64(std::llround(minor));
    const bool negative = whole < 0;
    // The sign is split off because -5 / 100 is 0 and would lose it: -5 gives units "0" and cents
    // "05", shown as "-0.05". The size test above keeps the negation from overflowing.
    const qint64 magnitude = negative ? -whole : whole;
    const QString units = english.toString(magnitude / 100);
    const QString cents = QString::number(magnitude % 100).rightJustified(2, u'0');
    return (negative ? QStringLiteral("-") : QString()) + units + u'.' + cents;
}

QList<bj::object> rows(const bj::object &map, std::string_view key)
{
    return jsonread::objects(map.if_contains(key));
}

QList<QDate> dayList(const DayRange &range, const QString &zoneName)
{
    // These stay as they are when the zone is unknown.
    QDate first = range.first;
    QDate last = range.last;
    try {
        const QDateTime start(range.first, QTime(0, 0), Qt::UTC);
        // One millisecond before the following midnight is the last instant inside the range. For
        // 1 to 2 March in a zone two hours ahead of UTC, the range ends at 01:59:59.999 on the
        // 3rd, so the table has three days.
        const QDateTime end = QDateTime(range.last.addDays(1), QTime(0, 0), Qt::UTC).addMSecs(-1);
        first = RiderTimelineCalendar::local(start, zoneName).date();
        last = RiderTimelineCalendar::local(end, zoneName).date();
    } catch (const UnknownTimeZoneError &) {
        // The reply's zone is unknown here: the range's own UTC days.
    }
    QList<QDate> days;
    for (QDate day = first; day <= last; day = day.addDays(1))
        days.append(day);
    return days;
}

// Entries that are not objects are skipped, while a wrong shape of the reply itself, or no reply,
// throws.
QList<bj::object> readCatalogue(const std::optional<bj::value> &reply)
{
    if (reply && reply->is_array()) {
        QList<bj::object> out;
        for (const bj::value &entry : reply->get_array()) {
            if (entry.is_object())
                out.append(entry.get_object());
        }
        return out;
    }
    if (reply && reply->is_object()) {
        const bj::value *actions = reply->get_object().if_contains("actions");
        if (!actions || actions->is_null())
            return {};
        // The list goes through the array branch of this same function. Only an array recurses, so
        // "actions" of another kind reaches the throw below.
        if (actions->is_array())
            return readCatalogue(bj::value(actions->get_array()));
    }
    throw ResponseTypeError(QStringLiteral("Unexpected response for Meta tracking actions."));
}

int tilesPerRow(double width)
{
    return width >= 760 ? 4 : (width >= 300 ? 2 : 1);
}

std::array<int, 3> dailyColumnWidths(int width)
{
    // A negative width counts as 0. A width of 100 gives 42, 28 and 30: the first two round down
    // and the last takes what remains.
    const int total = std::max(0, width);
    const int date = total * 3 / 7;
    const int server = total * 2 / 7;
    return {date, server, total - date - server};
}

bool sectionsSideBySide(double width)
{
    return width >= 850;
}

bool panelButtonBeside(double width)
{
    return width >= 650;
}

} // namespace meta_marketing

MetaMarketingModel::MetaMarketingModel(QObject *parent)
    : QObject(parent), m_tenantId(AdminSession::instance().tenantId()),
      m_range(meta_marketing::defaultRange(Clock::instance().nowDateTime()))
{
    // allowed() depends on the session, so a session change has to make views ask again.
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &MetaMarketingModel::changed);
}

MetaMarketingModel::~MetaMarketingModel()
{
    dispose();
}

void MetaMarketingModel::dispose()
{
    // Nothing is cancelled here; waiting coroutines test this flag when they resume.
    m_disposed = true;
}

bool MetaMarketingModel::allowed() const
{
    return metaIsOwnerOf(m_tenantId);
}

QCoro::Task<void> MetaMarketingModel::load()
{
    if (m_disposed || m_loading || !allowed())
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    // The model may be destroyed during a wait. The checks below test self first, because
    // m_disposed is a member and cannot be read once the object is gone.
    QPointer<MetaMarketingModel> self(this);
    try {
        CustomerEngagementService &service = CustomerEngagementService::instance();
        QCoro::Task<bj::object> settingsTask = service.object(QStringLiteral("GET"), ServiceEndpoints::metaMarketing());
        const bj::object settings = co_await std::move(settingsTask);
        if (!self || m_disposed)
            co_return;
        QCoro::Task<std::optional<bj::value>> catalogueTask
            = service.request(QStringLiteral("GET"), ServiceEndpoints::metaMarketingActions());
        const std::optional<bj::value> catalogueReply = co_await std::move(catalogueTask);
        if (!self || m_disposed)
            co_return;
        // Throws on an unexpected shape, so the insights are then not requested and the catch
        // below reports the failure.
        const QList<bj::object> catalogue = meta_marketing::readCatalogue(catalogueReply);
        FormQuery query;
        query.add(u"from", meta_marketing::rangeStartText(m_range));
        query.add(u"to", meta_marketing::rangeEndText(m_range));
        QCoro::Task<bj::object> insightsTask
            = service.object(QStringLiteral("GET"), ServiceEndpoints::metaMarketingInsights(), std::nullopt, query);
        const bj::object insights = co_await std::move(insightsTask);
        if (!self || m_disposed)
            co_return;
        // The session may have changed during the waits. The results are then dropped without an
        // error, and loading still ends below.
        if (allowed()) {
            m_settings = settings;
            m_catalogue = catalogue;
            m_insights = insights;
        }
    } catch (...) {
        if (!self || m_disposed)
            co_return;
        // The settings, catalogue and insights of an earlier load stay in place beside the error.
        m_error = metaFailureText(std::current_exception());
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> MetaMarketingModel::applyRange(QDate first, QDate last)
{
    if (m_disposed)
        co_return;
    // A refused range sets only the error; m_range and the figures on show stay as they were.
    if (const std::optional<QString> error = meta_marketing::rangeError(first, last)) {
        m_error = *error;
        Q_EMIT changed();
        co_return;
    }
    m_range = {first, last};
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

// The index ties each key to its entry in m_fields and to its label in fieldLabel(), so a change
// of order has to be made in both lists. The constructor reads with these keys and body() writes
// with them.
const char *const MetaSettingsEditorModel::fieldKeys[5] = {"pixelId", "appId", "appClientToken", "adAccountId", "businessId"};

MetaSettingsEditorModel::MetaSettingsEditorModel(const std::optional<bj::object> &settings, QList<bj::object> catalogue,
                                                 QObject *parent)
    : QObject(parent), m_catalogue(std::move(catalogue)), m_tenantId(AdminSession::instance().tenantId())
{
    // Without settings the editor starts with all switches off, no actions ticked and empty
    // fields.
    if (!settings)
        return;
    m_enabled = metaIsTrue(*settings, "enabled");
    m_website = metaIsTrue(*settings, "websiteEnabled");
    m_mobile = metaIsTrue(*settings, "mobileAppEnabled");
    if (const bj::value *actions = settings->if_contains("enabledActions"); actions && actions->is_array()) {
        // Ids are taken whether or not the catalogue lists them, so body() sends them back on
        // save.
        for (const bj::value &action : actions->get_array())
            m_selected.insert(jsonread::text(&action));
    }
    for (int i = 0; i < 5; ++i)
        m_fields[i] = metaText(*settings, fieldKeys[i]);
}

MetaSettingsEditorModel::~MetaSettingsEditorModel()
{
    dispose();
}

void MetaSettingsEditorModel::dispose()
{
    m_disposed = true;
}

// The index must be 0 to 4; it is not checked.
QString MetaSettingsEditorModel::fieldLabel(int index)
{
    static const QString labels[5] = {QStringLiteral("Pixel ID"), QStringLiteral("Meta App ID"),
                                      QStringLiteral("App client token"), QStringLiteral("Ad account ID (optional)"),
                                      QStringLiteral("Business ID (optional)")};
    return labels[index];
}

// The switches announce each change, while setField() stores its text without a signal.
void MetaSettingsEditorModel::setEnabled(bool on)
{
    m_enabled = on;
    Q_EMIT changed();
}

void MetaSettingsEditorModel::setWebsiteEnabled(bool on)
{
    m_website = on;
    Q_EMIT changed();
}

void MetaSettingsEditorModel::setMobileAppEnabled(bool on)
{
    m_mobile = on;
    Q_EMIT changed();
}

void MetaSettingsEditorModel::setSelected(const QString &action, bool on)
{
    if (on)
        m_selected.insert(action);
    else
        m_selected.remove(action);
    Q_EMIT changed();
}

void MetaSettingsEditorModel::toggleTokenHidden()
{
    m_tokenHidden = !m_tokenHidden;
    Q_EMIT changed();
}

// Builds the whole settings object from the editor's state, not just what was changed.
bj::object MetaSettingsEditorModel::body() const
{
    bj::object body;
    body["enabled"] = m_enabled;
    body["websiteEnabled"] = m_website;
    body["mobileAppEnabled"] = m_mobile;
    bj::array actions;
    for (const QString &action : m_selected.values())
        actions.push_back(jval(action));
    body["enabledActions"] = std::move(actions);
    for (int i = 0; i < 5; ++i) {
        // Text is trimmed, and a blank field is sent as null instead of an empty string.
        const QString text = m_fields[i].trimmed();
        body[fieldKeys[i]] = text.isEmpty() ? bj::value(nullptr) : jval(text);
    }
    return body;
}

QCoro::Task<bool> MetaSettingsEditorModel::save()
{
    // Refusing here returns false without setting an error.
    if (m_disposed || m_saving || !metaIsOwnerOf(m_tenantId))
        co_return false;
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<MetaSettingsEditorModel> self(this);
    bool saved = false;
    try {
        const bj::object payload = body();
        // Runs inside the try, so whatever it throws becomes the error text and no request is
        // sent.
        CustomerEngagementService::validateMeta(payload);
        QCoro::Task<bj::object> put
            = CustomerEngagementService::instance().object(QStringLiteral("PUT"), ServiceEndpoints::metaMarketing(), payload);
        co_await std::move(put);
        saved = true;
    } catch (...) {
        if (!self || m_disposed)
            co_return false;
        m_error = metaFailureText(std::current_exception());
    }
    // The local result is returned even if the editor has gone, so the caller still learns that
    // the save succeeded; members must not be touched on this path.
    if (!self || m_disposed)
        co_return saved;
    m_saving = false;
    Q_EMIT changed();
    co_return saved;
}

/*
 * Reads export jobs, history pages and the tenant's allowance from JSON replies, and checks the
 * filters of a new export. Job fields are decoded on each access and fall back quietly, whereas
 * the counts of a page or an allowance throw when they are present but not numeric. Before a
 * request, blockedReason() tells whether the allowance permits one and validateExportFilters()
 * whether its content is acceptable. The current time is passed in by the caller, and instants are
 * compared in microseconds since the epoch.
 */
#include "models/data_export.h"

#include "utils/helper/local_time.h"
#include "utils/helper/random_uuid.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

DataExportFormatError::DataExportFormatError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

DataExportFormatError::~DataExportFormatError() = default;

namespace {

using std::chrono::microseconds;
using std::chrono::system_clock;

// Absent and null both give the text "null", not an empty string, so testing a job's id or status
// for emptiness does not detect a missing value. Objects and arrays come back as their JSON text.
QString exportTextForm(const bj::object &data, std::string_view key)
{
    const bj::value *v = data.if_contains(key);
    if (!v || v->is_null())
        return QStringLiteral("null");
    if (v->is_object() || v->is_array())
        return QString::fromUtf8(writeJson(*v));
    return jsonTextForm(*v);
}

// A JSON number with its fraction dropped; nothing for other values.
std::optional<qint64> exportWhole(const bj::value *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    // An unsigned value beyond the signed range gives nothing, where a cast could give a negative
    // number.
    if (v->is_uint64())
        return v->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? std::nullopt
                                                                             : std::optional<qint64>(v->get_uint64());
    // The finite and magnitude tests keep the cast within qint64, since 9.2e18 is just below 2^63.
    if (v->is_double() && std::isfinite(v->get_double()) && std::fabs(v->get_double()) < 9.2e18)
        return qint64(std::trunc(v->get_double()));
    return std::nullopt;
}

// Absent (or null) gives the fallback; any value but a number fails the reply.
qint64 exportCount(const bj::object &reply, std::string_view key, qint64 fallback)
{
    const bj::value *v = reply.if_contains(key);
    if (!v || v->is_null())
        return fallback;
    const std::optional<qint64> whole = exportWhole(v);
    if (!whole)
        throw DataExportFormatError(QStringLiteral("The export reply has a \"%1\" that is not a number.")
                                        .arg(QString::fromLatin1(key.data(), qsizetype(key.size()))));
    return *whole;
}

// Unlike exportCount(), a setting of the wrong type takes the fallback and does not fail the
// reply.
qint64 exportSetting(const bj::object &settings, std::string_view key, qint64 fallback)
{
    return exportWhole(settings.if_contains(key)).value_or(fallback);
}

std::optional<QDateTime> exportTime(const bj::object &data, std::string_view key)
{
    const bj::value *v = data.if_contains(key);
    if (!v || !v->is_string())
        return std::nullopt;
    const auto parsed = LocalTime::parseIso8601(qstr(v->get_string()).trimmed());
    if (!parsed)
        return std::nullopt;
    const QDateTime time = parsed->toDisplayDateTime();
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

// floor rounds toward the past, so a clock finer than a microsecond never yields a value later
// than the real instant.
qint64 exportMicros(system_clock::time_point t)
{
    return std::chrono::floor<microseconds>(t).time_since_epoch().count();
}

bool exportHasValue(const bj::object &filters, std::string_view key)
{
    const bj::value *v = filters.if_contains(key);
    return v && !v->is_null();
}

// The instant of a bound written with "T" and a zone ("Z" or ±HH:MM), in microseconds.
std::optional<qint64> exportBound(const bj::value *v)
{
    // A zone is required because a local time without one names no fixed instant:
    // "2024-01-31T08:00Z" passes, "2024-01-31T08:00" does not. The pattern checks only the shape;
    // the parser below decides whether the value is a real time.
    static const QRegularExpression zone(QStringLiteral("(Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    if (!v || !v->is_string())
        return std::nullopt;
    const QString text = qstr(v->get_string());
    if (!text.contains(u'T') || !zone.match(text).hasMatch())
        return std::nullopt;
    const auto parsed = LocalTime::parseIso8601(text);
    if (!parsed)
        return std::nullopt;
    const auto instant = parsed->instant();
    if (!instant)
        return std::nullopt;
    return instant->time_since_epoch().count();
}

} // namespace

const QList<ExportDataset> &ExportDataset::all()
{
    static const QList<ExportDataset> datasets{
        {QStringLiteral("MENU"), QStringLiteral("Menu"), QStringLiteral("Categories, items, options and branch overrides")},
        {QStringLiteral("ORDERS"), QStringLiteral("Orders"), QStringLiteral("Orders, purchased items and modifiers")},
        {QStringLiteral("CUSTOMERS"), QStringLiteral("Customers"), QStringLiteral("Customer details and order statistics")},
    };
    return datasets;
}

// The match is exact and case-sensitive, and null means unknown. The pointer refers into the
// static list from all(), so callers must not delete it and may keep it.
const ExportDataset *ExportDataset::find(const QString &apiValue)
{
    for (const ExportDataset &dataset : all()) {
        if (dataset.apiValue == apiValue)
            return &dataset;
    }
    return nullptr;
}

QString DataExportJob::id() const
{
    return exportTextForm(m_data, "id");
}

QString DataExportJob::status() const
{
    return exportTextForm(m_data, "status");
}

QString DataExportJob::dataset() const
{
    return exportTextForm(m_data, "dataset");
}

// A dataset that is not in the list is shown under its own raw text.
QString DataExportJob::label() const
{
    const ExportDataset *known = ExportDataset::find(dataset());
    return known ? known->label : dataset();
}

QString DataExportJob::statusLabel() const
{
    const QString s = status();
    if (s.isEmpty())
        return QStringLiteral("Unknown");
    // Only the first letter stays upper case and underscores become spaces, so "TIMED_OUT" gives
    // "T" plus "imed out", that is "Timed out".
    return s.left(1).toUpper() + s.mid(1).toLower().replace(u'_', u' ');
}

QList<bj::object> DataExportJob::files() const
{
    QList<bj::object> out;
    if (const bj::value *list = m_data.if_contains("files"); list && list->is_array()) {
        for (const bj::value &file : list->get_array()) {
            if (file.is_object())
                out.append(file.get_object());
        }
    }
    return out;
}

qint64 DataExportJob::rows() const
{
    return exportWhole(m_data.if_contains("processedRows")).value_or(0);
}

bj::object DataExportJob::filters() const
{
    const bj::value *v = m_data.if_contains("filters");
    return v && v->is_object() ? v->get_object() : bj::object();
}

std::optional<QDateTime> DataExportJob::createdAt() const
{
    return exportTime(m_data, "createdAt");
}

std::optional<QDateTime> DataExportJob::expiresAt() const
{
    return exportTime(m_data, "expiresAt");
}

bool DataExportJob::downloadAvailable() const
{
    const bj::value *v = m_data.if_contains("downloadAvailable");
    return v && v->is_bool() && v->get_bool();
}

bool DataExportJob::pending() const
{
    const QString s = status();
    return s == QLatin1String("QUEUED") || s == QLatin1String("RUNNING");
}

bool DataExportJob::successfulAndUnexpired(system_clock::time_point now) const
{
    const std::optional<QDateTime> expires = expiresAt();
    // Expiry is in milliseconds, so it is scaled by 1000 to match the microsecond clock. The
    // comparison is strict: a job expiring exactly at `now` is already expired, and one without a
    // readable expiry never qualifies.
    return status() == QLatin1String("COMPLETED") && expires && expires->toMSecsSinceEpoch() * 1000 > exportMicros(now);
}

DataExportUsage::DataExportUsage(const bj::object &reply)
{
    const bj::value *settings = reply.if_contains("settings");
    // Without a settings object m_settings stays empty; enabled() is then false, and the limits
    // return their fallbacks.
    if (settings && settings->is_object())
        m_settings = settings->get_object();
    m_remainingRequests = exportCount(reply, "remainingRequests", 0);
    m_queuedJobs = exportCount(reply, "queuedJobs", 0);
    m_runningJobs = exportCount(reply, "runningJobs", 0);
    m_nextRequestAvailableAt = exportTime(reply, "nextRequestAvailableAt");
}

bool DataExportUsage::enabled() const
{
    const bj::value *v = m_settings.if_contains("enabled");
    return v && v->is_bool() && v->get_bool();
}

qint64 DataExportUsage::maxQueuedJobs() const
{
    return exportSetting(m_settings, "maxQueuedJobs", 3);
}

qint64 DataExportUsage::maxDays() const
{
    return exportSetting(m_settings, "maxDateRangeDays", 366);
}

qint64 DataExportUsage::retentionDays() const
{
    return exportSetting(m_settings, "retentionDays", 7);
}

// Reasons are tested from the broadest to the most temporary, and the first one is returned. With
// the fallback limit of 3, two queued jobs still allow a request and three block it; running jobs
// play no part.
std::optional<QString> DataExportUsage::blockedReason() const
{
    if (!enabled())
        return QStringLiteral("Exports are disabled for this business.");
    if (m_remainingRequests < 1)
        return QStringLiteral("The shared daily export limit has been reached.");
    if (m_queuedJobs >= maxQueuedJobs())
        return QStringLiteral("The export queue is full. Try again after a job finishes.");
    return std::nullopt;
}

DataExportPage DataExportPage::fromReply(const bj::object &reply)
{
    DataExportPage page;
    if (const bj::value *list = reply.if_contains("exports"); list && list->is_array()) {
        for (const bj::value &job : list->get_array()) {
            // Entries that are not objects are skipped, so the page may hold fewer jobs than the
            // reply lists.
            if (job.is_object())
                page.jobs.append(DataExportJob(job.get_object()));
        }
    }
    page.page = exportCount(reply, "page", 0);
    page.size = exportCount(reply, "size", 20);
    page.totalElements = exportCount(reply, "totalElements", 0);
    return page;
}

// For a `now` of 15:00 local time on 10 March 2025 this gives the start of 10 March 2024. The
// result depends on the machine's time zone.
QDateTime earliestDataExportDate(system_clock::time_point now)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(now).time_since_epoch().count(), Qt::LocalTime);
    // Calendar days, not 24-hour steps: a clock change on the way must not move midnight.
    return local.date().addDays(-365).startOfDay(Qt::LocalTime);
}

std::optional<QString> validateExportFilters(const bj::object &filters, qint64 maxDays, system_clock::time_point now)
{
    const QString dataset = jsonread::text(filters.if_contains("dataset"));
    const bj::value *datasetValue = filters.if_contains("dataset");
    if (!datasetValue || !datasetValue->is_string() || !ExportDataset::find(dataset))
        return QStringLiteral("Choose a dataset.");
    for (const char *key : {"brandIds", "branchIds", "orderTypes", "statuses"}) {
        const bj::value *v = filters.if_contains(key);
        // An empty list is refused, while an absent key passes and leaves that filter out of the
        // request.
        if (v && v->is_array() && v->get_array().empty())
            return QStringLiteral("Choose at least one %1 filter.").arg(QLatin1String(key));
    }
    // Menu exports end here: the four order filters must be absent or null, and the date rules
    // below do not apply.
    if (dataset == QLatin1String("MENU")) {
        for (const char *key : {"from", "to", "orderTypes", "statuses"}) {
            if (exportHasValue(filters, key))
                return QStringLiteral("Menu exports use the current catalog and do not accept order filters.");
        }
        return std::nullopt;
    }
    const bool hasFrom = exportHasValue(filters, "from");
    const bool hasTo = exportHasValue(filters, "to");
    // From here on hasFrom speaks for both bounds, which is why the next test needs only one of
    // them. Orders and customers may be exported without dates.
    if (hasFrom != hasTo)
        return QStringLiteral("Select both start and end dates.");
    if (!hasFrom)
        return std::nullopt;
    const std::optional<qint64> from = exportBound(filters.if_contains("from"));
    const std::optional<qint64> to = exportBound(filters.if_contains("to"));
    if (!from || !to)
        return QStringLiteral("Choose a valid date and time for both bounds.");
    if (*to <= *from)
        return QStringLiteral("End time must be after start time.");
    if (*to > exportMicros(now))
        return QStringLiteral("End time cannot be in the future.");
    // The lower limit is the start of a local calendar day, not `now` minus 365 days, so the whole
    // of that first day may be chosen.
    if (*from < earliestDataExportDate(now).toMSecsSinceEpoch() * 1000)
        return QStringLiteral("Choose dates within the last 365 days.");
    // The 365-day cap holds even if the tenant's setting is larger: the fallback of 366 from
    // maxDays() becomes 365.
    const qint64 allowed = std::min<qint64>(maxDays, 365);
    // Starting with qint64 keeps the product in 64 bits; 86,400,000,000 does not fit a 32-bit int.
    const qint64 dayMicros = qint64(24) * 60 * 60 * 1000 * 1000;
    // The length is elapsed time in 24-hour days, so a span of exactly the allowed days passes and
    // one microsecond more fails. A range from the earliest date until 15:00 today can therefore
    // pass the date test above and still be too long here.
    if (*to - *from > allowed * dayMicros)
        return QStringLiteral("Choose a range of %1 days or less.").arg(allowed);
    return std::nullopt;
}

QList<DataExportJob> recentSuccessfulExports(const QList<DataExportJob> &jobs, system_clock::time_point now)
{
    QList<DataExportJob> kept;
    QSet<QString> ids;
    for (const DataExportJob &job : jobs) {
        // The success test comes before the id is recorded, so a failed or expired entry does not
        // hide a later usable one with the same id. Among usable duplicates the first is kept.
        if (!job.successfulAndUnexpired(now) || ids.contains(job.id()))
            continue;
        ids.insert(job.id());
        kept.append(job);
    }
    // A job without a readable creation time is sorted as if made at the start of 1970, which puts
    // it after jobs with recent dates instead of dropping it.
    const qint64 epochStart = QDate(1970, 1, 1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    const auto createdMs = [epochStart](const DataExportJob &job) {
        const std::optional<QDateTime> created = job.createdAt();
        return created ? created->toMSecsSinceEpoch() : epochStart;
    };
    std::stable_sort(kept.begin(), kept.end(), [&createdMs](const DataExportJob &a, const DataExportJob &b) {
        const qint64 ta = createdMs(a);
        const qint64 tb = createdMs(b);
        if (ta != tb)
            return ta > tb;
        // Ids are unique by now, so this tie-break makes the order independent of how the input
        // was arranged.
        return a.id() < b.id();
    });
    // The cut has to follow the sort, or newer jobs late in the input could be lost. A shorter
    // list is returned whole.
    return kept.mid(0, 15);
}

QString newExportRequestId()
{
    return randomUuidV4();
}

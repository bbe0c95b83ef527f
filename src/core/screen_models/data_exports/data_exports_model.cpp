/*
 * Drives the data exports page: it keeps the job history, the job in focus, the allowance and any
 * stored request in step with the export service. start() fixes the account and begins the timer;
 * ticks and returns to the foreground then lead to load() or poll(), which share m_loading so that
 * they never overlap. create() opens the request form and reloads afterwards, while action()
 * downloads or cancels one job and reads it again. Results are stored only if the page still
 * exists, is not disposed and still belongs to the same account. The free functions turn job
 * fields into display text.
 */
#include "screen_models/data_exports/data_exports_model.h"

#include "api/admin_api_core.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/url_launcher.h"
#include "services/branch_service.h"
#include "services/catalog_transfer_service.h"
#include "services/data_export_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/helper/local_time.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace data_exports {

// Accepts only a JSON string; a null pointer, another type or unreadable text gives a dash.
QString date(const bj::value *value)
{
    const std::optional<QDateTime> parsed = value && value->is_string() ? LocalTime::parse(value) : std::nullopt;
    if (!parsed)
        return QStringLiteral("—");
    return LocalTime::formatPattern(parsed->toLocalTime(), u"d MMM yyyy, h:mm a");
}

// A missing, non-numeric or non-finite size gives a dash, and below 1024 the number is shown as it
// came. For 1536 the tenths are 1536 * 10 / 1024 = 15, shown as "1.5 KB".
QString bytes(const bj::value *value)
{
    if (!value || !value->is_number())
        return QStringLiteral("—");
    const double n = value->to_number<double>();
    if (!std::isfinite(n))
        return QStringLiteral("—");
    if (n < 1024)
        return jsonTextForm(*value) + QStringLiteral(" B");
    // Tenths of the unit; dividing by a power of two keeps whole byte counts exact, so the
    // rounding sees the true half.
    const bool kilo = n < 1048576;
    // The unit is chosen before rounding, so 1048575 bytes round to 10240 tenths and read "1024.0
    // KB", not "1.0 MB".
    const double tenths = std::round(n * 10 / (kilo ? 1024.0 : 1048576.0));
    const qint64 whole = qint64(tenths) / 10;
    const qint64 decimal = qint64(tenths) % 10;
    return QStringLiteral("%1.%2 %3").arg(whole).arg(decimal).arg(kilo ? QStringLiteral("KB") : QStringLiteral("MB"));
}

// Turns constant-style keys into words: DINE_IN and DELIVERY become "Dine In · Delivery". A
// missing or empty list gives the fallback.
QString names(const bj::value *value, const QString &fallback)
{
    if (!value || !value->is_array() || value->as_array().empty())
        return fallback;
    QStringList items;
    for (const bj::value &item : value->as_array()) {
        QStringList words = jsonTextForm(item).toLower().split(u'_');
        for (QString &word : words) {
            // Two underscores in a row, or one at either end, produce an empty word, which has no
            // first character to change.
            if (!word.isEmpty())
                word[0] = word[0].toUpper();
        }
        items.append(words.join(u' '));
    }
    return items.join(QStringLiteral(" · "));
}

// Tries the widest scope first, then the name of a single branch, then that of a single brand, and
// otherwise gives counts. An id that is not among the loaded branches or brands also ends in the
// counts.
QString scopeLabel(const DataExportJob &job)
{
    // Gives the reference below something lasting to bind to when the job has no scope object, so
    // the lookups need no separate case.
    static const bj::object empty;
    const auto scopeIt = job.data().find("scope");
    const bj::object &scope = scopeIt != job.data().end() && scopeIt->value().is_object() ? scopeIt->value().as_object() : empty;
    const auto all = scope.find("allTenant");
    if (all != scope.end() && all->value().is_bool() && all->value().as_bool())
        return QStringLiteral("All business data");
    const auto listOf = [&scope](std::string_view key) {
        QStringList ids;
        const auto it = scope.find(key);
        if (it != scope.end() && it->value().is_array()) {
            for (const bj::value &id : it->value().as_array())
                ids.append(jsonTextForm(id));
        }
        return ids;
    };
    const QStringList branchIds = listOf("branchIds");
    const QStringList brandIds = listOf("brandIds");
    if (branchIds.size() == 1) {
        for (const Branch &branch : BranchService::instance().branches()) {
            if (branch.id() == branchIds.first())
                return branch.name();
        }
    }
    // A brand name stands alone only when no branch is listed; otherwise it would hide the
    // branches that are also in scope.
    if (branchIds.isEmpty() && brandIds.size() == 1) {
        for (const RestaurantBrand &brand : RestaurantBrandService::instance().brands()) {
            if (brand.id() == brandIds.first())
                return brand.name();
        }
    }
    return QStringLiteral("%1 branches · %2 brands").arg(branchIds.size()).arg(brandIds.size());
}

// The locale is fixed, so grouping does not follow the system settings: 12500 gives "12,500 rows"
// and 1 gives "1 row".
QString rowsText(qint64 rows)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(rows) + (rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

} // namespace data_exports

DataExportsModel::DataExportsModel(DataExportsUi *ui, DataExportService *service, QObject *parent)
    : QObject(parent), m_ui(ui), m_service(service)
{
}

DataExportsModel::~DataExportsModel()
{
    dispose();
}

// Takes effect once and not after dispose(). The account must be stored before load() is called,
// because isAllowed() compares against it and load() would return at once.
void DataExportsModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_account = m_service->accountKey();
    // Ticks do nothing in the background, so the return to the foreground reloads at once instead
    // of waiting for the next tick.
    m_pagePolling.hold(connect(&AppLifecycle::instance(), &AppLifecycle::resumed, this, [this] {
        if (!m_disposed && m_ui->isRouteCurrent())
            runDetached(load(), "data exports: resume");
    }));
    AppTimer *timer = m_pagePolling.createTimer(this);
    connect(timer, &AppTimer::timeout, this, &DataExportsModel::tick);
    timer->start(tickInterval);
    runDetached(load(), "data exports: load");
}

// Coroutines already under way are not stopped; they see the flag when they resume and leave the
// state alone. The destructor calls this too, so it can run twice on one model.
void DataExportsModel::dispose()
{
    m_disposed = true;
    m_pagePolling.stop();
}

// Turns false as soon as the service reports another account than the one seen by start(), which
// keeps answers requested for one account from being shown under another.
bool DataExportsModel::isAllowed() const
{
    return m_started && m_account == m_service->accountKey() && CatalogTransferService::allowed();
}

bool DataExportsModel::isVisible() const
{
    return m_ui->isRouteCurrent() && AppLifecycle::instance().isForeground();
}

// The focused job comes first and is left out of the history part, so no job in focus appears
// twice: focus B with history A, B, C gives B, A, C.
QList<DataExportJob> DataExportsModel::jobs() const
{
    QList<DataExportJob> list;
    if (m_focusJob)
        list.append(*m_focusJob);
    if (m_history) {
        for (const DataExportJob &job : *m_history) {
            if (!m_focusJob || job.id() != m_focusJob->id())
                list.append(job);
        }
    }
    return list;
}

QList<DataExportJob> DataExportsModel::pendingJobs() const
{
    QList<DataExportJob> list;
    for (const DataExportJob &job : jobs()) {
        if (job.pending())
            list.append(job);
    }
    return list;
}

// These jobs have in fact ended: they are no longer pending, but their status is something other
// than COMPLETED.
QList<DataExportJob> DataExportsModel::unfinishedJobs() const
{
    QList<DataExportJob> list;
    for (const DataExportJob &job : jobs()) {
        if (!job.pending() && job.status() != u"COMPLETED")
            list.append(job);
    }
    return list;
}

QList<DataExportJob> DataExportsModel::recentJobs() const
{
    return recentSuccessfulExports(jobs(), Clock::instance().now());
}

// A stored request may be sent again even while the allowance is blocked. canRegenerate() has no
// such exception, and both are false until the allowance has been read.
bool DataExportsModel::canRequest() const
{
    if (!m_usage)
        return false;
    return m_pendingRequest || !m_usage->blockedReason();
}

bool DataExportsModel::canRegenerate() const
{
    return m_usage && !m_usage->blockedReason();
}

void DataExportsModel::toggleDetails(const QString &id)
{
    if (m_expandedId == id)
        m_expandedId.reset();
    else
        m_expandedId = id;
    Q_EMIT changed();
}

// One job can be held both in focus and in the history, so both copies are updated. An unknown id
// is not added, and the caller must emit changed() itself.
void DataExportsModel::replace(const DataExportJob &job)
{
    if (m_focusJob && m_focusJob->id() == job.id())
        m_focusJob = job;
    if (m_history) {
        for (DataExportJob &held : *m_history) {
            if (held.id() == job.id())
                held = job;
        }
    }
}

// Runs on each timer beat but contacts the service only when the page is visible and something may
// have changed. Pending jobs come first; only without them does it look for completed exports that
// are no longer available.
void DataExportsModel::tick()
{
    if (m_disposed || !isVisible() || !isAllowed())
        return;
    if (!pendingJobs().isEmpty()) {
        runDetached(poll(), "data exports: poll");
        return;
    }
    if (!m_history)
        return;
    const auto now = Clock::instance().now();
    for (const DataExportJob &job : *m_history) {
        if (job.status() == u"COMPLETED" && !job.successfulAndUnexpired(now)) {
            // One reload covers the whole history, so the search stops at the first expired job.
            runDetached(load(), "data exports: expired");
            return;
        }
    }
}

// Reads everything the page shows in one pass. If a load or poll is already running, the call
// returns without queuing another.
QCoro::Task<void> DataExportsModel::load()
{
    if (m_disposed || m_loading || !isAllowed())
        co_return;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    QPointer<DataExportsModel> self(this);
    try {
        // All reads go out together; each is then awaited, and the first failure fails the load.
        QCoro::Task<QList<DataExportJob>> historyTask = m_service->recentJobs();
        QCoro::Task<DataExportUsage> usageTask = m_service->usage();
        QCoro::Task<std::optional<bj::object>> pendingTask = m_service->pendingRequest();
        std::optional<QCoro::Task<DataExportJob>> focusTask;
        // The focused job is read by its own id, since the recent history need not contain it.
        if (m_focusJob)
            focusTask.emplace(m_service->job(m_focusJob->id()));
        FirstFailure first;
        QList<DataExportJob> history;
        std::optional<DataExportUsage> usage;
        std::optional<bj::object> pending;
        std::optional<DataExportJob> focus;
        co_await first.into(std::move(historyTask), history);
        co_await first.into(std::move(usageTask), usage);
        co_await first.into(std::move(pendingTask), pending);
        if (focusTask)
            co_await first.into(std::move(*focusTask), focus);
        // Nothing has been stored up to here, so a failed read leaves the previous history,
        // allowance and stored request as they were.
        first.rethrowIfAny();
        if (self && !m_disposed && isAllowed()) {
            m_history = history;
            m_usage = usage;
            m_pendingRequest = pending;
            if (focus)
                m_focusJob = focus;
            // A stored request is one whose answer was lost (a time-out, a closed application):
            // the job it made may long be finished. Only sending it again tells: the back end
            // answers a request id it knows with that job and creates none, so the page shows
            // the job as it is instead of offering to retry it.
            if (pending) {
                // Awaited while m_loading is still set, so no poll can start before the stored
                // request is settled.
                QCoro::Task<void> resolving = resolvePending(*pending);
                co_await std::move(resolving);
            }
        }
    } catch (...) {
        const QString text = exceptionText(std::current_exception(), QStringLiteral("Request failed."));
        if (self && !m_disposed)
            m_error = text;
    }
    if (!self || m_disposed)
        co_return;
    // Reached after failure and after an account change as well; otherwise the flag would block
    // every later load and poll.
    m_loading = false;
    Q_EMIT changed();
}

// Sends the stored request again as part of load(). An answer clears the request and puts its job
// in focus; a failure shows the error and reads the store again to see whether a retry is still
// possible.
QCoro::Task<void> DataExportsModel::resolvePending(bj::object request)
{
    QPointer<DataExportsModel> self(this);
    std::optional<DataExportJob> answered;
    std::exception_ptr failure;
    try {
        QCoro::Task<DataExportJob> task = m_service->submit(std::move(request));
        DataExportJob job = co_await std::move(task);
        answered = std::move(job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_disposed || !isAllowed())
        co_return;
    if (failure) {
        // A refusal forgets the request and a lost answer keeps it: ask the store which.
        m_error = exceptionText(failure, QStringLiteral("Request failed."));
        try {
            QCoro::Task<std::optional<bj::object>> pendingTask = m_service->pendingRequest();
            std::optional<bj::object> still = co_await std::move(pendingTask);
            if (self && !m_disposed && isAllowed())
                m_pendingRequest = std::move(still);
        } catch (...) {
            // Unreadable: the header keeps offering the retry.
        }
        co_return;
    }
    m_pendingRequest.reset();
    m_focusJob = answered;
    // The history was read before this answer arrived and may hold the same job in an older state.
    replace(*answered);
    Q_EMIT changed();
    // The request may only now have made its job, which counts against the allowance.
    QCoro::Task<void> usage = refreshUsage();
    co_await std::move(usage);
}

// Reads only the pending jobs, without the whole history. All requests are started before the
// first is awaited, so a round takes about as long as its slowest answer.
QCoro::Task<void> DataExportsModel::poll()
{
    if (m_disposed || m_loading || !isAllowed())
        co_return;
    m_loading = true;
    QPointer<DataExportsModel> self(this);
    try {
        std::vector<QCoro::Task<DataExportJob>> tasks;
        for (const DataExportJob &job : pendingJobs())
            tasks.push_back(m_service->job(job.id()));
        QList<DataExportJob> fetched;
        std::exception_ptr first;
        for (QCoro::Task<DataExportJob> &task : tasks) {
            try {
                DataExportJob job = co_await std::move(task);
                fetched.append(std::move(job));
            } catch (...) {
                // The remaining tasks are still awaited after a failure. The first error is then
                // rethrown and the whole round is dropped, so the jobs stay pending here and the
                // next tick tries again.
                if (!first)
                    first = std::current_exception();
            }
        }
        if (first)
            std::rethrow_exception(first);
        if (!self || m_disposed)
            co_return;
        std::optional<DataExportUsage> usage;
        // The allowance is read again only when a job has left the pending state; a round in which
        // all are still pending costs just the job reads.
        const bool finished = std::any_of(fetched.begin(), fetched.end(), [](const DataExportJob &job) { return !job.pending(); });
        if (finished) {
            QCoro::Task<DataExportUsage> usageTask = m_service->usage();
            DataExportUsage read = co_await std::move(usageTask);
            usage = std::move(read);
        }
        if (self && !m_disposed && isAllowed()) {
            for (const DataExportJob &job : std::as_const(fetched))
                replace(job);
            if (usage)
                m_usage = usage;
            // A successful round also clears the error left by an earlier one.
            m_error.reset();
            Q_EMIT changed();
        }
    } catch (...) {
        const QString text = exceptionText(std::current_exception(), QStringLiteral("Request failed."));
        if (self && !m_disposed && isAllowed())
            m_error = text;
    }
    if (!self || m_disposed)
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

// Does not take m_loading, so it may run beside load() or poll() and sets nothing but the
// allowance.
QCoro::Task<void> DataExportsModel::refreshUsage()
{
    QPointer<DataExportsModel> self(this);
    try {
        QCoro::Task<DataExportUsage> task = m_service->usage();
        DataExportUsage read = co_await std::move(task);
        if (self && !m_disposed && isAllowed()) {
            m_usage = std::move(read);
            Q_EMIT changed();
        }
    } catch (...) {
        // The allowance line keeps its last value.
    }
}

// The source is the job to regenerate, if there is one. A stored request takes precedence over it:
// the form then opens in retry mode with the stored filters.
QCoro::Task<void> DataExportsModel::create(std::optional<DataExportJob> source)
{
    if (m_disposed || !m_usage || !isAllowed())
        co_return;
    QPointer<DataExportsModel> self(this);
    try {
        QCoro::Task<std::optional<bj::object>> pendingTask = m_service->pendingRequest();
        const std::optional<bj::object> pending = co_await std::move(pendingTask);
        // The allowance is checked again after the wait because it is dereferenced just below.
        if (!self || m_disposed || !isAllowed() || !m_usage)
            co_return;
        DataExportFormModel::Inputs inputs;
        inputs.service = m_service;
        inputs.usage = *m_usage;
        if (pending) {
            inputs.initialFilters = pending;
        } else if (source) {
            bj::object filters = source->filters();
            // The job keeps its dataset apart from its filters, but the form looks for it among
            // them and would fall back to MENU.
            filters["dataset"] = jval(source->dataset());
            inputs.initialFilters = std::move(filters);
        }
        inputs.retrying = pending.has_value();
        // Captures the guarded pointer instead of this, because the form may finish an attempt
        // after the page is gone.
        inputs.onAttemptFinished = [self] {
            if (self && !self->m_disposed)
                runDetached(self->refreshUsage(), "data exports: usage");
        };
        QCoro::Task<std::optional<DataExportJob>> form = m_ui->openForm(std::move(inputs));
        const std::optional<DataExportJob> created = co_await std::move(form);
        if (!self || m_disposed || !isAllowed())
            co_return;
        if (created) {
            // Set before the reload, so load() also reads this job by its id and it shows even
            // when the history does not list it yet.
            m_focusJob = created;
            m_expandedId = created->id();
            Q_EMIT changed();
            // A retried request answers with the job it made the first time, which may be done.
            if (created->pending())
                m_ui->showToast(QStringLiteral("Export started. You can leave this page while it is prepared."));
            else if (created->status() == u"COMPLETED")
                m_ui->showToast(QStringLiteral("This export is already ready to download."));
            else
                m_ui->showToast(QStringLiteral("This export request already ended: ") + created->statusLabel() + u'.');
        }
        // Runs even when the form returned no job, because a failed attempt may have left a stored
        // request that the page has to pick up.
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
    } catch (...) {
        const QString text = exceptionText(std::current_exception(), QStringLiteral("Request failed."));
        if (self && !m_disposed) {
            m_error = text;
            Q_EMIT changed();
        }
    }
}

// Busy state is kept per job id, so a second action on the same job is refused while other jobs
// stay usable.
QCoro::Task<void> DataExportsModel::action(DataExportJob job, bool download)
{
    const QString id = job.id();
    if (m_disposed || m_busy.contains(id) || !isAllowed())
        co_return;
    QPointer<DataExportsModel> self(this);
    if (!download) {
        QCoro::Task<bool> ask = m_ui->confirmCancel();
        const bool confirmed = co_await std::move(ask);
        // The job is not marked busy while the question is open, so another action on it may have
        // begun; hence the second look at m_busy.
        if (!self || m_disposed || !confirmed || !isAllowed() || m_busy.contains(id))
            co_return;
    }
    m_busy.insert(id);
    Q_EMIT changed();
    try {
        if (download) {
            QCoro::Task<QUrl> linkTask = m_service->downloadLink(id);
            const QUrl link = co_await std::move(linkTask);
            if (self && !m_disposed && isAllowed()) {
                QCoro::Task<bool> opening = UrlLauncher::instance().open(link);
                const bool opened = co_await std::move(opening);
                // Thrown into the handler below, so a link that does not open is reported in the
                // same way as a failed request.
                if (!opened)
                    throw std::runtime_error("Exception: Could not open the download. Please try again.");
            }
        } else {
            QCoro::Task<DataExportJob> cancelTask = m_service->cancel(id);
            const DataExportJob cancelled = co_await std::move(cancelTask);
            if (self && !m_disposed && isAllowed()) {
                replace(cancelled);
                Q_EMIT changed();
            }
        }
    } catch (...) {
        const QString text = exceptionText(std::current_exception(), QStringLiteral("Request failed."));
        if (self && !m_disposed && isAllowed()) {
            m_error = text;
            Q_EMIT changed();
        }
    }
    if (!self || m_disposed)
        co_return;
    // Released after success and failure alike, and before the account check, so the job does not
    // stay locked when the account has changed.
    m_busy.remove(id);
    Q_EMIT changed();
    if (!isAllowed())
        co_return;
    try {
        QCoro::Task<DataExportJob> jobTask = m_service->job(id);
        const DataExportJob fresh = co_await std::move(jobTask);
        if (!self || m_disposed || !isAllowed())
            co_return;
        QCoro::Task<DataExportUsage> usageTask = m_service->usage();
        DataExportUsage usage = co_await std::move(usageTask);
        if (!self || m_disposed || !isAllowed())
            co_return;
        // Both reads must succeed before either is stored, so the job and the allowance change
        // together or not at all.
        replace(fresh);
        m_usage = std::move(usage);
        Q_EMIT changed();
    } catch (...) {
        // The silent refresh after an action never shows a failure.
    }
}

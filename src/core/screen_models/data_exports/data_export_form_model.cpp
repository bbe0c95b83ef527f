/*
 * Holds the choices behind the export request form and turns them into the JSON filters sent to
 * the export service. The constructor seeds them from the session's brands and branches and, when
 * given, from the filters of an earlier request. The setters work only while the form is editable
 * and emit changed() when they alter something. filters() derives the request from that state, and
 * submit() sends it and decides whether the form ends in retry mode. submit() and pickBound()
 * check a QPointer and m_open after waiting, because the form may be closed or destroyed
 * meanwhile.
 */
#include "screen_models/data_exports/data_export_form_model.h"

#include "api/admin_api_core.h"
#include "platform/clock.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/data_export_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/helper/local_time.h"

#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace {

// A missing key or a value that is not an array gives an empty list, which filters() treats as no
// restriction and leaves out of the request.
QStringList exportFormTexts(const bj::object &filters, std::string_view key)
{
    QStringList texts;
    const auto it = filters.find(key);
    if (it == filters.end() || !it->value().is_array())
        return texts;
    for (const bj::value &item : it->value().as_array())
        texts.append(jsonTextForm(item));
    return texts;
}

bool exportFormHasList(const bj::object &filters, std::string_view key)
{
    const auto it = filters.find(key);
    return it != filters.end() && it->value().is_array() && !it->value().as_array().empty();
}

// The bound is converted to local time because the pickers take their initial day and time
// straight from it. A missing or unreadable value gives nothing, which the form shows as
// "Default".
std::optional<QDateTime> exportFormBound(const bj::object &filters, std::string_view key)
{
    const auto it = filters.find(key);
    if (it == filters.end())
        return std::nullopt;
    const std::optional<QDateTime> parsed = LocalTime::parse(&it->value());
    if (!parsed)
        return std::nullopt;
    return parsed->toLocalTime();
}

// Takes the list by value, so the member keeps its click order while the request does not depend
// on it: READY toggled before PLACED is still sent as PLACED, READY.
bj::array exportFormSorted(QStringList keys)
{
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    bj::array list;
    for (const QString &key : std::as_const(keys))
        list.push_back(jval(key));
    return list;
}

void exportFormToggle(QStringList &set, const QString &key)
{
    if (!set.removeOne(key))
        set.append(key);
}

} // namespace

const QList<DataExportFormModel::Choice> &DataExportFormModel::orderTypeChoices()
{
    static const QList<Choice> choices{{QStringLiteral("DELIVERY"), QStringLiteral("Delivery")},
                                       {QStringLiteral("TAKEAWAY"), QStringLiteral("Takeaway / pickup")},
                                       {QStringLiteral("DINE_IN"), QStringLiteral("Dine-in")}};
    return choices;
}

const QList<DataExportFormModel::Choice> &DataExportFormModel::statusChoices()
{
    static const QList<Choice> choices{
        {QStringLiteral("PLACED"), QStringLiteral("Placed")}, {QStringLiteral("ACCEPTED"), QStringLiteral("Accepted")}, {QStringLiteral("PREPARING"), QStringLiteral("Preparing")}, {QStringLiteral("READY"), QStringLiteral("Ready")}, {QStringLiteral("DISPATCHED"), QStringLiteral("Dispatched")}, {QStringLiteral("DELIVERED"), QStringLiteral("Delivered")}, {QStringLiteral("CANCELLED"), QStringLiteral("Cancelled")}, {QStringLiteral("REJECTED"), QStringLiteral("Rejected")}};
    return choices;
}

// The service is used at once, so inputs.service must not be null even though that is its default.
// Without initial filters the member defaults stand: MENU, scope "all" and inactive items
// included.
DataExportFormModel::DataExportFormModel(Inputs inputs, DataExportFormUi *ui, QObject *parent)
    : QObject(parent), m_service(inputs.service), m_usage(std::move(inputs.usage)),
      m_sourceFilters(std::move(inputs.initialFilters)), m_onAttemptFinished(std::move(inputs.onAttemptFinished)), m_ui(ui)
{
    // Remembered so that submit() can refuse to send choices made under one account after the
    // session has moved to another.
    m_account = m_service->accountKey();
    const auto profile = AdminSession::instance().profile();
    const bool owner = profile && profile->role() == AdminRole::tenantOwner;
    m_scopes.append({QStringLiteral("all"), owner ? QStringLiteral("All business data") : QStringLiteral("All my assigned branches")});
    if (owner) {
        // The "brand:" and "branch:" prefixes are part of the key: filters() tests for them and
        // cuts them off to get the id, so both places must change together.
        for (const RestaurantBrand &brand : RestaurantBrandService::instance().brands())
            m_scopes.append({QStringLiteral("brand:") + brand.id(), QStringLiteral("Brand · ") + brand.name()});
    }
    for (const Branch &branch : BranchService::instance().branches())
        m_scopes.append({QStringLiteral("branch:") + branch.id(), QStringLiteral("Branch · ") + branch.name()});
    m_retrying = inputs.retrying;
    if (!m_sourceFilters)
        return;
    const bj::object &source = *m_sourceFilters;
    const auto dataset = source.find("dataset");
    m_dataset = dataset == source.end() || dataset->value().is_null() ? QStringLiteral("MENU") : jsonTextForm(dataset->value());
    const auto inactive = source.find("includeInactive");
    // Only an explicit false switches this off; a missing or non-boolean value leaves it on.
    m_includeInactive = !(inactive != source.end() && inactive->value().is_bool() && !inactive->value().as_bool());
    m_from = exportFormBound(source, "from");
    m_to = exportFormBound(source, "to");
    m_orderTypes = exportFormTexts(source, "orderTypes");
    m_statuses = exportFormTexts(source, "statuses");
    // Earlier filters may name several branches or brands, which no single scope choice can
    // express. The extra "original" choice stands for them, and filters() copies the id lists
    // unchanged from m_sourceFilters.
    if (exportFormHasList(source, "branchIds") || exportFormHasList(source, "brandIds")) {
        m_scope = QStringLiteral("original");
        m_scopes.append({QStringLiteral("original"), QStringLiteral("Same selected scope as this export")});
    }
}

DataExportFormModel::~DataExportFormModel() = default;

QDateTime DataExportFormModel::now() const
{
    const auto instant = Clock::instance().now();
    return QDateTime::fromMSecsSinceEpoch(
               std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count(), Qt::UTC)
        .toLocalTime();
}

// The allowance is capped at a year: an allowance of 400 days gives 365, one of 31 stays 31.
qint64 DataExportFormModel::maxDateRangeDays() const
{
    return std::min<qint64>(m_usage.maxDays(), 365);
}

// With a limit of 31 days this gives 7 and 30; with a limit below 7 it is empty.
QList<int> DataExportFormModel::quickRanges() const
{
    QList<int> ranges;
    for (int days : {7, 30, 90}) {
        if (days <= maxDateRangeDays())
            ranges.append(days);
    }
    return ranges;
}

QString DataExportFormModel::boundText(bool start) const
{
    const std::optional<QDateTime> &bound = start ? m_from : m_to;
    return bound ? LocalTime::formatPattern(*bound, u"d MMM yyyy, h:mm a") : QStringLiteral("Default");
}

QString DataExportFormModel::caption() const
{
    const QDateTime at = now();
    return QTimeZone::systemTimeZone().abbreviation(at) + QStringLiteral(" time · End time excluded · Last 365 days · Up to ")
        + QString::number(maxDateRangeDays()) + QStringLiteral(" days per export");
}

void DataExportFormModel::setDataset(const QString &dataset)
{
    if (!isEditable() || dataset == m_dataset)
        return;
    m_dataset = dataset;
    Q_EMIT changed();
}

void DataExportFormModel::setScope(const QString &scope)
{
    if (!isEditable() || scope == m_scope)
        return;
    // Unknown keys are ignored, so m_scope always matches an entry of m_scopes.
    const bool known = std::any_of(m_scopes.begin(), m_scopes.end(), [&](const Choice &c) { return c.first == scope; });
    if (!known)
        return;
    m_scope = scope;
    Q_EMIT changed();
}

void DataExportFormModel::setIncludeInactive(bool include)
{
    if (!isEditable() || include == m_includeInactive)
        return;
    m_includeInactive = include;
    Q_EMIT changed();
}

void DataExportFormModel::toggleOrderType(const QString &key)
{
    if (!isEditable())
        return;
    exportFormToggle(m_orderTypes, key);
    Q_EMIT changed();
}

void DataExportFormModel::toggleStatus(const QString &key)
{
    if (!isEditable())
        return;
    exportFormToggle(m_statuses, key);
    Q_EMIT changed();
}

void DataExportFormModel::applyQuickRange(int days)
{
    if (!isEditable())
        return;
    // The end lies a minute in the past, so it is already behind the clock when the form is
    // submitted. The length is counted in seconds, 7 days being 604800, so a daylight saving
    // change may shift the local start time by an hour but not the length.
    const QDateTime end = now().addSecs(-60);
    m_to = end;
    m_from = end.addSecs(-qint64(days) * 24 * 60 * 60);
    Q_EMIT changed();
}

void DataExportFormModel::resetDates()
{
    if (!isEditable())
        return;
    m_from.reset();
    m_to.reset();
    Q_EMIT changed();
}

// The scope "all" adds neither id list. A MENU request ends before the period, order types and
// statuses, so choices made for another dataset stay in the form without being sent.
bj::object DataExportFormModel::filters() const
{
    bj::object out;
    out["dataset"] = jval(m_dataset);
    if (m_scope.startsWith(QStringLiteral("branch:"))) {
        bj::array ids;
        // Seven is the length of "branch:", so "branch:42" yields "42"; the brand case below cuts
        // six.
        ids.push_back(jval(m_scope.mid(7)));
        out["branchIds"] = std::move(ids);
    } else if (m_scope.startsWith(QStringLiteral("brand:"))) {
        bj::array ids;
        ids.push_back(jval(m_scope.mid(6)));
        out["brandIds"] = std::move(ids);
    } else if (m_scope == u"original" && m_sourceFilters) {
        for (std::string_view key : {std::string_view("branchIds"), std::string_view("brandIds")}) {
            const auto it = m_sourceFilters->find(key);
            if (it != m_sourceFilters->end() && !it->value().is_null())
                out[key] = it->value();
        }
    }
    if (m_dataset == u"MENU") {
        out["includeInactive"] = m_includeInactive;
        return out;
    }
    if (m_from)
        out["from"] = jval(LocalTime::toIso8601Utc(*m_from));
    if (m_to)
        out["to"] = jval(LocalTime::toIso8601Utc(*m_to));
    if (!m_orderTypes.isEmpty())
        out["orderTypes"] = exportFormSorted(m_orderTypes);
    if (!m_statuses.isEmpty())
        out["statuses"] = exportFormSorted(m_statuses);
    return out;
}

QCoro::Task<std::optional<DataExportJob>> DataExportFormModel::submit()
{
    if (m_submitting || !m_open)
        co_return std::nullopt;
    if (m_account != m_service->accountKey()) {
        m_error = QStringLiteral("Your account changed. Reopen Data exports.");
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // The filters are fixed here, so what was checked is exactly what is sent.
    const bj::object sent = filters();
    // A retry skips the local check: its filters belong to an earlier attempt, and the service
    // decides what becomes of them.
    if (!m_retrying) {
        const std::optional<QString> problem = validateExportFilters(sent, m_usage.maxDays(), Clock::instance().now());
        if (problem) {
            m_error = problem;
            Q_EMIT changed();
            co_return std::nullopt;
        }
    }
    // Set before the first co_await, so a second call returns at the guard above and the setters
    // stay locked while the request is under way.
    m_submitting = true;
    m_error.reset();
    Q_EMIT changed();

    QPointer<DataExportFormModel> self(this);
    std::optional<DataExportJob> created;
    std::exception_ptr failure;
    try {
        QCoro::Task<DataExportJob> task = m_service->submit(sent);
        DataExportJob job = co_await std::move(task);
        created = std::move(job);
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the exception is kept and the store is
        // asked after the block.
        failure = std::current_exception();
    }
    if (failure) {
        // A request still stored after the failure puts the form in retry mode, which locks the
        // choices; if none is stored, they become editable again.
        bool stored = false;
        try {
            QCoro::Task<std::optional<bj::object>> pending = m_service->pendingRequest();
            const std::optional<bj::object> request = co_await std::move(pending);
            stored = request.has_value();
        } catch (...) {
            // An unreadable store leaves the mode as it was.
            stored = self && m_retrying;
        }
        if (self && m_open) {
            m_error = exceptionText(failure, QStringLiteral("Request failed."));
            m_retrying = stored;
        }
    }
    // Called after success and failure alike, and also after close(), as long as the model still
    // exists.
    if (self && m_onAttemptFinished)
        m_onAttemptFinished();
    if (self && m_open) {
        m_submitting = false;
        Q_EMIT changed();
    }
    // The job lives in the coroutine frame, so the caller receives it even if the model was closed
    // or destroyed meanwhile.
    co_return created;
}

// Asks for the day, then the time, and stores the bound only when both were given; cancelling
// either picker leaves the old bound in place.
QCoro::Task<void> DataExportFormModel::pickBound(bool start)
{
    if (!isEditable() || !m_open)
        co_return;
    const QDateTime current = now();
    const std::optional<QDateTime> &bound = start ? m_from : m_to;
    // Copied before the first co_await, because the reference points into the model and would
    // dangle if the model were destroyed during the wait.
    const QDateTime value = bound.value_or(current.addSecs(-60));
    DataExportFormUi::DayRequest request;
    request.title = start ? QStringLiteral("Start date") : QStringLiteral("End date");
    request.subtitle = start ? QStringLiteral("Choose a date, then a time. Start time is included.")
                             : QStringLiteral("Choose a date, then a time. End time is excluded.");
    request.first = earliestDataExportDate(Clock::instance().now()).toLocalTime().date();
    // A bound later than now would start the picker beyond its last selectable day, so today is
    // used instead.
    request.initial = value > current ? current.date() : value.date();
    request.last = current.date();
    QPointer<DataExportFormModel> self(this);
    QCoro::Task<std::optional<QDate>> dayTask = m_ui->pickDay(request);
    const std::optional<QDate> day = co_await std::move(dayTask);
    if (!self || !m_open || !day)
        co_return;
    QCoro::Task<std::optional<QTime>> timeTask
        = m_ui->pickTime(start ? QStringLiteral("Start time") : QStringLiteral("End time"), value.time());
    const std::optional<QTime> time = co_await std::move(timeTask);
    if (!self || !m_open || !time)
        co_return;
    // Seconds are dropped, so a chosen bound falls on a whole minute.
    const QDateTime chosen(*day, QTime(time->hour(), time->minute(), 0), Qt::LocalTime);
    if (start)
        m_from = chosen;
    else
        m_to = chosen;
    Q_EMIT changed();
}

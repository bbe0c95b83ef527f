/*
 * Connects the analytics page to its surroundings: it loads the scopes the user may analyse, turns
 * a header branch into a filter and pauses work with the application. start() hooks up the signals
 * and loads the scopes; when they arrive, the branch is settled and the controller is resumed,
 * which loads the figures. Later filter changes go through apply(), which keeps the catalog lists
 * in step with the controller. Scope and catalog loads each have a generation counter, and an
 * answer is used only if its counter is unchanged and the page is active and not disposed.
 */
#include "screen_models/advanced_analytics/advanced_analytics_screen_model.h"

#include "services/admin_session.h"
#include "services/advanced_analytics_service.h"
#include "services/branch_service.h"
#include "utils/async/detached.h"

#include <QLocale>
#include <QPointer>

#include <stdexcept>

namespace {

// Without a profile no branch is required. The constructor asks once, so the result holds for the
// life of the page.
bool analyticsScreenBranchRequired()
{
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::branchManager;
}

// The locale is fixed, so month names stay English on every system. Text that does not parse as a
// date is shown unchanged rather than lost.
QString analyticsScreenDay(const QString &text)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::optional<QDate> date = analyticsParseDate(text);
    return date ? english.toString(*date, QStringLiteral("d MMM yyyy")) : text;
}

} // namespace

const QList<AdvancedAnalyticsScreenModel::Preset> &AdvancedAnalyticsScreenModel::presets()
{
    static const QList<Preset> list{{1, QStringLiteral("Today")},
                                    {7, QStringLiteral("7 days")},
                                    {30, QStringLiteral("30 days")},
                                    {90, QStringLiteral("90 days")}};
    return list;
}

// The controller is a child of this object. It is deleted only after the destructor's body has
// run, so dispose() can still use it there.
AdvancedAnalyticsScreenModel::AdvancedAnalyticsScreenModel(QObject *parent)
    : QObject(parent), m_controller(new AdvancedAnalyticsController(analyticsScreenBranchRequired(), this))
{
    connect(m_controller, &AdvancedAnalyticsController::changed, this, [this] {
        if (!m_disposed)
            Q_EMIT changed();
    });
}

AdvancedAnalyticsScreenModel::~AdvancedAnalyticsScreenModel()
{
    dispose();
}

void AdvancedAnalyticsScreenModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    m_lifecycleConnection = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
                                    [this](AppLifecycle::State state) { lifecycleChanged(state); });
    // Read before connecting, so that a later signal repeating this branch is recognised and
    // ignored.
    m_lastHeaderBranch = BranchService::instance().selectedBranchIdForApi();
    // Queued: the selection is applied after the switcher's own handling has finished.
    m_headerConnection = connect(
        &BranchService::instance(), &BranchService::selectionChanges, this,
        [this](const std::optional<QString> &branchId) { headerBranchChanged(branchId); }, Qt::QueuedConnection);
    runDetached(loadScopes(), "advanced analytics: scopes");
}

void AdvancedAnalyticsScreenModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Raising both counters makes every load still waiting fail its check when it continues.
    ++m_scopeGeneration;
    ++m_catalogGeneration;
    disconnect(m_lifecycleConnection);
    disconnect(m_headerConnection);
    m_controller->dispose();
}

// Scopes and catalog have separate counters, so choosing a category does not discard a scope load.
// Pausing raises the counters as well, so an answer from before the pause stays stale even after
// m_active is true again.
bool AdvancedAnalyticsScreenModel::scopeCurrent(quint64 generation) const
{
    return !m_disposed && m_active && generation == m_scopeGeneration;
}

bool AdvancedAnalyticsScreenModel::catalogCurrent(quint64 generation) const
{
    return !m_disposed && m_active && generation == m_catalogGeneration;
}

// The field is a reference to one of the measure members. Setting the value it already has emits
// nothing, which spares a redraw.
void AdvancedAnalyticsScreenModel::setMeasure(QString &field, const QString &measure)
{
    if (field == measure)
        return;
    field = measure;
    Q_EMIT changed();
}

void AdvancedAnalyticsScreenModel::setTrendMeasure(const QString &measure)
{
    setMeasure(m_trendMeasure, measure);
}

void AdvancedAnalyticsScreenModel::setBreakdownMeasure(const QString &measure)
{
    setMeasure(m_breakdownMeasure, measure);
}

void AdvancedAnalyticsScreenModel::setHeatmapMeasure(const QString &measure)
{
    setMeasure(m_heatmapMeasure, measure);
}

void AdvancedAnalyticsScreenModel::setCatalogTrendMeasure(const QString &measure)
{
    setMeasure(m_catalogTrendMeasure, measure);
}

void AdvancedAnalyticsScreenModel::setCategoryMeasure(const QString &measure)
{
    setMeasure(m_categoryMeasure, measure);
}

// An empty result means either that the scopes are not known yet or that the branch is not among
// them. Callers that must tell the two apart check the scopes first.
std::optional<AnalyticsRecord> AdvancedAnalyticsScreenModel::branchRecord(const QString &branchId) const
{
    if (!m_scopeOptions)
        return std::nullopt;
    const QString wanted = branchId.trimmed();
    for (const AnalyticsRecord &record : m_scopeOptions->branches) {
        if (record.id("id") == wanted)
            return record;
    }
    return std::nullopt;
}

// The brand always follows the branch. If the record has none, clearBrand removes the previous
// brand, which would otherwise stay combined with the new branch.
AnalyticsFilter AdvancedAnalyticsScreenModel::withBranch(const AnalyticsFilter &filter, const AnalyticsRecord &record)
{
    const std::optional<QString> brand = record.id("brandId");
    return filter.copyWith({.branchId = record.id("id"), .brandId = brand, .clearBrand = !brand.has_value()});
}

// Fetches the scopes, settles the branch and then starts the figures. The branch comes from the
// argument, the pending header choice, the current filter or the header's selection, in that
// order. Only the first two count as a wish that must be met; the others are dropped or left alone
// if the scopes do not contain them.
QCoro::Task<void> AdvancedAnalyticsScreenModel::loadScopes(std::optional<QString> preferredBranchId)
{
    if (m_disposed)
        co_return;
    const std::optional<QString> preferred = preferredBranchId ? preferredBranchId : m_pendingHeaderBranch;
    const quint64 generation = ++m_scopeGeneration;
    // Remembered before the await, so that scopes fetched for one account are never shown to
    // another.
    const QString identity = AdvancedAnalyticsService::currentIdentity();
    m_scopesLoading = true;
    m_scopeError = nullptr;
    Q_EMIT changed();

    QPointer<AdvancedAnalyticsScreenModel> self(this);
    try {
        QCoro::Task<AnalyticsScopeOptions> task = m_controller->service().scopes();
        const AnalyticsScopeOptions options = co_await std::move(task);
        if (!self || !scopeCurrent(generation) || AdvancedAnalyticsService::currentIdentity() != identity)
            co_return;
        m_scopeOptions = options;
        AdvancedAnalyticsController *controller = m_controller;
        const std::optional<QString> wanted = preferred ? preferred
            : controller->filter().branchId()           ? controller->filter().branchId()
                                                        : BranchService::instance().selectedBranchIdForApi();
        const std::optional<AnalyticsRecord> record = wanted ? branchRecord(*wanted) : std::nullopt;
        if (!record) {
            // The throw lands in the handler below and becomes the scope error. A pending header
            // branch is not reset on this path, so the next attempt tries it again.
            if (preferred)
                throw std::runtime_error(branchUnavailableText.toStdString());
            // A required branch that is unavailable is cleared along with its brand. Without that
            // requirement the filter stays as it is.
            if (controller->branchRequired())
                controller->assignFilter(controller->filter().copyWith({.clearBranch = true, .clearBrand = true}));
        } else if (!preferred) {
            // No debounce is needed, because resume() below loads the section right away.
            controller->assignFilter(withBranch(controller->filter(), *record));
        } else {
            // The user changed the branch, so the catalog lists and the chosen category and item
            // must go too, which apply() takes care of.
            apply(withBranch(controller->filter(), *record));
        }
        m_pendingHeaderBranch.reset();
        // Cleared before the figures load: from here on the scopes are ready, and a header change
        // can be applied without fetching them again.
        m_scopesLoading = false;
        Q_EMIT changed();
        QCoro::Task<void> resuming = controller->resume();
        co_await std::move(resuming);
    } catch (...) {
        // A failure that was overtaken is dropped, since the newer load now owns the loading flag
        // and the error.
        if (self && scopeCurrent(generation)) {
            m_scopesLoading = false;
            m_scopeError = std::current_exception();
            Q_EMIT changed();
        }
    }
}

// Having no branch or the same one as before changes nothing. While paused the choice is only
// noted as pending, and coming back to the front then reloads the scopes with it.
void AdvancedAnalyticsScreenModel::headerBranchChanged(const std::optional<QString> &branchId)
{
    if (m_disposed || !branchId || branchId == m_lastHeaderBranch)
        return;
    m_lastHeaderBranch = branchId;
    m_pendingHeaderBranch = branchId;
    if (!m_active)
        return;
    // A branch already in the known scopes is applied at once. Otherwise the scopes are fetched
    // again, as the list may lack it.
    if (scopesReady()) {
        if (const std::optional<AnalyticsRecord> record = branchRecord(*branchId)) {
            apply(withBranch(m_controller->filter(), *record));
            m_pendingHeaderBranch.reset();
            return;
        }
    }
    runDetached(loadScopes(branchId), "advanced analytics: header branch");
}

// Categories depend on the filter's brand, so the lists are emptied together with the controller's
// catalog choice. They are fetched again now if the sales section is open, and otherwise when it
// is next selected.
void AdvancedAnalyticsScreenModel::apply(const AnalyticsFilter &filter)
{
    if (m_disposed)
        return;
    ++m_catalogGeneration;
    m_categories.clear();
    m_subcategories.clear();
    m_catalogError = nullptr;
    m_controller->setFilter(filter);
    if (m_controller->section() == AnalyticsSection::sales)
        runDetached(loadCatalog(), "advanced analytics: categories");
}

// Loads the categories of the filter's brand. If that fails, the list stays as it was and the
// error is stored beside it.
QCoro::Task<void> AdvancedAnalyticsScreenModel::loadCatalog()
{
    if (m_disposed)
        co_return;
    const quint64 generation = ++m_catalogGeneration;
    m_catalogLoading = true;
    m_catalogError = nullptr;
    Q_EMIT changed();
    QPointer<AdvancedAnalyticsScreenModel> self(this);
    try {
        QCoro::Task<QList<AnalyticsRecord>> task = m_controller->service().categories(m_controller->filter().brandId());
        const QList<AnalyticsRecord> list = co_await std::move(task);
        if (!self || !catalogCurrent(generation) || !m_controller->hasAccess())
            co_return;
        m_categories = list;
        m_catalogLoading = false;
        Q_EMIT changed();
    } catch (...) {
        if (self && catalogCurrent(generation)) {
            m_catalogError = std::current_exception();
            m_catalogLoading = false;
            Q_EMIT changed();
        }
    }
}

QCoro::Task<void> AdvancedAnalyticsScreenModel::selectSection(AnalyticsSection section)
{
    if (m_disposed)
        co_return;
    // Detached, so the section's figures and the category list load side by side instead of one
    // after the other.
    runDetached(m_controller->selectSection(section), "advanced analytics: tab");
    if (section == AnalyticsSection::sales && m_categories.isEmpty()) {
        QCoro::Task<void> task = loadCatalog();
        co_await std::move(task);
    }
}

// Empties the subcategories at once, since they belong to the previous category, and reloads the
// figures without waiting for the new list. If two categories are chosen quickly, the first one's
// subcategories arrive with an old generation and are dropped.
QCoro::Task<void> AdvancedAnalyticsScreenModel::selectCategory(QString categoryId)
{
    if (m_disposed)
        co_return;
    const std::optional<QString> category = categoryId.isEmpty() ? std::nullopt : std::optional<QString>(categoryId);
    const quint64 generation = ++m_catalogGeneration;
    m_subcategories.clear();
    m_catalogError = nullptr;
    Q_EMIT changed();
    runDetached(m_controller->setCatalog(category, std::nullopt), "advanced analytics: category");
    if (!category)
        co_return;
    QPointer<AdvancedAnalyticsScreenModel> self(this);
    try {
        QCoro::Task<QList<AnalyticsRecord>> task = m_controller->service().subcategories(*category);
        const QList<AnalyticsRecord> list = co_await std::move(task);
        if (!self || !catalogCurrent(generation) || !m_controller->hasAccess())
            co_return;
        m_subcategories = list;
        Q_EMIT changed();
    } catch (...) {
        if (self && catalogCurrent(generation) && m_controller->hasAccess()) {
            m_catalogError = std::current_exception();
            Q_EMIT changed();
        }
    }
}

std::optional<QDate> AdvancedAnalyticsScreenModel::businessToday() const
{
    const std::optional<AnalyticsMeta> meta = m_controller->meta();
    if (!meta || meta->timezone.isEmpty())
        return std::nullopt;
    // Whatever fails while working out the day counts as no day. Then preset() does nothing and
    // isPreset() is false.
    try {
        return analyticsToday(meta->timezone);
    } catch (...) {
        return std::nullopt;
    }
}

// The period includes today, hence the minus one: 7 days on the 10th run from the 4th to the 10th,
// and 1 day starts and ends today. Nothing happens before a first answer has brought the time
// zone.
void AdvancedAnalyticsScreenModel::preset(int days)
{
    const std::optional<QDate> today = businessToday();
    if (!today || m_disposed)
        return;
    apply(m_controller->filter().copyWith(
        {.fromDate = analyticsDate(today->addDays(-(days - 1))), .toDate = analyticsDate(*today)}));
}

// Compares dates rather than remembering a choice, so a range picked by hand that matches also
// counts. The arithmetic must stay the same as in preset().
bool AdvancedAnalyticsScreenModel::isPreset(int days) const
{
    const std::optional<QDate> today = businessToday();
    if (!today)
        return false;
    const AnalyticsFilter &filter = m_controller->filter();
    return filter.toDate() == analyticsDate(*today) && filter.fromDate() == analyticsDate(today->addDays(-(days - 1)));
}

QString AdvancedAnalyticsScreenModel::periodLabel() const
{
    const AnalyticsFilter &filter = m_controller->filter();
    // Both dates are needed for a range. Once a section has loaded without dates, the controller
    // fills them in and the real period appears.
    if (!filter.fromDate() || !filter.toDate())
        return QStringLiteral("Last 30 days");
    return analyticsScreenDay(*filter.fromDate()) + QStringLiteral(" – ") + analyticsScreenDay(*filter.toDate());
}

// The branch is the narrower choice and wins over the brand. An id that the scopes do not contain
// falls through to the next wider label.
QString AdvancedAnalyticsScreenModel::scopeLabel() const
{
    const AnalyticsFilter &filter = m_controller->filter();
    if (m_scopeOptions && filter.branchId()) {
        for (const AnalyticsRecord &record : m_scopeOptions->branches) {
            if (record.id("id") == filter.branchId()->trimmed())
                return record.text("name", QStringLiteral("Selected branch"));
        }
    }
    if (m_scopeOptions && filter.brandId()) {
        for (const AnalyticsRecord &record : m_scopeOptions->brands) {
            if (record.id("id") == filter.brandId()->trimmed())
                return record.text("name");
        }
    }
    return QStringLiteral("All branches & brands");
}

bool AdvancedAnalyticsScreenModel::canRefresh() const
{
    return !m_disposed && !m_scopesLoading && !m_controller->loading();
}

QCoro::Task<void> AdvancedAnalyticsScreenModel::refresh()
{
    if (!canRefresh())
        co_return;
    if (m_scopeError) {
        QCoro::Task<void> task = loadScopes();
        co_await std::move(task);
    } else {
        QCoro::Task<void> task = m_controller->loadSection(true);
        co_await std::move(task);
    }
}

// Repeated signals for the same state are ignored, as are states other than resumed and paused.
void AdvancedAnalyticsScreenModel::lifecycleChanged(AppLifecycle::State state)
{
    if (m_disposed)
        return;
    if (state == AppLifecycle::State::resumed) {
        if (m_active)
            return;
        // Set before the loads start, because their answers are accepted only while the page is
        // active.
        m_active = true;
        // A flag still set here means the pause discarded the category answer, so the list is
        // requested again.
        if (m_controller->section() == AnalyticsSection::sales && m_catalogLoading)
            runDetached(loadCatalog(), "advanced analytics: categories on resume");
        // Intact scopes need only fresh figures. If their load was cut off by the pause, had
        // failed, or a header branch is waiting, the scopes come first, and loadScopes() resumes
        // the controller itself.
        if (m_scopeOptions && !m_scopesLoading && !m_scopeError && !m_pendingHeaderBranch)
            runDetached(m_controller->resume(), "advanced analytics: resume");
        else
            runDetached(loadScopes(), "advanced analytics: scopes on resume");
        Q_EMIT changed();
    } else if (state == AppLifecycle::State::paused) {
        if (!m_active)
            return;
        m_active = false;
        ++m_scopeGeneration;
        ++m_catalogGeneration;
        m_controller->suspend();
        // The controller's suspend() clears its loading flags without a signal, so this one tells
        // the screen.
        Q_EMIT changed();
    }
}

/*
 * Keeps the state behind a page of charge rules for one branch at a time. chooseBranch() settles
 * which branch that is and queues a load, loadCharges() fetches and sorts its rules, and
 * openEditor() forces a reload after an edit. A load that goes ahead takes a new generation
 * number, and its answer counts only while that number is still the latest. Work put off to the
 * event loop or resumed after a wait checks that the model still lives and is not disposed before
 * it touches members.
 */
#include "screen_models/tax_management/tax_management_model.h"

#include "api/admin_api_core.h"
#include "models/brand_branch_scope.h"
#include "screen_models/failure_text.h"
#include "services/billing_settings_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

TaxManagementModel::TaxManagementModel(std::optional<QString> branchId, QObject *parent)
    : QObject(parent)
{
    // A blank id counts as none given, so "  " falls back to the branch service's selection while
    // " b7 " becomes "b7".
    const QString given = branchId.value_or(QString()).trimmed();
    m_branchId = given.isEmpty() ? BranchService::instance().selectedBranchIdForApi() : std::optional<QString>(given);
}

TaxManagementModel::~TaxManagementModel() = default;

void TaxManagementModel::start()
{
    // Runs once: neither flag is ever reset, so a disposed model cannot be started again.
    if (m_started || m_disposed)
        return;
    m_started = true;
    runDetached(BranchService::instance().ensureSelectedBranchLoaded(), "taxes: saved branch selection");
    QPointer<TaxManagementModel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isShown())
            Q_EMIT self->message(calculationNotice, infoMessage);
    });
}

void TaxManagementModel::dispose()
{
    m_disposed = true;
}

void TaxManagementModel::chooseBranch(bool delivered)
{
    // Sticky: once a list has been delivered, a later call with false does not undo it.
    m_delivered = m_delivered || delivered;
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    BranchService &branches = BranchService::instance();
    m_visible = BrandBranchScope::filterBranches(branches.branches(), brands.brands(), brands.selectedBrandIdForApi());
    // The service's selection is read only while no id is held; an id already held stays even if
    // that selection changes.
    if (!m_branchId || m_branchId->trimmed().isEmpty())
        m_branchId = branches.selectedBranchIdForApi();
    m_shownBranch.reset();
    if (!m_visible.isEmpty()) {
        const QString wanted = m_branchId.value_or(QString()).trimmed();
        for (const Branch &branch : std::as_const(m_visible)) {
            if (!wanted.isEmpty() && branch.id().trimmed() == wanted) {
                m_shownBranch = branch;
                break;
            }
        }
        if (!m_shownBranch) {
            // Not among the brand's branches: the first one, which the whole console selects too.
            m_shownBranch = m_visible.first();
            m_branchId = m_visible.first().id().trimmed();
            // One write is queued at a time. It reads m_branchId when it runs, so several
            // fallbacks before then end in a single write of the latest id.
            if (!m_selectionWriteQueued) {
                m_selectionWriteQueued = true;
                QPointer<TaxManagementModel> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (!self)
                        return;
                    self->m_selectionWriteQueued = false;
                    if (!self->isShown() || !self->m_branchId)
                        return;
                    BranchService::instance().setSelectedBranchId(*self->m_branchId);
                    BranchService::instance().setSelectedBranchIdForApi(*self->m_branchId);
                });
            }
        }
    }
    const QString id = m_branchId.value_or(QString()).trimmed();
    // A failed load also sets m_loadedBranchId, so redrawing does not repeat it over and over. The
    // queued load reads m_branchId when it runs and so follows a choice made in between.
    if (!m_visible.isEmpty() && !id.isEmpty() && id != m_loadedBranchId && !m_loading && !m_loadQueued) {
        m_loadQueued = true;
        QPointer<TaxManagementModel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            self->m_loadQueued = false;
            if (self->isShown())
                runDetached(self->loadCharges(), "taxes: load");
        });
    }
    Q_EMIT changed();
}

QCoro::Task<void> TaxManagementModel::loadCharges(bool force)
{
    // While a load is running even an unforced call goes on. With A loaded and B being fetched, a
    // call for A starts a new fetch, and B's late answer is dropped.
    const QString id = m_branchId.value_or(QString()).trimmed();
    if (id.isEmpty() || (!force && id == m_loadedBranchId && !m_loading))
        co_return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_loadError = nullptr;
    Q_EMIT changed();
    QPointer<TaxManagementModel> self(this);
    std::exception_ptr failure;
    QList<ChargeRuleAdmin> rules;
    try {
        QCoro::Task<QList<bj::object>> fetch = BillingSettingsService::instance().fetchChargeRules(id);
        const QList<bj::object> answer = co_await std::move(fetch);
        for (const bj::object &rule : answer)
            rules.append(ChargeRuleAdmin::fromApi(rule));
        tax_management::sortRules(rules);
    } catch (...) {
        // Held rather than handled here, so that success and failure both pass the check below
        // before a member is touched.
        failure = std::current_exception();
    }
    // The pointer is tested first because the members are gone with the model. If load 4 answers
    // after load 5 began, it leaves here and m_loading remains for load 5 to clear.
    if (!self || m_disposed || generation != m_generation)
        co_return;
    m_loadedBranchId = id;
    m_loading = false;
    if (failure) {
        // Rules of the branch shown before must not stay under this branch's error.
        m_charges.clear();
        m_loadError = failure;
        m_loadErrorBranchId = id;
        Q_EMIT changed();
        Q_EMIT message(loadErrorMessage(failure), infoMessage);
        co_return;
    }
    m_charges = rules;
    m_loadError = nullptr;
    Q_EMIT changed();
}

QString TaxManagementModel::loadErrorMessage(std::exception_ptr failure)
{
    // Rethrown to choose by type, so the failure must not be null. Other exceptions fall through
    // the empty handler to the general text.
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &error) {
        if (error.statusCode() == 403)
            return QStringLiteral("You do not have access to taxes and charges for this branch yet.");
        return error.message();
    } catch (...) {
    }
    const QString text = exceptionText(failure).trimmed();
    return text.isEmpty() ? QStringLiteral("Please try again.") : text;
}

std::exception_ptr TaxManagementModel::visibleLoadError() const
{
    // An error for branch A is hidden, not cleared, when the selection moves to B; the next load
    // that starts clears it.
    if (!m_loadError || m_loadErrorBranchId != m_branchId.value_or(QString()).trimmed())
        return nullptr;
    return m_loadError;
}

bool TaxManagementModel::loadErrorIsForbidden() const
{
    const std::exception_ptr failure = visibleLoadError();
    return apiStatusOf(failure) == 403;
}

int TaxManagementModel::activeCount() const
{
    return int(std::count_if(m_charges.cbegin(), m_charges.cend(), [](const ChargeRuleAdmin &rule) { return rule.isActive; }));
}

QCoro::Task<void> TaxManagementModel::openEditor(std::optional<ChargeRuleAdmin> rule)
{
    if (!m_editorOpener)
        co_return;
    const bool adding = !rule.has_value();
    EditorRequest request;
    request.rule = std::move(rule);
    request.branches = m_visible;
    request.branchId = m_branchId;
    QPointer<TaxManagementModel> self(this);
    QCoro::Task<bool> editing = m_editorOpener(request);
    const bool changedRules = co_await std::move(editing);
    if (!self || m_disposed || !changedRules)
        co_return;
    // Forced, because the branch is normally the one already loaded and an unforced call would
    // return at once.
    QCoro::Task<void> reload = loadCharges(true);
    co_await std::move(reload);
    if (!self || m_disposed)
        co_return;
    Q_EMIT message(adding ? QStringLiteral("Charge added.") : QStringLiteral("Charge updated."), successMessage);
}

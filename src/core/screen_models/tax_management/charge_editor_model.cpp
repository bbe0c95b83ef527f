/*
 * Holds the state of the charge rule form and turns it into save and delete calls on
 * BillingSettingsService. The constructor fills the fields from a rule or from defaults; start()
 * then lets published brand and branch lists run syncSelectedBrandScope(), which narrows the
 * offered branches and the chosen ones. save() reads the fields through methodAmount() and
 * targetBranchIds() to build its request. It shares writeRule() with deleteRule(): that awaits the
 * call and checks that the model still exists before touching a member. While m_saving or
 * m_deleting is set, both actions are refused.
 */
#include "screen_models/tax_management/charge_editor_model.h"

#include "models/brand_branch_scope.h"
#include "screen_models/tax_management/charge_rule_admin.h"
#include "screen_models/tax_management/tax_management_text.h"
#include "api/admin_api_core.h"
#include "services/billing_settings_service.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Members initialise in declaration order, so m_givenBranches copies the list before m_branches
// moves it away. m_branches must be filled here because coversAllBranches() in the body reads it.
ChargeEditorModel::ChargeEditorModel(std::optional<ChargeRuleAdmin> rule, QList<Branch> branches,
                                     std::optional<QString> branchId, QObject *parent)
    : QObject(parent), m_rule(std::move(rule)), m_givenBranches(branches), m_branches(std::move(branches))
{
    if (branchId)
        m_branchId = branchId->trimmed();
    m_name = m_rule ? m_rule->name : QString();
    m_chargeKind = tax_management::normalizeToken(m_rule ? m_rule->chargeKind : QString(), tax_management::chargeKinds,
                                                  QStringLiteral("TAX"));
    m_deductionType = m_rule ? m_rule->deductionType : QStringLiteral("PERCENTAGE");
    for (const QString &method : tax_management::chargeMethods)
        m_methodValues.insert(method, initialMethodValue(method, m_rule));
    m_active = m_rule ? m_rule->isActive : true;
    // A rule that lists every offered branch by id opens as "all branches" too, even without the
    // tenant-wide flag.
    if (m_rule)
        m_allBranches = m_rule->applyToAllBranches || coversAllBranches(m_rule->branchIds);
    const QStringList offered = BrandBranchScope::branchIds(m_branches);
    // Only offered branches can be ticked: with branches 1 and 2 offered, a rule for 2 and 9
    // starts with 2 alone. A new rule starts with the current branch, if that is offered.
    if (m_rule) {
        for (const QString &id : m_rule->branchIds.values()) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty() && offered.contains(trimmed))
                m_branchIds.insert(trimmed);
        }
    } else if (m_branchId && !m_branchId->isEmpty() && offered.contains(*m_branchId)) {
        m_branchIds.insert(*m_branchId);
    }
}

ChargeEditorModel::~ChargeEditorModel()
{
    dispose();
}

void ChargeEditorModel::start()
{
    // Runs once per model; after dispose() it cannot be started again.
    if (m_started || m_disposed)
        return;
    m_started = true;
    // Queued: a list is taken in after the call that published it has returned.
    m_subscriptions.append(connect(&BranchService::instance(), &BranchService::branchesPublished, this,
                                   &ChargeEditorModel::syncSelectedBrandScope, Qt::QueuedConnection));
    m_subscriptions.append(connect(&RestaurantBrandService::instance(), &RestaurantBrandService::brandsPublished, this,
                                   &ChargeEditorModel::syncSelectedBrandScope, Qt::QueuedConnection));
}

void ChargeEditorModel::dispose()
{
    // Set before disconnecting, and needed besides it: a queued call posted earlier can still be
    // delivered after the disconnect.
    m_disposed = true;
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
}

QString ChargeEditorModel::initialMethodValue(const QString &method, const std::optional<ChargeRuleAdmin> &rule)
{
    if (!rule)
        return QStringLiteral("0");
    // The method's own entry wins. The rule's single value counts only when there are no entries
    // at all, so a rule with just a CASH entry shows 0 for CARD rather than the CASH amount.
    if (const double *value = rule->paymentMethodValues.find(method))
        return tax_management::formatNumber(*value);
    if (rule->paymentMethodValues.isEmpty() && (rule->paymentMethod == method || rule->paymentMethod == u"ALL"))
        return tax_management::formatNumber(rule->value);
    return QStringLiteral("0");
}

bool ChargeEditorModel::coversAllBranches(const OrderedSet<QString> &ids) const
{
    const QStringList offered = BrandBranchScope::branchIds(m_branches);
    // std::all_of is true for an empty range, so without this check a form with no branches would
    // count as covering all of them.
    if (offered.isEmpty() || ids.isEmpty())
        return false;
    return std::all_of(offered.cbegin(), offered.cend(), [&ids](const QString &id) { return ids.contains(id); });
}

void ChargeEditorModel::syncSelectedBrandScope()
{
    if (m_disposed)
        return;
    BranchService &branchService = BranchService::instance();
    RestaurantBrandService &brandService = RestaurantBrandService::instance();
    // The list given to the constructor stands in while the service holds no branches.
    const QList<Branch> all = branchService.branches().isEmpty() ? m_givenBranches : branchService.branches();
    const QList<Branch> scoped = BrandBranchScope::filterBranches(all, brandService.brands(),
                                                                  brandService.selectedBrandIdForApi());
    std::optional<QString> selected = branchService.selectedBranchIdForApi();
    if (selected)
        selected = selected->trimmed();
    // Both lists can be published without a change that matters here; stopping now leaves the form
    // and its ticks alone and avoids a redraw.
    if (selected == m_branchId && BrandBranchScope::signature(scoped) == BrandBranchScope::signature(m_branches))
        return;
    const QStringList scopedIds = BrandBranchScope::branchIds(scoped);
    // Loops over a copy of the ids because the set shrinks inside the loop.
    for (const QString &id : QList<QString>(m_branchIds.values())) {
        if (!scopedIds.contains(id))
            m_branchIds.remove(id);
    }
    // When the brand switch took away the last ticked branch, the selected one replaces it: ticks
    // on 1 and 2, a new scope of 3 and 4 with 3 selected, leaves 3 ticked. With "all branches" on,
    // the ticks stay empty.
    if (!m_allBranches && m_branchIds.isEmpty() && selected && scopedIds.contains(*selected))
        m_branchIds.insert(*selected);
    m_branches = scoped;
    m_branchId = selected;
    Q_EMIT changed();
}

void ChargeEditorModel::handleNameChanged()
{
    // Before start() and after dispose() a new name is stored without a signal.
    if (isShown())
        Q_EMIT changed();
}

void ChargeEditorModel::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    handleNameChanged();
}

void ChargeEditorModel::setChargeKind(const QString &kind)
{
    m_chargeKind = kind;
    Q_EMIT changed();
}

void ChargeEditorModel::setDeductionType(const QString &type)
{
    m_deductionType = type;
    Q_EMIT changed();
}

void ChargeEditorModel::setMethodValue(const QString &method, const QString &text)
{
    // Stores the raw text without emitting changed(); it is not checked or converted until save()
    // runs.
    m_methodValues.insert(method, text);
}

void ChargeEditorModel::setActive(bool active)
{
    m_active = active;
    Q_EMIT changed();
}

void ChargeEditorModel::setAllBranches(bool all)
{
    m_allBranches = all;
    Q_EMIT changed();
}

void ChargeEditorModel::toggleBranch(const QString &branchId)
{
    if (!m_branchIds.remove(branchId))
        m_branchIds.insert(branchId);
    Q_EMIT changed();
}

// Ids are trimmed, limited to the offered branches and kept once each, in the order of their
// source. With 1, 2 and 3 offered and 3 and 9 in the source, the result is 3.
QStringList ChargeEditorModel::targetBranchIds() const
{
    const QStringList allowed = BrandBranchScope::branchIds(m_branches);
    const QStringList source = m_allBranches ? allowed : m_branchIds.values();
    QStringList taken;
    const auto take = [&](const QString &id) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && allowed.contains(trimmed) && !taken.contains(trimmed))
            taken.append(trimmed);
    };
    for (const QString &id : source)
        take(id);
    // The fallback passes the same filter, so a current branch that is not offered still gives an
    // empty list, and save() then stops with a message.
    if (taken.isEmpty() && m_branchId)
        take(*m_branchId);
    return taken;
}

double ChargeEditorModel::methodAmount(const QString &text)
{
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.]"));
    QString cleaned = text;
    // Drops everything but digits and points, so "1,250" reads as 1250 and "12.5%" as 12.5. An
    // empty rest or one like "1.2.3" does not parse and gives 0.
    cleaned.remove(notNumber);
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return 0;
    return value;
}

QCoro::Task<bool> ChargeEditorModel::save()
{
    // Refuses a second action while a save or delete is under way. The checks below run before
    // m_saving is set, so a stopped save leaves the form usable; the first failing check is the
    // one reported.
    if (m_saving || m_deleting)
        co_return false;
    const QString name = m_name.trimmed();
    BillingSettingsService::ChargeRuleRequest request;
    for (const QString &method : tax_management::chargeMethods) {
        const double amount = methodAmount(m_methodValues.value(method));
        // The limit is inclusive and binds percentages alone: 100 passes and 150 stops, while 150
        // as a fixed amount is accepted.
        if (m_deductionType == u"PERCENTAGE" && amount > 100) {
            Q_EMIT message(tax_management::methodLabel(method) + QStringLiteral(" percentage cannot be above 100."), infoMessage);
            co_return false;
        }
        request.paymentMethodValues.insert(method, amount);
    }
    if (name.isEmpty()) {
        Q_EMIT message(QStringLiteral("Charge name is required."), infoMessage);
        co_return false;
    }
    if (!tax_management::chargeKinds.contains(m_chargeKind)) {
        Q_EMIT message(QStringLiteral("Select a charge type."), infoMessage);
        co_return false;
    }
    request.branchIds = targetBranchIds();
    if (request.branchIds.isEmpty()) {
        Q_EMIT message(QStringLiteral("Select at least one branch."), infoMessage);
        co_return false;
    }
    // Set before the first co_await, since control returns to the event loop there and another
    // save could begin.
    m_saving = true;
    Q_EMIT changed();
    const bool multiBrand = BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
    // A tenant-wide rule saved for one brand's branches becomes a new rule of that brand; the
    // tenant-wide one stays as it was.
    if (m_rule && !(multiBrand && m_allBranches && m_rule->applyToAllBranches))
        request.ruleId = m_rule->id;
    request.chargeKind = m_chargeKind;
    request.deductionType = m_deductionType;
    request.active = m_active;
    request.name = name;
    // A lambda coroutine reads its captures from the closure object, not from its own frame.
    // writeRule() takes the closure by value and holds it until the write ends, which keeps the
    // request valid even if this model goes away.
    const auto write = [request]() -> QCoro::Task<void> {
        QCoro::Task<bj::object> saving = BillingSettingsService::instance().saveChargeRule(request);
        co_await std::move(saving);
    };
    QCoro::Task<bool> writing = writeRule(write, &ChargeEditorModel::m_saving);
    const bool written = co_await std::move(writing);
    // The model may have been destroyed during the await, so nothing after it may touch a member.
    co_return written;
}

QCoro::Task<bool> ChargeEditorModel::deleteRule()
{
    const QString id = m_rule ? m_rule->id.trimmed() : QString();
    // A new rule has no id and nothing to delete: the call ends without a message or a change of
    // state.
    if (id.isEmpty() || m_saving || m_deleting)
        co_return false;
    m_deleting = true;
    Q_EMIT changed();
    const auto write = [id] { return BillingSettingsService::instance().deleteTaxRule(id); };
    QCoro::Task<bool> writing = writeRule(write, &ChargeEditorModel::m_deleting);
    const bool written = co_await std::move(writing);
    co_return written;
}

QCoro::Task<bool> ChargeEditorModel::writeRule(std::function<QCoro::Task<void>()> write, bool ChargeEditorModel::*busy)
{
    // Taken before the await, because afterwards `this` may dangle and only the QPointer can tell.
    QPointer<ChargeEditorModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> writing = write();
        co_await std::move(writing);
    } catch (...) {
        // Kept rather than handled here: reporting it needs a live model, which is checked first.
        failure = std::current_exception();
    }
    // The order matters: m_disposed may be read only once self is known to be alive. A write that
    // succeeded after the editor closed also answers false, as there is no editor left to close.
    if (!self || m_disposed)
        co_return false;
    // The busy flag stays set on success, so no further save or delete can start while the editor
    // closes.
    if (!failure)
        co_return true;
    this->*busy = false;
    Q_EMIT changed();
    Q_EMIT message(exceptionText(failure, QStringLiteral("Request failed.")), sensitiveMessage);
    co_return false;
}

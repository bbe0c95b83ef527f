/*
 * Loads one cart discount rule, holds it as editable text and writes it back to one branch or to
 * many. Nothing is requested until start(); after that, setInputs() reloads when the trimmed
 * branch id or the branch list signature changes. load() fills the draft and stores its
 * fingerprint as the baseline, and comparing the two later decides whether there is something to
 * save. save() validates the draft, sends it through saveRequests() and then loads again, so the
 * card ends up showing what the server stored. Requests may outlive the card, so results are
 * checked for a destroyed or disposed card before they are applied.
 */
#include "screen_models/cart_value_discount/cart_value_discount_settings_card_state.h"

#include "api/admin_api_core.h"
#include "api/cart_value_discount_api_handler.h"
#include "models/brand_branch_scope.h"
#include "services/admin_session.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/helper/pkr_money.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A decimal as the fields hold it: digits with at most one point, an optional minus sign.
std::optional<double> cartCardDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Takes over the four values that are sent; the rule's currency is not passed on.
CartValueDiscountApiHandler::RuleValues cartCardValues(const CartValueDiscountRule &rule)
{
    CartValueDiscountApiHandler::RuleValues values;
    values.discountPercent = rule.discountPercent;
    values.enabled = rule.enabled;
    values.maximumDiscount = rule.maximumDiscount;
    values.minimumCartValue = rule.minimumCartValue;
    return values;
}

} // namespace

const QString CartValueDiscountSettingsCardState::sessionExpiredMessage = QStringLiteral("Session expired. Please log in again.");

CartValueDiscountSettingsCardState::CartValueDiscountSettingsCardState(QObject *parent)
    : QObject(parent)
{
}

CartValueDiscountSettingsCardState::~CartValueDiscountSettingsCardState() = default;

void CartValueDiscountSettingsCardState::setInputs(std::optional<QString> selectedBranchId, QList<Branch> branches,
                                                   bool mayEdit)
{
    // The comparisons must come before the members are overwritten, and the signature before the
    // list is moved away.
    const QString signature = BrandBranchScope::signature(branches);
    const bool otherBranch = selectedBranchId.value_or(QString()).trimmed()
        != m_selectedBranchId.value_or(QString()).trimmed();
    const bool otherList = signature != m_branchSignature;
    const bool mayEditChanged = mayEdit != m_mayEdit;
    m_selectedBranchId = std::move(selectedBranchId);
    m_branches = std::move(branches);
    m_branchSignature = signature;
    m_mayEdit = mayEdit;
    // Before start() new inputs are only stored, since the first load reads them anyway. A reload
    // emits changed() itself, so the other branch is needed only when nothing but the edit
    // permission differs.
    if (m_started && !m_disposed && (otherBranch || otherList))
        runDetached(load(), "cart value discount: reload");
    else if (mayEditChanged)
        Q_EMIT changed();
}

void CartValueDiscountSettingsCardState::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    runDetached(load(), "cart value discount: load");
}

// Final: no method clears the flag again. Requests already running are not cancelled, but load()
// and save() drop their outcome when they resume.
void CartValueDiscountSettingsCardState::dispose()
{
    m_disposed = true;
}

bool CartValueDiscountSettingsCardState::isOwnerSession()
{
    const auto profile = AdminSession::instance().profile();
    // A session without a profile counts as not being the owner.
    return profile && profile->role() == AdminRole::tenantOwner;
}

bool CartValueDiscountSettingsCardState::isMultiBrandTenant()
{
    return BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands());
}

QCoro::Task<QString> CartValueDiscountSettingsCardState::token()
{
    QCoro::Task<std::optional<QString>> task = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(task);
    const QString trimmed = token.value_or(QString()).trimmed();
    // Throwing instead of returning an empty token stops load() and saveRequests() before they
    // send any rule request.
    if (trimmed.isEmpty())
        throw AdminApiException(sessionExpiredMessage);
    co_return trimmed;
}

QCoro::Task<void> CartValueDiscountSettingsCardState::load()
{
    if (m_disposed)
        co_return;
    // Numbers this load so that only the newest one may store its result. If branch A loads as 1
    // and the user switches to B, which loads as 2, the late answer for A finds 1 != 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    const QString branchId = m_selectedBranchId.value_or(QString()).trimmed();
    const bool owner = isOwnerSession();
    m_loading = true;
    m_loadError.clear();
    Q_EMIT changed();

    QPointer<CartValueDiscountSettingsCardState> self(this);
    std::exception_ptr failure;
    CartValueDiscountRule tenantRule;
    std::optional<BranchCartValueDiscount> branch;
    try {
        QCoro::Task<QString> tokenTask = token();
        const QString accessToken = co_await std::move(tokenTask);
        if (!self)
            co_return;
        CartValueDiscountApiHandler &handler = CartValueDiscountApiHandler::instance();
        // Only owners request the tenant default; for others tenantRule keeps its
        // default-constructed values.
        if (owner) {
            QCoro::Task<bj::object> tenantTask = handler.getTenantDefault(accessToken);
            const bj::object answer = co_await std::move(tenantTask);
            if (!self)
                co_return;
            tenantRule = CartValueDiscountRule::fromMap(answer);
        }
        if (!branchId.isEmpty()) {
            QCoro::Task<bj::object> listTask = handler.listBranches(accessToken);
            const bj::object answer = co_await std::move(listTask);
            if (!self)
                co_return;
            for (const BranchCartValueDiscount &entry : BranchCartValueDiscount::listFromResponse(answer)) {
                if (entry.branchId == branchId) {
                    branch = entry;
                    break;
                }
            }
            // The single lookup is the fallback for a branch that the list answer does not
            // contain.
            if (!branch) {
                QCoro::Task<bj::object> branchTask = handler.getBranch(accessToken, branchId);
                const bj::object single = co_await std::move(branchTask);
                if (!self)
                    co_return;
                branch = BranchCartValueDiscount::fromMap(single);
            }
        }
    } catch (...) {
        // Kept for later so that success and failure pass the same check below; the error of an
        // outdated load is dropped just like its data.
        failure = std::current_exception();
    }
    // The pointer has to be tested first, because the other two conditions read members. An
    // outdated load leaves m_loading alone, as the newer load still needs it.
    if (!self || m_disposed || generation != m_generation)
        co_return;
    m_loading = false;
    if (failure) {
        m_loadError = exceptionText(failure, QStringLiteral("The cart discount setting could not be loaded."));
        // Without a baseline hasUnsavedChanges() is false, so a failed load reports a card with
        // nothing to save. The previous rule and draft texts stay as they were.
        m_baseline.clear();
        Q_EMIT changed();
        notifyDirtyChanged(true);
        co_return;
    }
    m_tenantRule = tenantRule;
    m_branch = branch;
    // A branch's own override wins over its effective rule; the tenant rule is used only when no
    // branch was loaded.
    applyRuleToDraft(m_branch ? m_branch->override.value_or(m_branch->effective) : m_tenantRule);
    // Must be reset before the fingerprint is taken, because the switch is part of it. A
    // successful save therefore also ends with the switch off.
    m_applyToAll = false;
    m_baseline = fingerprint();
    Q_EMIT changed();
    notifyDirtyChanged(true);
}

void CartValueDiscountSettingsCardState::applyRuleToDraft(const CartValueDiscountRule &rule)
{
    m_muted = true;
    m_enabled = rule.enabled;
    m_minimum = formatMoney(rule.minimumCartValue);
    // Keeps the field within what validatedDraft() accepts: a stored 0 is shown as "1". The
    // baseline is taken afterwards, so this adjustment alone does not count as an edit.
    m_percent = QString::number(std::clamp<qint64>(rule.discountPercent, 1, 100));
    m_maximum = rule.maximumDiscount ? formatMoney(*rule.maximumDiscount) : QString();
    m_muted = false;
}

QString CartValueDiscountSettingsCardState::formatMoney(double amount)
{
    return PkrMoney::majorText(amount, 2);
}

QString CartValueDiscountSettingsCardState::text(Field field) const
{
    switch (field) {
    case Field::minimum:
        return m_minimum;
    case Field::percent:
        return m_percent;
    case Field::maximum:
        return m_maximum;
    }
    return {};
}

// Keeps the longest valid start of the typed text: "12.345" becomes "12.34", "1,500" becomes "1",
// and a percent of "1000" becomes "100". Every part of both patterns is optional, so unusable
// input such as "abc" gives an empty text.
QString CartValueDiscountSettingsCardState::cutInput(Field field, const QString &typed)
{
    static const QRegularExpression money(QStringLiteral("^[0-9]*\\.?[0-9]{0,2}"));
    static const QRegularExpression percent(QStringLiteral("^[0-9]{0,3}"));
    const QRegularExpressionMatch match = (field == Field::percent ? percent : money).match(typed);
    return match.hasMatch() ? match.captured(0) : QString();
}

void CartValueDiscountSettingsCardState::editText(Field field, const QString &typed)
{
    const QString kept = cutInput(field, typed);
    QString &target = field == Field::minimum ? m_minimum : field == Field::percent ? m_percent
                                                                                    : m_maximum;
    // A cut edit still changes the field the user sees, so the view is told either way.
    target = kept;
    Q_EMIT changed();
    if (!m_muted)
        notifyDirtyChanged();
}

void CartValueDiscountSettingsCardState::toggleEnabled()
{
    if (m_saving || m_disposed)
        return;
    m_enabled = !m_enabled;
    Q_EMIT changed();
    notifyDirtyChanged();
}

void CartValueDiscountSettingsCardState::toggleApplyToAllBranches()
{
    if (m_saving || m_disposed)
        return;
    m_applyToAll = !m_applyToAll;
    Q_EMIT changed();
    notifyDirtyChanged();
}

// Compares texts, not numbers: changing "10" to "010" counts as an edit although both validate as
// 10. The separators keep the result from ever being empty, which leaves an empty baseline free to
// mean that no rule is loaded.
QString CartValueDiscountSettingsCardState::fingerprint() const
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{flag(m_enabled), m_minimum.trimmed(), m_percent.trimmed(), m_maximum.trimmed(),
                       flag(m_applyToAll)}
        .join(QLatin1Char('|'));
}

bool CartValueDiscountSettingsCardState::hasUnsavedChanges() const
{
    if (m_loading || m_baseline.isEmpty())
        return false;
    return fingerprint() != m_baseline;
}

// Emits only when the state flips, unless forced. load() forces it so that listeners hear the
// state after every finished load, even an unchanged one.
void CartValueDiscountSettingsCardState::notifyDirtyChanged(bool force)
{
    const bool dirty = hasUnsavedChanges();
    if (!force && m_reportedDirty == dirty)
        return;
    m_reportedDirty = dirty;
    Q_EMIT dirtyChanged(dirty);
}

// Returns either the rule or the message to show, stopping at the first field that fails.
std::variant<CartValueDiscountRule, QString> CartValueDiscountSettingsCardState::validatedDraft() const
{
    const std::optional<double> minimum = cartCardDecimal(m_minimum.trimmed());
    if (!minimum || *minimum < 0)
        return QStringLiteral("Enter a valid minimum cart value.");
    // A minimum of zero is accepted while the discount is switched off.
    if (m_enabled && *minimum == 0)
        return QStringLiteral("Minimum cart value must be greater than zero when enabled.");
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,3}\\z"));
    const QString percentText = m_percent.trimmed();
    // Text that is not one to three digits becomes 0 and is then refused by the range check; the
    // length limit also rules out overflow.
    const qint64 percent = whole.match(percentText).hasMatch() ? percentText.toLongLong() : 0;
    if (percent < 1 || percent > 100)
        return QStringLiteral("Discount percentage must be from 1 to 100.");
    const QString maximumText = m_maximum.trimmed();
    std::optional<double> maximum;
    if (!maximumText.isEmpty()) {
        maximum = cartCardDecimal(maximumText);
        if (!maximum || *maximum <= 0)
            return QStringLiteral("Maximum discount must be greater than zero or left empty.");
    }
    CartValueDiscountRule rule;
    rule.enabled = m_enabled;
    rule.minimumCartValue = *minimum;
    rule.discountPercent = percent;
    rule.maximumDiscount = maximum;
    // The currency cannot be edited here, so it is carried over from the same rule that filled the
    // draft.
    rule.currency = m_branch ? m_branch->override.value_or(m_branch->effective).currency : m_tenantRule.currency;
    return rule;
}

QCoro::Task<bool> CartValueDiscountSettingsCardState::save()
{
    if (m_saving || !m_mayEdit || m_disposed)
        co_return false;
    // An unchanged draft counts as saved and sends nothing. Turning on "apply to all" is itself a
    // change, so a loaded rule can be spread without editing its values.
    if (!hasUnsavedChanges())
        co_return true;
    const std::variant<CartValueDiscountRule, QString> draft = validatedDraft();
    if (const QString *refusal = std::get_if<QString>(&draft)) {
        Q_EMIT message(*refusal, false);
        co_return false;
    }
    if (!m_applyToAll && m_selectedBranchId.value_or(QString()).trimmed().isEmpty()) {
        Q_EMIT message(QStringLiteral("Select a branch first."), false);
        co_return false;
    }
    m_saving = true;
    Q_EMIT changed();

    QPointer<CartValueDiscountSettingsCardState> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> requests = saveRequests(std::get<CartValueDiscountRule>(draft));
        co_await std::move(requests);
    } catch (...) {
        failure = std::current_exception();
    }
    // The card can be destroyed or disposed while the requests run; either way no signal is
    // emitted.
    if (!self || m_disposed)
        co_return false;
    if (failure) {
        m_saving = false;
        Q_EMIT changed();
        Q_EMIT message(QStringLiteral("Failed to save cart value discount: ") + exceptionText(failure), true);
        co_return false;
    }
    // m_saving stays set through the reload, so the switches and a second save() remain blocked
    // until the stored rule is back. load() keeps its own failures in m_loadError, so the save
    // still returns true if only the reload fails.
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    // The writes went through; a card closed while reloading has nothing left to update.
    if (!self)
        co_return true;
    m_saving = false;
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<void> CartValueDiscountSettingsCardState::saveRequests(CartValueDiscountRule rule)
{
    // Everything the requests need is taken now: the card may close while they run.
    const bool applyToAll = m_applyToAll;
    // Read before the first await, like the rest; after it this function touches no member of the
    // card.
    const bool owner = isOwnerSession();
    const QString branchId = m_selectedBranchId.value_or(QString()).trimmed();
    const QList<Branch> branches = m_branches;
    const CartValueDiscountApiHandler::RuleValues values = cartCardValues(rule);
    CartValueDiscountApiHandler &handler = CartValueDiscountApiHandler::instance();

    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    if (!applyToAll) {
        QCoro::Task<bj::object> update = handler.updateBranch(accessToken, branchId, values);
        co_await std::move(update);
        co_return;
    }
    // The exception ends up in save(), which shows it as a failed save.
    if (!owner)
        throw AdminApiException(QStringLiteral("Only the tenant owner can apply this rule to all branches."));
    const RestaurantBrandService &brands = RestaurantBrandService::instance();
    // Without several brands one write to the tenant default is enough; otherwise each branch of
    // the selected brand gets its own update.
    if (!BrandBranchScope::isMultiBrand(brands.brands())) {
        QCoro::Task<bj::object> update = handler.updateTenantDefault(accessToken, values);
        co_await std::move(update);
        co_return;
    }
    const QList<Branch> targets = BrandBranchScope::filterBranches(branches, brands.brands(), brands.selectedBrandIdForApi());
    if (targets.isEmpty())
        throw AdminApiException(QStringLiteral("No branches are available for the selected brand."));
    // All go out together; every one is awaited, and the first failure in branch order wins.
    std::vector<QCoro::Task<bj::object>> updates;
    updates.reserve(size_t(targets.size()));
    for (const Branch &target : targets)
        updates.push_back(handler.updateBranch(accessToken, target.id(), values));
    FirstFailure first;
    co_await first.settleAll(updates);
    // Updates that succeeded are not undone. If the second of three branches fails, the first and
    // third may already hold the new rule, while save() reports a failure and keeps the draft
    // without reloading.
    first.rethrowIfAny();
}

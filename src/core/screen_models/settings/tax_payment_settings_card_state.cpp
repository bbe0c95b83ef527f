/*
 * Holds an editable draft per payment method for the chosen branch, fills the drafts from the
 * stored settings and writes them back on save. setInputs and start lead to load, which fetches
 * the settings, picks one per method and copies it into that method's draft. Edits change the
 * drafts and raise the dirty flag; a load that fills the drafts or a successful save lowers it
 * again. Loads and saves share m_generation, which rises with a new load, so a late reply does not
 * land in drafts that have moved on. After an await the coroutines check that the object still
 * exists before touching its members.
 */
#include "screen_models/settings/tax_payment_settings_card_state.h"

#include "api/admin_api_core.h"
#include "services/admin_access.h"
#include "models/brand_branch_scope.h"
#include "services/billing_settings_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

// Text of a scalar for ids: strings as they are, other scalars in their JSON text form.
QString paymentCardScalarText(const bj::value &value)
{
    if (value.is_string())
        return qstr(value.get_string());
    // A numeric id 12 becomes the text 12 and so compares equal to the same id sent as a string.
    return jsonTextForm(value);
}

// Adds the id held by one element of a branch list. A scalar is the id itself, an object is
// followed to its id or branchId by recursion, and null, blank text and nested arrays add nothing.
void paymentCardAddBranchValue(OrderedSet<QString> &ids, const bj::value *value)
{
    if (!value || value->is_null())
        return;
    if (value->is_object()) {
        const bj::value *id = jsonread::firstPresent(value, {"id", "branchId"});
        paymentCardAddBranchValue(ids, id);
        return;
    }
    if (value->is_array())
        return;
    const QString text = paymentCardScalarText(*value).trimmed();
    if (!text.isEmpty())
        ids.insert(text);
}

// Absent, null, object and array values all read as empty text. The result is not trimmed: callers
// trim ids and method codes themselves, while the account texts reach the draft as stored.
QString paymentCardText(const bj::object &setting, std::string_view key)
{
    const bj::value *value = setting.if_contains(key);
    if (!value || value->is_null())
        return {};
    if (value->is_object() || value->is_array())
        return {};
    return paymentCardScalarText(*value);
}

// The order of the keys is their priority. A key that is present wins even when its value is null,
// so a later spelling is not consulted then.
const bj::value *paymentCardField(const bj::object &setting, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (const bj::value *value = setting.if_contains(key))
            return value;
    }
    return nullptr;
}

} // namespace

// ---- PaymentDraft ------------------------------------------------------------------------------

QString TaxPaymentSettingsCardState::PaymentDraft::text(TextField field) const
{
    // The cast lets both overloads share one switch. It holds only while the other overload merely
    // picks a member and changes nothing.
    return const_cast<PaymentDraft *>(this)->text(field);
}

QString &TaxPaymentSettingsCardState::PaymentDraft::text(TextField field)
{
    switch (field) {
    case TextField::accountMethodName:
        return accountMethodName;
    case TextField::accountTitle:
        return accountTitle;
    case TextField::accountNumber:
        return accountNumber;
    case TextField::bankName:
        return bankName;
    // Leaves the switch for the return below it, so the function has a reference to return on
    // every path.
    case TextField::iban:
        break;
    }
    return iban;
}

// Empties everything but the method code, which the constructor sets once and which saving puts
// into the request.
void TaxPaymentSettingsCardState::PaymentDraft::reset()
{
    settingId.reset();
    enabled = false;
    allBranches = false;
    storedForAllBranches = false;
    primaryBranchId.reset();
    selectedBranchIds.clear();
    accountMethodName.clear();
    accountTitle.clear();
    accountNumber.clear();
    bankName.clear();
    iban.clear();
}

// ---- The card ----------------------------------------------------------------------------------

TaxPaymentSettingsCardState::TaxPaymentSettingsCardState(QObject *parent)
    : QObject(parent)
{
    // With a draft in place for every method from the start, draft() finds one even before the
    // first load has ended.
    for (const QString &method : methods) {
        PaymentDraft draft;
        draft.method = method;
        m_paymentDrafts.insert(method, draft);
    }
}

TaxPaymentSettingsCardState::~TaxPaymentSettingsCardState() = default;

void TaxPaymentSettingsCardState::setInputs(std::optional<QString> branchId, QList<Branch> branches, bool maySelectBranch)
{
    const QString signature = BrandBranchScope::signature(branches);
    const auto trim = [](const std::optional<QString> &id) {
        return id ? std::optional<QString>(id->trimmed()) : std::nullopt;
    };
    // Ids are compared trimmed, so a change in surrounding blanks alone does not cause a reload.
    const bool otherBranch = trim(branchId) != trim(m_branchId);
    const bool otherList = signature != m_branchSignature;
    const bool rightChanged = maySelectBranch != m_maySelectBranch;
    m_branchId = std::move(branchId);
    m_branches = std::move(branches);
    m_branchSignature = signature;
    m_maySelectBranch = maySelectBranch;
    // The members are assigned before this point because load reads the branch and the branch list
    // from them. A changed list reloads even for the same branch, since it decides which stored
    // ids count and whether a method covers all branches. A changed selection right alone needs no
    // fetch, just a redraw.
    if (isShown() && (otherBranch || otherList))
        runDetached(load(), "payment methods: reload");
    else if (rightChanged || otherList)
        Q_EMIT changed();
}

void TaxPaymentSettingsCardState::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    runDetached(load(), "payment methods: load");
}

void TaxPaymentSettingsCardState::dispose()
{
    // Running coroutines are not cancelled; they see the flag after their await and end without
    // writing to the card.
    m_disposed = true;
}

std::optional<QString> TaxPaymentSettingsCardState::trimmedBranchId() const
{
    return m_branchId ? std::optional<QString>(m_branchId->trimmed()) : std::nullopt;
}

bool TaxPaymentSettingsCardState::isLocked() const
{
    return !m_maySelectBranch || m_branchId.value_or(QString()).trimmed().isEmpty();
}

QCoro::Task<void> TaxPaymentSettingsCardState::load()
{
    if (m_disposed)
        co_return;
    const std::optional<QString> branch = trimmedBranchId();
    // A load of this branch is already under way.
    if (branch == m_requestedBranchId && m_loading)
        co_return;
    // Makes this the newest load. An older one still waiting finds a different number when it
    // resumes and drops its result, so the replies may arrive in any order.
    const quint64 generation = ++m_generation;
    m_requestedBranchId = branch;
    if (branch != m_shownBranchId) {
        // Only another branch shows the placeholder; a reload of the shown one does not.
        m_loading = true;
        Q_EMIT changed();
    }
    if (!branch || branch->isEmpty()) {
        // Handlers of the changed() signal above may already have closed the card or started
        // another load, so the number is checked here too, although nothing was awaited.
        if (m_disposed || generation != m_generation)
            co_return;
        m_loading = false;
        m_shownBranchId.reset();
        Q_EMIT changed();
        clearDirty();
        co_return;
    }

    QPointer<TaxPaymentSettingsCardState> self(this);
    std::exception_ptr failure;
    QList<bj::object> settings;
    try {
        QCoro::Task<QList<bj::object>> fetch = BillingSettingsService::instance().fetchPaymentSettings(*branch);
        settings = co_await std::move(fetch);
    } catch (...) {
        // The failure is kept rather than reported here, so that the check below comes first and
        // an outdated or closed load shows no message.
        failure = std::current_exception();
    }
    if (!self || m_disposed || generation != m_generation)
        co_return;
    // The drafts, the dirty flag and m_shownBranchId stay as they were; the message is flagged
    // sensitive because its text comes from an exception.
    if (failure) {
        m_loading = false;
        Q_EMIT changed();
        Q_EMIT message(loadFailurePrefix + exceptionText(failure, QStringLiteral("Request failed.")), true);
        co_return;
    }
    // The branch list changed under a card the user is editing: the edits stay.
    if (m_dirty && branch == m_shownBranchId) {
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // While this is set markDirty does nothing, so filling the drafts cannot count as a user's
    // edit.
    m_filling = true;
    applyPaymentSettings(settings);
    m_filling = false;
    clearDirty();
    m_loading = false;
    m_shownBranchId = branch;
    Q_EMIT textsReplaced();
    Q_EMIT changed();
}

bool TaxPaymentSettingsCardState::boolValue(const bj::value *value)
{
    if (!value || value->is_null())
        return false;
    if (value->is_bool())
        return value->get_bool();
    if (value->is_object() || value->is_array())
        return false;
    const QString text = paymentCardScalarText(*value).trimmed().toLower();
    // The number 1 and texts such as " Yes " read as true; any other text or number, for example 2
    // or "on", reads as false.
    return text == u"true" || text == u"1" || text == u"yes";
}

OrderedSet<QString> TaxPaymentSettingsCardState::branchIdsFromRule(const bj::object &setting)
{
    OrderedSet<QString> ids;
    for (std::string_view key : {"branchIds", "branches", "branchIdList", "branch_ids"}) {
        const bj::value *value = setting.if_contains(key);
        if (!value || value->is_null())
            continue;
        if (value->is_array()) {
            for (const bj::value &element : value->get_array())
                paymentCardAddBranchValue(ids, &element);
        } else {
            paymentCardAddBranchValue(ids, value);
        }
        // The first spelling with a non-null value decides alone, even if its list is empty. The
        // single branchId below is added in addition, and the set keeps an id listed in both
        // places once.
        break;
    }
    paymentCardAddBranchValue(ids, setting.if_contains("branchId"));
    return ids;
}

// Chooses which stored setting stands for a method when several exist. The result points into the
// caller's settings, so those must outlive it; no candidates gives null.
const bj::object *TaxPaymentSettingsCardState::bestForMethod(const QList<const bj::object *> &candidates)
{
    if (candidates.isEmpty())
        return nullptr;
    const auto forAll = [](const bj::object *setting) { return boolValue(setting->if_contains("applyToAllBranches")); };
    const auto active = [](const bj::object *setting) {
        return boolValue(paymentCardField(*setting, {"isActive", "active"}))
            || boolValue(paymentCardField(*setting, {"isEnabled", "enabled"}));
    };
    std::vector<const bj::object *> ranked(candidates.cbegin(), candidates.cend());
    std::stable_sort(ranked.begin(), ranked.end(), [&](const bj::object *a, const bj::object *b) {
        const bool allA = forAll(a), allB = forAll(b);
        // The scope outranks the active flag: an inactive setting for certain branches comes
        // before an active one for all branches. Activity decides only between settings of the
        // same scope, and the stable sort keeps the reply's order for full ties.
        if (allA != allB)
            return !allA;
        return active(a) && !active(b);
    });
    return ranked.front();
}

QStringList TaxPaymentSettingsCardState::allSelectableBranchIds() const
{
    return BrandBranchScope::branchIds(m_branches);
}

void TaxPaymentSettingsCardState::applyPaymentSettings(const QList<bj::object> &settings)
{
    // Methods without a stored setting keep this empty draft, so nothing of the previous branch
    // remains in them.
    for (const QString &method : methods)
        m_paymentDrafts[method].reset();
    const QStringList selectableList = allSelectableBranchIds();
    const QSet<QString> selectable(selectableList.cbegin(), selectableList.cend());
    const std::optional<QString> configured = trimmedBranchId();
    for (const QString &method : methods) {
        QList<const bj::object *> candidates;
        for (const bj::object &setting : settings) {
            if (paymentCardText(setting, "paymentMethod").trimmed().toUpper() == method)
                candidates.append(&setting);
        }
        const bj::object *best = bestForMethod(candidates);
        if (!best)
            continue;
        std::optional<QString> own;
        const QString ownText = paymentCardText(*best, "branchId").trimmed();
        if (!ownText.isEmpty() && selectable.contains(ownText))
            own = ownText;
        OrderedSet<QString> covered;
        const OrderedSet<QString> listed = branchIdsFromRule(*best);
        for (const QString &id : listed.values()) {
            if (selectable.contains(id))
                covered.insert(id);
        }
        // When none of the listed ids is selectable, the setting is taken to cover the configured
        // branch. With branches 1 and 2 selectable, 1 configured and only 7 listed, the result is
        // 1.
        if (covered.isEmpty() && configured && !configured->isEmpty())
            covered.insert(*configured);
        const bool serverForAll = boolValue(best->if_contains("applyToAllBranches"));
        bool coversAll = serverForAll;
        // A setting that lists each selectable branch is shown as "all branches" too. With 1 and 2
        // selectable and both covered, allBranches is true while storedForAllBranches stays false,
        // which saving later tells apart.
        if (!coversAll && !selectable.isEmpty() && !covered.isEmpty()) {
            coversAll = std::all_of(selectableList.cbegin(), selectableList.cend(),
                                    [&covered](const QString &id) { return covered.contains(id); });
        }
        PaymentDraft &draft = m_paymentDrafts[method];
        const QString id = paymentCardText(*best, "id").trimmed();
        draft.settingId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        draft.enabled = boolValue(paymentCardField(*best, {"isEnabled", "enabled"}));
        draft.allBranches = coversAll;
        draft.storedForAllBranches = serverForAll;
        draft.primaryBranchId = own;
        // For "all branches" the selection stays empty; toggleAllBranches puts the configured
        // branch in when the user switches it off.
        if (!coversAll)
            draft.selectedBranchIds = covered;
        draft.accountMethodName = paymentCardText(*best, "accountMethodName");
        draft.accountTitle = paymentCardText(*best, "accountTitle");
        draft.accountNumber = paymentCardText(*best, "accountNumber");
        draft.bankName = paymentCardText(*best, "bankName");
        draft.iban = paymentCardText(*best, "iban");
    }
}

QString TaxPaymentSettingsCardState::methodLabel(const QString &code)
{
    return BillingSettingsService::methodLabel(code);
}

// The method must be one of the known codes, as the result is dereferenced without a fallback. For
// codes that may be unknown, mutableDraft answers null instead.
const TaxPaymentSettingsCardState::PaymentDraft &TaxPaymentSettingsCardState::draft(const QString &method) const
{
    const PaymentDraft *found = m_paymentDrafts.find(method);
    Q_ASSERT(found);
    return *found;
}

TaxPaymentSettingsCardState::PaymentDraft *TaxPaymentSettingsCardState::mutableDraft(const QString &method)
{
    if (!m_paymentDrafts.contains(method))
        return nullptr;
    return &m_paymentDrafts[method];
}

void TaxPaymentSettingsCardState::editText(const QString &method, TextField field, const QString &typed)
{
    PaymentDraft *draft = mutableDraft(method);
    // A field that reports back the text a load has just put into it matches the draft here and
    // does not mark the card dirty.
    if (!draft || draft->text(field) == typed)
        return;
    draft->text(field) = typed;
    markDirty();
}

void TaxPaymentSettingsCardState::toggleEnabled(const QString &method)
{
    PaymentDraft *draft = mutableDraft(method);
    if (!draft || isLocked() || m_saving)
        return;
    draft->enabled = !draft->enabled;
    markDirty();
    Q_EMIT changed();
}

void TaxPaymentSettingsCardState::toggleAllBranches(const QString &method)
{
    PaymentDraft *draft = mutableDraft(method);
    if (!draft || isLocked())
        return;
    draft->allBranches = !draft->allBranches;
    const QString configured = m_branchId.value_or(QString()).trimmed();
    // Leaving "all branches" with no earlier selection starts from the configured branch instead
    // of an empty list; an earlier selection comes back as it was.
    if (!draft->allBranches && draft->selectedBranchIds.isEmpty() && !configured.isEmpty())
        draft->selectedBranchIds.insert(configured);
    markDirty();
    Q_EMIT changed();
}

void TaxPaymentSettingsCardState::toggleBranch(const QString &method, const QString &branchId)
{
    PaymentDraft *draft = mutableDraft(method);
    if (!draft || isLocked())
        return;
    if (!draft->selectedBranchIds.remove(branchId))
        draft->selectedBranchIds.insert(branchId);
    markDirty();
    Q_EMIT changed();
}

void TaxPaymentSettingsCardState::markDirty()
{
    // The signal goes out on the change from clean to dirty, not on each keystroke.
    if (m_filling || m_dirty)
        return;
    m_dirty = true;
    Q_EMIT dirtyChanged(true);
}

void TaxPaymentSettingsCardState::clearDirty()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    Q_EMIT dirtyChanged(false);
}

// ---- Saving ------------------------------------------------------------------------------------

QStringList TaxPaymentSettingsCardState::targetBranchIdsForPaymentDraft(const PaymentDraft &draft,
                                                                        const std::optional<QString> &fallback) const
{
    const QStringList allowed = allSelectableBranchIds();
    QStringList result;
    const auto add = [&](const QString &id) {
        const QString trimmed = id.trimmed();
        // Drops blanks, duplicates and ids outside the current branch list, so a branch that has
        // left the list is not written.
        if (!trimmed.isEmpty() && !result.contains(trimmed) && allowed.contains(trimmed))
            result.append(trimmed);
    };
    for (const QString &id : draft.allBranches ? allowed : draft.selectedBranchIds.values())
        add(id);
    // The primary branch joins even when it is not selected, after the selected ones: selected 2
    // and 3 with primary 1 give 2, 3, 1. The order matters because saving makes the first target
    // the new primary branch.
    if (!draft.allBranches && draft.primaryBranchId)
        add(*draft.primaryBranchId);
    if (result.isEmpty() && fallback)
        add(*fallback);
    return result;
}

QCoro::Task<bool> TaxPaymentSettingsCardState::saveAll()
{
    // Having nothing to write, or a load or save already running, answers true, so a caller that
    // stops at false goes on.
    if (m_loading || m_saving || !m_dirty)
        co_return true;
    QPointer<TaxPaymentSettingsCardState> self(this);
    QCoro::Task<bool> run = savePayments();
    const bool saved = co_await std::move(run);
    // After a failed save the dirty flag stays up and the edits can be sent again.
    if (!self || !saved)
        co_return false;
    clearDirty();
    co_return true;
}

QCoro::Task<bool> TaxPaymentSettingsCardState::savePayments()
{
    const QString branch = m_branchId.value_or(QString()).trimmed();
    if (branch.isEmpty() || m_saving || m_disposed)
        co_return false;
    const PaymentDraft &online = draft(QStringLiteral("ONLINE"));
    // The account details are demanded only while online payment is on; the IBAN may stay blank.
    // The first blank field ends the save before anything has been written.
    if (online.enabled) {
        const QList<std::pair<QString, QString>> required = {{QStringLiteral("account method"), online.accountMethodName},
                                                             {QStringLiteral("account title"), online.accountTitle},
                                                             {QStringLiteral("account number"), online.accountNumber},
                                                             {QStringLiteral("bank name"), online.bankName}};
        for (const auto &[name, text] : required) {
            if (text.trimmed().isEmpty()) {
                Q_EMIT message(QStringLiteral("Online payment ") + name + QStringLiteral(" is required."), false);
                co_return false;
            }
        }
    }
    for (const QString &method : methods) {
        const PaymentDraft &each = draft(method);
        // All methods are checked before the first write, so a missing branch does not leave some
        // methods saved. As the configured branch is the fallback, this fails only when that
        // branch is not in the list either.
        if ((each.enabled || each.settingId) && targetBranchIdsForPaymentDraft(each, branch).isEmpty()) {
            Q_EMIT message(QStringLiteral("Select at least one branch for ") + methodLabel(method) + u'.', false);
            co_return false;
        }
    }
    m_saving = true;
    Q_EMIT changed();
    // Replies land in the drafts only while these still belong to the branch and load the save
    // started with; the writes themselves go on.
    const quint64 generation = m_generation;
    const std::optional<QString> shown = m_shownBranchId;
    // Only the owner's "all branches" are the tenant's. Several brands, or a manager's share of
    // the tenant, are written as the branches themselves: a tenant-wide setting sent by a
    // manager is refused, and it would also cover branches the manager does not run.
    const bool scoped = BrandBranchScope::isMultiBrand(RestaurantBrandService::instance().brands())
        || AdminAccess::currentContext().role != AdminRole::tenantOwner;
    QPointer<TaxPaymentSettingsCardState> self(this);
    for (const QString &method : methods) {
        // A copy, because edits or a load may change the draft while the write is awaited.
        const PaymentDraft current = draft(method);
        // A method switched off but stored earlier is still sent, so that the server learns it is
        // off; one that is off and was never stored is skipped.
        if (!current.enabled && !current.settingId)
            continue;
        const QStringList targets = targetBranchIdsForPaymentDraft(current, branch);
        BillingSettingsService::PaymentSettingRequest request;
        request.paymentMethod = current.method;
        request.enabled = current.enabled;
        request.applyToAllBranches = current.allBranches && !scoped;
        request.ownBranchId = branch;
        request.branchIds = targets;
        request.accountMethodName = current.accountMethodName;
        request.accountTitle = current.accountTitle;
        request.accountNumber = current.accountNumber;
        request.bankName = current.bankName;
        request.iban = current.iban;
        // In the scoped case a stored setting for all branches is not named by its id, so the
        // request for the listed branches does not point at the tenant-wide setting.
        if (!(scoped && current.allBranches && current.storedForAllBranches))
            request.settingId = current.settingId;
        std::exception_ptr failure;
        bj::object reply;
        try {
            QCoro::Task<bj::object> write = BillingSettingsService::instance().savePaymentSetting(request);
            reply = co_await std::move(write);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_disposed)
            co_return false;
        // Stops at the first failure. Methods written before it stay written, and with the dirty
        // flag still up the next save sends them again.
        if (failure) {
            Q_EMIT message(exceptionText(failure, QStringLiteral("Request failed.")), true);
            m_saving = false;
            Q_EMIT changed();
            co_return false;
        }
        if (generation != m_generation || shown != m_shownBranchId)
            continue;
        PaymentDraft *stored = mutableDraft(method);
        const QString id = paymentCardText(reply, "id").trimmed();
        if (!id.isEmpty())
            stored->settingId = id;
        stored->primaryBranchId = targets.isEmpty() ? std::nullopt : std::optional<QString>(targets.first());
        // With the flag cleared, a later scoped save sends the id stored above instead of leaving
        // it out again.
        stored->storedForAllBranches = false;
    }
    if (!self || m_disposed)
        co_return false;
    m_saving = false;
    Q_EMIT changed();
    co_return true;
}

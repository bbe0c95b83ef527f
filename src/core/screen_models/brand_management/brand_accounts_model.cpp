/*
 * Lists the accounts of one brand and carries out creating, editing, deleting and unassigning
 * them, with a second model for the form. load() fetches quotas, usage, users and branches in turn
 * and publishes them together; the row list, the quota checks and the branch choices are derived
 * from that state. manage() and edit() ask questions through the BrandAccountsUi and reload after
 * a change has gone through. The form calls back into its page for room and branches, and starts a
 * reload there on a conflict. Loading, managing, editing and saving each check for an owner
 * session first.
 */
#include "screen_models/brand_management/brand_accounts_model.h"

#include "api/admin_api_service.h"
#include "screen_models/brand_management/tenant_onboarding_model.h"
#include "screen_models/failure_text.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/tenant_capabilities_service.h"

#include <algorithm>
#include <vector>

namespace {

QCoro::Task<QString> accountsToken()
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    // A missing session becomes an exception, so callers show it through the same catch block as a
    // failed request.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Please sign in again."));
    co_return *token;
}

QString accountText(const bj::object &map, const char *key)
{
    return jsonread::text(map.if_contains(key));
}

} // namespace

BrandAccountsUi::~BrandAccountsUi() = default;

const QString BrandAccountsModel::ownerOnlyMessage = QStringLiteral("Only the tenant owner can manage brand accounts.");
const QString BrandAccountFormModel::requiredMessage = QStringLiteral("Name and initial password are required.");

// The table decides which roles this page handles. The third column is the key under which the
// usage data counts accounts of that role, so it has to match that data exactly.
const QList<BrandAccountsModel::RoleInfo> &BrandAccountsModel::roles()
{
    static const QList<RoleInfo> table{
        {QStringLiteral("BRANCH_MANAGER"), QStringLiteral("Branch manager"), QStringLiteral("managers")},
        {QStringLiteral("DISPATCHER"), QStringLiteral("Dispatcher"), QStringLiteral("dispatchers")},
        {QStringLiteral("RIDER"), QStringLiteral("Rider"), QStringLiteral("riders")},
    };
    return table;
}

QString BrandAccountsModel::roleLabel(const QString &role)
{
    for (const RoleInfo &info : roles()) {
        if (info.role == role)
            return info.label;
    }
    // A role outside the table is still readable: "SHIFT_LEAD" becomes "SHIFT LEAD".
    return QString(role).replace(u'_', u' ');
}

QString BrandAccountsModel::quotaKindOf(const QString &role)
{
    for (const RoleInfo &info : roles()) {
        if (info.role == role)
            return info.quotaKind;
    }
    // The empty result also serves as the mark of a role this page does not manage, see
    // actionsFor().
    return QString();
}

BrandAccountsModel::BrandAccountsModel(RestaurantBrand brand, BrandAccountsUi *ui, QObject *parent)
    : QObject(parent), m_brand(std::move(brand)), m_ui(ui)
{
}

void BrandAccountsModel::setShowInactive(bool inactive)
{
    // Setting the same value again emits nothing and keeps the rows.
    if (m_showInactive == inactive)
        return;
    m_showInactive = inactive;
    rebuildVisible();
    Q_EMIT filterChanged();
}

bool BrandAccountsModel::isActiveAccount(const bj::object &account)
{
    const bj::value *flag = account.if_contains("isActive");
    // Only an explicit boolean false makes an account inactive. A missing flag, null or a value of
    // another type counts as active.
    return !(flag && flag->is_bool() && !flag->get_bool());
}

QStringList BrandAccountsModel::actionsFor(const bj::object &account)
{
    // Accounts with a role outside the table get no actions at all. Inactive ones can only be
    // edited, which is also the way to activate them again.
    if (quotaKindOf(accountText(account, "role")).isEmpty())
        return {};
    if (!isActiveAccount(account))
        return {QStringLiteral("edit")};
    return {QStringLiteral("edit"), QStringLiteral("assign"), QStringLiteral("delete")};
}

void BrandAccountsModel::rebuildVisible()
{
    // The rows are indexes into m_users, so this has to run after each change to that list or to
    // an active flag. For users active, inactive, active the result is 0 and 2, or just 1 when
    // inactive accounts are shown.
    QList<int> rows;
    for (int i = 0; i < m_users.size(); ++i) {
        if (isActiveAccount(m_users.at(i)) != m_showInactive)
            rows.append(i);
    }
    m_visible = std::move(rows);
    Q_EMIT rowsChanged();
}

bool BrandAccountsModel::hasRoom(const QString &quotaKind) const
{
    // Unknown counts as full: without capabilities, or with a usage figure that cannot be read as
    // an integer, no account can be added.
    if (!m_capabilities)
        return false;
    const std::optional<qint64> used = parseQuotaInteger(jsonread::text(m_usage.if_contains(quotaKind.toStdString())));
    if (!used)
        return false;
    return !m_capabilities->quotaReached(quotaKind, {{quotaKind, *used}});
}

bool BrandAccountsModel::canCreate() const
{
    if (m_loading)
        return false;
    // One role with room is enough here. The form checks the chosen role again in canSave().
    for (const RoleInfo &info : roles()) {
        if (hasRoom(info.quotaKind))
            return true;
    }
    return false;
}

QList<bj::object> BrandAccountsModel::brandBranches() const
{
    QList<bj::object> out;
    // Keeps the order of m_branches, which the form relies on when it lists and collects the
    // ticked branches.
    for (const bj::object &branch : m_branches) {
        if (accountText(branch, "brandId") == m_brand.id())
            out.append(branch);
    }
    return out;
}

QCoro::Task<void> BrandAccountsModel::load()
{
    QPointer<BrandAccountsModel> self(this);
    if (!TenantOnboardingCardModel::isOwnerSession()) {
        m_error = ownerOnlyMessage;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    }
    // A newer load() makes the older one outdated. Each wait is followed by current(), which tests
    // the pointer before it reads the counter, so a destroyed model is not touched.
    const quint64 generation = ++m_generation;
    const auto current = [&] { return self && m_generation == generation; };
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        QCoro::Task<QString> tokenTask = accountsToken();
        const QString token = co_await std::move(tokenTask);
        if (!current())
            co_return;
        QCoro::Task<std::optional<TenantCapabilities>> capsTask = TenantCapabilitiesService::instance().refresh();
        const std::optional<TenantCapabilities> caps = co_await std::move(capsTask);
        if (!current())
            co_return;
        QCoro::Task<bj::object> usageTask = TenantCapabilitiesService::instance().usage(m_brand.id());
        bj::object usage = co_await std::move(usageTask);
        if (!current())
            co_return;
        QCoro::Task<QList<bj::object>> usersTask = AdminApiService::instance().fetchBrandUsers(token, m_brand.id());
        QList<bj::object> users = co_await std::move(usersTask);
        if (!current())
            co_return;
        QCoro::Task<QList<bj::object>> branchesTask = AdminApiService::instance().fetchBranches(token, m_brand.id());
        QList<bj::object> branches = co_await std::move(branchesTask);
        if (!current())
            co_return;
        // Nothing is stored until all the answers are there, so a failure halfway leaves the old
        // users, branches, usage and capabilities matching each other.
        m_users = std::move(users);
        m_branches = std::move(branches);
        m_usage = std::move(usage);
        m_capabilities = caps;
        rebuildVisible();
    } catch (...) {
        // An outdated run ends without clearing m_loading, because the flag then belongs to the
        // newer run.
        if (!current())
            co_return;
        m_error = onboardingFailureText(std::current_exception());
    }
    m_loading = false;
    Q_EMIT changed();
}

// The account is taken by value, since the caller's object may be gone or replaced by a reload
// while a dialog is open.
QCoro::Task<void> BrandAccountsModel::manage(bj::object account, QString action)
{
    if (m_busy || !TenantOnboardingCardModel::isOwnerSession())
        co_return;
    // Editing leaves before m_busy is set, as edit() runs its own dialog and its own reload.
    if (action == u"edit") {
        QCoro::Task<void> editing = edit(account);
        co_await std::move(editing);
        co_return;
    }
    QPointer<BrandAccountsModel> self(this);
    QString name = accountText(account, "fullName");
    if (name.isEmpty())
        name = QStringLiteral("this account");
    const QString accountId = accountText(account, "id");
    // Stays set through the dialog, the request and the reload, so a second manage() call in that
    // time does nothing.
    m_busy = true;
    Q_EMIT changed();
    bool completed = false;
    try {
        QCoro::Task<QString> tokenTask = accountsToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        if (action == u"delete") {
            QCoro::Task<bool> asking = m_ui->confirmDelete(name);
            const bool confirmed = co_await std::move(asking);
            if (!self)
                co_return;
            if (confirmed) {
                QCoro::Task<void> deleting = AdminApiService::instance().deleteBrandUser(token, m_brand.id(), accountId);
                co_await std::move(deleting);
                if (!self)
                    co_return;
                // Updates the local copy at once, so the account leaves the active rows even if
                // the reload afterwards fails.
                for (bj::object &user : m_users) {
                    if (accountText(user, "id") == accountId) {
                        user["isActive"] = false;
                        user["branchIds"] = bj::array();
                    }
                }
                rebuildVisible();
                m_ui->showInfo(QStringLiteral("Account deleted."));
                completed = true;
            }
        } else if (action == u"assign") {
            // This copy fixes the numbering for the whole dialog. A reload may replace m_branches
            // while the user is choosing.
            const QList<bj::object> branches = brandBranches();
            // All lists are asked for at once, then awaited in order.
            QCoro::Task<QList<bj::object>> brandTask = AdminApiService::instance().fetchRestaurantBrandAssignments(token, m_brand.id());
            std::vector<QCoro::Task<QList<bj::object>>> branchTasks;
            for (const bj::object &branch : branches)
                branchTasks.push_back(AdminApiService::instance().fetchBranchAssignments(token, accountText(branch, "id")));
            const auto holds = [&accountId](const QList<bj::object> &list) {
                return std::any_of(list.cbegin(), list.cend(),
                                   [&accountId](const bj::object &e) { return accountText(e, "userId") == accountId; });
            };
            // Only lists that contain the account give a row, so each row carries a position of
            // its own: 0 for the brand and index + 1 for a branch. The branch at index 2 has
            // position 3, even if it is the first row shown.
            QList<BrandAccountAssignmentRow> rows;
            const QList<bj::object> brandList = co_await std::move(brandTask);
            if (holds(brandList))
                rows.append({m_brand.name(), QStringLiteral("Brand assignment"), 0});
            for (size_t i = 0; i < branchTasks.size(); ++i) {
                const QList<bj::object> list = co_await std::move(branchTasks[i]);
                if (holds(list))
                    rows.append({accountText(branches.at(qsizetype(i)), "name"), QStringLiteral("Branch assignment"),
                                 int(i) + 1});
            }
            if (!self)
                co_return;
            QCoro::Task<std::optional<int>> choosing = m_ui->chooseAssignment(name, rows);
            const std::optional<int> position = co_await std::move(choosing);
            if (!self)
                co_return;
            // The owner check is repeated because the session may have changed while the dialog
            // was open.
            if (position && TenantOnboardingCardModel::isOwnerSession()) {
                if (*position == 0) {
                    QCoro::Task<void> removing = AdminApiService::instance().removeRestaurantBrandAssignment(token, m_brand.id(), accountId);
                    co_await std::move(removing);
                } else {
                    // Undoes the + 1 from above: position 3 leads back to index 2.
                    const QString branchId = accountText(branches.at(*position - 1), "id");
                    QCoro::Task<void> removing = AdminApiService::instance().removeBranchAssignment(token, branchId, accountId);
                    co_await std::move(removing);
                }
                if (!self)
                    co_return;
                m_ui->showInfo(QStringLiteral("Assignment removed."));
                completed = true;
            }
        }
        // A cancelled dialog changes nothing, so it costs no reload.
        if (completed) {
            QCoro::Task<void> loading = load();
            co_await std::move(loading);
        }
    } catch (...) {
        if (!self)
            co_return;
        m_ui->showError(onboardingFailureText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reached after success, cancellation and failure alike, otherwise the page would refuse
    // further actions.
    m_busy = false;
    Q_EMIT changed();
}

// Without an account the form creates a new one.
QCoro::Task<void> BrandAccountsModel::edit(std::optional<bj::object> existing)
{
    if (!TenantOnboardingCardModel::isOwnerSession())
        co_return;
    QPointer<BrandAccountsModel> self(this);
    auto *form = new BrandAccountFormModel(this, std::move(existing), this);
    // The form is a child of this model and is destroyed with it, so it needs a guard of its own
    // while the dialog is open.
    QPointer<BrandAccountFormModel> formGuard(form);
    QCoro::Task<bool> opening = m_ui->openForm(form);
    const bool saved = co_await std::move(opening);
    // The password is wiped whether or not the form was saved. deleteLater() waits for the event
    // loop, so code of the form still on the call stack can finish.
    if (formGuard) {
        formGuard->forgetSecrets();
        formGuard->deleteLater();
    }
    if (!self || !saved)
        co_return;
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

// ---- Account form ----------------------------------------------------------------------------

BrandAccountFormModel::BrandAccountFormModel(BrandAccountsModel *page, std::optional<bj::object> existing,
                                             QObject *parent)
    : QObject(parent), m_page(page), m_brand(page ? page->brand() : RestaurantBrand()), m_existing(std::move(existing))
{
    // A new account keeps the members' defaults. For an existing one the password is not filled
    // in, and neither are the branch ticks, which save() does not send when editing.
    if (!m_existing)
        return;
    fullName = accountText(*m_existing, "fullName");
    email = accountText(*m_existing, "email");
    phone = accountText(*m_existing, "phone");
    m_role = accountText(*m_existing, "role");
    m_active = BrandAccountsModel::isActiveAccount(*m_existing);
}

void BrandAccountFormModel::setRole(const QString &role)
{
    // The role is fixed once the account exists, and body() leaves it out in that case.
    if (m_saving || isEditing())
        return;
    m_role = role;
    Q_EMIT changed();
}

void BrandAccountFormModel::setActive(bool active)
{
    if (m_saving)
        return;
    m_active = active;
    Q_EMIT changed();
}

void BrandAccountFormModel::setBranchSelected(const QString &branchId, bool selected)
{
    if (m_saving)
        return;
    if (selected)
        m_selected.insert(branchId);
    else
        m_selected.remove(branchId);
    Q_EMIT changed();
}

bool BrandAccountFormModel::canSave() const
{
    if (m_saving)
        return false;
    // Only a new, active account is held back by the quota here. Reactivating an existing one is
    // checked in save().
    if (!isEditing() && m_active)
        return m_page && m_page->hasRoom(BrandAccountsModel::quotaKindOf(m_role));
    return true;
}

QList<bj::object> BrandAccountFormModel::branchChoices() const
{
    return m_page ? m_page->brandBranches() : QList<bj::object>();
}

bj::object BrandAccountFormModel::body() const
{
    bj::object body;
    body["fullName"] = jval(fullName.trimmed());
    body["email"] = jval(email.trimmed());
    body["phone"] = jval(phone.trimmed());
    // An empty password is left out of the request, which is how an edit goes through without
    // naming a new one. Unlike the other fields it is not trimmed, since spaces can be part of it.
    if (!password.isEmpty())
        body["password"] = jval(password);
    if (!isEditing())
        body["role"] = jval(m_role);
    body["isActive"] = m_active;
    return body;
}

void BrandAccountFormModel::forgetSecrets()
{
    // Overwriting has to come first: after clear() the length is 0 and fill() would have nothing
    // to write over.
    password.fill(u'\0');
    password.clear();
}

QCoro::Task<bool> BrandAccountFormModel::save()
{
    if (m_saving || !TenantOnboardingCardModel::isOwnerSession())
        co_return false;
    // A name of spaces counts as missing. The password is required only for a new account.
    if (fullName.trimmed().isEmpty() || (!isEditing() && password.isEmpty())) {
        m_error = requiredMessage;
        Q_EMIT changed();
        co_return false;
    }
    QPointer<BrandAccountFormModel> self(this);
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    // The exception is carried out of the catch block because co_await is not allowed inside a
    // handler, and the conflict case below has to wait for a reload.
    std::exception_ptr failure;
    try {
        // Capacity matters only when the number of active accounts grows: a new active account, or
        // an inactive one being switched on. Editing an account that is already active skips the
        // check, so a full quota does not block a change of name.
        const bool becomesActive = m_active && (!isEditing() || !BrandAccountsModel::isActiveAccount(*m_existing));
        if (becomesActive) {
            QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(
                BrandAccountsModel::quotaKindOf(m_role), m_brand.id());
            co_await std::move(check);
            if (!self)
                co_return false;
        }
        QCoro::Task<QString> tokenTask = accountsToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return false;
        // Ticked branches in the order the form lists them; an inactive account gets none.
        QStringList branchIds;
        if (m_active && !isEditing()) {
            for (const bj::object &branch : branchChoices()) {
                const QString id = accountText(branch, "id");
                if (m_selected.contains(id))
                    branchIds.append(id);
            }
        }
        // The id tells saveBrandUser which account to update. It stays unset for a new one.
        const std::optional<QString> userId = isEditing()
            ? std::optional<QString>(accountText(*m_existing, "id"))
            : std::nullopt;
        QCoro::Task<bj::object> saving = AdminApiService::instance().saveBrandUser(token, branchIds, m_brand.id(), body(), userId);
        co_await std::move(saving);
        if (!self)
            co_return false;
        m_saving = false;
        Q_EMIT changed();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    const bool conflict = apiStatusOf(failure) == 409;
    // On status 409 the page reloads, so that canSave() works with current usage figures
    // afterwards. m_saving stays true meanwhile and keeps the form from being saved twice.
    if (conflict && m_page) {
        QCoro::Task<void> reloading = m_page->load();
        co_await std::move(reloading);
        if (!self)
            co_return false;
    }
    // Shows the failure of the save itself, not the outcome of the reload, which the page keeps in
    // its own error.
    m_error = onboardingFailureText(failure);
    m_saving = false;
    Q_EMIT changed();
    co_return false;
}

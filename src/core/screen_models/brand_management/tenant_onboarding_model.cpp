/*
 * Drives the owner's brand list: quota use, adding, ordering, the default brand, and switching
 * brands on and off. load() gathers capabilities, usage and two brand lists, then publishes them
 * together, and the card's own changes end in another load() so that the list shows what the
 * server holds. m_busy blocks overlapping actions, while a generation counter lets a newer load
 * overrule an older one still waiting. Dialogs and forms are reached through the UI interface, and
 * the owner role is tested again after a confirmation. The page model at the end handles
 * deactivation and refreshes the shared services itself.
 */
#include "screen_models/brand_management/tenant_onboarding_model.h"

#include "api/admin_api_service.h"
#include "screen_models/onboarding_failure_text.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

// Throws on a missing or blank token, so a lost session takes the same path through the callers'
// catch blocks as a failed request and shows the sign-in text.
QCoro::Task<QString> onboardingCardToken()
{
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(TenantOnboardingCardModel::signInAgainMessage);
    co_return *token;
}

// Builds a body with a single key, so that a change of order or active state sends just that field
// and not the whole brand.
bj::object onboardingFlagBody(const char *key, bj::value value)
{
    bj::object body;
    body[key] = std::move(value);
    return body;
}

} // namespace

TenantOnboardingUi::~TenantOnboardingUi() = default;

const QString TenantOnboardingCardModel::capabilitiesUnavailableMessage = QStringLiteral("Tenant capabilities are unavailable. Existing resources remain editable.");
const QString TenantOnboardingCardModel::signInAgainMessage = QStringLiteral("Please sign in again.");
const QString TenantOnboardingCardModel::orderFailedPrefix = QStringLiteral("Could not save the complete brand order. The list has been refreshed. ");

TenantOnboardingCardModel::TenantOnboardingCardModel(TenantOnboardingUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

// Reads the profile afresh on each call, and no profile counts as not the owner. That is why
// callers can ask again after a dialog and get a different answer.
bool TenantOnboardingCardModel::isOwnerSession()
{
    const auto profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::tenantOwner;
}

// No value means the use is unknown, as before the first load. canAddBrand() then refuses, while
// limitReached() does not claim the limit is hit.
std::optional<qint64> TenantOnboardingCardModel::brandsUsed() const
{
    return parseQuotaInteger(jsonread::text(m_usage.if_contains("brands")));
}

// No value covers two cases: capabilities are not loaded, or they list no limit for brands.
std::optional<qint64> TenantOnboardingCardModel::brandLimit() const
{
    if (!m_capabilities || !m_capabilities->quotaLimits.contains(QStringLiteral("brands")))
        return std::nullopt;
    return m_capabilities->quotaLimits.value(QStringLiteral("brands"));
}

// Unknown data counts as a no: capabilities and usage must both be present, onboarding enabled and
// no data conversion pending before the quota is even compared.
bool TenantOnboardingCardModel::canAddBrand() const
{
    const std::optional<qint64> used = brandsUsed();
    if (m_busy || !m_capabilities || !used || !m_capabilities->brandOnboardingEnabled
        || m_capabilities->tenantDataConversionRequired)
        return false;
    return !m_capabilities->quotaReached(QStringLiteral("brands"), {{QStringLiteral("brands"), *used}});
}

int TenantOnboardingCardModel::inactiveCount() const
{
    return int(std::count_if(m_brands.cbegin(), m_brands.cend(), [](const RestaurantBrand &b) { return !b.isActive(); }));
}

// Needs both numbers. With 3 used of 3 it is true, with 2 of 3 false, and with either one unknown
// false.
bool TenantOnboardingCardModel::limitReached() const
{
    const std::optional<qint64> used = brandsUsed();
    const std::optional<qint64> limit = brandLimit();
    return used && limit && *used >= *limit;
}

std::optional<QString> TenantOnboardingCardModel::defaultBrandId() const
{
    return m_capabilities ? m_capabilities->defaultBrandId : std::nullopt;
}

// Gives the default brand's id only while that brand is listed and active. If the default has been
// deactivated, the result is an empty string, so a selector built from activeBrands() is not given
// an id it lacks.
QString TenantOnboardingCardModel::defaultChoice() const
{
    const QString id = defaultBrandId().value_or(QString());
    for (const RestaurantBrand &brand : m_brands) {
        if (brand.isActive() && !id.isEmpty() && brand.id() == id)
            return id;
    }
    return QString();
}

QList<RestaurantBrand> TenantOnboardingCardModel::activeBrands() const
{
    QList<RestaurantBrand> out;
    for (const RestaurantBrand &brand : m_brands) {
        if (brand.isActive())
            out.append(brand);
    }
    return out;
}

// The first string of an entry is the code that menuAction() compares against, so the two must
// change together. A brand gets either deactivate or reactivate, not both.
QList<BrandMenuEntry> TenantOnboardingCardModel::menuFor(const RestaurantBrand &brand) const
{
    QList<BrandMenuEntry> entries{{QStringLiteral("details"), QStringLiteral("Edit brand details")},
                                  {QStringLiteral("users"), QStringLiteral("Manage accounts")},
                                  {QStringLiteral("assign"), QStringLiteral("Manage assignments")}};
    if (brand.isActive())
        entries.append({QStringLiteral("deactivate"), QStringLiteral("Deactivate brand")});
    else
        entries.append({QStringLiteral("reactivate"), QStringLiteral("Reactivate brand")});
    return entries;
}

QString TenantOnboardingCardModel::businessTypeLabel(const QString &code)
{
    const QString trimmed = code.trimmed();
    const QString upper = trimmed.toUpper();
    if (upper == u"MART")
        return QStringLiteral("Mart");
    if (upper == u"RESTAURANT")
        return QStringLiteral("Restaurant");
    if (upper == u"PHARMACY")
        return QStringLiteral("Pharmacy");
    // Other codes keep their letter case and just lose the underscores: "COFFEE_SHOP" becomes
    // "COFFEE SHOP", while " mart " was already matched above as "Mart".
    return QString(trimmed).replace(u'_', u' ');
}

QString TenantOnboardingCardModel::initialOf(const QString &name)
{
    // " noodle bar" gives "N"; a blank name falls back to "B".
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("B") : trimmed.left(1).toUpper();
}

void TenantOnboardingCardModel::setError(std::exception_ptr error)
{
    m_error = onboardingFailureText(error);
}

QCoro::Task<void> TenantOnboardingCardModel::load()
{
    QPointer<TenantOnboardingCardModel> self(this);
    // Each load takes a new number. When a second load starts during a wait, the first finds its
    // number outdated and returns without touching the members, leaving m_busy for the newer one
    // to clear.
    const quint64 generation = ++m_generation;
    // The pointer is tested before the member is read, so a destroyed model ends the coroutine
    // without its memory being accessed.
    const auto current = [&] { return self && m_generation == generation; };
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    try {
        QCoro::Task<std::optional<TenantCapabilities>> capsTask = TenantCapabilitiesService::instance().refresh();
        const std::optional<TenantCapabilities> caps = co_await std::move(capsTask);
        if (!current())
            co_return;
        // Thrown so that missing capabilities end in the same handler as a failed request, with
        // one place that sets the error and the fallback list.
        if (!caps)
            throw AdminApiException(capabilitiesUnavailableMessage);
        QCoro::Task<bj::object> usageTask = TenantCapabilitiesService::instance().usage();
        bj::object usage = co_await std::move(usageTask);
        if (!current())
            co_return;
        QCoro::Task<QList<RestaurantBrand>> brandsTask = RestaurantBrandService::instance().ensureLoaded(true);
        const QList<RestaurantBrand> accessible = co_await std::move(brandsTask);
        if (!current())
            co_return;
        QCoro::Task<QString> tokenTask = onboardingCardToken();
        const QString token = co_await std::move(tokenTask);
        if (!current())
            co_return;
        QCoro::Task<QList<bj::object>> inactiveTask = AdminApiService::instance().fetchRestaurantBrands(token, false);
        const QList<bj::object> inactive = co_await std::move(inactiveTask);
        if (!current())
            co_return;

        QList<RestaurantBrand> merged;
        QHash<QString, qsizetype> index;
        // A brand seen again replaces the earlier entry at its old position. With A, B from the
        // first list and B, C from the second, the result is A, the second B, C. The stored
        // positions hold because the list only grows until the sort below.
        const auto put = [&merged, &index](const QString &id, const RestaurantBrand &brand) {
            const auto it = index.constFind(id);
            if (it != index.cend()) {
                merged[*it] = brand;
                return;
            }
            index.insert(id, merged.size());
            merged.append(brand);
        };
        for (const RestaurantBrand &brand : accessible)
            put(brand.id(), brand);
        for (const bj::object &map : inactive) {
            // An entry without an id could neither be matched with the first list nor be updated
            // later, so it is skipped.
            const bj::value *id = map.if_contains("id");
            if (!id || id->is_null())
                continue;
            put(jsonread::text(id), RestaurantBrand::fromMap(map));
        }
        // Brands that compare equal keep their merge order, so the rows do not swap places between
        // loads.
        std::stable_sort(merged.begin(), merged.end(), brandListedBefore);
        // The members are replaced together after the last wait, so a load that fails partway does
        // not mix new capabilities with old brands.
        m_capabilities = caps;
        m_usage = std::move(usage);
        m_brands = std::move(merged);
        m_loadedOnce = true;
    } catch (...) {
        // The failure of an outdated load is dropped silently; the newer load reports its own
        // result.
        if (!current())
            co_return;
        setError(std::current_exception());
        // Without capabilities canAddBrand() turns false and the limit becomes unknown, so no
        // stale quota is used to offer a new brand.
        m_capabilities.reset();
        // Before the first complete load the list falls back to whatever the brand service holds.
        // After that, a failure keeps the last complete list.
        if (!m_loadedOnce)
            m_brands = RestaurantBrandService::instance().brands();
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<void> TenantOnboardingCardModel::addBrand()
{
    if (!isOwnerSession() || m_busy)
        co_return;
    QPointer<TenantOnboardingCardModel> self(this);
    bool saved = false;
    try {
        QCoro::Task<bool> form = m_ui->openBrandForm(std::nullopt);
        saved = co_await std::move(form);
    } catch (...) {
        // The form may fail after the card is gone, so the error is stored only while the model
        // still exists.
        if (self) {
            setError(std::current_exception());
            Q_EMIT changed();
        }
        co_return;
    }
    if (!self || !saved)
        co_return;
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

// The brand is taken by value, because a load during the action replaces m_brands. An unknown code
// does nothing.
QCoro::Task<void> TenantOnboardingCardModel::menuAction(RestaurantBrand brand, QString value)
{
    if (!isOwnerSession() || m_busy)
        co_return;
    QPointer<TenantOnboardingCardModel> self(this);
    bool reload = false;
    if (value == u"details") {
        QCoro::Task<bool> form = m_ui->openBrandForm(brand);
        // The form's answer decides whether anything needs loading; a cancelled edit leaves the
        // list alone.
        reload = co_await std::move(form);
    } else if (value == u"users") {
        QCoro::Task<void> page = m_ui->openAccounts(brand);
        co_await std::move(page);
    } else if (value == u"assign") {
        QCoro::Task<void> dialog = m_ui->openAssignments(brand);
        co_await std::move(dialog);
    } else if (value == u"deactivate") {
        QCoro::Task<void> deactivating = m_ui->deactivateBrand(brand);
        co_await std::move(deactivating);
        // Set without knowing whether the user confirmed, since deactivateBrand() returns no
        // result. The reactivate branch leaves it false because writeAndReload() does its own
        // load.
        reload = true;
    } else if (value == u"reactivate") {
        QCoro::Task<void> reactivating = reactivate(brand);
        co_await std::move(reactivating);
    }
    if (!self || !reload)
        co_return;
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
}

QCoro::Task<void> TenantOnboardingCardModel::reorder(int from, int to)
{
    if (m_busy || !isOwnerSession())
        co_return;
    // The target is a gap counted before the row is taken out. Moving row 0 of A, B, C to gap 3
    // becomes index 2 and gives B, C, A; gap 1 becomes index 0, which is no move. Upward moves
    // need no correction.
    if (from < to)
        --to;
    if (from == to || from < 0 || to < 0 || from >= m_brands.size() || to >= m_brands.size())
        co_return;
    QPointer<TenantOnboardingCardModel> self(this);
    QList<RestaurantBrand> reordered = m_brands;
    reordered.move(from, to);
    // The new order is shown at once, before a write is sent. The load at the end replaces it with
    // the stored order, also when a write failed.
    m_brands = reordered;
    m_busy = true;
    m_error.reset();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> tokenTask = onboardingCardToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        for (qsizetype position = 0; position < reordered.size(); ++position) {
            const RestaurantBrand &brand = reordered.at(position);
            // The copies still hold their old sort order, so a brand already at its position needs
            // no request. With orders 0, 1, 2, swapping the first two writes two brands and skips
            // the third.
            if (brand.sortOrder() == position)
                continue;
            QCoro::Task<bj::object> writing = AdminApiService::instance().updateRestaurantBrand(
                token, brand.id(), onboardingFlagBody("sortOrder", qint64(position)));
            // Writes go out one after another, and the first failure stops the rest. Part of the
            // new order may then be stored, which is what the error prefix tells the user.
            co_await std::move(writing);
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Runs after success and failure alike. load() does not test m_busy, so it can start while
    // this method has it set, and it clears the flag when done.
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
    if (!self)
        co_return;
    // Set after the load because load() resets m_error at its start; set earlier, the message
    // would be lost. It also replaces an error from the load itself.
    if (failure) {
        m_error = orderFailedPrefix + onboardingFailureText(failure);
        Q_EMIT changed();
    }
}

QCoro::Task<void> TenantOnboardingCardModel::setDefaultBrand(std::optional<QString> brandId)
{
    if (m_busy || !isOwnerSession())
        co_return;
    // The id is captured by value because the call runs later, after writeAndReload() has obtained
    // a token. An absent id is passed on as it is.
    const auto write = [brandId](QString token) { return AdminApiService::instance().setDefaultBrand(token, brandId); };
    QCoro::Task<void> writing = writeAndReload(false, write);
    co_await std::move(writing);
}

QCoro::Task<void> TenantOnboardingCardModel::reactivate(RestaurantBrand brand)
{
    if (!isOwnerSession())
        co_return;
    QPointer<TenantOnboardingCardModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirm(QStringLiteral("Reactivate brand?"),
                                             QStringLiteral("Make ") + brand.name() + QStringLiteral(" active again? This uses one brand slot."),
                                             QStringLiteral("Reactivate"));
    const bool confirmed = co_await std::move(asking);
    // The session can change while the question is open, so the owner role is tested a second time
    // before anything is sent.
    if (!self || !confirmed || !isOwnerSession())
        co_return;
    const QString brandId = brand.id();
    const auto write = [brandId](QString token) {
        return AdminApiService::instance().updateRestaurantBrand(token, brandId, onboardingFlagBody("isActive", true));
    };
    // An inactive brand takes a slot again when it returns, hence the capacity check, which
    // setDefaultBrand() does without.
    QCoro::Task<void> writing = writeAndReload(true, write);
    co_await std::move(writing);
}

// Runs the shared sequence of optional quota check, token, write and load. A failure in the first
// three skips the load, so the list stays as it was and just the error changes. The callback is
// taken by value and stays in the coroutine frame across the waits.
QCoro::Task<void> TenantOnboardingCardModel::writeAndReload(bool needsBrandSlot,
                                                            std::function<QCoro::Task<bj::object>(QString token)> write)
{
    QPointer<TenantOnboardingCardModel> self(this);
    m_busy = true;
    Q_EMIT changed();
    try {
        if (needsBrandSlot) {
            QCoro::Task<void> check = TenantCapabilitiesService::instance().requireCapacity(QStringLiteral("brands"));
            co_await std::move(check);
            if (!self)
                co_return;
        }
        QCoro::Task<QString> tokenTask = onboardingCardToken();
        const QString token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        QCoro::Task<bj::object> writing = write(token);
        co_await std::move(writing);
        if (!self)
            co_return;
        // load() keeps its own failures in m_error and does not rethrow, so the handler below
        // deals with the steps before it.
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        setError(std::current_exception());
    }
    // After a finished load the flag is already clear; the failure path depends on this line, or
    // the card would stay busy.
    m_busy = false;
    Q_EMIT changed();
}

// ---- Page ----------------------------------------------------------------------------------

BrandManagementModel::BrandManagementModel(TenantOnboardingUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

// Asks, sends the inactive flag, then reloads brands and branches. There is no quota check, since
// giving up a slot cannot exceed the limit.
QCoro::Task<void> BrandManagementModel::deactivate(RestaurantBrand brand)
{
    if (!TenantOnboardingCardModel::isOwnerSession())
        co_return;
    QPointer<BrandManagementModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirm(QStringLiteral("Deactivate brand?"),
                                             QStringLiteral("This will deactivate ") + brand.name() + u'.',
                                             QStringLiteral("Deactivate"));
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed || !TenantOnboardingCardModel::isOwnerSession())
        co_return;
    const std::optional<QString> token = co_await AdminSession::instance().getValidAccessToken();
    if (!self || !token || token->trimmed().isEmpty())
        co_return;
    try {
        QCoro::Task<bj::object> writing = AdminApiService::instance().updateRestaurantBrand(*token, brand.id(), onboardingFlagBody("isActive", false));
        co_await std::move(writing);
        // These services are shared by the application, so both reloads run even if the page has
        // closed meanwhile. The model is tested afterwards, just before its UI is used.
        QCoro::Task<QList<RestaurantBrand>> brands = RestaurantBrandService::instance().refresh();
        co_await std::move(brands);
        QCoro::Task<void> branches = BranchService::instance().refreshBranches();
        co_await std::move(branches);
        if (!self)
            co_return;
        m_ui->showInfo(QStringLiteral("Brand deactivated."));
    } catch (...) {
        // The handler covers the reloads as well as the write, so the brand may already be
        // inactive when this error appears.
        if (self)
            m_ui->showError(onboardingFailureText(std::current_exception()));
    }
}

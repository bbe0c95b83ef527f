/*
 * Keeps the state behind a page of promotional offers and runs its back-end work as coroutines. A
 * load gets a token, refreshes the branch list, fetches metadata and rows together, then filters,
 * sorts and publishes them with one changed() signal. Toggling, removing, editing and visiting
 * campaigns all finish in that same load when they succeed, so the rows on screen come from the
 * back end and are not patched locally. A generation counter lets only the newest load publish,
 * and a QPointer plus the disposed flag guard the members after a wait. The static functions at
 * the end judge, order or describe offers without touching this state.
 */
#include "screen_models/promotional_offers/promotional_offers_model.h"

#include "api/admin_api_core.h"
#include "api/promotional_offer_api_handler.h"
#include "models/brand_branch_scope.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/helper/local_time.h"

#include <algorithm>

// The ui pointer is not owned and is used without a null test, so it must be valid and stay so
// until dispose() has been called.
PromotionalOffersModel::PromotionalOffersModel(PromotionalOffersUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

PromotionalOffersModel::~PromotionalOffersModel() = default;

// The connection is made before branchesStream() is called, so a list published from then on, even
// during that call, reaches followBranches().
void PromotionalOffersModel::start()
{
    BranchService &branches = BranchService::instance();
    connect(&branches, &BranchService::branchesPublished, this, [this] { followBranches(); });
    branches.branchesStream();
    runDetached(load(), "promotional offers");
}

void PromotionalOffersModel::dispose()
{
    // The object stays alive here. Coroutines that are still waiting see the flag when they resume
    // and return before they use the page or emit changed().
    m_disposed = true;
    disconnect(&BranchService::instance(), nullptr, this, nullptr);
}

void PromotionalOffersModel::followBranches()
{
    if (m_disposed)
        return;
    // A brand change reloads; the list a load publishes through its own refresh does not.
    const std::optional<QString> selected = RestaurantBrandService::instance().selectedBrandIdForApi();
    // While a load runs, the selection is compared with the scope being loaded. Say brand A is on
    // screen and a load for B refreshes the branches: the publish finds B equal to B and stops.
    // Compared with A, it would start another load, whose refresh would publish again. After a
    // failed load m_loadedScope is still A, so the next publish tries B again.
    const std::optional<QString> compared = m_loading ? m_loadingScope : m_loadedScope;
    if (selected != compared)
        runDetached(load(), "promotional offers");
}

// A missing or blank token becomes an exception, so the flows handle an ended session in the same
// catch block as a failed request.
QCoro::Task<QString> PromotionalOffersModel::token()
{
    QCoro::Task<std::optional<QString>> task = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(task);
    const QString trimmed = token.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return trimmed;
}

QCoro::Task<void> PromotionalOffersModel::load()
{
    // Raising the counter makes any load still waiting stale. If load 1 waits while load 2 starts,
    // m_generation becomes 2, and load 1 resumes with 1, sees the difference and returns without
    // publishing.
    const quint64 generation = ++m_generation;
    // Scope and filter are copied once, so the request, the local filtering and the recorded
    // m_loadedScope and m_loadedFilter agree even if the selection changes during a wait.
    const std::optional<QString> scope = RestaurantBrandService::instance().selectedBrandIdForApi();
    m_loadingScope = scope;
    const std::optional<bool> filter = m_filter;
    if (!m_disposed) {
        m_loading = true;
        m_error.reset();
        // Metadata of another scope is dropped at once, which keeps openEditor() closed until the
        // new scope has loaded. The old rows stay in m_offers until they are replaced.
        if (scope != m_loadedScope)
            m_metadata.reset();
        Q_EMIT changed();
    }
    QPointer<PromotionalOffersModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> tokenTask = token();
        const QString accessToken = co_await std::move(tokenTask);
        QCoro::Task<void> refresh = BranchService::instance().refreshBranches();
        // The refresh is awaited before anything reads branches(), because the branch ids that
        // decide which offers belong to the scope are taken from that list.
        co_await std::move(refresh);
        // The pointer is tested first: m_disposed and m_generation are members and must not be
        // read once the object is gone. Stopping here also spares a superseded load its two
        // requests.
        if (!self || m_disposed || generation != m_generation)
            co_return;

        // Both go out at once; a first failure still waits for the other, whose failure is dropped.
        QCoro::Task<bj::object> metadataTask = PromotionalOfferApiHandler::instance().metadata(accessToken);
        QCoro::Task<QList<bj::object>> listTask = PromotionalOfferApiHandler::instance().list(accessToken, filter, scope);
        bj::object metadataMap;
        QList<bj::object> rows;
        FirstFailure first;
        co_await first.into(std::move(metadataTask), metadataMap);
        co_await first.into(std::move(listTask), rows);
        // Rethrowing only after both waits means the code below runs with metadata and rows that
        // both arrived.
        first.rethrowIfAny();

        const PromotionalOfferMetadata metadata = PromotionalOfferMetadata::fromMap(metadataMap);
        const QList<Branch> scopeBranches = BrandBranchScope::filterBranches(
            BranchService::instance().branches(), RestaurantBrandService::instance().brands(), scope);
        const QStringList ids = BrandBranchScope::branchIds(scopeBranches);
        QList<PromotionalOffer> offers;
        for (const bj::object &row : rows) {
            PromotionalOffer offer = PromotionalOffer::fromMap(row);
            if (concernsScope(offer, scope, ids))
                offers.append(std::move(offer));
        }
        sortOffers(offers);
        if (!self || m_disposed || generation != m_generation)
            co_return;
        // No wait separates the check above from the signal, so listeners see rows, metadata,
        // branches, scope and filter of one load, with m_loading already cleared.
        m_loadedFilter = filter;
        m_metadata = metadata;
        m_offers = offers;
        m_branches = scopeBranches;
        m_loadedScope = scope;
        m_loading = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The handler above only stores the exception, so this check comes first and the failure of a
    // superseded load cannot overwrite the state of the newer one.
    if (!self || m_disposed || generation != m_generation)
        co_return;
    // The page cleans the text when it shows it.
    m_error = exceptionText(failure, QStringLiteral("Unable to load promotional offers."));
    m_loading = false;
    // Metadata still present means the rows of the same scope are still on screen, so the filter
    // goes back to the one they were loaded with. With no filter loaded, a failed switch to true
    // returns to no filter. After a failed first load or brand change there is nothing to match,
    // and the chosen filter is kept for the next try.
    if (m_metadata)
        m_filter = m_loadedFilter;
    Q_EMIT changed();
}

// A call made during a load is dropped, not queued. The first changed() shows the new choice
// before load() announces that it is busy.
void PromotionalOffersModel::setFilter(std::optional<bool> filter)
{
    if (filter == m_filter || m_loading || m_disposed)
        return;
    m_filter = filter;
    Q_EMIT changed();
    runDetached(load(), "promotional offers");
}

// The offer is taken by value because the reload replaces m_offers while this coroutine still
// needs the id. The id in m_changing blocks a second toggle of the same offer, while other offers
// can change in parallel.
QCoro::Task<void> PromotionalOffersModel::setActive(PromotionalOffer offer, bool active)
{
    if (m_changing.contains(offer.id) || m_disposed)
        co_return;
    m_changing.insert(offer.id);
    Q_EMIT changed();
    QPointer<PromotionalOffersModel> self(this);
    std::optional<QString> failureText;
    try {
        QCoro::Task<QString> tokenTask = token();
        const QString accessToken = co_await std::move(tokenTask);
        QCoro::Task<bj::object> change = PromotionalOfferApiHandler::instance().setActive(accessToken, offer.id, active);
        co_await std::move(change);
        if (!self)
            co_return;
        QCoro::Task<void> reload = load();
        // The id stays marked until this reload returns. load() keeps its own failures in m_error,
        // so the message below reports the change request and not the reload.
        co_await std::move(reload);
        if (self && !m_disposed)
            m_ui->showMessage(active ? QStringLiteral("Offer activated.") : QStringLiteral("Offer deactivated."), false);
    } catch (...) {
        failureText = exceptionText(std::current_exception());
    }
    if (!self || m_disposed)
        co_return;
    if (failureText)
        m_ui->showMessage(*failureText, true);
    m_changing.remove(offer.id);
    Q_EMIT changed();
}

QCoro::Task<void> PromotionalOffersModel::remove(PromotionalOffer offer)
{
    QPointer<PromotionalOffersModel> self(this);
    QCoro::Task<bool> ask = m_ui->confirmRemove(offer);
    const bool confirmed = co_await std::move(ask);
    if (!self || m_disposed || !confirmed)
        co_return;
    // The token is fetched after the confirmation, so the time a user spends in the dialog does
    // not age it.
    try {
        QCoro::Task<QString> tokenTask = token();
        const QString accessToken = co_await std::move(tokenTask);
        QCoro::Task<void> removal = PromotionalOfferApiHandler::instance().remove(accessToken, offer.id);
        co_await std::move(removal);
        if (!self)
            co_return;
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        if (self && !m_disposed)
            m_ui->showMessage(text, true);
    }
}

QCoro::Task<void> PromotionalOffersModel::openEditor(std::optional<PromotionalOffer> offer)
{
    // An offer that belongs to a campaign opens the campaigns page in place of the editor. No
    // offer at all means the editor opens for a new one.
    if (offer && offer->campaignId) {
        QCoro::Task<void> campaigns = openCampaigns(offer->campaignId);
        co_await std::move(campaigns);
        co_return;
    }
    if (!m_metadata || m_disposed)
        co_return;
    QPointer<PromotionalOffersModel> self(this);
    std::optional<PromotionalOffer> current;
    if (offer) {
        try {
            QCoro::Task<QString> tokenTask = token();
            const QString accessToken = co_await std::move(tokenTask);
            QCoro::Task<bj::object> fetch = PromotionalOfferApiHandler::instance().get(accessToken, offer->id);
            // The editor gets a freshly fetched offer and not the list row, which may have gone
            // out of date since the last load.
            const bj::object map = co_await std::move(fetch);
            current = PromotionalOffer::fromMap(map);
        } catch (...) {
            const QString text = exceptionText(std::current_exception());
            if (self && !m_disposed)
                m_ui->showMessage(text, true);
            co_return;
        }
    }
    // Metadata is tested again because a load for another brand may have reset it during the
    // fetch, and an empty optional must not be dereferenced below.
    if (!self || m_disposed || !m_metadata)
        co_return;
    QCoro::Task<bool> editor = m_ui->openEditor(current, *m_metadata, m_branches);
    const bool saved = co_await std::move(editor);
    if (!self || m_disposed || !saved)
        co_return;
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
}

QCoro::Task<void> PromotionalOffersModel::openCampaigns(std::optional<QString> campaignId)
{
    QPointer<PromotionalOffersModel> self(this);
    QCoro::Task<void> page = m_ui->openCampaigns(campaignId);
    // The page returns no result that could tell whether something changed, so the list is
    // reloaded each time it closes.
    co_await std::move(page);
    if (!self || m_disposed)
        co_return;
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
}

// After the token arrives only locals and the handler are used, so no QPointer is needed. Nothing
// is caught here: a failure reaches whoever awaits the task.
QCoro::Task<bj::object> PromotionalOffersModel::loadUsage(QString offerId)
{
    QCoro::Task<QString> tokenTask = token();
    const QString accessToken = co_await std::move(tokenTask);
    QCoro::Task<bj::object> usage = PromotionalOfferApiHandler::instance().usage(accessToken, offerId);
    const bj::object map = co_await std::move(usage);
    co_return map;
}

// Counts the rows of the last successful load, so under a filter it covers the filtered list only.
int PromotionalOffersModel::activeCount() const
{
    return int(std::count_if(m_offers.cbegin(), m_offers.cend(), [](const PromotionalOffer &o) { return o.isActive; }));
}

int PromotionalOffersModel::liveCount() const
{
    return int(
        std::count_if(m_offers.cbegin(), m_offers.cend(), [](const PromotionalOffer &o) { return o.isEffectiveNow; }));
}

// ---- Rules --------------------------------------------------------------------------------

bool PromotionalOffersModel::concernsScope(const PromotionalOffer &offer, const std::optional<QString> &brandId,
                                           const QStringList &scopeBranchIds)
{
    if (offer.applyToAllBranches)
        return true;
    // With no brand selected every brand-wide offer passes. With brand A selected, a brand-wide
    // offer of B falls through to the branch test, which an empty branch list fails.
    if (offer.effectiveScope() == u"BRAND" && (!brandId || offer.brandId == brandId))
        return true;
    return std::any_of(offer.branches.cbegin(), offer.branches.cend(), [&scopeBranchIds](const PromotionalOfferBranch &b) {
        return scopeBranchIds.contains(b.branchId);
    });
}

void PromotionalOffersModel::sortOffers(QList<PromotionalOffer> &offers)
{
    // Active offers come first, then higher priority, then name without regard to case. Active 1,
    // inactive 9 and active 5 end up as active 5, active 1, inactive 9. Full ties keep the order
    // of the rows received.
    std::stable_sort(offers.begin(), offers.end(), [](const PromotionalOffer &a, const PromotionalOffer &b) {
        if (a.isActive != b.isActive)
            return a.isActive;
        if (a.priority != b.priority)
            return a.priority > b.priority;
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
}

QString PromotionalOffersModel::scopeLabel(const PromotionalOffer &offer, const QList<RestaurantBrand> &brands)
{
    if (offer.applyToAllBranches)
        return BrandBranchScope::isMultiBrand(brands) ? QStringLiteral("All branches (tenant-wide)")
                                                      : QStringLiteral("All branches");
    if (offer.effectiveScope() == u"BRAND") {
        for (const RestaurantBrand &brand : brands) {
            // An offer without a brand id, or with one that is not in the list, leaves the loop
            // and gets the general label.
            if (offer.brandId && brand.id() == *offer.brandId)
                return QStringLiteral("All branches · ") + brand.name();
        }
        return QStringLiteral("All branches · Brand");
    }
    QStringList names;
    for (const PromotionalOfferBranch &branch : offer.branches)
        names.append(branch.branchName);
    return names.isEmpty() ? QStringLiteral("No branches") : names.join(QStringLiteral(", "));
}

QString PromotionalOffersModel::benefitText(const PromotionalOffer &offer)
{
    if (offer.benefitType == u"FREE_DELIVERY")
        return QStringLiteral("Free delivery");
    if (offer.benefitType == u"PERCENT")
        return QString::number(offer.benefitValue) + QStringLiteral("% off");
    // Every type other than the two above is shown as an amount of money, unknown ones included.
    return QStringLiteral("PKR ") + promotionalMoneyText(offer.benefitValue) + QStringLiteral(" off");
}

QString PromotionalOffersModel::minimumText(const PromotionalOffer &offer)
{
    if (offer.minSubtotalMinor < 1)
        return QStringLiteral("No minimum");
    return QStringLiteral("Min PKR ") + promotionalMoneyText(offer.minSubtotalMinor);
}

QString PromotionalOffersModel::timingText(const PromotionalOffer &offer)
{
    static const QString pattern = QStringLiteral("d MMM, h:mm a");
    if (!offer.startsAt && !offer.endsAt)
        return QStringLiteral("No schedule limit");
    // The missing ends are handled one by one, so the last return dereferences two values that are
    // known to be set.
    if (!offer.startsAt)
        return QStringLiteral("Ends ") + LocalTime::formatPattern(*offer.endsAt, pattern);
    if (!offer.endsAt)
        return QStringLiteral("Starts ") + LocalTime::formatPattern(*offer.startsAt, pattern);
    return LocalTime::formatPattern(*offer.startsAt, pattern) + QStringLiteral(" – ")
        + LocalTime::formatPattern(*offer.endsAt, pattern);
}

PromotionalOffersModel::Status PromotionalOffersModel::status(const PromotionalOffer &offer)
{
    if (!offer.isActive)
        return Status::inactive;
    // Only the flag is read, not the dates: an active offer counts as scheduled whatever the
    // reason it is not in effect now.
    return offer.isEffectiveNow ? Status::effectiveNow : Status::scheduled;
}

QString PromotionalOffersModel::statusLabel(Status status)
{
    switch (status) {
    case Status::inactive: return QStringLiteral("Inactive");
    case Status::effectiveNow: return QStringLiteral("Effective now");
    // Scheduled shares the final return, which also gives a result for a value outside the
    // enumeration.
    case Status::scheduled: break;
    }
    return QStringLiteral("Scheduled");
}

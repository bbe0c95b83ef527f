/*
 * Feeds a picker of branches and brands from two sources: lists published by the shared services
 * and a load of its own. Both write into members and emit changed(), after which readers call
 * items(), content() and the other getters, which compute their answer afresh from those members.
 * The coroutines run detached, so they hold a QPointer to notice that the model was destroyed
 * while they were suspended. The static functions contain the matching and ordering rules and work
 * only on the lists passed to them.
 */
#include "screen_models/branch_select/branch_select_model.h"

#include "api/admin_api_service.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "utils/async/detached.h"

#include <QPointer>

#include <algorithm>

namespace {

QString lowerName(const QString &name)
{
    return name.toLower();
}

} // namespace

// ---- BranchSelectModel ------------------------------------------------------------------------

BranchSelectModel::BranchSelectModel(QObject *parent)
    : QObject(parent)
{
    RestaurantBrandService &brands = RestaurantBrandService::instance();
    // Takes the list the service holds now, because the connection below only delivers later
    // publications.
    m_brands = brands.brands();
    connect(brands.brandsStream(), &RestaurantBrandService::brandsPublished, this,
            [this](const QList<RestaurantBrand> &list) {
                m_brands = list;
                Q_EMIT changed();
            });
    connect(BranchService::instance().branchesStream(), &BranchService::branchesPublished, this,
            [this](const QList<Branch> &list) {
                // Stays unset until the first publication, which lets content() tell "nothing
                // published yet" from "published an empty list".
                m_streamBranches = list;
                Q_EMIT changed();
            });
    load();
}

void BranchSelectModel::load()
{
    auto task = loadRun();
    runDetached(std::move(task), "loading brands and branches for the picker");
}

QCoro::Task<void> BranchSelectModel::loadRun()
{
    QPointer<BranchSelectModel> self(this);
    // Numbers the runs so that only the latest may store its result. If a second load starts while
    // the first is waiting, the counter goes from 1 to 2, and the first finds 1 != 2 and leaves
    // quietly. Lists from an earlier load stay visible meanwhile.
    const quint64 generation = ++m_loadGeneration;
    m_errorText.reset();
    Q_EMIT changed();
    try {
        auto brandLoad = RestaurantBrandService::instance().ensureLoaded();
        const QList<RestaurantBrand> brands = co_await std::move(brandLoad);
        if (!self)
            co_return;
        auto tokenTask = AdminSession::instance().getValidAccessToken();
        const std::optional<QString> token = co_await std::move(tokenTask);
        if (!self)
            co_return;
        // A missing or blank token takes the same path as a failed request. The catch block shows
        // loadError whatever was thrown.
        if (!token || token->trimmed().isEmpty())
            throw AdminApiException(loadError);
        auto fetch = AdminApiService::instance().fetchAccessibleBranches(*token);
        const QList<bj::object> maps = co_await std::move(fetch);
        if (!self || generation != m_loadGeneration)
            co_return;
        // Parsed into a local list first, so an exception from one record leaves the previous
        // lists whole.
        QList<Branch> branches;
        for (const bj::object &map : maps)
            branches.append(Branch::fromApi(map));
        m_loadedBranches = branches;
        m_brands = brands;
        m_loadFinished = true;
        Q_EMIT changed();
    } catch (...) {
        // A failure of an outdated run is dropped, as its successor reports for itself. The load
        // counts as finished even on failure, and branches() goes on with whatever it had before.
        if (self && generation == m_loadGeneration) {
            m_loadFinished = true;
            m_errorText = loadError;
            Q_EMIT changed();
        }
    }
}

void BranchSelectModel::chooseBrand(const QString &brandId)
{
    if (m_savingBrand)
        return;
    auto task = chooseBrandRun(brandId);
    runDetached(std::move(task), "selecting a brand without branches");
}

// The id is taken by value because the coroutine can outlive the string that the caller's
// reference points to.
QCoro::Task<void> BranchSelectModel::chooseBrandRun(QString brandId)
{
    QPointer<BranchSelectModel> self(this);
    // Set before the first suspension, so a second chooseBrand() call returns early until this run
    // ends.
    m_savingBrand = true;
    Q_EMIT changed();
    try {
        auto select = BranchService::instance().selectBrandWithoutBranch(brandId);
        co_await std::move(select);
        if (self)
            Q_EMIT self->closeRequested();
    } catch (...) {
        if (self)
            self->m_errorText = saveBrandError;
    }
    // Checked again because a receiver of closeRequested() may have destroyed the model during the
    // emit.
    if (!self)
        co_return;
    m_savingBrand = false;
    Q_EMIT changed();
}

QList<Branch> BranchSelectModel::branches() const
{
    // The model's own load has priority, then the last published list, then what the service holds
    // at this moment. Once a load has succeeded, published lists no longer change the result.
    if (m_loadedBranches)
        return sortBranches(*m_loadedBranches);
    if (m_streamBranches)
        return sortBranches(*m_streamBranches);
    return sortBranches(BranchService::instance().branches());
}

QList<BranchSelectItem> BranchSelectModel::items() const
{
    // Brands without branches are listed only after the own load has delivered. Before that, a
    // brand may merely look empty because its branches have not arrived.
    return buildItems(branches(), m_brands, m_loadedBranches.has_value());
}

bool BranchSelectModel::showBrandIdentity() const
{
    return showBrandIdentity(m_loadFinished, m_brands, branches());
}

BranchSelectModel::Content BranchSelectModel::content() const
{
    const QList<Branch> shown = branches();
    // The placeholder needs both lists to be empty and at least one source still outstanding: no
    // publication yet, or the load unfinished.
    if ((!m_streamBranches || !m_loadFinished) && shown.isEmpty() && m_brands.isEmpty())
        return Content::skeleton;
    if (!items().isEmpty())
        return Content::list;
    return Content::empty;
}

QList<Branch> BranchSelectModel::sortBranches(QList<Branch> branches)
{
    // Names compare trimmed and in lower case, so " Alpha" and "alpha" tie and the id decides,
    // which keeps the order the same between calls.
    std::stable_sort(branches.begin(), branches.end(), [](const Branch &a, const Branch &b) {
        const int byName = QString::compare(a.name().trimmed().toLower(), b.name().trimmed().toLower());
        if (byName != 0)
            return byName < 0;
        return QString::compare(a.id(), b.id()) < 0;
    });
    return branches;
}

std::optional<RestaurantBrand> BranchSelectModel::brandForBranch(const Branch &branch,
                                                                 const QList<RestaurantBrand> &brands)
{
    const QString b = branch.brandId().value_or(QString()).trimmed();
    const QString k = branch.brandKey().trimmed();
    if (b.isEmpty() && k.isEmpty())
        return std::nullopt;
    // Walks the brands in list order and returns the first that matches by id or by key. The key
    // may equal a brand's id exactly or its slug in any letter case. Blank values never take part,
    // so they cannot match a brand with an empty id or slug.
    for (const RestaurantBrand &brand : brands) {
        if (!b.isEmpty() && brand.id() == b)
            return brand;
        if (!k.isEmpty() && (brand.id() == k || brand.slug().toLower() == k.toLower()))
            return brand;
    }
    return std::nullopt;
}

QString BranchSelectModel::branchBrandLabel(const Branch &branch, const QList<RestaurantBrand> &brands)
{
    const QString b = branch.brandId().value_or(QString()).trimmed();
    const QString k = branch.brandKey().trimmed();
    // A match by id anywhere in the list goes before a match by key, hence two passes.
    if (!b.isEmpty()) {
        for (const RestaurantBrand &brand : brands) {
            if (brand.id() == b)
                return brand.name();
        }
    }
    if (!k.isEmpty()) {
        for (const RestaurantBrand &brand : brands) {
            if (brand.id() == k || brand.slug().toLower() == k.toLower())
                return brand.name();
        }
    }
    // With no matching brand the raw id is shown, then the raw key, and a fixed word when the
    // branch has neither.
    if (!b.isEmpty())
        return b;
    if (!k.isEmpty())
        return k;
    return QStringLiteral("Brand");
}

QList<BranchSelectItem> BranchSelectModel::buildItems(const QList<Branch> &sortedBranches,
                                                      const QList<RestaurantBrand> &brands, bool includeBranchless)
{
    QList<BranchSelectItem> items;
    QSet<QString> brandsWithBranches;
    for (const Branch &branch : sortedBranches) {
        BranchSelectItem item;
        item.kind = BranchSelectItem::Kind::branch;
        item.branch = branch;
        item.brand = brandForBranch(branch, brands);
        item.brandLabel = branchBrandLabel(branch, brands);
        // Only a matched brand counts as having branches. A branch whose brand is not in the list
        // marks none.
        if (item.brand)
            brandsWithBranches.insert(item.brand->id());
        items.append(item);
    }
    if (includeBranchless) {
        for (const RestaurantBrand &brand : brands) {
            if (brandsWithBranches.contains(brand.id()))
                continue;
            BranchSelectItem item;
            item.kind = BranchSelectItem::Kind::branchlessBrand;
            item.brand = brand;
            items.append(item);
        }
    }
    // A branch without a known brand sorts with order 0 and an empty brand name. With brands of
    // order 1 and 2 it therefore comes before the rows of both.
    auto keyOrder = [](const BranchSelectItem &item) { return item.brand ? item.brand->sortOrder() : qint64(0); };
    auto keyBrandName = [](const BranchSelectItem &item) { return item.brand ? lowerName(item.brand->name()) : QString(); };
    auto keyOwnName = [](const BranchSelectItem &item) {
        // The brand can be dereferenced here because rows of the other kind are created with one
        // above.
        return lowerName(item.kind == BranchSelectItem::Kind::branch ? item.branch.name() : item.brand->name());
    };
    // Sorting by brand first keeps the rows of one brand together. The sort is stable, so rows
    // equal in all three keys keep the order in which they were added, which for branches is that
    // of sortedBranches.
    std::stable_sort(items.begin(), items.end(), [&](const BranchSelectItem &a, const BranchSelectItem &b) {
        if (keyOrder(a) != keyOrder(b))
            return keyOrder(a) < keyOrder(b);
        if (const int c = QString::compare(keyBrandName(a), keyBrandName(b)); c != 0)
            return c < 0;
        return QString::compare(keyOwnName(a), keyOwnName(b)) < 0;
    });
    return items;
}

bool BranchSelectModel::showBrandIdentity(bool loadFinished, const QList<RestaurantBrand> &brands,
                                          const QList<Branch> &branches)
{
    if (!loadFinished)
        return false;
    if (brands.size() >= 2)
        return true;
    // With fewer than two listed brands the branches themselves can still show a mix. Ids "a", "a"
    // and "b" make two identities and the answer is true. A branch with neither id nor key adds
    // nothing.
    QSet<QString> identities;
    for (const Branch &branch : branches) {
        QString identity = branch.brandId().value_or(QString()).trimmed();
        if (identity.isEmpty())
            identity = branch.brandKey().trimmed();
        if (!identity.isEmpty())
            identities.insert(identity);
    }
    return identities.size() >= 2;
}

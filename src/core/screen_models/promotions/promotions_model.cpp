/*
 * Keeps a list of promotions in display order and saves that order after a drag. The free
 * functions hold the rules (sorting an answer, turning a drop row into an index, merging a save's
 * answers), and the model's coroutines call them around the requests. A drag moves the banner at
 * once, persistOrder() then sends the order, and a failed save reloads the server's list.
 * m_savingOrder shuts out further drags and saves meanwhile. The coroutines hold a QPointer to the
 * model because it can be destroyed while a request is out.
 */
#include "screen_models/promotions/promotions_model.h"

#include "api/admin_api_core.h"
#include "api/promotion_api_handler.h"
#include "screen_models/failure_text.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "utils/async/detached.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace promotions {

QList<PromoAdmin> ordered(const QList<bj::object> &maps)
{
    QList<PromoAdmin> list;
    QSet<qint64> orders;
    for (const bj::object &map : maps) {
        list.append(PromoAdmin::fromApi(map));
        if (list.last().displayOrder > 0)
            orders.insert(list.last().displayOrder);
    }
    // Fewer than two different orders above 0 say nothing about the sequence, so the answer's own
    // order stays. Orders 0, 0, 5 give one value and are left alone; 0, 3, 1 give two and sort to
    // 0, 1, 3, with the unset one first.
    if (orders.size() < 2)
        return list;
    std::stable_sort(list.begin(), list.end(), [](const PromoAdmin &a, const PromoAdmin &b) {
        if (a.displayOrder != b.displayOrder)
            return a.displayOrder < b.displayOrder;
        return QString::compare(a.id, b.id) < 0;
    });
    return list;
}

std::optional<int> dragTarget(int oldIndex, int newIndex, int length)
{
    if (oldIndex < 0 || oldIndex >= length || length <= 0)
        return std::nullopt;
    // Qt counts the drop row with the dragged banner still in place, so a move down loses one row
    // once it is taken out. With 4 banners, 0 dropped at row 3 lands at 2, 3 dropped at row 1
    // lands at 1, and 1 dropped at row 2 has not moved.
    const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, length - 1);
    if (target == oldIndex)
        return std::nullopt;
    return target;
}

QList<PromoAdmin> mergeByDesiredOrder(const QList<PromoAdmin> &desired, const QList<bj::object> &answers)
{
    QList<PromoAdmin> read;
    QHash<QString, PromoAdmin> byId;
    for (const bj::object &map : answers) {
        read.append(PromoAdmin::fromApi(map));
        // When an id is answered twice, the later answer replaces the earlier one here.
        byId.insert(read.last().id, read.last());
    }
    QList<PromoAdmin> merged;
    for (const PromoAdmin &banner : desired) {
        const auto it = byId.find(banner.id);
        if (it != byId.end()) {
            merged.append(*it);
            // An answer is erased once used, so the loop below adds only what the desired list
            // lacked. Desired A, B with answers B', C' gives A, B', C'.
            byId.erase(it);
        } else {
            merged.append(banner);
        }
    }
    for (const PromoAdmin &answer : read) {
        const auto it = byId.find(answer.id);
        if (it == byId.end())
            continue;
        merged.append(*it);
        byId.erase(it);
    }
    return merged;
}

QString actionLabel(const QString &actionType)
{
    const QString type = actionType.trimmed().toUpper();
    if (type == u"ITEM")
        return QStringLiteral("Item");
    if (type == u"CATEGORY")
        return QStringLiteral("Category");
    if (type == u"BRAND")
        return QStringLiteral("Brand menu");
    // An unknown or empty type ends here too, so the label is never blank.
    return QStringLiteral("External URL");
}

QString countLabel(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" promotion") : QStringLiteral(" promotions"));
}

bool isTenantOwner()
{
    // The local shared pointer keeps the profile alive while its role is read. Without a profile
    // the answer is false.
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    return profile && profile->role() == AdminRole::tenantOwner;
}

QCoro::Task<QString> accessToken()
{
    QCoro::Task<std::optional<QString>> task = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(task);
    // A blank token counts as no token, so callers get either text they can send or an exception.
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return *token;
}

QCoro::Task<QString> requireBranchId(bool tenantScope)
{
    QCoro::Task<void> loading = BranchService::instance().ensureSelectedBranchLoaded();
    // The selection is read only after this wait, as before it the selected branch may not be
    // loaded yet.
    co_await std::move(loading);
    const QString branch = BranchService::instance().selectedBranchIdForApi().value_or(QString()).trimmed();
    if (branch.isEmpty() && !(tenantScope && isTenantOwner()))
        throw AdminApiException(QStringLiteral("Select a branch first."));
    co_return branch;
}

} // namespace promotions

// The ui is not owned or deleted here. The coroutines call it until dispose(), so it must live at
// least that long.
PromotionsModel::PromotionsModel(PromotionsUi *ui, QObject *parent)
    : QObject(parent), m_ui(ui)
{
}

PromotionsModel::~PromotionsModel()
{
    dispose();
}

void PromotionsModel::dispose()
{
    m_disposed = true;
}

qsizetype PromotionsModel::activeCount() const
{
    return std::count_if(m_banners.cbegin(), m_banners.cend(), [](const PromoAdmin &b) { return b.active; });
}

QString PromotionsModel::hint() const
{
    // An empty list wins over a save in progress, as there is nothing to drag.
    if (m_banners.isEmpty())
        return QStringLiteral("Create your first promotion");
    if (m_savingOrder)
        return QStringLiteral("Saving order...");
    return QStringLiteral("Drag handles to reorder");
}

bool PromotionsModel::canEdit(const PromoAdmin &banner)
{
    return !banner.tenantWide || promotions::isTenantOwner();
}

QCoro::Task<void> PromotionsModel::load()
{
    if (m_disposed)
        co_return;
    m_loading = true;
    Q_EMIT changed();
    QPointer<PromotionsModel> self(this);
    try {
        QCoro::Task<QString> tokenTask = promotions::accessToken();
        const QString token = co_await std::move(tokenTask);
        QCoro::Task<QString> branchTask = promotions::requireBranchId(true);
        const QString branch = co_await std::move(branchTask);
        QCoro::Task<QList<bj::object>> fetch = PromotionApiHandler::instance().fetchManageBranchBanners(token, branch);
        const QList<bj::object> maps = co_await std::move(fetch);
        // Testing self first matters: m_disposed is a member and must not be read once the model
        // is gone.
        if (!self || m_disposed)
            co_return;
        m_banners = promotions::ordered(maps);
        m_loading = false;
        // The server's list has just replaced any local order, so there is no unsaved drag left.
        m_orderChanged = false;
        Q_EMIT changed();
    } catch (...) {
        if (self && !m_disposed) {
            m_loading = false;
            Q_EMIT changed();
            m_ui->showMessage(requestFailureText(std::current_exception()), true);
        }
    }
}

void PromotionsModel::drag(int oldIndex, int newIndex)
{
    // A drag during a save is dropped. The save ends by replacing m_banners with its own copy of
    // the order, which would undo the move.
    if (m_savingOrder || m_disposed)
        return;
    const std::optional<int> target = promotions::dragTarget(oldIndex, newIndex, int(m_banners.size()));
    if (!target)
        return;
    // The list changes before the request, so the page shows the new order at once; a failed save
    // brings the server's order back through load().
    m_banners.move(oldIndex, *target);
    m_orderChanged = true;
    Q_EMIT changed();
    // A QCoro task starts running when it is called, so m_savingOrder is already set when this
    // function returns, unless persistOrder() turned back at its first check.
    runDetached(persistOrder(), "promotions: order save");
}

QCoro::Task<void> PromotionsModel::persistOrder()
{
    if (m_savingOrder || !m_orderChanged || m_disposed)
        co_return;
    m_savingOrder = true;
    Q_EMIT changed();
    QPointer<PromotionsModel> self(this);
    // C++ forbids co_await inside a catch handler, so the failure is kept here and the reload
    // happens after the handler.
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> tokenTask = promotions::accessToken();
        const QString token = co_await std::move(tokenTask);
        QCoro::Task<QString> branchTask = promotions::requireBranchId(true);
        const QString branch = co_await std::move(branchTask);
        const QList<PromoAdmin> copy = m_banners;
        const bool anyTenantWide
            = std::any_of(copy.cbegin(), copy.cend(), [](const PromoAdmin &b) { return b.tenantWide; });
        // Checked before the first update goes out, so a list the user may not fully reorder is
        // not saved in part.
        if (anyTenantWide && !promotions::isTenantOwner())
            throw AdminApiException(QStringLiteral("Only the owner can reorder tenant-wide banners."));
        // Branch banners go out in one call as ids in the wanted order; tenant-wide ones follow
        // one by one below.
        QStringList branchIds;
        for (const PromoAdmin &banner : copy) {
            if (!banner.tenantWide)
                branchIds.append(banner.id);
        }
        QList<bj::object> results;
        if (!branchIds.isEmpty()) {
            // The tenant's list read without a branch has no branch address to reorder at.
            if (branch.isEmpty())
                throw AdminApiException(QStringLiteral("Select a branch first."));
            QCoro::Task<QList<bj::object>> bulk
                = PromotionApiHandler::instance().bulkUpdateBranchBannerDisplayOrder(token, branchIds, branch);
            results = co_await std::move(bulk);
        }
        for (qsizetype i = 0; i < copy.size(); ++i) {
            if (!copy.at(i).tenantWide)
                continue;
            bj::object fields;
            // The position counts in the whole list, not among tenant-wide banners: in branch,
            // tenant, branch the middle one is sent as 1.
            fields["displayOrder"] = qint64(i);
            QCoro::Task<bj::object> update = PromotionApiHandler::instance().updateBranchBannerMultipart(
                token, copy.at(i).id, branch, fields, true, PromotionApiHandler::UpdateFiles{});
            results.append(co_await std::move(update));
        }
        if (!self || m_disposed) {
            if (self)
                m_savingOrder = false;
            co_return;
        }
        // The wanted order decides the sequence and the answers supply the fresh contents. Without
        // answers the copy stands as it is.
        m_banners = results.isEmpty() ? copy : promotions::mergeByDesiredOrder(copy, results);
        m_orderChanged = false;
        m_ui->showMessage(QStringLiteral("Promotion order updated."), false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !m_disposed) {
        m_ui->showMessage(QStringLiteral("Failed to update order: ") + requestFailureText(failure), true);
        // m_savingOrder stays set during the reload, so no drag can start on a list that is about
        // to be replaced.
        QCoro::Task<void> reload = load();
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    m_savingOrder = false;
    if (!m_disposed)
        Q_EMIT changed();
}

QCoro::Task<void> PromotionsModel::editorClosed(std::optional<bool> result, std::optional<PromoAdmin> banner)
{
    if (!result || m_disposed)
        co_return;
    // The deleted banner leaves the list before the reload, so it is not shown while the request
    // runs or if it fails.
    if (!*result && banner) {
        const QString id = banner->id;
        m_banners.removeIf([&id](const PromoAdmin &b) { return b.id == id; });
        Q_EMIT changed();
    }
    QPointer<PromotionsModel> self(this);
    QCoro::Task<void> reload = load();
    co_await std::move(reload);
    if (!self || m_disposed)
        co_return;
    m_ui->showMessage(*result ? QStringLiteral("Promotion saved.") : QStringLiteral("Promotion deleted."), false);
}

/*
 * Keeps the list of menu categories that the user can reorder, create, edit, feature and delete,
 * and sends each change to the server. The actions pass a coroutine to runAction(), which raises
 * m_busy, fetches a token, runs it, reports the outcome and ends in finishAction(). Moves change
 * m_rows at once and are saved after a delay by a timer; a save that falls due during an action
 * waits in m_orderWaiting until finishAction() starts it. Server changes are followed by reload(),
 * which replaces the rows. close() doesn't drop a pending order but saves it or leaves it waiting.
 */
#include "screen_models/edit_menu/manage_categories_model.h"

#include "api/admin_api_service.h"
#include "api/category_api_handler.h"
#include "platform/clock.h"
#include "screen_models/failure_text.h"
#include "services/admin_session.h"
#include "services/branch_service.h"
#include "services/restaurant_brand_service.h"
#include "services/tenant_capabilities_service.h"
#include "utils/async/detached.h"
#include "utils/helper/uuid_helper.h"

#include <algorithm>

namespace {

// A missing or blank token throws, so no request goes out without one. The text reaches the user
// through the handler of whichever coroutine asked.
QCoro::Task<QString> manageCategoriesToken()
{
    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asking);
    if (!token || token->trimmed().isEmpty())
        throw AdminApiException(QStringLiteral("Session expired. Please login again."));
    co_return *token;
}

// The brands must be loaded before the selection is read. The result can still be empty, and the
// callers decide whether that is acceptable.
QCoro::Task<std::optional<QString>> manageCategoriesBrandId()
{
    QCoro::Task<QList<RestaurantBrand>> loading = RestaurantBrandService::instance().ensureLoaded();
    co_await std::move(loading);
    co_return RestaurantBrandService::instance().selectedBrandIdForApi();
}

// The manager's rows: no catch-all, only server ids, in menu order.
QList<MenuCategory> manageCategoriesRows(QList<MenuCategory> categories)
{
    QList<MenuCategory> rows;
    // The list was taken by value, so moving its entries out doesn't disturb the caller's copy.
    for (MenuCategory &category : categories) {
        if (category.key != QStringLiteral("other") && UuidHelper::isUuid(QStringView(category.id)))
            rows.append(std::move(category));
    }
    // The sort is stable, so categories that compare as equal in position keep the order in which
    // they came.
    std::stable_sort(rows.begin(), rows.end(), menulib::categoryPositionLess);
    return rows;
}

} // namespace

// The rows pass through the same filter here as in reload(), so each row starts out with a UUID as
// its id. The UI pointer is only stored; this class doesn't delete it.
ManageCategoriesModel::ManageCategoriesModel(QList<MenuCategory> categories, QList<MenuItemAdmin> items,
                                             FeaturedContentType featuredContentType, ManageCategoriesUi *ui,
                                             QObject *parent)
    : QObject(parent),
      m_rows(manageCategoriesRows(std::move(categories))),
      m_items(std::move(items)),
      m_featured(featuredContentType),
      m_ui(ui)
{
}

ManageCategoriesModel::~ManageCategoriesModel() = default;

bool ManageCategoriesModel::hasPendingOrder() const
{
    // Covers both ways in which an order can be unsaved: the delay is still running, or it has run
    // out during an action and the save is waiting for that action to end.
    return (m_reorderTimer && m_reorderTimer->isActive()) || m_orderWaiting;
}

int ManageCategoriesModel::itemCount(const MenuCategory &category) const
{
    int count = 0;
    // Items are matched by category key and not by id. The items come from the constructor and
    // reload() doesn't renew them, so the counts reflect the list as it was handed over.
    for (const MenuItemAdmin &item : m_items)
        count += menulib::categoryKey(item.categoryId) == category.key ? 1 : 0;
    return count;
}

// Adds up the shown rows only, so an item in the hidden catch-all category isn't part of the
// total.
int ManageCategoriesModel::totalItemCount() const
{
    int total = 0;
    for (const MenuCategory &row : m_rows)
        total += itemCount(row);
    return total;
}

// Goes one past the highest order and doesn't fill gaps: 1, 2 and 5 give 6. Rows without an order
// are passed over, and an empty list gives 1.
qint64 ManageCategoriesModel::nextOrder() const
{
    qint64 highest = 0;
    for (const MenuCategory &row : m_rows) {
        if (row.hasOrder)
            highest = std::max(highest, row.order);
    }
    return highest + 1;
}

int ManageCategoriesModel::indexOf(const QString &categoryId) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == categoryId)
            return i;
    }
    return -1;
}

// Returns a copy and not a reference, because the coroutines keep the category across awaits
// during which reload() may replace m_rows.
std::optional<MenuCategory> ManageCategoriesModel::rowById(const QString &categoryId) const
{
    const int index = indexOf(categoryId);
    if (index < 0)
        return std::nullopt;
    return m_rows[index];
}

void ManageCategoriesModel::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    Q_EMIT stateChanged();
}

void ManageCategoriesModel::drop(int oldIndex, int newIndex)
{
    if (m_busy || m_closed || oldIndex < 0 || oldIndex >= m_rows.size())
        return;
    // newIndex counts positions before the row is taken out, so a target further down shifts by
    // one. With A, B, C, D, drop(0, 3) becomes position 2 and gives B, C, A, D.
    if (newIndex > oldIndex)
        --newIndex;
    newIndex = std::max(newIndex, 0);
    MenuCategory row = m_rows.takeAt(oldIndex);
    // Clamped after the removal, when the list is one shorter; an index equal to the size appends
    // the row. A target far past the end thus lands last.
    newIndex = std::min(newIndex, int(m_rows.size()));
    m_rows.insert(newIndex, std::move(row));
    Q_EMIT stateChanged();
    queuePersistOrder();
}

// The target is clamped to the list, so moving the last row down does nothing and queues no save.
// From index 1 with delta 1 the target is 2, which goes to drop() as 3 and is brought back to 2
// there.
void ManageCategoriesModel::moveBy(int index, int delta)
{
    if (index < 0 || index >= m_rows.size() || delta == 0)
        return;
    const int target = std::clamp(index + delta, 0, int(m_rows.size()) - 1);
    if (target == index)
        return;
    // A move down lands after the next row, which before the removal is one further on.
    drop(index, target > index ? target + 1 : target);
}

// Each move restarts the delay, so several quick moves lead to one save, reorderDelay after the
// last of them.
void ManageCategoriesModel::queuePersistOrder()
{
    if (!m_reorderTimer) {
        m_reorderTimer = Clock::instance().createTimer(this);
        m_reorderTimer->setSingleShot(true);
        connect(m_reorderTimer, &AppTimer::timeout, this, [this] {
            // Once closed, the timer must not start a save, because close() has already dealt with
            // the pending order itself.
            if (!m_closed)
                runDetached(persistOrder(), "categories: order");
        });
    }
    m_reorderTimer->stop();
    m_reorderTimer->start(reorderDelay);
    Q_EMIT stateChanged();
}

bool ManageCategoriesModel::close()
{
    if (m_closed)
        return m_changed;
    // Must be read before the timer is stopped, since a stopped timer is no longer active and the
    // pending order would be lost.
    const bool pending = m_reorderTimer && m_reorderTimer->isActive();
    if (m_reorderTimer)
        m_reorderTimer->stop();
    // While an action runs, the order is left for finishAction() to save. Otherwise the save
    // starts right now; persistOrder() doesn't look at m_closed, so it runs to its end after the
    // page is closed.
    if (pending && m_busy) {
        m_orderWaiting = true;
    } else if (pending) {
        runDetached(persistOrder(), "categories: order on close");
    }
    m_closed = true;
    // A pending or waiting order counts as a change before its save has finished, because the
    // caller gets its answer now and can't wait for the server.
    return m_changed || pending || m_orderWaiting;
}

void ManageCategoriesModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT stateChanged();
}

// Each stretch of m_busy has to end here, or a waiting order would never be saved. The flag is
// lowered first because persistOrder() would only mark itself as waiting again while busy.
// m_orderWaiting is cleared before the call, since that save ends here too and would otherwise
// start another one.
void ManageCategoriesModel::finishAction()
{
    setBusy(false);
    if (m_orderWaiting) {
        m_orderWaiting = false;
        runDetached(persistOrder(), "categories: waiting order");
    }
}

void ManageCategoriesModel::setSequentialOrder()
{
    // Numbers the rows 1, 2, 3 from the top, the same positions that the server was given.
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].order = i + 1;
        m_rows[i].hasOrder = true;
    }
}

// Failures are thrown to the caller, who words the message. The rows are replaced in one step
// after the last await, so a failed fetch leaves the old list on show.
QCoro::Task<void> ManageCategoriesModel::reload()
{
    QPointer<ManageCategoriesModel> self(this);
    QCoro::Task<QString> asking = manageCategoriesToken();
    const QString token = co_await std::move(asking);
    QCoro::Task<std::optional<QString>> brandAsk = manageCategoriesBrandId();
    const std::optional<QString> brandId = co_await std::move(brandAsk);
    QCoro::Task<QList<bj::object>> first = CategoryApiHandler::instance().fetchCategories(token, brandId, true);
    QList<bj::object> maps = co_await std::move(first);
    // An empty answer is asked for once more before it is believed. A second empty answer is
    // accepted and clears the list.
    if (maps.isEmpty()) {
        QCoro::Task<QList<bj::object>> again = CategoryApiHandler::instance().fetchCategories(token, brandId, true);
        maps = co_await std::move(again);
    }
    if (!self || m_closed)
        co_return;
    m_rows = manageCategoriesRows(menulib::mergeCategoriesFromApi({}, maps));
    Q_EMIT stateChanged();
}

// The selected branch decides how far the discount reaches. With a branch it applies to that
// branch, scope BRANCH; without one it applies to the whole tenant, scope TENANT, which only a
// tenant owner may set. Anyone else gets an exception before a request is made.
QCoro::Task<void> ManageCategoriesModel::updateCategoryDiscount(QString token, QString categoryId, qint64 percent,
                                                                bj::object fields)
{
    const std::optional<QString> selected = BranchService::instance().selectedBranchIdForApi();
    // A selected id that isn't a UUID is treated as no branch at all, and so falls under the owner
    // rule below.
    const std::optional<QString> branch = UuidHelper::isUuid(selected) ? selected : std::nullopt;
    const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
    if (!branch && !(profile && profile->role() == AdminRole::tenantOwner))
        throw AdminApiException(QStringLiteral("Select an assigned branch first."));
    AdminApiService::CategoryDiscountInput input;
    input.branchId = branch;
    input.categoryId = std::move(categoryId);
    input.discountPercent = percent;
    input.discountFields = std::move(fields);
    input.scope = branch ? QStringLiteral("BRANCH") : QStringLiteral("TENANT");
    QCoro::Task<bj::object> call = CategoryApiHandler::instance().updateCategoryDiscount(std::move(token), std::move(input));
    co_await std::move(call);
}

QCoro::Task<void> ManageCategoriesModel::createCategory()
{
    if (m_busy || m_closed)
        co_return;
    QPointer<ManageCategoriesModel> self(this);
    CategoryEditorRequest request;
    request.title = QStringLiteral("Add Category");
    request.actionLabel = QStringLiteral("Create");
    request.displayOrder = nextOrder();
    request.featuredCategoriesEnabled = m_featured == FeaturedContentType::categories;
    QCoro::Task<std::optional<CategoryEditorResult>> editing = m_ui->openEditor(request);
    const std::optional<CategoryEditorResult> result = co_await std::move(editing);
    // m_busy is tested again because a delayed order save may have started while the editor was
    // open. Two actions must not run side by side, as they share that one flag.
    if (!self || m_closed || !result || m_busy)
        co_return;
    auto body = [this, result](QString token) -> QCoro::Task<QString> {
        QCoro::Task<std::optional<QString>> brandAsk = manageCategoriesBrandId();
        const std::optional<QString> brandId = co_await std::move(brandAsk);
        std::optional<TenantCapabilities> capabilities = TenantCapabilitiesService::instance().current();
        if (!capabilities) {
            QCoro::Task<std::optional<TenantCapabilities>> refreshing = TenantCapabilitiesService::instance().refresh();
            capabilities = co_await std::move(refreshing);
        }
        // Stops only when the capabilities are known and demand a brand. If they can't be had even
        // after the refresh, the request goes ahead and the server decides.
        if (capabilities && capabilities->brandRequired && !brandId)
            throw AdminApiException(QStringLiteral("Select a business before creating a category."));
        AdminApiService::CategoryCreateInput input;
        input.brandId = brandId;
        input.description = result->description;
        input.discountFields[std::string_view("discountPercent")] = result->discountPercent;
        // Merged after discountPercent, so an entry of the same name in the schedule payload would
        // replace it.
        for (const auto &entry : result->schedulePayload)
            input.discountFields[entry.key()] = entry.value();
        input.displayOrder = result->displayOrder;
        input.imageBytes = result->imageBytes;
        input.isFeatured = result->isFeatured;
        input.name = result->name;
        QCoro::Task<bj::object> creating = CategoryApiHandler::instance().createCategory(token, std::move(input));
        const bj::object answer = co_await std::move(creating);
        const bj::value holder(answer);
        // The new id is accepted under either name. It is needed for the separate discount call,
        // which is skipped if the answer holds no UUID; the category still counts as added.
        const bj::value *idValue = jsonread::firstPresent(&holder, {"id", "categoryId"});
        const QString newId = idValue ? jsonread::text(idValue).trimmed() : QString();
        if (UuidHelper::isUuid(QStringView(newId))) {
            QCoro::Task<void> discount = updateCategoryDiscount(token, newId, result->discountPercent,
                                                                result->discountSchedulePayload);
            co_await std::move(discount);
        }
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
        co_return QStringLiteral("Category added.");
    };
    QCoro::Task<void> running = runAction(std::move(body), QStringLiteral("Failed to add category: "));
    co_await std::move(running);
}

QCoro::Task<void> ManageCategoriesModel::editCategory(QString categoryId)
{
    const std::optional<MenuCategory> category = rowById(categoryId);
    if (m_busy || m_closed || !category)
        co_return;
    QPointer<ManageCategoriesModel> self(this);
    CategoryEditorRequest request;
    request.title = QStringLiteral("Edit Category");
    request.actionLabel = QStringLiteral("Save");
    request.initialName = category->name;
    request.initialDescription = category->description;
    request.initialImageUrl = category->imageUrl;
    request.initialFeatured = category->isFeatured;
    // A category without an order of its own is offered the next free one, as for a new category.
    request.displayOrder = category->hasOrder ? category->order : nextOrder();
    request.initialDiscountPercent = category->discountPercent;
    request.discountStartsAt = category->discountStartsAt;
    request.discountEndsAt = category->discountEndsAt;
    request.discountRecurrence = category->discountRecurrence;
    request.categoryId = category->id;
    request.itemCount = itemCount(*category);
    request.featuredCategoriesEnabled = m_featured == FeaturedContentType::categories;
    QCoro::Task<std::optional<CategoryEditorResult>> editing = m_ui->openEditor(request);
    const std::optional<CategoryEditorResult> result = co_await std::move(editing);
    if (!self || m_closed || !result || m_busy)
        co_return;
    auto body = [this, category, result](QString token) -> QCoro::Task<QString> {
        QCoro::Task<std::optional<QString>> brandAsk = manageCategoriesBrandId();
        const std::optional<QString> brandId = co_await std::move(brandAsk);
        const std::shared_ptr<const AdminProfile> profile = AdminSession::instance().profile();
        AdminApiService::CategoryUpdateInput input;
        // Only a tenant owner sends the discount with the category itself. For the other roles it
        // goes only through updateCategoryDiscount() below, which ties it to the selected branch.
        if (profile && profile->role() == AdminRole::tenantOwner) {
            input.discountFields[std::string_view("discountPercent")] = result->discountPercent;
            for (const auto &entry : result->schedulePayload)
                input.discountFields[entry.key()] = entry.value();
        }
        input.brandId = brandId;
        input.categoryId = category->id;
        input.description = result->description;
        input.displayOrder = result->displayOrder;
        input.imageBytes = result->imageBytes;
        // The editor's result isn't the source of this flag, so the current value is passed along
        // and an edit leaves the category as active or inactive as it was.
        input.isActive = category->isActive;
        input.isFeatured = result->isFeatured;
        input.name = result->name;
        input.removeImage = result->removeImage;
        QCoro::Task<bj::object> updating = CategoryApiHandler::instance().updateCategory(token, std::move(input));
        co_await std::move(updating);
        QCoro::Task<void> discount = updateCategoryDiscount(token, category->id, result->discountPercent,
                                                            result->discountSchedulePayload);
        co_await std::move(discount);
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
        co_return QStringLiteral("Category updated.");
    };
    QCoro::Task<void> running = runAction(std::move(body), QStringLiteral("Failed to update category: "));
    co_await std::move(running);
}

QCoro::Task<void> ManageCategoriesModel::toggleFeatured(QString categoryId)
{
    const std::optional<MenuCategory> category = rowById(categoryId);
    if (m_busy || m_closed || !category)
        co_return;
    const bool next = !category->isFeatured;
    // Both conditions apply only to switching on: the home page must be in categories mode and the
    // category must hold at least one item. Switching off is allowed regardless.
    if (next && m_featured != FeaturedContentType::categories) {
        m_ui->showFeatureModeDialog();
        co_return;
    }
    if (next && itemCount(*category) < 1) {
        m_ui->showEmptyCategoryDialog(category->name);
        co_return;
    }
    auto body = [this, category, next](QString token) -> QCoro::Task<QString> {
        // C++ doesn't allow co_await inside a catch block, so the exception is kept here and the
        // second request is made after the handler has ended.
        std::exception_ptr featuredFailure;
        try {
            QCoro::Task<bj::object> featuring = CategoryApiHandler::instance().setCategoryFeatured(token, category->id, next);
            co_await std::move(featuring);
        } catch (...) {
            featuredFailure = std::current_exception();
        }
        if (featuredFailure) {
            const std::optional<int> status = apiStatusOf(featuredFailure);
            // Only 400, 404 and 405 lead to the second attempt. A failure with another status, or
            // with none such as a lost connection, is thrown on to runAction().
            if (!status || (*status != 400 && *status != 404 && *status != 405))
                std::rethrow_exception(featuredFailure);
            // Servers without the featured endpoint take the flag through the category update.
            AdminApiService::CategoryUpdateInput input;
            input.categoryId = category->id;
            input.displayOrder = category->order;
            input.isActive = category->isActive;
            input.isFeatured = next;
            input.name = category->name;
            input.description = category->description;
            QCoro::Task<bj::object> updating = CategoryApiHandler::instance().updateCategory(token, std::move(input));
            co_await std::move(updating);
        }
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
        co_return category->name + (next ? QStringLiteral(" featured on home.") : QStringLiteral(" removed from home."));
    };
    QCoro::Task<void> running = runAction(std::move(body), QStringLiteral("Failed to update featured category: "));
    co_await std::move(running);
}

QCoro::Task<void> ManageCategoriesModel::deleteCategory(QString categoryId)
{
    const std::optional<MenuCategory> category = rowById(categoryId);
    if (m_busy || m_closed || !category)
        co_return;
    QPointer<ManageCategoriesModel> self(this);
    QCoro::Task<bool> asking = m_ui->confirmDelete(category->name.trimmed(), itemCount(*category));
    const bool confirmed = co_await std::move(asking);
    if (!self || m_closed || !confirmed || m_busy)
        co_return;
    // The remaining rows are numbered anew after the reload: if 2 of 1, 2, 3 is deleted, they
    // become 1 and 2.
    auto body = [this, self, category](QString token) -> QCoro::Task<QString> {
        QCoro::Task<void> deleting = CategoryApiHandler::instance().deleteCategory(token, category->id);
        co_await std::move(deleting);
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
        if (self) {
            // Called with the token directly, because m_busy is set during this action and
            // persistOrder() would only mark the order as waiting.
            QCoro::Task<void> ordering = persistOrderWithToken(token);
            co_await std::move(ordering);
        }
        co_return QStringLiteral("Category deleted.");
    };
    QCoro::Task<void> running = runAction(std::move(body), QStringLiteral("Failed to delete category: "));
    co_await std::move(running);
}

QCoro::Task<void> ManageCategoriesModel::manageSubcategories(QString categoryId)
{
    const std::optional<MenuCategory> category = rowById(categoryId);
    if (m_busy || m_closed || !category)
        co_return;
    QPointer<ManageCategoriesModel> self(this);
    QCoro::Task<bool> opening = m_ui->openSubcategories(category->id, category->name);
    const bool changed = co_await std::move(opening);
    if (!self || m_closed || !changed)
        co_return;
    // Set before the reload, because the subcategories have changed already. A failed refresh then
    // still lets close() report a change, and the message says that only the refresh went wrong.
    m_changed = true;
    try {
        QCoro::Task<void> reloading = reload();
        co_await std::move(reloading);
    } catch (...) {
        if (self && !m_closed) {
            m_ui->showMessage(QStringLiteral("Subcategories saved, but category refresh failed: ")
                                  + requestFailureText(std::current_exception()),
                              true);
        }
    }
}

// The body is taken by value and stays in this coroutine's frame until the end. That is required:
// a lambda coroutine reads its captures from the lambda object, which must outlive each of its
// awaits.
QCoro::Task<void> ManageCategoriesModel::runAction(std::function<QCoro::Task<QString>(QString token)> body,
                                                   QString failurePrefix)
{
    QPointer<ManageCategoriesModel> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> asking = manageCategoriesToken();
        const QString token = co_await std::move(asking);
        QCoro::Task<QString> acting = body(token);
        const QString done = co_await std::move(acting);
        if (self) {
            // The change is recorded even when the page has been closed meanwhile; only the
            // message is left out then.
            m_changed = true;
            if (!m_closed)
                m_ui->showMessage(done, false);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && !m_closed)
        m_ui->showMessage(failurePrefix + requestFailureText(failure), true);
    // Runs after success and failure alike, and also on a closed page. An order that close() left
    // waiting is saved from here.
    finishAction();
}

QCoro::Task<void> ManageCategoriesModel::persistOrder()
{
    if (m_busy) {
        // Saved once the running action ends, with the order shown then.
        m_orderWaiting = true;
        co_return;
    }
    QPointer<ManageCategoriesModel> self(this);
    setBusy(true);
    // A failure ends here with a message and the rows stay as the user arranged them, still
    // unsaved.
    try {
        QCoro::Task<QString> asking = manageCategoriesToken();
        const QString token = co_await std::move(asking);
        QCoro::Task<void> saving = persistOrderWithToken(token);
        co_await std::move(saving);
    } catch (...) {
        if (self && !m_closed)
            m_ui->showMessage(QStringLiteral("Failed to update category order: ") + requestFailureText(std::current_exception()), true);
    }
    if (self)
        finishAction();
}

// Saves the order as it stands on entry. The caller must already hold m_busy, which keeps drop()
// from moving rows while the requests run. Failures are thrown to the caller.
QCoro::Task<void> ManageCategoriesModel::persistOrderWithToken(QString token)
{
    QPointer<ManageCategoriesModel> self(this);
    // The order as shown now: a page that closes meanwhile still saves it.
    struct PersistRow {
        // The flags are carried along because the one-by-one fallback sends them with each
        // category. They are copied before the first await, so the requests don't need the model
        // any more.
        QString id;
        bool isActive;
        bool isFeatured;
    };
    QList<PersistRow> rows;
    QStringList ids;
    for (const MenuCategory &row : m_rows) {
        const QString id = row.id.trimmed();
        if (!id.isEmpty()) {
            // Both lists get their entries together, so the same index means the same category in
            // each.
            ids.append(id);
            rows.append(PersistRow{id, row.isActive, row.isFeatured});
        }
    }
    QCoro::Task<std::optional<QString>> brandAsk = manageCategoriesBrandId();
    const std::optional<QString> brandId = co_await std::move(brandAsk);
    if (!ids.isEmpty()) {
        // Kept for after the handler, since the fallback has to await its own requests and a catch
        // block can't do that.
        std::exception_ptr bulkFailure;
        try {
            QCoro::Task<QList<bj::object>> bulk = CategoryApiHandler::instance().bulkUpdateCategoryDisplayOrder(token, brandId, ids);
            co_await std::move(bulk);
        } catch (...) {
            bulkFailure = std::current_exception();
        }
        if (bulkFailure) {
            const std::optional<int> status = apiStatusOf(bulkFailure);
            // Only 404 and 405 are read as a server without the bulk call. Other failures are
            // thrown, including 400, which would mean that the list itself was refused.
            if (!status || (*status != 404 && *status != 405))
                std::rethrow_exception(bulkFailure);
            // The position in the list becomes the order, so C, A, B are sent as 1, 2, 3. The
            // updates run one after another; if one fails, the rest aren't sent and the earlier
            // ones have already gone out.
            for (int i = 0; i < rows.size(); ++i) {
                AdminApiService::CategoryUpdateInput input;
                input.categoryId = rows[i].id;
                input.displayOrder = i + 1;
                input.isActive = rows[i].isActive;
                input.isFeatured = rows[i].isFeatured;
                input.brandId = brandId;
                QCoro::Task<bj::object> updating = CategoryApiHandler::instance().updateCategory(token, std::move(input));
                co_await std::move(updating);
            }
        }
    }
    // The requests above run to their end even if the model is gone; members may be touched only
    // after this test.
    if (!self)
        co_return;
    m_changed = true;
    if (!m_closed) {
        // The local numbers change only once the server has accepted the order, so after a failure
        // nextOrder() still works from the old ones.
        setSequentialOrder();
        Q_EMIT stateChanged();
    }
}

/*
 * Drives a dialog that moves a set of items to a category and, where the category has active
 * subcategories, to one of them. loadCategories() fetches the destinations and then the
 * subcategories of the current choice; the choose methods change that choice, and save() sends
 * request() once canSave() allows it. A failed load, and some failed moves, set the refresh flag,
 * which blocks saving until loadCategories() succeeds. Answers that arrive after close() or a
 * successful move are dropped, and the subcategory request number drops those overtaken by a newer
 * choice.
 */
#include "screen_models/bulk_item_move/bulk_item_move_dialog_model.h"

#include "api/admin_api_core.h"
#include "utils/async/detached.h"

#include <QPointer>

const QString BulkItemMoveDialogModel::unconfirmedMoveText = QStringLiteral("The move could not be confirmed. Refresh current data to check item placement before trying again.");
const QString BulkItemMoveDialogModel::loadFailureText = QStringLiteral("Could not load the latest menu. Check your connection and try again.");

BulkItemMoveDialogModel::BulkItemMoveDialogModel(QStringList itemIds, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_itemIds(std::move(itemIds)), m_callbacks(std::move(callbacks))
{
}

// Looks the stored id up in the loaded list, so an id that is set but no longer listed gives no
// category. loadCategories() relies on this to notice that a destination has vanished.
std::optional<ItemMoveCategory> BulkItemMoveDialogModel::chosenCategory() const
{
    for (const ItemMoveCategory &category : m_categories) {
        if (!m_categoryId.isEmpty() && category.id == m_categoryId)
            return category;
    }
    return std::nullopt;
}

// Searches the active subcategories only, since loadSubcategories() stores no others.
std::optional<MenuSubcategory> BulkItemMoveDialogModel::chosenSubcategory() const
{
    for (const MenuSubcategory &subcategory : m_subcategories) {
        if (!m_subcategoryId.isEmpty() && subcategory.id == m_subcategoryId)
            return subcategory;
    }
    return std::nullopt;
}

QString BulkItemMoveDialogModel::itemLabel() const
{
    return QStringLiteral("%1 %2").arg(m_itemIds.size()).arg(m_itemIds.size() == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

QString BulkItemMoveDialogModel::subtitle() const
{
    return itemLabel() + QStringLiteral(" selected \u00B7 Choose where ")
        + (m_itemIds.size() == 1 ? QStringLiteral("it belongs") : QStringLiteral("they belong")) + QLatin1Char('.');
}

QString BulkItemMoveDialogModel::primaryLabel() const
{
    return QStringLiteral("Move ") + itemLabel();
}

// The first matching state wins, so the order matters. While subcategories load their list is
// empty, and without the earlier loading check the text would already promise a move directly into
// the category.
QString BulkItemMoveDialogModel::placementHelp() const
{
    if (m_categoryId.isEmpty())
        return QStringLiteral("Select a destination category.");
    if (m_loadingSubcategories)
        return QStringLiteral("Checking available subcategories\u2026");
    if (m_needsRefresh)
        return QStringLiteral("Refresh current data before moving items.");
    if (!m_subcategories.isEmpty()) {
        return chosenSubcategory() ? QStringLiteral("All selected items will move to this category and subcategory.")
                                   : QStringLiteral("Select a subcategory to complete the destination.");
    }
    return QStringLiteral("Items will move directly into this category.");
}

// An empty subcategory list counts as complete only once loading has ended. A category with two
// active subcategories and none chosen gives false; one with no active subcategories gives true.
bool BulkItemMoveDialogModel::hasDestination() const
{
    if (m_loadingSubcategories || m_needsRefresh || !chosenCategory())
        return false;
    return m_subcategories.isEmpty() || chosenSubcategory().has_value();
}

bool BulkItemMoveDialogModel::canSave() const
{
    return !m_loadingCategories && !m_loadingSubcategories && !m_saving && !m_needsRefresh && hasDestination()
        && !request().validationError();
}

bool BulkItemMoveDialogModel::showsRefresh() const
{
    return m_error && (m_needsRefresh || m_categories.isEmpty());
}

BulkItemMoveRequest BulkItemMoveDialogModel::request() const
{
    BulkItemMoveRequest request;
    request.itemIds = m_itemIds;
    if (!m_categoryId.isEmpty())
        request.categoryId = m_categoryId;
    if (!m_subcategoryId.isEmpty())
        request.subcategoryId = m_subcategoryId;
    // Asks for the subcategory to be cleared when the chosen category offers none. With
    // subcategories on offer this stays false and the chosen id, if there is one, is sent instead.
    request.clearSubcategory = !m_categoryId.isEmpty() && m_subcategories.isEmpty();
    return request;
}

// Rethrows the stored exception to sort it by type, so the pointer must not be null. The refresh
// flag set at the end is cleared only by a successful loadCategories().
void BulkItemMoveDialogModel::failLoading(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdminApiException &apiError) {
        m_error = apiError.message();
    } catch (...) {
        m_error = loadFailureText;
    }
    m_needsRefresh = true;
}

// Runs the opener's refresh if asked, then the destinations, then the subcategories, and clears
// the loading and refresh flags only when all of them succeed. The earlier choice survives if it
// is still on offer.
QCoro::Task<void> BulkItemMoveDialogModel::loadCategories(bool refresh)
{
    QPointer<BulkItemMoveDialogModel> self(this);
    m_loadingCategories = true;
    m_error.reset();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        if (refresh) {
            QCoro::Task<void> refreshing = m_callbacks.onRefresh();
            co_await std::move(refreshing);
            // The pointer is tested before the closed flag, because reading the flag of a
            // destroyed model would be invalid.
            if (!self || m_closed)
                co_return;
        }
        QCoro::Task<QList<ItemMoveCategory>> loading = m_callbacks.loadDestinations();
        QList<ItemMoveCategory> categories = co_await std::move(loading);
        if (!self || m_closed)
            co_return;
        m_categories = std::move(categories);
        // Must follow the assignment above, since chosenCategory() searches the new list. The
        // subcategory goes with its category, and the load below then gets an empty id and ends
        // early.
        if (!m_categoryId.isEmpty() && !chosenCategory()) {
            m_categoryId.clear();
            m_subcategoryId.clear();
        }
        // A failure in here is rethrown to this method, which keeps the success steps below from
        // running.
        QCoro::Task<void> subcategories = loadSubcategories(m_categoryId, true);
        co_await std::move(subcategories);
        if (!self || m_closed)
            co_return;
        m_loadingCategories = false;
        m_needsRefresh = false;
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return;
    m_loadingCategories = false;
    failLoading(failure);
    Q_EMIT changed();
}

QCoro::Task<void> BulkItemMoveDialogModel::loadSubcategories(QString categoryId, bool retainChoice)
{
    QPointer<BulkItemMoveDialogModel> self(this);
    // The number rises even for an empty id, so clearing the category also discards an answer
    // still on its way. If category A got number 1 and B got 2, a late answer for A no longer
    // matches and cannot fill B's list.
    const quint64 requestNumber = ++m_subcategoryRequest;
    m_categoryId = categoryId;
    m_subcategories.clear();
    if (!retainChoice)
        m_subcategoryId.clear();
    m_loadingSubcategories = !categoryId.isEmpty();
    Q_EMIT changed();
    if (categoryId.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        QCoro::Task<QList<MenuSubcategory>> loading = m_callbacks.loadSubcategories(categoryId);
        const QList<MenuSubcategory> answer = co_await std::move(loading);
        if (!self || m_closed || requestNumber != m_subcategoryRequest)
            co_return;
        for (const MenuSubcategory &subcategory : answer) {
            if (subcategory.isActive)
                m_subcategories.append(subcategory);
        }
        m_loadingSubcategories = false;
        // A retained choice is dropped when the new list lacks it or has it as inactive.
        if (!chosenSubcategory())
            m_subcategoryId.clear();
        Q_EMIT changed();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed || requestNumber != m_subcategoryRequest)
        co_return;
    m_loadingSubcategories = false;
    failLoading(failure);
    Q_EMIT changed();
    // The error is already on display; the rethrow tells loadCategories() that its load failed
    // too.
    std::rethrow_exception(failure);
}

void BulkItemMoveDialogModel::chooseCategory(const std::optional<QString> &categoryId)
{
    m_error.reset();
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine frame. Captures would live in the lambda object, which is gone once this method
    // returns.
    auto loadQuietly = [](QPointer<BulkItemMoveDialogModel> self, QString id) -> QCoro::Task<void> {
        try {
            QCoro::Task<void> loading = self->loadSubcategories(id, false);
            co_await std::move(loading);
        } catch (...) {
            // Already shown in the dialog.
        }
    };
    runDetached(loadQuietly(QPointer<BulkItemMoveDialogModel>(this), categoryId.value_or(QString())), "bulk item move");
}

void BulkItemMoveDialogModel::chooseSubcategory(const std::optional<QString> &subcategoryId)
{
    m_subcategoryId = subcategoryId.value_or(QString());
    m_error.reset();
    Q_EMIT changed();
}

QCoro::Task<void> BulkItemMoveDialogModel::save()
{
    if (!canSave())
        co_return;
    QPointer<BulkItemMoveDialogModel> self(this);
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        QCoro::Task<BulkItemMoveResult> moving = m_callbacks.onMove(request());
        const BulkItemMoveResult result = co_await std::move(moving);
        if (!self || m_closed)
            co_return;
        // Set before the signal, so a slot that runs during it already sees the dialog as closed.
        // No member is touched after the signal.
        m_closed = true;
        Q_EMIT moved(result);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return;
    m_saving = false;
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &error) {
        const std::optional<int> status = error.statusCode();
        // These statuses are taken as a clear refusal, so the server's message is enough. 403
        // shows the message and allows another try; 404 and 409 also demand a refresh, because the
        // data on screen may be stale. A 500 or a missing status leaves open whether the items
        // moved, so the unconfirmed text is added and a refresh is required.
        const bool definite = status && (*status == 400 || *status == 401 || *status == 403 || *status == 404 || *status == 409);
        if (!definite || *status == 404 || *status == 409)
            m_needsRefresh = true;
        m_error = definite ? error.message() : error.message() + QLatin1Char('\n') + unconfirmedMoveText;
    } catch (...) {
        m_needsRefresh = true;
        m_error = unconfirmedMoveText;
    }
    Q_EMIT changed();
}

// Sets the flag without emitting anything. A move already sent is not cancelled; only its answer
// is ignored.
void BulkItemMoveDialogModel::close()
{
    m_closed = true;
}

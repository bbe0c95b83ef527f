/*
 * Runs a subcategory list against the server and replaces its rows from a full refetch after a
 * change, not from the reply to a save. fetchItems(), save() and deleteOne() each obtain their own
 * token first, so a tenant switch stops a sequence between requests. load() has to succeed before
 * mutate() accepts work; edit(), toggle() and remove() end in mutate(), while drop() queues
 * reorder(). The busy, dragging, pending and needs-refresh flags decide what may start. Because
 * the model can be destroyed or closed during a co_await, the flows recheck a QPointer and
 * m_closed before touching the page's state.
 */
#include "screen_models/edit_menu/manage_subcategories_model.h"

#include "api/admin_api_core.h"
#include "api/category_api_handler.h"
#include "api/network_error_classifier.h"
#include "screen_models/failure_text.h"
#include "services/admin_session.h"
#include "utils/async/detached.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// The session ended or now belongs to another tenant.
class SubcategorySessionError : public std::runtime_error
{
public:
    // Thrown from token(), so the request that wanted the token is not sent; the text reaches the
    // page through errorMessage() like other failures.
    SubcategorySessionError()
        : std::runtime_error("Session changed. Reopen this category.")
    {
    }
};

} // namespace

// The tenant is captured once, here, and token() compares against it for the model's whole life;
// after a tenant switch a new model is needed. The list starts empty and unloaded until load()
// runs.
ManageSubcategoriesModel::ManageSubcategoriesModel(QString categoryId, QString categoryName, ManageSubcategoriesUi *ui,
                                                   QObject *parent)
    : QObject(parent),
      m_categoryId(std::move(categoryId)),
      m_categoryName(std::move(categoryName)),
      m_ui(ui),
      m_tenantId(AdminSession::instance().tenantId())
{
}

std::optional<QString> ManageSubcategoriesModel::validateEditorName(const QString &typed,
                                                                    const std::optional<MenuSubcategory> &editing,
                                                                    const QList<MenuSubcategory> &subcategories)
{
    if (std::optional<QString> message = MenuSubcategory::validateName(typed))
        return message;
    // An inactive row may take a name that is in use, since only active names have to differ from
    // each other.
    if (editing && !editing->isActive)
        return std::nullopt;
    const QString wanted = typed.trimmed().toLower();
    for (const MenuSubcategory &other : subcategories) {
        // The row being edited is skipped by id, so changing only the case of its own name passes.
        // Typing " Hot Drinks " while another active row is called "hot drinks" is rejected, as
        // both reduce to the same text.
        if (other.isActive && (!editing || other.id != editing->id) && other.name.trimmed().toLower() == wanted)
            return QStringLiteral("An active subcategory already has this name.");
    }
    return std::nullopt;
}

bj::object ManageSubcategoriesModel::editorBody(const QString &typed, bool adding, qint64 nextDisplayOrder)
{
    bj::object body;
    body[std::string_view("name")] = typed.trimmed().toStdString();
    // A rename sends the name alone, so the body carries neither position nor active state and
    // cannot overwrite them with stale values.
    if (adding) {
        body[std::string_view("displayOrder")] = nextDisplayOrder;
        body[std::string_view("isActive")] = true;
    }
    return body;
}

bool ManageSubcategoriesModel::actionsAllowed() const
{
    // m_needsRefresh blocks changes because the rows may no longer match the server; load() is the
    // way out, which is why canLoad() does not test it.
    return m_loaded && !m_busy && !m_dragging && !m_reorderPending && !m_needsRefresh;
}

bool ManageSubcategoriesModel::canLoad() const
{
    return !m_busy && !m_dragging && !m_reorderPending;
}

bool ManageSubcategoriesModel::canDrag() const
{
    // A single row has nowhere to go. A pending reorder does not turn this off; drop() refuses the
    // second move itself.
    return !m_busy && !m_needsRefresh && m_items.size() >= 2;
}

qint64 ManageSubcategoriesModel::nextDisplayOrder() const
{
    // Starting at -1 makes an empty list give 0. Orders 0 and 4 give 5: gaps are not filled, and
    // inactive rows count too.
    qint64 highest = -1;
    for (const MenuSubcategory &item : m_items)
        highest = std::max(highest, item.displayOrder);
    return highest + 1;
}

// Returns a copy, so callers can keep using the row across a co_await even if m_items is replaced
// meanwhile.
std::optional<MenuSubcategory> ManageSubcategoriesModel::byId(const QString &id) const
{
    for (const MenuSubcategory &item : m_items) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

// Reads m_ui, so coroutines call it only after checking that the model still exists.
QString ManageSubcategoriesModel::errorMessage(std::exception_ptr error) const
{
    if (isRecoverableNetworkError(error))
        return QStringLiteral("Connection interrupted. Check your connection and retry.");
    const QString text = apiMessageText(error);
    return m_ui ? m_ui->cleanErrorText(text) : text;
}

QCoro::Task<QString> ManageSubcategoriesModel::token() const
{
    // Copied before the wait so that nothing after the co_await reads a member; the model may be
    // gone by then.
    const std::optional<QString> startedWith = m_tenantId;
    QCoro::Task<std::optional<QString>> asking = AdminSession::instance().getValidAccessToken();
    const std::optional<QString> token = co_await std::move(asking);
    // The tenant is compared after the token arrives, because the session can change while the
    // request is under way. A missing or blank token ends the same way.
    if (!token || token->trimmed().isEmpty() || AdminSession::instance().tenantId() != startedWith)
        throw SubcategorySessionError();
    co_return *token;
}

QCoro::Task<QList<MenuSubcategory>> ManageSubcategoriesModel::fetchItems() const
{
    // A local copy, since the member must not be read once the coroutine has been suspended.
    // save() and deleteOne() do the same.
    const QString categoryId = m_categoryId;
    QCoro::Task<QString> asking = token();
    const QString accessToken = co_await std::move(asking);
    QCoro::Task<QList<bj::object>> fetching = CategoryApiHandler::instance().fetchSubcategories(accessToken, categoryId, true);
    const QList<bj::object> maps = co_await std::move(fetching);
    QList<MenuSubcategory> items;
    items.reserve(maps.size());
    for (const bj::object &map : maps)
        items.append(MenuSubcategory::fromMap(map));
    // Stable, so rows sharing a displayOrder stay in the order the server returned them.
    std::stable_sort(items.begin(), items.end(), [](const MenuSubcategory &a, const MenuSubcategory &b) {
        return a.displayOrder < b.displayOrder;
    });
    co_return items;
}

QCoro::Task<void> ManageSubcategoriesModel::save(std::optional<QString> subcategoryId, bj::object body) const
{
    const QString categoryId = m_categoryId;
    QCoro::Task<QString> asking = token();
    const QString accessToken = co_await std::move(asking);
    QCoro::Task<bj::object> saving = CategoryApiHandler::instance().saveSubcategory(accessToken, categoryId,
                                                                                    std::move(body), std::move(subcategoryId));
    co_await std::move(saving);
}

QCoro::Task<void> ManageSubcategoriesModel::deleteOne(QString subcategoryId) const
{
    const QString categoryId = m_categoryId;
    QCoro::Task<QString> asking = token();
    const QString accessToken = co_await std::move(asking);
    QCoro::Task<void> deleting = CategoryApiHandler::instance().deleteSubcategory(accessToken, categoryId, subcategoryId);
    co_await std::move(deleting);
}

// Nothing resets m_busy by itself: load(), mutate() and reorder() each have to clear it and emit
// again at their end, or the page stays locked.
void ManageSubcategoriesModel::startBusy()
{
    m_busy = true;
    m_error.reset();
    Q_EMIT stateChanged();
}

QCoro::Task<void> ManageSubcategoriesModel::refetchItems()
{
    QPointer<ManageSubcategoriesModel> self(this);
    QCoro::Task<QList<MenuSubcategory>> fetching = fetchItems();
    QList<MenuSubcategory> items = co_await std::move(fetching);
    // When the page is gone or closed the fetched rows are dropped without an error, so callers
    // must repeat this check before changing other state.
    if (self && !m_closed)
        m_items = std::move(items);
}

QCoro::Task<void> ManageSubcategoriesModel::load()
{
    if (!canLoad() || m_closed)
        co_return;
    QPointer<ManageSubcategoriesModel> self(this);
    startBusy();
    try {
        QCoro::Task<void> fetching = refetchItems();
        co_await std::move(fetching);
        // `self` has to be tested first, as m_closed is itself read through the model.
        if (!self || m_closed)
            co_return;
        m_loaded = true;
        m_needsRefresh = false;
    } catch (...) {
        if (!self || m_closed)
            co_return;
        // The old rows stay in place after a failure, but changes are blocked until a later load
        // succeeds.
        m_needsRefresh = true;
        m_error = QStringLiteral("Could not load subcategories. ") + errorMessage(std::current_exception());
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

// Runs one change and then a refetch inside the same try block. `saved` tells afterwards which of
// the two failed, and that decides both the message and whether the list can still be relied on.
QCoro::Task<void> ManageSubcategoriesModel::mutate(std::function<QCoro::Task<void>()> change)
{
    if (!actionsAllowed() || m_closed)
        co_return;
    QPointer<ManageSubcategoriesModel> self(this);
    startBusy();
    bool saved = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> changing = change();
        co_await std::move(changing);
        saved = true;
        // Set before the refetch, so a failed refresh does not hide that something was changed.
        if (self)
            m_changed = true;
        QCoro::Task<void> fetching = refetchItems();
        co_await std::move(fetching);
        if (self && !m_closed) {
            m_loaded = true;
            m_needsRefresh = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_closed)
        co_return;
    if (failure) {
        const bool network = isRecoverableNetworkError(failure);
        // A lost connection leaves the outcome unknown: the server may have applied the change
        // before the reply was lost, so it counts as changed.
        if (network)
            m_changed = true;
        if (saved) {
            m_needsRefresh = true;
            m_error = QStringLiteral("Your change was saved, but the list could not be refreshed. ") + errorMessage(failure);
        } else if (network) {
            m_needsRefresh = true;
            m_error = errorMessage(failure)
                + QStringLiteral(" Refresh subcategories to check whether the change was saved before trying again.");
        } else {
            // Any other failure before the save finished leaves m_needsRefresh off, so the user
            // can try again at once.
            m_error = errorMessage(failure);
        }
    }
    m_busy = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> ManageSubcategoriesModel::edit(std::optional<QString> subcategoryId)
{
    if (!actionsAllowed() || m_closed)
        co_return;
    std::optional<MenuSubcategory> subcategory;
    if (subcategoryId) {
        subcategory = byId(*subcategoryId);
        if (!subcategory)
            co_return;
    }
    QPointer<ManageSubcategoriesModel> self(this);
    QCoro::Task<std::optional<bj::object>> editing = m_ui->openEditor(subcategory, nextDisplayOrder(), m_items);
    const std::optional<bj::object> body = co_await std::move(editing);
    // The page is not busy while the editor is open, so requestClose() can succeed in the
    // meantime; a cancelled editor gives no body.
    if (!self || m_closed || !body)
        co_return;
    const std::optional<QString> id = subcategory ? std::optional<QString>(subcategory->id) : std::nullopt;
    const bj::object payload = *body;
    // Captures `this` unguarded, which relies on mutate() calling it before its own first
    // co_await, right after the check above.
    const auto change = [this, id, payload]() { return save(id, payload); };
    QCoro::Task<void> mutating = mutate(change);
    co_await std::move(mutating);
}

QCoro::Task<void> ManageSubcategoriesModel::toggle(QString subcategoryId)
{
    const std::optional<MenuSubcategory> subcategory = byId(subcategoryId);
    if (!actionsAllowed() || m_closed || !subcategory)
        co_return;
    bj::object body;
    // The new state is fixed when the action starts. If the list is reloaded while the question is
    // open, confirming still sends this value rather than flipping the newer one.
    body[std::string_view("isActive")] = !subcategory->isActive;
    const std::optional<QString> id = subcategory->id;
    const auto change = [this, id, body]() { return save(id, body); };
    // Activating passes an empty question, which makes confirmThenMutate() go ahead without
    // asking.
    const QString question = subcategory->isActive ? QStringLiteral("Deactivate ") + subcategory->name + QStringLiteral("?") : QString();
    QCoro::Task<void> mutating = confirmThenMutate(question, QStringLiteral("Deactivate"), change);
    co_await std::move(mutating);
}

QCoro::Task<void> ManageSubcategoriesModel::remove(QString subcategoryId)
{
    const std::optional<MenuSubcategory> subcategory = byId(subcategoryId);
    if (!actionsAllowed() || m_closed || !subcategory)
        co_return;
    const QString id = subcategory->id;
    // Holds the id, not the row's index, so a list reloaded behind the question cannot redirect
    // the deletion to another row.
    const auto change = [this, id]() { return deleteOne(id); };
    QCoro::Task<void> mutating = confirmThenMutate(QStringLiteral("Delete ") + subcategory->name + QStringLiteral("?"),
                                                   QStringLiteral("Delete"), change);
    co_await std::move(mutating);
}

QCoro::Task<void> ManageSubcategoriesModel::confirmThenMutate(QString question, QString action,
                                                              std::function<QCoro::Task<void>()> change)
{
    if (!question.isEmpty()) {
        QPointer<ManageSubcategoriesModel> self(this);
        QCoro::Task<bool> asking = m_ui->confirm(question, action);
        const bool confirmed = co_await std::move(asking);
        if (!self || m_closed || !confirmed)
            co_return;
    }
    // mutate() tests actionsAllowed() again, because a load or a drop may have started while the
    // question was open; the change is then dropped without a message.
    QCoro::Task<void> mutating = mutate(std::move(change));
    co_await std::move(mutating);
}

// While this is true, actions, loading and closing are all refused, so the end of a drag has to be
// reported too, even when nothing was dropped.
void ManageSubcategoriesModel::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    Q_EMIT stateChanged();
}

void ManageSubcategoriesModel::drop(int from, int to)
{
    if (m_busy || m_needsRefresh || m_reorderPending || m_closed)
        return;
    // Holds off a second drop, whose positions would refer to the order before this move, as well
    // as edits, loads and closing until reorder() runs.
    m_reorderPending = true;
    Q_EMIT stateChanged();
    QPointer<ManageSubcategoriesModel> self(this);
    // The move waits for the event loop, so the rows do not change inside the caller's drop
    // handling.
    QTimer::singleShot(0, this, [self, from, to] {
        if (self)
            runDetached(self->reorder(from, to), "subcategories: order");
    });
}

void ManageSubcategoriesModel::moveBy(int index, int delta)
{
    const int target = std::clamp(index + delta, 0, int(m_items.size()) - 1);
    if (index < 0 || index >= m_items.size() || target == index)
        return;
    // Converts a final position into the gap that drop() expects. Moving row 1 down gives target 2
    // and drop(1, 3), which reorder() turns back into 2; moving row 2 up gives drop(2, 1), used as
    // it is.
    drop(index, target > index ? target + 1 : target);
}

bool ManageSubcategoriesModel::requestClose()
{
    // An open editor or question does not block closing; those flows see m_closed when they resume
    // and stop. It is not reset afterwards.
    if (m_busy || m_dragging || m_reorderPending)
        return false;
    m_closed = true;
    return true;
}

QCoro::Task<void> ManageSubcategoriesModel::reorder(int from, int to)
{
    // Cleared before the checks so that an early exit does not leave the page locked; those exits
    // emit because this flag changed.
    m_reorderPending = false;
    if (m_closed || m_busy || m_needsRefresh || from < 0 || from >= m_items.size()) {
        Q_EMIT stateChanged();
        co_return;
    }
    // Taking the row out shifts the later ones up by one. From 0, `to` 2 lands on 1, while `to` 0
    // or 1 leaves the row where it is and sends nothing.
    const int target = std::clamp(to > from ? to - 1 : to, 0, int(m_items.size()) - 1);
    if (target == from) {
        Q_EMIT stateChanged();
        co_return;
    }
    QPointer<ManageSubcategoriesModel> self(this);
    const QList<MenuSubcategory> before = m_items;
    QList<MenuSubcategory> moved = m_items;
    moved.move(from, target);
    // Orders are renumbered from 0 without gaps, so rows outside the moved range may need saving
    // as well.
    for (int i = 0; i < moved.size(); ++i)
        moved[i].displayOrder = i;
    // The new order is shown at once; the refetch below replaces it with what the server really
    // holds.
    m_items = moved;
    m_savingOrder = true;
    startBusy();

    QHash<QString, qint64> oldOrders;
    // Taken from `before`, since m_items already carries the new numbers.
    for (const MenuSubcategory &item : before)
        oldOrders.insert(item.id, item.displayOrder);
    std::optional<QString> saveFailure;
    for (int i = 0; i < moved.size(); ++i) {
        // Skips rows whose stored order is already right. With orders 0, 1, 2, 3, swapping the
        // first two sends two requests; with 0, 5, 9, 20 the same swap sends all four.
        if (oldOrders.value(moved[i].id, -1) == i && oldOrders.contains(moved[i].id))
            continue;
        // Set before the request, because a failed save may still have reached the server.
        m_changed = true;
        bj::object body;
        body[std::string_view("displayOrder")] = i;
        try {
            QCoro::Task<void> saving = save(moved[i].id, body);
            co_await std::move(saving);
        } catch (...) {
            if (!self)
                co_return;
            saveFailure = QStringLiteral("Could not save the complete order. ") + errorMessage(std::current_exception());
        }
        if (!self || m_closed)
            co_return;
        // Stops at the first failure. Rows saved before it keep their new order, so the server may
        // hold a mix of old and new positions.
        if (saveFailure)
            break;
    }
    try {
        // Runs after a failed save too, so the rows show the order actually stored, and the page
        // stays usable if this fetch succeeds.
        QCoro::Task<void> fetching = refetchItems();
        co_await std::move(fetching);
        if (!self || m_closed)
            co_return;
        if (saveFailure)
            m_error = *saveFailure + QStringLiteral(" The current saved order is shown. Please review it before dragging again.");
    } catch (...) {
        if (!self || m_closed)
            co_return;
        // With the reload failed as well, the rows on screen are only the intended order, so
        // further changes wait for load().
        m_needsRefresh = true;
        m_error = saveFailure.value_or(QStringLiteral("The order was sent, but could not be reloaded."))
            + QStringLiteral(" Refresh subcategories before making more changes. ") + errorMessage(std::current_exception());
    }
    m_busy = false;
    m_savingOrder = false;
    Q_EMIT stateChanged();
}

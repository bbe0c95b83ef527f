/*
 * Runs a wizard that copies or moves catalog items and categories between brands or, in settings
 * mode, transfers settings between two branches of one brand. Service work goes through run(),
 * which admits one action at a time through m_busy and turns a thrown failure into m_error.
 * Choices narrow the source, fill m_rows and collect ids in m_selected. check() then stores a
 * preview together with the exact request it was made for, and execute() sends that stored
 * request, so any change in between has to drop it. view() derives the page to show from this
 * state. After an await the code tests that the object still exists before it touches members.
 */
#include "screen_models/catalog_transfers/catalog_transfers_model.h"

#include "api/admin_api_core.h"
#include "utils/async/detached.h"
#include "utils/fuzzy_search.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// A missing key and a JSON null both give an empty string, so callers test isEmpty() only. A value
// that is not a string goes through jsonTextForm instead of being dropped, which lets ids that
// arrive as numbers still be compared as text.
QString transfersText(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    if (!value || value->is_null())
        return {};
    return value->is_string() ? qstr(value->as_string()) : jsonTextForm(*value);
}

// Only a real JSON true counts: a missing key, a null, a number or the string "true" all give
// false.
bool transfersTrue(const bj::object &row, std::string_view key)
{
    const bj::value *value = row.if_contains(key);
    return value && value->is_bool() && value->as_bool();
}

// No choice and an empty id both become JSON null, so the key stays in the body and the server
// sees an explicit absence.
bj::value transfersId(const std::optional<QString> &id)
{
    return id && !id->isEmpty() ? jval(*id) : bj::value(nullptr);
}

bj::object transfersOverrides(const QHash<QString, QString> &overrides)
{
    // Sorted by source id, so equal choices give equal bodies.
    QStringList keys = overrides.keys();
    std::sort(keys.begin(), keys.end());
    bj::object out;
    for (const QString &key : std::as_const(keys))
        out[jstr(key)] = jval(overrides.value(key));
    return out;
}

// Needs a non-null exception pointer, as rethrow_exception requires one; run() tests for that
// first. An API error gives its message followed by one line per field error, without the field
// names: a message with two field errors makes three lines. Other exceptions give the generic
// text, so their internal wording does not reach the user.
QString transfersFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AdminApiException &error) {
        QStringList lines{error.message()};
        for (const auto &field : error.fieldErrors())
            lines.append(field.second);
        return lines.join(u'\n');
    } catch (...) {
        return CatalogTransfersModel::genericFailure;
    }
}

} // namespace

CatalogTransfersModel::CatalogTransfersModel(CatalogTransfersUi *ui, CatalogTransferService *service, QObject *parent)
    : QObject(parent), m_ui(ui), m_service(service ? service : &CatalogTransferService::instance())
{
    // Kept for the life of the model: allowed() compares it with the service's current key, so
    // after an account switch this model refuses instead of showing or changing the other
    // account's data.
    m_account = m_service->accountKey();
}

CatalogTransfersModel::~CatalogTransfersModel()
{
    dispose();
}

// Takes effect once; a second call, or a call after dispose(), does nothing. To load again, call
// load() directly.
void CatalogTransfersModel::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    runDetached(load(), "catalog transfers: load");
}

// Cancels nothing: a request already sent goes on, and the coroutine waiting for it stops at its
// next check. The flag is not cleared again, so the model cannot be restarted.
void CatalogTransfersModel::dispose()
{
    m_disposed = true;
}

void CatalogTransfersModel::notify()
{
    if (live())
        Q_EMIT changed();
}

bool CatalogTransfersModel::allowed() const
{
    return m_account == m_service->accountKey() && m_service->canAccess();
}

// The gate for all service work. A call made while another action runs is dropped, not queued, so
// its action never starts. The action must not call run() again for its own steps, since m_busy
// would make the inner call return at once; that is why loadRows() and runExecution() are plain
// coroutines to be awaited from inside an action.
QCoro::Task<void> CatalogTransfersModel::run(std::function<QCoro::Task<void>()> action, QString status)
{
    if (m_busy || !current())
        co_return;
    QPointer<CatalogTransfersModel> self(this);
    m_busy = true;
    m_status = status;
    m_error.reset();
    notify();
    // A slot connected to changed() may have deleted the model, so this is tested before the
    // action, whose body uses the pointer straight away.
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        // A lambda coroutine reads its captures through its closure object. The closure sits in
        // action, a parameter held in this coroutine's frame, so it stays valid until the await is
        // over.
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        // Only stored here, because the state below has to be put back on both the success and the
        // failure path.
        failure = std::current_exception();
    }
    if (!self || !live())
        co_return;
    // A failure that arrives after the account has changed is dropped without a text, yet the busy
    // state below is still cleared.
    if (failure && allowed())
        m_error = transfersFailureText(failure);
    m_busy = false;
    m_status.reset();
    if (m_error && m_ui)
        m_ui->scrollToTop(true);
    notify();
}

// Asks for access, the pending request and the recent transfers one after another, and writes them
// to the model only when all three have arrived. If one throws, none of the three members changes
// and run() records the error; with m_access still empty, view() then reports loadFailed.
QCoro::Task<void> CatalogTransfersModel::load()
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self]() -> QCoro::Task<void> {
        CatalogTransferService *service = self->m_service;
        QCoro::Task<CatalogTransferAccess> accessTask = service->access();
        CatalogTransferAccess access = co_await std::move(accessTask);
        if (!self || !self->current())
            co_return;
        QCoro::Task<std::optional<CatalogTransferRequest>> pendingTask = service->pending();
        std::optional<CatalogTransferRequest> pending = co_await std::move(pendingTask);
        if (!self || !self->current())
            co_return;
        QCoro::Task<QStringList> recentTask = service->recent();
        QStringList recent = co_await std::move(recentTask);
        if (!self || !self->current())
            co_return;
        self->m_access = std::move(access);
        self->m_pendingRequest = std::move(pending);
        self->m_recent = std::move(recent);
    };
    QCoro::Task<void> gated = run(body, updating);
    co_await std::move(gated);
}

// For changes that make the shown preview wrong. Without m_previewedRequest, execute(false) has
// nothing to send, so a new check() is needed first.
void CatalogTransfersModel::invalidate()
{
    m_preview.reset();
    m_previewedRequest.reset();
    m_error.reset();
}

// Drops what depends on the source rows. The brand, branch and category choices stay, as do the
// operation and the resource type. It does not notify; callers do so once their own changes are
// complete.
void CatalogTransfersModel::resetSelection()
{
    m_selected.clear();
    m_rows.clear();
    m_searchIndex.reset();
    m_ranked.reset();
    m_rowsFailed = false;
    m_itemNameOverrides.clear();
    m_categoryNameOverrides.clear();
    m_resetInventoryTracking = false;
    m_replaceExisting = false;
    m_query.clear();
    invalidate();
}

void CatalogTransfersModel::chooseMode(bool settingsMode)
{
    if (m_busy || !current())
        return;
    m_settingsMode = settingsMode;
    m_sourceBrandId.reset();
    m_destinationBrandId.reset();
    m_sourceBranchId.reset();
    m_destinationBranchId.reset();
    m_destinationCategoryId.reset();
    m_destinationSubcategoryId.reset();
    m_destinationCategories.clear();
    m_destinationSubcategories.clear();
    resetSelection();
    notify();
}

// The common path for a plain choice. With previewHolds the preview stays on screen and only the
// request is dropped, so the user keeps the review but must check again before executing. Without
// it the preview and the error go too.
template<typename T>
void CatalogTransfersModel::chooseValue(T &field, T value, bool previewHolds)
{
    if (m_busy || !current())
        return;
    field = std::move(value);
    if (previewHolds)
        m_previewedRequest.reset();
    else
        invalidate();
    notify();
}

void CatalogTransfersModel::chooseOperation(const QString &operation)
{
    chooseValue(m_operation, operation, false);
}

QCoro::Task<void> CatalogTransfersModel::chooseResourceType(QString resourceType)
{
    // The lambda holds a bare this, which is sound because runRowsReload() calls it before the
    // first suspension, right after run() has found the model alive.
    return runRowsReload([this, resourceType] { m_resourceType = resourceType; });
}

QCoro::Task<void> CatalogTransfersModel::changeSource(std::optional<QString> brandId)
{
    const auto choose = [this, brandId] {
        m_sourceBrandId = brandId;
        m_sourceBranchId.reset();
        m_destinationBranchId.reset();
        // Source and destination brand must differ. With A to B chosen, picking B as the source
        // clears the destination along with its category, subcategory and both lists. Clearing the
        // source leaves the destination brand as it is.
        if (brandId && m_destinationBrandId == brandId) {
            m_destinationBrandId.reset();
            m_destinationCategoryId.reset();
            m_destinationSubcategoryId.reset();
            m_destinationCategories.clear();
            m_destinationSubcategories.clear();
        }
    };
    return runRowsReload(choose);
}

// Clears everything that belonged to the old destination and notifies before the fetch, so the
// view does not offer the old brand's categories while it waits. Source rows and the selection
// stay, but typed names go, since they were chosen against the old destination. If the fetch
// fails, the category list stays empty.
QCoro::Task<void> CatalogTransfersModel::changeDestination(std::optional<QString> brandId)
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self, brandId]() -> QCoro::Task<void> {
        self->m_destinationBrandId = brandId;
        self->m_destinationCategoryId.reset();
        self->m_destinationSubcategoryId.reset();
        self->m_destinationCategories.clear();
        self->m_destinationSubcategories.clear();
        self->m_itemNameOverrides.clear();
        self->m_categoryNameOverrides.clear();
        self->m_resetInventoryTracking = false;
        self->invalidate();
        self->notify();
        if (!brandId)
            co_return;
        QCoro::Task<QList<bj::object>> fetch = self->m_service->categories(*brandId, true);
        const QList<bj::object> categories = co_await std::move(fetch);
        if (!self || !self->current())
            co_return;
        QList<bj::object> active;
        for (const bj::object &row : categories) {
            if (isActive(row))
                active.append(row);
        }
        self->m_destinationCategories = active;
    };
    QCoro::Task<void> gated = run(body, updating);
    co_await std::move(gated);
}

// Works like changeDestination() one level down: the old subcategory and its list go before the
// new list is fetched. Clearing the category ends after the first notify, without a request.
QCoro::Task<void> CatalogTransfersModel::changeCategory(std::optional<QString> categoryId)
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self, categoryId]() -> QCoro::Task<void> {
        self->m_destinationCategoryId = categoryId;
        self->m_destinationSubcategoryId.reset();
        self->m_destinationSubcategories.clear();
        self->invalidate();
        self->notify();
        if (!categoryId)
            co_return;
        QCoro::Task<QList<bj::object>> fetch = self->m_service->subcategories(*categoryId);
        const QList<bj::object> subcategories = co_await std::move(fetch);
        if (!self || !self->current())
            co_return;
        self->m_destinationSubcategories = subcategories;
    };
    QCoro::Task<void> gated = run(body, updating);
    co_await std::move(gated);
}

void CatalogTransfersModel::chooseSubcategory(const QString &subcategoryId)
{
    // An empty id from the view means no subcategory, stored as nullopt so that buildRequest()
    // sends null.
    chooseValue(m_destinationSubcategoryId,
                subcategoryId.isEmpty() ? std::nullopt : std::optional<QString>(subcategoryId), false);
}

QCoro::Task<void> CatalogTransfersModel::chooseSourceBranch(std::optional<QString> branchId)
{
    const auto choose = [this, branchId] {
        m_sourceBranchId = branchId;
        // A branch cannot be its own destination, so choosing the present destination as the
        // source clears the destination.
        if (branchId && m_destinationBranchId == branchId)
            m_destinationBranchId.reset();
    };
    return runRowsReload(choose);
}

void CatalogTransfersModel::chooseDestinationBranch(std::optional<QString> branchId)
{
    if (m_busy || !current())
        return;
    // Consent to replace was given for the previous branch, so it does not carry over to the new
    // one.
    m_replaceExisting = false;
    chooseValue(m_destinationBranchId, std::move(branchId), false);
}

// Allowed while an action runs, unlike the other choices, because it only filters rows already
// loaded and leaves the selection and the preview alone.
void CatalogTransfersModel::setQuery(const QString &query)
{
    if (!current() || query == m_query)
        return;
    m_query = query;
    notify();
}

// Ticks or unticks one row. Calls that change nothing return early, so the preview survives them;
// a real change drops the preview, the typed names and the inventory reset.
void CatalogTransfersModel::toggleRow(const QString &id, bool selected)
{
    if (m_busy || !current())
        return;
    if (selected) {
        // Tested before the limit, so ticking a row that is already selected at a full selection
        // raises no error.
        if (m_selected.contains(id))
            return;
        const int limit = m_resourceType == u"CATEGORIES" ? categoryLimit : itemLimit;
        // The limit itself is reachable: the row that would exceed it is refused with an error,
        // while the selection and the preview stay as they were.
        if (m_selected.size() >= limit) {
            m_error = limitReached;
            notify();
            return;
        }
        m_selected.insert(id);
    } else if (!m_selected.remove(id)) {
        return;
    }
    m_itemNameOverrides.clear();
    m_categoryNameOverrides.clear();
    m_resetInventoryTracking = false;
    invalidate();
    notify();
}

QCoro::Task<void> CatalogTransfersModel::reloadRows()
{
    return runRowsReload({});
}

// Makes the choice inside the gate, so a choice made while busy is ignored as a whole instead of
// changing fields without reloading. With a choice the old rows and selection are cleared before
// loading; reloadRows() passes none, so both stay while the new rows are on their way.
QCoro::Task<void> CatalogTransfersModel::runRowsReload(std::function<void()> choose)
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self, choose]() -> QCoro::Task<void> {
        if (choose) {
            choose();
            self->resetSelection();
            self->notify();
        }
        QCoro::Task<void> rows = self->loadRows();
        co_await std::move(rows);
    };
    QCoro::Task<void> gated = run(body, updating);
    co_await std::move(gated);
}

// Must run inside an action of run(), which guards against a second load and reports what this
// rethrows. Returns without touching the rows when the source is incomplete, for example in
// settings mode before a source branch is chosen.
QCoro::Task<void> CatalogTransfersModel::loadRows()
{
    if (!sourceReady())
        co_return;
    QPointer<CatalogTransfersModel> self(this);
    m_rowsLoading = true;
    m_rowsFailed = false;
    notify();
    const QString brand = *m_sourceBrandId;
    const bool items = m_resourceType == u"ITEMS";
    const std::optional<QString> branch = m_settingsMode ? m_sourceBranchId : std::nullopt;
    try {
        // Needed for items as well, since the names of their categories come from this list.
        QCoro::Task<QList<bj::object>> categoryFetch = m_service->categories(brand, false);
        const QList<bj::object> categories = co_await std::move(categoryFetch);
        // Tests live() and not current(), so that after an account change the load still reaches
        // the end and clears m_rowsLoading; the stricter test further down decides whether the
        // rows are kept.
        if (!self || !live())
            co_return;
        QList<bj::object> rows;
        if (items) {
            QCoro::Task<QList<bj::object>> itemFetch = m_service->items(brand, branch);
            const QList<bj::object> fetched = co_await std::move(itemFetch);
            if (!self || !live())
                co_return;
            QHash<QString, QString> categoryNames;
            for (const bj::object &category : categories) {
                const QString id = idOf(category);
                // If an id occurs twice, the first category gives the name.
                if (!categoryNames.contains(id))
                    categoryNames.insert(id, nameOf(category));
            }
            for (bj::object item : fetched) {
                // The item's own categoryName wins; otherwise the name is looked up by categoryId,
                // and an unknown id gives an empty string. The result is written back into the
                // item because visibleRows() searches that field.
                QString name = transfersText(item, "categoryName");
                if (name.isEmpty())
                    name = categoryNames.value(transfersText(item, "categoryId"));
                item["categoryName"] = jval(name);
                rows.append(std::move(item));
            }
        } else {
            rows = categories;
        }
        if (current()) {
            QList<bj::object> kept;
            for (const bj::object &row : std::as_const(rows)) {
                if (!transfersTrue(row, "deleted") && !transfersTrue(row, "isDeleted"))
                    kept.append(row);
            }
            m_rows = kept;
            // Both caches refer to rows by position, so they must go whenever m_rows is replaced,
            // or a search would point at the wrong rows.
            m_searchIndex.reset();
            m_ranked.reset();
        }
    } catch (...) {
        if (self && live()) {
            m_rowsFailed = true;
            m_rowsLoading = false;
            notify();
        }
        // Lets run() put the failure into m_error. In refreshAfterConflict() it ends the refresh,
        // and runExecution() swallows it there.
        throw;
    }
    m_rowsLoading = false;
    notify();
}

// Turns the present choices into a request with a fresh requestId each time, so a request that was
// previewed has to be kept and not rebuilt. The two modes send different keys: settings mode names
// branches and replaceExisting, the other names brands, the operation, the name overrides and the
// inventory reset. Destination category and subcategory are sent for items only.
CatalogTransferRequest CatalogTransfersModel::buildRequest() const
{
    QStringList ids(m_selected.cbegin(), m_selected.cend());
    // A QSet has no defined order, so sorting gives the same id list for the same selection.
    std::sort(ids.begin(), ids.end());
    bj::array idArray;
    for (const QString &id : std::as_const(ids))
        idArray.push_back(jval(id));
    bj::object body;
    body["requestId"] = jval(newCatalogTransferId());
    body["resourceType"] = jval(m_resourceType);
    body["ids"] = std::move(idArray);
    if (m_settingsMode) {
        body["sourceBranchId"] = transfersId(m_sourceBranchId);
        body["destinationBranchId"] = transfersId(m_destinationBranchId);
        body["replaceExisting"] = m_replaceExisting;
    } else {
        body["operation"] = jval(m_operation);
        body["sourceBrandId"] = transfersId(m_sourceBrandId);
        body["destinationBrandId"] = transfersId(m_destinationBrandId);
        if (m_resourceType == u"ITEMS") {
            body["destinationCategoryId"] = transfersId(m_destinationCategoryId);
            body["destinationSubcategoryId"] = transfersId(m_destinationSubcategoryId);
        }
        body["itemNameOverrides"] = transfersOverrides(m_itemNameOverrides);
        body["categoryNameOverrides"] = transfersOverrides(m_categoryNameOverrides);
        body["resetInventoryTracking"] = m_resetInventoryTracking;
    }
    return CatalogTransferRequest(m_settingsMode, body);
}

QCoro::Task<void> CatalogTransfersModel::check()
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self]() -> QCoro::Task<void> {
        CatalogTransferRequest request = self->buildRequest();
        QCoro::Task<CatalogTransferPreview> asking = self->m_service->preview(request);
        CatalogTransferPreview preview = co_await std::move(asking);
        if (!self || !self->current())
            co_return;
        // Stored as a pair: the preview is what the user reviews, and the request beside it is the
        // very one execute() sends.
        self->m_preview = std::move(preview);
        self->m_previewedRequest = std::move(request);
        // After the review has been laid out.
        QTimer::singleShot(0, self.data(), [self] {
            if (self && self->live() && self->m_ui)
                self->m_ui->scrollToBottom();
        });
    };
    QCoro::Task<void> gated = run(body, checking);
    co_await std::move(gated);
}

// The name a row will get: the user's override first, then the destination name from the preview,
// then the row's own name. Overrides are keyed by source id, separately for items and categories.
QString CatalogTransfersModel::destinationName(const bj::object &row, bool category) const
{
    const QString source = transfersText(row, "sourceId");
    const QHash<QString, QString> &overrides = category ? m_categoryNameOverrides : m_itemNameOverrides;
    if (overrides.contains(source))
        return overrides.value(source);
    const QString destination = transfersText(row, "destinationName");
    return destination.isEmpty() ? transfersText(row, "name") : destination;
}

// Finds the previewed row behind a name conflict so that the view can offer a rename.
// CATEGORY_NAME_CONFLICT searches the categories and ITEM_NAME_CONFLICT the items; another code,
// no preview or an unknown source id gives nullopt.
std::optional<CatalogTransferRenameTarget> CatalogTransfersModel::renameTargetFor(const bj::object &conflict) const
{
    if (!m_preview)
        return std::nullopt;
    const QString code = transfersText(conflict, "code");
    const bool category = code == u"CATEGORY_NAME_CONFLICT";
    if (!category && code != u"ITEM_NAME_CONFLICT")
        return std::nullopt;
    const QString source = transfersText(conflict, "sourceId");
    const QList<bj::object> rows = category ? m_preview->categories() : m_preview->items();
    for (const bj::object &row : rows) {
        if (transfersText(row, "sourceId") == source)
            return CatalogTransferRenameTarget{row, category};
    }
    return std::nullopt;
}

// Asks the user outside run(), so m_busy is not set while the question is open and the model has
// to be tested again afterwards.
QCoro::Task<void> CatalogTransfersModel::rename(CatalogTransferRenameTarget target)
{
    if (m_busy || !current() || !m_ui)
        co_return;
    QPointer<CatalogTransfersModel> self(this);
    const QString source = transfersText(target.row, "sourceId");
    const QString initial = destinationName(target.row, target.category);
    QCoro::Task<std::optional<QString>> asking = m_ui->askName(
        transfersText(target.row, "name"), target.category ? QStringLiteral("Category name") : QStringLiteral("Item name"),
        initial);
    const std::optional<QString> name = co_await std::move(asking);
    if (!self || !current() || !name)
        co_return;
    (target.category ? m_categoryNameOverrides : m_itemNameOverrides).insert(source, *name);
    // The preview stays, so the user can settle several conflicts in turn, but the request does
    // not contain the new name, so check() must run again before execute().
    m_previewedRequest.reset();
    notify();
}

void CatalogTransfersModel::setResetInventoryTracking(bool value)
{
    chooseValue(m_resetInventoryTracking, value, true);
}

void CatalogTransfersModel::setReplaceExisting(bool value)
{
    chooseValue(m_replaceExisting, value, true);
}

QCoro::Task<void> CatalogTransfersModel::execute(bool retry)
{
    // Copied, so the request survives the wait for the user's answer even if the member is reset.
    // A retry sends the request the service had kept, not a new one with another requestId, and
    // skips the preview test and the question below.
    const std::optional<CatalogTransferRequest> chosen = retry ? m_pendingRequest : m_previewedRequest;
    if (!chosen || m_busy || !current())
        co_return;
    QPointer<CatalogTransfersModel> self(this);
    if (!retry) {
        if (!m_preview || !m_preview->canExecute())
            co_return;
        const bj::object body = chosen->body();
        // Read from the request and not from m_replaceExisting, so the question matches what will
        // be sent.
        const bj::value *replace = body.if_contains("replaceExisting");
        const bool replacing = replace && replace->is_bool() && replace->as_bool();
        if (chosen->operation() == u"MOVE" || replacing) {
            CatalogTransferConfirmation question;
            question.subtitle = routeSummary();
            if (chosen->operation() == u"MOVE") {
                question.kind = CatalogTransferConfirmation::Kind::move;
                question.title = QStringLiteral("Move this catalog?");
                question.text = QStringLiteral(
                    "New copies will be created at the destination and the originals will be archived. Order "
                    "history remains intact. Existing source carts and marketing links are not redirected.");
                question.primaryLabel = QStringLiteral("Confirm move");
            } else {
                // With 5 overrides to replace and 2 to clear, the text begins "5 destination
                // overrides will be replaced in full. 2 will be cleared".
                const qint64 replaced = m_preview ? m_preview->count("destinationOverrideCount") : 0;
                const qint64 cleared = m_preview ? m_preview->count("overridesToClear") : 0;
                question.kind = CatalogTransferConfirmation::Kind::replace;
                question.title = QStringLiteral("Replace destination settings?");
                question.text = QStringLiteral("%1 destination overrides will be replaced in full. %2 will be cleared to "
                                               "restore brand defaults. Source settings stay unchanged.")
                                    .arg(replaced)
                                    .arg(cleared);
                question.primaryLabel = QStringLiteral("Confirm replacement");
            }
            // Without a UI nobody can confirm, so a move or a replacement is not sent.
            if (!m_ui)
                co_return;
            QCoro::Task<bool> asking = m_ui->confirm(question);
            const bool confirmed = co_await std::move(asking);
            if (!confirmed || !self || !current())
                co_return;
        }
    }
    const CatalogTransferRequest request = *chosen;
    auto body = [self, request]() -> QCoro::Task<void> {
        QCoro::Task<void> executing = self->runExecution(request);
        co_await std::move(executing);
    };
    QCoro::Task<void> gated = run(body, transferring);
    co_await std::move(gated);
}

// Sends the request and brings the model in line with the outcome. On success the result is shown
// and the preview dropped; on a 409 the choices are refreshed from the server. Both paths then
// read the pending request again, and a failure is rethrown last so that run() shows it after the
// state is up to date.
QCoro::Task<void> CatalogTransfersModel::runExecution(CatalogTransferRequest request)
{
    QPointer<CatalogTransfersModel> self(this);
    CatalogTransferService *service = m_service;
    std::exception_ptr failure;
    // C++ forbids co_await inside a catch handler, so the handlers only note what happened and the
    // refresh and the pending lookup follow after them.
    bool conflict = false;
    try {
        QCoro::Task<CatalogTransferResult> executing = service->execute(request);
        CatalogTransferResult result = co_await std::move(executing);
        if (!self)
            co_return;
        QCoro::Task<QStringList> recentTask = service->recent();
        QStringList recent = co_await std::move(recentTask);
        if (self && current()) {
            m_result = std::move(result);
            m_recent = std::move(recent);
            m_pendingRequest.reset();
            invalidate();
        }
    } catch (const AdminApiException &error) {
        failure = std::current_exception();
        conflict = error.statusCode() == 409;
        // The server has refused this request, so it may not be sent again unchanged. Other
        // exceptions leave it in place.
        if (self && live())
            m_previewedRequest.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && conflict) {
        try {
            QCoro::Task<void> refreshing = refreshAfterConflict();
            co_await std::move(refreshing);
        } catch (...) {
            // The content panel shows its own failure state.
        }
    }
    if (!self)
        co_return;
    // What the service keeps decides between the resume view and the wizard.
    QCoro::Task<std::optional<CatalogTransferRequest>> pendingTask = service->pending();
    std::optional<CatalogTransferRequest> pending = co_await std::move(pendingTask);
    if (self && current())
        m_pendingRequest = std::move(pending);
    if (failure)
        std::rethrow_exception(failure);
}

// Reloads rows and destination lists after a conflict, then keeps only choices that still exist.
// Lists are fetched into locals first, so a failed fetch leaves the destination choices untouched.
// Preview and typed names go, because they describe the state before the conflict.
QCoro::Task<void> CatalogTransfersModel::refreshAfterConflict()
{
    QPointer<CatalogTransfersModel> self(this);
    QCoro::Task<void> rows = loadRows();
    co_await std::move(rows);
    if (!self)
        co_return;
    // Empty means not fetched, which differs from a fetched empty list: in settings mode, or
    // without a destination brand, the destination lists below are left alone.
    std::optional<QList<bj::object>> categories;
    QList<bj::object> subcategories;
    if (!m_settingsMode && m_destinationBrandId) {
        QCoro::Task<QList<bj::object>> fetch = m_service->categories(*m_destinationBrandId, true);
        QList<bj::object> fetched = co_await std::move(fetch);
        if (!self)
            co_return;
        // Refers to fetched, so it may only be used before that list is moved away below.
        const auto present = [&fetched](const std::optional<QString> &id) {
            return id && std::any_of(fetched.cbegin(), fetched.cend(), [&id](const bj::object &row) { return idOf(row) == *id; });
        };
        if (present(m_destinationCategoryId)) {
            QCoro::Task<QList<bj::object>> subFetch = m_service->subcategories(*m_destinationCategoryId);
            subcategories = co_await std::move(subFetch);
            if (!self)
                co_return;
        }
        categories = std::move(fetched);
    }
    if (!current())
        co_return;
    QSet<QString> ids;
    for (const bj::object &row : std::as_const(m_rows))
        ids.insert(idOf(row));
    // Removes selected ids that are no longer among the rows: with a, b and c selected and only a
    // and c loaded, a and c remain. Going on from the iterator that erase() returns keeps the loop
    // valid.
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        if (ids.contains(*it))
            ++it;
        else
            it = m_selected.erase(it);
    }
    m_preview.reset();
    m_previewedRequest.reset();
    m_itemNameOverrides.clear();
    m_categoryNameOverrides.clear();
    if (categories) {
        m_destinationCategories = *categories;
        // Dereferences id without a test, so callers check that it has a value first.
        const auto has = [](const QList<bj::object> &rows, const std::optional<QString> &id) {
            return std::any_of(rows.cbegin(), rows.cend(), [&id](const bj::object &row) { return idOf(row) == *id; });
        };
        if (m_destinationCategoryId && !has(m_destinationCategories, m_destinationCategoryId))
            m_destinationCategoryId.reset();
        m_destinationSubcategories = subcategories;
        if (m_destinationSubcategoryId && !has(m_destinationSubcategories, m_destinationSubcategoryId))
            m_destinationSubcategoryId.reset();
    }
    notify();
}

// Puts a past transfer's result on screen. The status loadingDetails, set by run(), is what makes
// view() answer resultLoading meanwhile. If the fetch fails, the earlier m_result stays.
QCoro::Task<void> CatalogTransfersModel::openRecent(QString transferId)
{
    QPointer<CatalogTransfersModel> self(this);
    auto body = [self, transferId]() -> QCoro::Task<void> {
        QTimer::singleShot(0, self.data(), [self] {
            if (self && self->live() && self->m_ui)
                self->m_ui->scrollToTop(false);
        });
        QCoro::Task<CatalogTransferResult> fetch = self->m_service->result(transferId);
        CatalogTransferResult result = co_await std::move(fetch);
        if (!self || !self->current())
            co_return;
        self->m_result = std::move(result);
    };
    QCoro::Task<void> gated = run(body, loadingDetails);
    co_await std::move(gated);
}

// Leaves the result and starts over with the same brands and branches: the selection is cleared
// and the source rows are loaded again.
QCoro::Task<void> CatalogTransfersModel::newTransfer()
{
    return runRowsReload([this] { m_result.reset(); });
}

// The order of the tests is the order of priority. A refused account hides everything, and a
// pending request comes before a result, so an unfinished transfer has to be dealt with before the
// wizard or any result is shown.
CatalogTransfersModel::View CatalogTransfersModel::view() const
{
    if (!allowed())
        return View::refused;
    if (!m_access) {
        // Without an error the page counts as loading even before start() has run; only a finished
        // load that left an error is a failure.
        if (m_busy || !m_error)
            return View::pageLoading;
        return View::loadFailed;
    }
    if (!m_access->enabled)
        return View::unavailable;
    if (m_pendingRequest)
        return View::resume;
    if (m_status == loadingDetails)
        return View::resultLoading;
    if (m_result)
        return View::result;
    return View::wizard;
}

QList<bj::object> CatalogTransfersModel::brands() const
{
    if (!m_access)
        return {};
    return m_settingsMode ? m_access->branchBrands : m_access->brands;
}

QList<bj::object> CatalogTransfersModel::branches() const
{
    QList<bj::object> out;
    if (!m_access || !m_sourceBrandId)
        return out;
    for (const bj::object &branch : m_access->branches) {
        // A branch names its brand either directly in brandId or in a nested brand object; the
        // nested id is read only when the direct one is missing or empty.
        QString brand = transfersText(branch, "brandId");
        if (brand.isEmpty()) {
            const bj::value *nested = branch.if_contains("brand");
            if (nested && nested->is_object())
                brand = transfersText(nested->as_object(), "id");
        }
        if (brand == *m_sourceBrandId)
            out.append(branch);
    }
    return out;
}

bool CatalogTransfersModel::sourceReady() const
{
    return m_sourceBrandId && (!m_settingsMode || m_sourceBranchId);
}

// Settings mode needs both branches. Otherwise a destination brand is enough for categories, while
// items also need a destination category; the subcategory is optional.
bool CatalogTransfersModel::destinationReady() const
{
    if (!m_sourceBrandId)
        return false;
    if (m_settingsMode)
        return m_sourceBranchId && m_destinationBranchId;
    if (!m_destinationBrandId)
        return false;
    return m_resourceType == u"CATEGORIES" || m_destinationCategoryId.has_value();
}

// Gives 0 while choices are missing, 1 once the destination is complete and 2 as soon as a preview
// exists, so dropping the preview steps the wizard back.
int CatalogTransfersModel::stepIndex() const
{
    if (m_preview)
        return 2;
    return destinationReady() ? 1 : 0;
}

QString CatalogTransfersModel::routeSummary() const
{
    if (m_settingsMode) {
        const QList<bj::object> list = branches();
        return nameIn(list, m_sourceBranchId) + QStringLiteral(" to ") + nameIn(list, m_destinationBranchId);
    }
    const QList<bj::object> list = brands();
    return nameIn(list, m_sourceBrandId) + QStringLiteral(" to ") + nameIn(list, m_destinationBrandId);
}

// Describes the pending request from its own body and not from the present choices, which may be
// empty or belong to another transfer.
QString CatalogTransfersModel::pendingSummary() const
{
    if (!m_pendingRequest)
        return {};
    const bj::object body = m_pendingRequest->body();
    const bj::value *ids = body.if_contains("ids");
    const qsizetype count = ids && ids->is_array() ? qsizetype(ids->as_array().size()) : 0;
    const bool settings = m_pendingRequest->branchSettings();
    const QList<bj::object> rows = m_access ? (settings ? m_access->branches : m_access->brands) : QList<bj::object>();
    const auto named = [&](std::string_view key) {
        const QString id = transfersText(body, key);
        return nameIn(rows, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    };
    // Three ids of type ITEMS from North to South give "3 items · North to South". The last three
    // texts go in through a single arg() call, so a name that contains something like %4 is not
    // taken for a placeholder.
    return QStringLiteral("%1 %2 · %3 to %4")
        .arg(count)
        .arg(transfersText(body, "resourceType").toLower(),
             named(settings ? "sourceBranchId" : "sourceBrandId"),
             named(settings ? "destinationBranchId" : "destinationBrandId"));
}

// Returns positions in m_rows and not the rows themselves, so a result holds only until the rows
// are replaced. A blank query gives all rows in loaded order. Otherwise the ranking is cached for
// the query text, so repeated calls while drawing do not score again.
QList<qsizetype> CatalogTransfersModel::visibleRows() const
{
    QList<qsizetype> out;
    const QString query = m_query.trimmed();
    if (query.isEmpty()) {
        out.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            out.append(i);
        return out;
    }
    if (m_ranked && m_ranked->first == m_query)
        return m_ranked->second;
    if (!m_searchIndex) {
        // Prepared once per loaded rows: a keystroke then compares the query with each
        // distinct text and word once.
        QList<QStringList> fields;
        QList<QStringList> exact;
        fields.reserve(m_rows.size());
        exact.reserve(m_rows.size());
        for (const bj::object &row : m_rows) {
            fields.append({transfersText(row, "name"), transfersText(row, "description"), transfersText(row, "categoryName")});
            // The id is handed over apart from the texts, in the list for exact matches.
            exact.append({idOf(row)});
        }
        m_searchIndex.emplace(fields, exact);
    }
    // One entry per row at the same position; a row without a score is left out.
    const QList<std::optional<int>> scores = m_searchIndex->score(m_query);
    QList<std::pair<int, qsizetype>> scored;
    for (qsizetype i = 0; i < scores.size(); ++i) {
        if (scores.at(i))
            scored.append({*scores.at(i), i});
    }
    // Lower scores come first and the stable sort keeps equal ones in loaded order: scores 2,
    // none, 0, 2 give the positions 2, 0, 3.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    out.reserve(scored.size());
    for (const auto &entry : std::as_const(scored))
        out.append(entry.second);
    m_ranked = std::make_pair(m_query, out);
    return out;
}

// Trims before measuring, so outer spaces do not count; a name of exactly nameLimit UTF-16 units
// is accepted. Empty or longer input gives nullopt.
std::optional<QString> CatalogTransfersModel::destinationNameFrom(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name.size() > nameLimit)
        return std::nullopt;
    return name;
}

QString CatalogTransfersModel::idOf(const bj::object &row)
{
    return transfersText(row, "id");
}

QString CatalogTransfersModel::nameOf(const bj::object &row)
{
    return transfersText(row, "name");
}

// A row counts as active unless it says false outright, so missing flags mean active. The key
// active is read only when isActive is missing or null: with isActive null and active false the
// row is inactive, with isActive true the other key is ignored.
bool CatalogTransfersModel::isActive(const bj::object &row)
{
    const bj::value *value = row.if_contains("isActive");
    if (!value || value->is_null())
        value = row.if_contains("active");
    return !(value && value->is_bool() && !value->as_bool());
}

// Gives "Not selected" both for no id and for an id that is not in the list, for example when the
// list has not been loaded.
QString CatalogTransfersModel::nameIn(const QList<bj::object> &rows, const std::optional<QString> &id)
{
    if (id) {
        for (const bj::object &row : rows) {
            if (idOf(row) == *id)
                return nameOf(row);
        }
    }
    return QStringLiteral("Not selected");
}

/*
 * Builds one HTTP request for each inventory operation and turns the JSON answer into model
 * records. Each public method fills an InventoryCall with verb, path, query, body and accepted
 * statuses, then hands it to inventoryRead with a reader for the answer, or to inventoryNoAnswer
 * when the answer is not used. Both go through inventorySend, which starts the authenticated
 * exchange, limits its time and announces successful writes. The readers run only after the send
 * has succeeded, so they deal with the shape of the answer and not with transport failures. No
 * state is kept between calls.
 */
#include "api/inventory_api_handler.h"
#include "api/admin_api_service.h"

#include "api/menu_write_events.h"
#include "utils/async/abort_scope.h"
#include "utils/async/with_timeout.h"
#include "utils/helper/local_time.h"

#include <QPair>
#include <QSet>

#include <functional>
#include <memory>

namespace {

constexpr QByteArrayView kInventoryBase = "/api/v1/admin/inventory";

// One inventory request as the sender takes it.
struct InventoryCall {
    // Passed on as the request's fallbackError, so each method words it for its own operation.
    QString failure;
    QString method;
    // Starts at the base path; the methods append fixed parts with lit() and caller-supplied
    // identifiers with id(), in URL order.
    ApiPath path{kInventoryBase};
    QString accessToken;
    // Stays empty for requests without a body, which is different from holding a JSON null.
    std::optional<bj::value> body;
    QList<QPair<QString, bj::value>> query; // null and blank values are left out
    // Assigning to this replaces the default rather than adding to it, so a method that also
    // accepts 201 or 204 has to list 200 again.
    QSet<int> statuses{200};
};

// Sets only what every request needs. Path, query, body and statuses keep their defaults until the
// calling method changes them.
InventoryCall inventoryCall(const char *method, QString accessToken, QString failure)
{
    InventoryCall call;
    call.method = QString::fromLatin1(method);
    call.accessToken = std::move(accessToken);
    call.failure = std::move(failure);
    return call;
}

// Turns an absent text into JSON null, which inventoryQuery then skips, so an optional filter can
// be listed among the query entries without a condition around it.
bj::value inventoryQueryText(const std::optional<QString> &text)
{
    return text ? jval(*text) : bj::value(nullptr);
}

// Values as their text form, trimmed: booleans "true"/"false", numbers in decimal.
FormQuery inventoryQuery(const QList<QPair<QString, bj::value>> &entries)
{
    FormQuery query;
    for (const auto &[name, value] : entries) {
        // Null marks a parameter that was not given; it has to be skipped before the value is
        // turned into text.
        if (value.is_null())
            continue;
        const QString text = jsonTextForm(value).trimmed();
        // Zero and false survive this test because their text is not blank: page 0 is sent as "0",
        // while a branch id of two spaces is dropped together with its name.
        if (!text.isEmpty())
            query.add(name, text);
    }
    return query;
}

// Shared sender behind all the methods of this handler. The call is taken by value so that it
// lives in the coroutine frame while the request is under way. Failures leave as exceptions, and
// the returned value may be empty even on success, which the readers have to allow for.
QCoro::Task<std::optional<bj::value>> inventorySend(InventoryCall call)
{
    // Decides both the time limit and whether the menu write event is raised. The comparison is
    // exact, so a method spelled in lower case would count as a write.
    const bool read = call.method == u"GET";
    AuthenticatedJsonRequest request;
    request.accessToken = call.accessToken;
    request.method = call.method;
    request.path = call.path;
    const FormQuery query = inventoryQuery(call.query);
    // The request's query is left unset when no parameter survived the filtering.
    if (!query.isEmpty())
        request.query = query;
    request.body = call.body;
    request.fallbackError = call.failure;
    request.successStatuses = call.statuses;

    // The exchange starts inside a scope of its own, so the limit can abort the open reply.
    const auto scope = std::make_shared<AbortScope>();
    // Held in an optional so that the task can be created inside the block below and still be
    // awaited after it. A QCoro task starts running when it is created, so that is the moment at
    // which the scope must be entered.
    std::optional<QCoro::Task<std::optional<bj::value>>> exchange;
    {
        // Ends with this block, before the co_await below suspends, so the scope is not left
        // entered while other code runs.
        const AbortScope::Enter entered(scope);
        exchange.emplace(AdminApiService::instance().sendAuthenticatedJson(std::move(request)));
    }
    AbortScope::takeOffered();
    const std::chrono::milliseconds limit = read ? InventoryApiHandler::readLimit : InventoryApiHandler::writeLimit;
    std::optional<bj::value> answer;
    try {
        // Covers the whole authenticated exchange, not just a single attempt inside it.
        auto limited = withTimeout(std::move(*exchange), limit, QStringLiteral("Request"));
        answer = co_await std::move(limited);
    } catch (const TimeoutError &) {
        // The timeout only ends the waiting here; aborting the scope is what stops the reply that
        // is still open. The exception then goes on, so the caller can tell a timeout from other
        // failures.
        scope->abort();
        throw;
    }
    // Reached only when nothing was thrown, so a failed or timed-out write raises no event. It
    // also comes before the reader runs, so a write is announced even if reading its answer then
    // throws.
    if (!read)
        MenuWriteEvents::instance().written();
    co_return answer;
}

// Sends the call and converts its answer. The answer stays in this coroutine's frame until the
// reader returns, so a reader may borrow from it while working, but its result must not point into
// it. The reader is taken by value so that it survives the suspension.
template<class T>
QCoro::Task<T> inventoryRead(InventoryCall call, std::function<T(const std::optional<bj::value> &)> reader)
{
    auto sending = inventorySend(std::move(call));
    const std::optional<bj::value> answer = co_await std::move(sending);
    co_return reader(answer);
}

// A missing answer becomes an empty object, so the record readers get an object to read instead of
// a special case.
bj::object inventoryAnswerMap(const std::optional<bj::value> &answer)
{
    return answer ? inventoryMap(&*answer) : bj::object();
}

// A bare array, or the array under `key` of an object, read in place: the rows borrow `answer`.
InventoryMaps inventoryList(const std::optional<bj::value> &answer, std::string_view key)
{
    // A successful exchange without a body gives no rows rather than an error.
    if (!answer)
        return {};
    // The key plays no part for a bare array: [a, b] and {"stock": [a, b]} read with the key
    // "stock" give the same rows.
    if (answer->is_array())
        return inventoryMaps(&*answer);
    const bj::object *map = answer->if_object();
    // The pointer is null when the answer is not an object or has no such key.
    return inventoryMaps(map ? map->if_contains(key) : nullptr);
}

// Makes the reader for a single record. The record type needs a static fromMap that accepts a JSON
// object.
template<class Record>
std::function<Record(const std::optional<bj::value> &)> inventoryRecordOf()
{
    return [](const std::optional<bj::value> &answer) { return Record::fromMap(inventoryAnswerMap(answer)); };
}

// Makes the reader for a list of records. The lambda keeps only a view of the key and runs after
// the exchange, so the key must outlive the call; the methods below pass string literals, which
// do.
template<class Record>
std::function<QList<Record>(const std::optional<bj::value> &)> inventoryListOf(std::string_view key)
{
    return [key](const std::optional<bj::value> &answer) {
        QList<Record> records;
        // The rows point into the answer held by inventoryRead, so the records are built here,
        // before that frame ends.
        for (const bj::object &map : inventoryList(answer, key))
            records.append(Record::fromMap(map));
        return records;
    };
}

// For calls whose answer is not used, such as a delete answered with 204. The send is still
// awaited, so its exceptions reach the caller and its event is raised.
QCoro::Task<void> inventoryNoAnswer(InventoryCall call)
{
    auto sending = inventorySend(std::move(call));
    co_await std::move(sending);
}

} // namespace

InventoryApiHandler &InventoryApiHandler::instance()
{
    static InventoryApiHandler handler;
    return handler;
}

// Like the other methods here, this is a plain function that returns the helper's task. An
// exception thrown while the call is being built therefore comes out of the call itself, not out
// of awaiting the task.
QCoro::Task<InventoryMetadata> InventoryApiHandler::fetchMetadata(QString accessToken)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load inventory metadata."));
    call.path.lit("metadata");
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryMetadata>());
}

QCoro::Task<InventoryBranchSettings> InventoryApiHandler::fetchBranchSettings(QString accessToken, QString branchId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load branch inventory settings."));
    call.path.lit("branches").id(branchId).lit("settings");
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryBranchSettings>());
}

// Uses the same path as fetchBranchSettings with another verb, and reads the answer as the same
// record, so the caller gets the settings as the back end returned them.
QCoro::Task<InventoryBranchSettings> InventoryApiHandler::updateBranchSettings(QString accessToken, bj::object body,
                                                                               QString branchId)
{
    InventoryCall call = inventoryCall("PUT", accessToken, QStringLiteral("Failed to update branch inventory settings."));
    call.path.lit("branches").id(branchId).lit("settings");
    call.body = std::move(body);
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryBranchSettings>());
}

QCoro::Task<QList<InventoryStockBalance>> InventoryApiHandler::fetchStock(QString accessToken, QString branchId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load branch stock."));
    call.path.lit("branches").id(branchId).lit("stock");
    return inventoryRead(std::move(call), inventoryListOf<InventoryStockBalance>("stock"));
}

// Addresses one ingredient in one branch through two ids in the path. The expected version travels
// in the body next to the new threshold, so the caller has to pass the version that belongs to the
// balance it is changing.
QCoro::Task<InventoryStockBalance> InventoryApiHandler::updateThreshold(QString accessToken, QString branchId,
                                                                        qint64 expectedVersion, QString ingredientId,
                                                                        double threshold)
{
    InventoryCall call = inventoryCall("PATCH", accessToken, QStringLiteral("Failed to update low-stock threshold."));
    call.path.lit("branches").id(branchId).lit("stock").id(ingredientId).lit("threshold");
    bj::object body;
    body["thresholdQuantity"] = threshold;
    body["expectedVersion"] = std::int64_t(expectedVersion);
    call.body = std::move(body);
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryStockBalance>());
}

QCoro::Task<InventoryMutationResult> InventoryApiHandler::createMovement(QString accessToken, bj::object body,
                                                                         QString branchId)
{
    InventoryCall call = inventoryCall("POST", accessToken, QStringLiteral("Failed to record stock movement."));
    call.path.lit("branches").id(branchId).lit("movements");
    call.body = std::move(body);
    // Without 201 in the set, an answer reporting a newly created record would not count as a
    // success.
    call.statuses = {200, 201};
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryMutationResult>());
}

QCoro::Task<InventoryMutationResult> InventoryApiHandler::createStockCount(QString accessToken, bj::object body,
                                                                           QString branchId)
{
    InventoryCall call = inventoryCall("POST", accessToken, QStringLiteral("Failed to reconcile stock count."));
    call.path.lit("branches").id(branchId).lit("stock-counts");
    call.body = std::move(body);
    call.statuses = {200, 201};
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryMutationResult>());
}

// The path names no branch, unlike those of movements and stock counts, so the body has to say
// which branches are involved.
QCoro::Task<InventoryMutationResult> InventoryApiHandler::createTransfer(QString accessToken, bj::object body)
{
    InventoryCall call = inventoryCall("POST", accessToken, QStringLiteral("Failed to transfer stock."));
    call.path.lit("transfers");
    call.body = std::move(body);
    call.statuses = {200, 201};
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryMutationResult>());
}

QCoro::Task<InventoryPage<InventoryLedgerEntry>> InventoryApiHandler::fetchLedger(QString accessToken,
                                                                                  QString branchId, qint64 page)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load stock ledger."));
    call.path.lit("branches").id(branchId).lit("ledger");
    // The page size is fixed at 50, so callers move through the ledger by changing the page alone.
    // The first request ends in page=0&size=50.
    call.query = {{QStringLiteral("page"), bj::value(std::int64_t(page))},
                  {QStringLiteral("size"), bj::value(std::int64_t(50))}};
    // The full std::function type is written out because inventoryRead deduces its result type
    // from it; a bare lambda would not match that parameter.
    std::function<InventoryPage<InventoryLedgerEntry>(const std::optional<bj::value> &)> reader =
        [](const std::optional<bj::value> &answer) {
            return InventoryPage<InventoryLedgerEntry>::fromMap(inventoryAnswerMap(answer),
                                                                &InventoryLedgerEntry::fromMap);
        };
    return inventoryRead(std::move(call), std::move(reader));
}

QCoro::Task<QList<InventoryAlert>> InventoryApiHandler::fetchAlerts(QString accessToken, QString branchId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load low-stock alerts."));
    call.path.lit("branches").id(branchId).lit("alerts");
    // Asks the back end for open alerts; inventoryQuery writes the boolean as "true".
    call.query = {{QStringLiteral("openOnly"), bj::value(true)}};
    return inventoryRead(std::move(call), inventoryListOf<InventoryAlert>("alerts"));
}

QCoro::Task<InventoryUsageReport> InventoryApiHandler::fetchUsage(QString accessToken, QString branchId,
                                                                  QDateTime from, QDateTime to)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load inventory usage."));
    call.path.lit("branches").id(branchId).lit("usage");
    call.query = {{QStringLiteral("from"), jval(LocalTime::toIso8601Utc(from))},
                  {QStringLiteral("to"), jval(LocalTime::toIso8601Utc(to))}};
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryUsageReport>());
}

// Makes one request with a limit of 200 and follows up with nothing by itself. A caller that wants
// later changes has to call again with a higher afterSequence.
QCoro::Task<InventorySyncChanges> InventoryApiHandler::fetchSyncChanges(QString accessToken, qint64 afterSequence,
                                                                        QString branchId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to sync current stock."));
    call.path.lit("branches").id(branchId).lit("sync").lit("changes");
    call.query = {{QStringLiteral("afterSequence"), bj::value(std::int64_t(afterSequence))},
                  {QStringLiteral("limit"), bj::value(std::int64_t(200))}};
    return inventoryRead(std::move(call), inventoryRecordOf<InventorySyncChanges>());
}

// Sends the mutations in list order under one device id, and an empty list still goes out as an
// empty array. The results may come as a bare array or under "results".
QCoro::Task<QList<InventoryMutationResult>> InventoryApiHandler::pushMutations(QString accessToken, QString deviceId,
                                                                               QList<bj::object> mutations)
{
    InventoryCall call = inventoryCall("POST", accessToken, QStringLiteral("Failed to sync offline inventory changes."));
    call.path.lit("sync").lit("mutations");
    bj::array list;
    list.reserve(std::size_t(mutations.size()));
    // The list is this call's own parameter, and the non-const loop detaches it from any shared
    // copy, so moving the objects out does not empty a list that the caller still holds.
    for (bj::object &mutation : mutations)
        list.push_back(std::move(mutation));
    bj::object body;
    body["deviceId"] = jstr(deviceId);
    body["mutations"] = std::move(list);
    call.body = std::move(body);
    return inventoryRead(std::move(call), inventoryListOf<InventoryMutationResult>("results"));
}

QCoro::Task<InventoryPage<InventoryIngredient>> InventoryApiHandler::fetchIngredients(QString accessToken,
                                                                                      QString branchId,
                                                                                      std::optional<QString> brandId,
                                                                                      qint64 page)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load ingredients."));
    call.path.lit("ingredients");
    // Without a brand, the null from inventoryQueryText is dropped and the request carries no
    // brandId at all, rather than a blank one.
    call.query = {{QStringLiteral("branchId"), jval(branchId)},
                  {QStringLiteral("brandId"), inventoryQueryText(brandId)},
                  {QStringLiteral("page"), bj::value(std::int64_t(page))},
                  {QStringLiteral("size"), bj::value(std::int64_t(50))}};
    std::function<InventoryPage<InventoryIngredient>(const std::optional<bj::value> &)> reader =
        [](const std::optional<bj::value> &answer) {
            // A bare array has no paging fields, so they are derived from the rows: three rows
            // give totalElements 3, size 3 and totalPages 1, and an empty array gives 0 for all
            // three.
            if (answer && answer->is_array()) {
                InventoryPage<InventoryIngredient> all;
                for (const bj::object &map : inventoryMaps(&*answer))
                    all.items.append(InventoryIngredient::fromMap(map));
                all.totalElements = all.items.size();
                all.size = all.items.size();
                all.totalPages = all.items.isEmpty() ? 0 : 1;
                return all;
            }
            return InventoryPage<InventoryIngredient>::fromMap(inventoryAnswerMap(answer),
                                                               &InventoryIngredient::fromMap);
        };
    return inventoryRead(std::move(call), std::move(reader));
}

// Ingredients hang below the inventory root and not below a branch, so the branch goes into the
// query here, as it does for updating and deleting.
QCoro::Task<InventoryIngredient> InventoryApiHandler::createIngredient(QString accessToken, bj::object body,
                                                                       QString branchId)
{
    InventoryCall call = inventoryCall("POST", accessToken, QStringLiteral("Failed to create ingredient."));
    call.path.lit("ingredients");
    call.query = {{QStringLiteral("branchId"), jval(branchId)}};
    call.body = std::move(body);
    call.statuses = {200, 201};
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryIngredient>());
}

QCoro::Task<InventoryIngredient> InventoryApiHandler::updateIngredient(QString accessToken, bj::object body,
                                                                       QString branchId, QString ingredientId)
{
    InventoryCall call = inventoryCall("PUT", accessToken, QStringLiteral("Failed to update ingredient."));
    call.path.lit("ingredients").id(ingredientId);
    call.query = {{QStringLiteral("branchId"), jval(branchId)}};
    call.body = std::move(body);
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryIngredient>());
}

QCoro::Task<void> InventoryApiHandler::deleteIngredient(QString accessToken, QString branchId, QString ingredientId,
                                                        bool force)
{
    InventoryCall call = inventoryCall("DELETE", accessToken, QStringLiteral("Failed to delete ingredient."));
    call.path.lit("ingredients").id(ingredientId);
    // The flag is sent only when set: true gives force=true, while false becomes null and leaves
    // the parameter out.
    call.query = {{QStringLiteral("branchId"), jval(branchId)},
                  {QStringLiteral("force"), force ? jval(QStringLiteral("true")) : bj::value(nullptr)}};
    call.statuses = {200, 204};
    return inventoryNoAnswer(std::move(call));
}

QCoro::Task<QList<InventoryRecipe>> InventoryApiHandler::fetchRecipes(QString accessToken, QString branchId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load inventory recipes."));
    call.path.lit("recipes");
    call.query = {{QStringLiteral("branchId"), jval(branchId)}};
    return inventoryRead(std::move(call), inventoryListOf<InventoryRecipe>("recipes"));
}

// Shares its path with saveRecipe and deleteRecipe except for the final "configuration" part.
QCoro::Task<InventoryRecipeConfiguration> InventoryApiHandler::fetchRecipeConfiguration(QString accessToken,
                                                                                        QString itemId)
{
    InventoryCall call = inventoryCall("GET", accessToken, QStringLiteral("Failed to load item recipe configuration."));
    call.path.lit("recipes").lit("items").id(itemId).lit("configuration");
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryRecipeConfiguration>());
}

QCoro::Task<InventoryRecipe> InventoryApiHandler::saveRecipe(QString accessToken, bj::object body, QString itemId)
{
    InventoryCall call = inventoryCall("PUT", accessToken, QStringLiteral("Failed to save item recipe."));
    call.path.lit("recipes").lit("items").id(itemId);
    call.body = std::move(body);
    return inventoryRead(std::move(call), inventoryRecordOf<InventoryRecipe>());
}

QCoro::Task<void> InventoryApiHandler::deleteRecipe(QString accessToken, QString itemId)
{
    InventoryCall call = inventoryCall("DELETE", accessToken, QStringLiteral("Failed to delete item recipe."));
    call.path.lit("recipes").lit("items").id(itemId);
    call.statuses = {200, 204};
    return inventoryNoAnswer(std::move(call));
}

// Returns the answer as a raw JSON object, empty when the exchange brought no body.
QCoro::Task<bj::object> InventoryApiHandler::updateItemTracking(QString accessToken, bool enabled, QString itemId)
{
    InventoryCall call = inventoryCall("PUT", accessToken, QStringLiteral("Failed to update inventory tracking."));
    call.path.lit("items").id(itemId).lit("tracking");
    bj::object body;
    body["inventoryTrackingEnabled"] = enabled;
    call.body = std::move(body);
    // Wrapped in a typed std::function so that inventoryRead can deduce its result type; the plain
    // function name would not do.
    std::function<bj::object(const std::optional<bj::value> &)> reader = inventoryAnswerMap;
    return inventoryRead(std::move(call), std::move(reader));
}

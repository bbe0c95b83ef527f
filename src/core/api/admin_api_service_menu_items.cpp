// Menu item reads (the cursor-paged sync and the page-numbered list) and writes.

#include "api/admin_api_service.h"

#include "models/admin_menu_sync.h"
#include "models/bulk_item_move_request.h"
#include "models/bulk_item_move_result.h"
#include "models/menu_item_write_payload.h"
#include "platform/clock.h"
#include "api/menu_endpoint_support.h"
#include "utils/helper/http_date.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/jwt_helper.h"
#include "utils/helper/local_time.h"
#include "utils/helper/uuid_helper.h"
#include "utils/ordered_map.h"

#include <QSet>

#include <cmath>

using namespace menu_endpoint;
using namespace std::chrono;

namespace {

// Reads and writes menu items. The sync merges pages of changed and deleted items into one result
// and hands back a cursor that a later call can pass as its checkpoint; the list read walks
// numbered pages and copes with several answer shapes; the writes check their ids before sending.
// Helpers without side effects do the reading of pages, ids and numbers, so the coroutines mainly
// hold the loops. State such as seen cursors and fingerprints lives inside one call, and broken
// sync answers end it with one of the fixed messages below.
const QString menuSyncFailure = QStringLiteral("Failed to load the complete menu.");
const QString invalidSnapshot = QStringLiteral("The server returned an invalid menu snapshot.");
const QString invalidSyncResponse = QStringLiteral("Invalid menu sync response.");
const QString invalidContinuation = QStringLiteral("Invalid menu continuation.");
const QString branchScopeRefusal = QStringLiteral("Branch scope requires a valid UUID branchId.");

ApiPath itemsPath()
{
    return ApiPath("/api/v1/menu/items");
}

// Leaves out an id that is missing or not a UUID, which widens the query instead of failing.
// fetchMenuItemsSync does not use it, because it refuses such a scope.
FormQuery scopeQuery(const AdminApiService::MenuScope &scope)
{
    FormQuery query;
    if (const auto branch = UuidHelper::uuidOrNull(scope.branchId))
        query.add(u"branchId", *branch);
    if (const auto brand = UuidHelper::uuidOrNull(scope.brandId))
        query.add(u"brandId", *brand);
    return query;
}

// A member in text form as identities use it: scalars as JSON writes them, containers as JSON.
QString textForm(const bj::value &v)
{
    // Null becomes an empty text, which the callers here treat like a value that was not given. A
    // number such as 42 becomes "42", so numeric and textual ids compare alike.
    if (v.is_null())
        return {};
    if (v.is_object() || v.is_array())
        return QString::fromUtf8(writeJson(v));
    return jsonTextForm(v);
}

// ---- Sync pages ------------------------------------------------------------------------

} // namespace

// Every item an object with a string "id" that is not blank; every deleted id a non-empty string.
AdminMenuSyncPage readMenuSyncPage(const bj::object &answer)
{
    // Builds the page completely before returning it. One bad entry throws, so the sync merges
    // either a whole page or nothing of it.
    AdminMenuSyncPage page;
    const bj::value *items = answer.if_contains("items");
    if (!items || !items->is_array())
        refuse(invalidSnapshot);
    for (const bj::value &item : items->as_array()) {
        const bj::object *object = item.if_object();
        const bj::value *id = object ? object->if_contains("id") : nullptr;
        // A missing id, a non-object entry and a numeric id all end here, since only strings are
        // accepted. Trimming serves the blank test alone.
        if (!id || !id->is_string() || qstr(id->as_string()).trimmed().isEmpty())
            refuse(invalidSnapshot);
        // The id is stored untrimmed, exactly as sent, because deletedItemIds are matched against
        // the same text later.
        page.items.append({qstr(id->as_string()), *object});
    }
    const bj::value *deleted = answer.if_contains("deletedItemIds");
    // A missing or null list means that nothing was deleted; a value of another type makes the
    // whole page invalid.
    if (deleted && !deleted->is_null()) {
        if (!deleted->is_array())
            refuse(invalidSnapshot);
        for (const bj::value &id : deleted->as_array()) {
            if (!id.is_string() || id.as_string().empty())
                refuse(invalidSnapshot);
            page.deletedIds.append(qstr(id.as_string()));
        }
    }
    return page;
}

namespace {

// The answer's "date" header minus the time the answer took, or nothing when it has no usable one.
std::optional<system_clock::time_point> serverReference(const HttpResponse &response,
                                                        system_clock::time_point requestStart,
                                                        system_clock::time_point arrival)
{
    const std::optional<sys_seconds> date = HttpDate::parse(response.header("date"));
    if (!date)
        return std::nullopt;
    // Only the length of the exchange comes from the local clock, so a wrong local time does not
    // matter. With a date of 12:00:10 and an exchange of 3 seconds the result is 12:00:07, roughly
    // when the request left in the server's time.
    return system_clock::time_point(*date) - (arrival - requestStart);
}

QDateTime utcDateTime(system_clock::time_point t)
{
    // The result is in UTC, and anything finer than a millisecond is cut off.
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count(), Qt::UTC);
}

// ---- Paged list ------------------------------------------------------------------------

bool isMetadataKey(std::string_view key)
{
    // One of these names is enough for an object to count as page metadata. nextMenuItemsPage
    // reads the same names, so a new one has to be added in both places.
    for (std::string_view k : {"last", "hasNext", "hasMore", "number", "page", "totalPages", "size", "limit"}) {
        if (key == k)
            return true;
    }
    return false;
}

bool hasMenuItemsPaginationMetadata(const bj::object &map)
{
    for (const auto &entry : map) {
        if (isMetadataKey(entry.key()))
            return true;
    }
    return false;
}

// The first object holding page metadata, from the answer down through "data" objects.
const bj::object *menuItemsPageMetadata(const bj::object &answer)
{
    // The outermost level with a known key wins. For {"data": {"number": 0, "totalPages": 3}} the
    // first level has none, so the inner object is returned. A "data" that is an array or missing
    // ends the walk with a null pointer.
    const bj::object *level = &answer;
    while (level) {
        if (hasMenuItemsPaginationMetadata(*level))
            return level;
        const bj::value *data = level->if_contains("data");
        level = data ? data->if_object() : nullptr;
    }
    return nullptr;
}

// Finds the items in the shapes the list endpoint may answer with: "content", then "items", then
// "data" as an array or as an object that is searched in the same way. An answer with none of them
// gives an empty list, not an error.
QList<bj::object> menuItemsFromPage(const bj::object &answer)
{
    const bj::value *list = answer.if_contains("content");
    // Only a missing or null "content" gives way to "items". If the value found is not an array,
    // the search goes on under "data".
    if (!list || list->is_null())
        list = answer.if_contains("items");
    if (list && list->is_array())
        return objectsOf(list->as_array());
    const bj::value *data = answer.if_contains("data");
    if (!data)
        return {};
    if (data->is_array())
        return objectsOf(data->as_array());
    if (data->is_object())
        return menuItemsFromPage(data->as_object());
    return {};
}

// The first non-null of "id", "itemId", "menuItemId" in text form, trimmed; "" when none.
QString menuItemId(const bj::object &item)
{
    // firstPresent works on a value, so the object is copied into one. The pointer it returns
    // leads into this copy, which must therefore live until the text has been taken.
    const bj::value holder(item);
    const bj::value *id = jsonread::firstPresent(&holder, {"id", "itemId", "menuItemId"});
    return id ? textForm(*id).trimmed() : QString();
}

// An item without an id is identified by its whole JSON text, so it still counts when two pages
// are compared.
QString menuItemIdentity(const bj::object &item)
{
    const QString id = menuItemId(item);
    return id.isEmpty() ? QString::fromUtf8(writeJson(item)) : id;
}

// Describes a page by its item count and the identities in order: items 7 and 9 give "2:7|9", an
// empty page "0:". fetchMenuItems uses it to notice a page it has already had.
QString menuItemsPageFingerprint(const QList<bj::object> &items)
{
    QStringList identities;
    identities.reserve(items.size());
    for (const bj::object &item : items)
        identities.append(menuItemIdentity(item));
    return QString::number(items.size()) + QLatin1Char(':') + identities.join(QLatin1Char('|'));
}

// Reads a page number that may arrive as an integer, a floating-point number or text. Whatever
// cannot be represented as a qint64 gives the fallback, including null, booleans, words and
// numbers that are too large.
qint64 menuItemsPageInt(const bj::value *value, qint64 fallback)
{
    if (value) {
        if (value->is_int64())
            return value->as_int64();
        // Values above the qint64 range would change sign or value in the conversion, so they
        // count as unreadable.
        if (value->is_uint64())
            return value->as_uint64() > quint64(std::numeric_limits<qint64>::max()) ? fallback
                                                                                    : qint64(value->as_uint64());
        if (value->is_double()) {
            // The fraction is cut off, so 3.9 reads as 3. The bound lies just below 2^63, about
            // 9.22e18, because converting a larger double to qint64 is undefined; infinity and NaN
            // fail the test before it.
            const double d = std::trunc(value->as_double());
            return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : fallback;
        }
    }
    QString text = value && !value->is_null() ? textForm(*value).trimmed() : QString();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    // The sign is taken off for the strict check only; the conversion below uses the text with its
    // minus. So "+5" reads as 5 and "-1" as -1.
    const QStringView digits = text.startsWith(QLatin1Char('-')) ? QStringView(text).mid(1) : QStringView(text);
    if (!jsonread::isStrictIntegerText(digits))
        return fallback;
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    return ok ? parsed : fallback;
}

// A null under the first key counts as missing. The result may be a null pointer or a JSON null
// from the second key, so callers have to test the type before using it.
const bj::value *presentOr(const bj::object &map, std::string_view key, std::string_view fallbackKey)
{
    const bj::value *v = map.if_contains(key);
    if (!v || v->is_null())
        v = map.if_contains(fallbackKey);
    return v;
}

// Works out the page to request next, or nothing when the list has ended. The signals are asked in
// a fixed order: an explicit end, the total number of pages, an explicit "there is more", and last
// the number of items received. An answer without metadata is taken as the only page.
std::optional<qint64> nextMenuItemsPage(const bj::object &answer, qint64 itemCount, qint64 requestedPage)
{
    const bj::object *meta = menuItemsPageMetadata(answer);
    if (!meta)
        return std::nullopt;
    if (const bj::value *last = meta->if_contains("last"); last && last->is_bool() && last->as_bool())
        return std::nullopt;
    const bj::value *hasNext = presentOr(*meta, "hasNext", "hasMore");
    if (hasNext && hasNext->is_bool() && !hasNext->as_bool())
        return std::nullopt;
    // The server's own page number is preferred; the requested one fills in when it is missing or
    // unreadable.
    const qint64 current = menuItemsPageInt(presentOr(*meta, "number", "page"), requestedPage);
    const qint64 total = menuItemsPageInt(meta->if_contains("totalPages"), -1);
    // The page after the largest number there is: no next page.
    const std::optional<qint64> next = checked::add(current, 1);
    // Page numbers start at 0. With a total of 3, page 1 leads to 2, and page 2 ends the list
    // because 3 is not below 3. A known total overrules a hasNext of true.
    if (total >= 0)
        return next && *next < total ? next : std::nullopt;
    if (hasNext && hasNext->is_bool() && hasNext->as_bool())
        return next;
    // With no better signal a full page suggests another one: 50 items at size 50 continue, 49
    // stop. If the last page happens to be full, this costs one more request, which then returns
    // nothing.
    const qint64 size = menuItemsPageInt(presentOr(*meta, "size", "limit"), 50);
    if (itemCount == 0 || itemCount < size)
        return std::nullopt;
    return requestedPage + 1;
}

// ---- Writes ----------------------------------------------------------------------------

// Checks and normalises "categoryId" and "branchId" of an item write map.
bj::object validateMenuItemPayload(bj::object payload, bool requireCategory)
{
    // Works on its own copy of the payload and returns it. A blank category is tolerated when
    // requireCategory is false and refused when it is true; a text such as "abc" is refused in
    // both cases.
    const QString categoryRefusal = QStringLiteral("categoryId must be a valid UUID before saving menu item.");
    const bj::value *rawCategory = payload.if_contains("categoryId");
    const bool categoryGiven = rawCategory && !rawCategory->is_null();
    // The text is copied out before the payload is edited, because writing or erasing a member may
    // invalidate rawCategory.
    const QString categoryText = categoryGiven ? textForm(*rawCategory) : QString();
    const std::optional<QString> category = categoryGiven ? UuidHelper::uuidOrNull(QStringView(categoryText)) : std::nullopt;
    if ((categoryGiven && !categoryText.trimmed().isEmpty() && !category) || (requireCategory && !category))
        refuse(categoryRefusal);
    // The checked form replaces what was given. Without a category the key is removed, so no null
    // or blank text is sent, and stable_erase keeps the other members in order.
    if (category)
        payload["categoryId"] = jval(*category);
    else
        payload.stable_erase("categoryId");

    // Looked up only now, after the category edit, since that edit may move the members. A missing
    // key stays missing, while a null or blank branch is sent as an explicit null.
    if (const bj::value *rawBranch = payload.if_contains("branchId")) {
        const bool branchGiven = !rawBranch->is_null();
        const QString branchText = branchGiven ? textForm(*rawBranch) : QString();
        const std::optional<QString> branch = UuidHelper::uuidOrNull(QStringView(branchText));
        if (branchGiven && !branchText.trimmed().isEmpty() && !branch)
            refuse(QStringLiteral("branchId must be a valid UUID when provided."));
        payload["branchId"] = branch ? jval(*branch) : bj::value(nullptr);
    }
    return payload;
}

// The item's image as given (when not empty), then the option images.
QList<UploadPart> itemUploadParts(const AdminApiService::MenuItemUpload &upload)
{
    // Returns a list even when there are no images, so the upload field of the request is set in
    // any case. This differs from the category uploads, where no image means no upload.
    QList<UploadPart> parts;
    if (upload.imageBytes && !upload.imageBytes->isEmpty())
        parts.append({"image", *upload.imageBytes, upload.imageFileName,
                      AdminApiService::multipartContentTypeForFileName(upload.imageFileName)});
    parts.append(AdminApiService::uploadParts(upload.optionImageFiles));
    return parts;
}

// Builds the body for both item flags. The branch is added only when the caller resolved one, so
// for other scopes the key is absent and not null.
bj::object flagBody(const char *flagKey, bool value, const QString &scope, const std::optional<QString> &branch)
{
    bj::object body;
    body[flagKey] = value;
    body["scope"] = jval(scope);
    if (branch)
        body["branchId"] = jval(*branch);
    return body;
}

} // namespace

// ---- Reads -----------------------------------------------------------------------------

QCoro::Task<AdminMenuSync> AdminMenuItemEndpoints::fetchMenuItemsSync(QString accessToken, MenuScope scope,
                                                                      std::optional<QString> checkpoint,
                                                                      MenuItemsPreview onPreview)
{
    // An id that is given but invalid is refused. Dropping it, as scopeQuery does, would read a
    // wider menu than the caller asked for and return it as if it were the requested one.
    const std::optional<QString> branch = UuidHelper::uuidOrNull(scope.branchId);
    const std::optional<QString> brand = UuidHelper::uuidOrNull(scope.brandId);
    if ((scope.branchId && !branch) || (scope.brandId && !brand))
        refuse(QStringLiteral("Invalid menu catalog scope."));

    // An id is in at most one of these two: adding an item takes it out of deleted, and deleting
    // it takes it out of items. Both collect over all pages and passes, so the last word on an id
    // counts.
    OrderedMap<QString, bj::object> items;
    OrderedSet<QString> deleted;
    // The local time is only a starting value. It stays in use when a single answer brings no
    // usable date header.
    system_clock::time_point reference = Clock::instance().now();
    bool full = false;
    std::optional<QString> passCheckpoint = checkpoint;
    std::optional<QString> resultCursor;

    // Hands over all items collected so far, not just those of the latest page.
    const auto preview = [&] {
        if (onPreview)
            onPreview(items.values());
    };

    // With a checkpoint one pass is enough. Without one, the first pass reads a snapshot and a
    // second asks for the changes since its syncUntil. A 409 throws away what was read and begins
    // again with the snapshot.
    for (;;) {
        // One pass.
        QSet<QString> usedCursors;
        // These belong to a single pass. A new pass begins at page 0 with its own cursors and its
        // own syncUntil, so nothing of the previous one may be carried over.
        std::optional<QString> cursor;
        std::optional<QString> passSyncUntil;
        std::optional<QString> passResult;
        bool restarted = false;
        for (int pageIndex = 0;; ++pageIndex) {
            // Stops a server that keeps sending new cursors, which the check for repeated cursors
            // could not notice.
            if (pageIndex >= menuSyncMaxPagesPerPass)
                refuse(invalidContinuation);
            // Taken immediately before sending, since serverReference subtracts the time from here
            // to the arrival.
            const system_clock::time_point requestStart = Clock::instance().now();
            FormQuery query;
            // The checkpoint goes with each page of the pass, also with those requested by cursor.
            if (passCheckpoint)
                query.add(u"cacheUpdatedAt", *passCheckpoint);
            if (branch)
                query.add(u"branchId", *branch);
            if (brand)
                query.add(u"brandId", *brand);
            query.add(u"size", u"50");
            // Only the first request of a pass names a page; after that the cursor alone says
            // where to go on.
            if (cursor)
                query.add(u"cursor", *cursor);
            else
                query.add(u"page", u"0");
            // A refused checkpoint (409) restarts the sync once from nothing.
            const EndpointRequest request{.path = itemsPath().lit("sync"),
                                          .query = query,
                                          .accepted = full ? QList<int>{200} : QList<int>{200, 409},
                                          .what = QStringLiteral("Loading the menu"),
                                          .failureText = menuSyncFailure,
                                          .limit = menuSyncPageLimit};
            const HttpResponse response = co_await send(accessToken, request);
            const system_clock::time_point arrival = Clock::instance().now();

            // Reachable only while full is false, since 409 is not in the accepted list after
            // that. A second 409 therefore cannot start another round.
            if (response.statusCode == 409) {
                // The checkpoint is no longer usable: start again from nothing.
                items.clear();
                deleted.clear();
                // The empty preview tells the caller to discard items shown earlier, as they
                // belong to the abandoned attempt.
                if (onPreview)
                    onPreview({});
                full = true;
                passCheckpoint.reset();
                restarted = true;
                break;
            }
            const bj::value decoded = jsonAnyOrThrow(response);
            if (!decoded.is_object())
                throw AdminApiException(QStringLiteral("Unexpected server response format."), response.statusCode);
            // The payload may be wrapped in one "data" object. The pointer leads into decoded,
            // which stays alive until the page has been handled.
            const bj::object *answer = &decoded.as_object();
            if (const bj::value *data = answer->if_contains("data"); data && data->is_object())
                answer = &data->as_object();

            const AdminMenuSyncPage page = readMenuSyncPage(*answer);
            // Items come before deletions, so an id that a page lists in both ends up deleted. In
            // the other direction, an item deleted by an earlier page and sent again later is back
            // in the result.
            for (const auto &[id, item] : page.items) {
                items.insert(id, item);
                deleted.remove(id);
            }
            for (const QString &id : page.deletedIds) {
                items.remove(id);
                deleted.remove(id);
                deleted.insert(id);
            }

            const bj::value *pagination = answer->if_contains("pagination");
            // A later page without "pagination" must not pass for a complete single answer.
            // Counting it as paged sends it into the checks below, which refuse it.
            const bool paged = (pagination && !pagination->is_null()) || pageIndex > 0;
            if (!paged) {
                // A single answer: its time comes from the server's clock.
                if (const auto server = serverReference(response, requestStart, arrival))
                    reference = *server;
                // Applies to the server's time and to the local one alike: 12:00:07 becomes
                // 12:00:05, so the reported time lies a little before the exchange. As passResult
                // stays empty, a single answer also ends the sync without a cursor.
                reference -= seconds{2};
                break;
            }

            const bj::value *hasNext = pagination && pagination->is_object() ? pagination->as_object().if_contains("hasNext")
                                                                             : nullptr;
            const bj::value *syncUntil = answer->if_contains("syncUntil");
            // Both values are needed on each page, not only on the last. syncUntil must also be
            // readable as a time, because it turns into the result's serverTime.
            if (!hasNext || !hasNext->is_bool() || !syncUntil || !syncUntil->is_string()
                || !LocalTime::parseIso8601(qstr(syncUntil->as_string())))
                refuse(invalidSyncResponse);
            const QString until = qstr(syncUntil->as_string());
            // All pages of a pass must name the same syncUntil. If page 0 says 10:00 and page 1
            // says 10:05, the pages do not describe one state and the sync fails.
            if (passSyncUntil && *passSyncUntil != until)
                refuse(invalidSyncResponse);
            // Only an explicit false is refused; an answer that does not mention the
            // configurations is accepted.
            if (const bj::value *included = answer->if_contains("configurationsIncluded");
                included && included->is_bool() && !included->as_bool())
                refuse(invalidSyncResponse);
            // Previews are shown only while a snapshot is read. With a checkpoint the collected
            // items are just the changes, which a caller could mistake for the whole menu.
            if (!passCheckpoint)
                preview();
            if (!hasNext->as_bool()) {
                passResult = until;
                break;
            }
            // pagination is known to be an object here, because hasNext was found in it. A cursor
            // already used in this pass is refused, since following it would read the same pages
            // again.
            const bj::value *next = pagination->as_object().if_contains("nextCursor");
            if (!next || !next->is_string() || next->as_string().empty()
                || usedCursors.contains(qstr(next->as_string())))
                refuse(invalidContinuation);
            passSyncUntil = until;
            cursor = qstr(next->as_string());
            usedCursors.insert(*cursor);
        }
        // Has to come before the result is taken, as an abandoned pass has none.
        if (restarted)
            continue;
        resultCursor = passResult;
        // True only after a paged snapshot. Setting passCheckpoint makes the condition false after
        // the next pass, so there is just one such round; its changes and deletions are merged
        // into the snapshot.
        if (!passCheckpoint && passResult) {
            // Catch up with what changed while the snapshot was being read.
            passCheckpoint = passResult;
            continue;
        }
        break;
    }

    // full tells that a 409 forced the restart. A first sync without a checkpoint leaves it false
    // unless that happens, so it does not mean "this is a snapshot".
    AdminMenuSync result;
    result.items = items.values();
    result.deletedIds = deleted.values();
    result.cursor = resultCursor;
    result.full = full;
    result.serverTime = utcDateTime(reference);
    // For a paged sync the time comes from syncUntil and replaces the one from reference, which
    // then plays no part.
    if (resultCursor) {
        // Checked when the page arrived; a time without a zone is this machine's wall time.
        if (const auto until = LocalTime::parseIso8601(*resultCursor)) {
            if (const auto instant = until->instant())
                result.serverTime = utcDateTime(system_clock::time_point(
                    duration_cast<system_clock::duration>(instant->time_since_epoch())));
            else
                result.serverTime = until->toDisplayDateTime().toUTC();
        }
    }
    co_return result;
}

// Collects the numbered pages into one list. Three things end the walk: no next page, a page
// already seen, and the page limit. Items are returned with those that have an id first and the
// others after them.
QCoro::Task<QList<bj::object>> AdminMenuItemEndpoints::fetchMenuItems(QString accessToken, MenuScope scope)
{
    // Items are kept by id, so one that moves to another page between two requests appears once,
    // with its latest content. Items without an id cannot be matched and are simply appended.
    OrderedMap<QString, bj::object> withId;
    QList<bj::object> withoutId;
    QSet<QString> fingerprints;
    // The header has no step, because the next number comes from the answer and may skip pages.
    // The limit applies to the page number.
    for (qint64 page = 0; page < menuItemsMaxPages;) {
        FormQuery query = scopeQuery(scope);
        query.add(u"includeConfigurations", u"true");
        query.add(u"page", QString::number(page));
        query.add(u"size", u"50");
        const EndpointRequest request{.path = itemsPath(),
                                      .query = query,
                                      .what = QStringLiteral("Loading menu items"),
                                      .failureText = QStringLiteral("Failed to load menu items.")};
        const HttpResponse response = co_await send(accessToken, request);
        const bj::value decoded = jsonAnyOrThrow(response);
        if (!decoded.is_object())
            throw AdminApiException(QStringLiteral("Unexpected server response format."), response.statusCode);
        const bj::object &answer = decoded.as_object();

        const QList<bj::object> pageItems = menuItemsFromPage(answer);
        // Compared before the items are added, so a repeated page contributes nothing. This
        // matters most for items without an id, which would otherwise be listed twice.
        const QString fingerprint = menuItemsPageFingerprint(pageItems);
        if (fingerprints.contains(fingerprint))
            break; // the server ignored the page number
        fingerprints.insert(fingerprint);
        for (const bj::object &item : pageItems) {
            const QString id = menuItemId(item);
            if (id.isEmpty())
                withoutId.append(item);
            else
                withId.insert(id, item);
        }
        const std::optional<qint64> next = nextMenuItemsPage(answer, pageItems.size(), page);
        // The number has to grow. If page 3 was requested and the answer claims to be page 0, the
        // next would be 1, and the loop would go round over the same pages.
        if (!next || *next <= page)
            break;
        page = *next;
    }
    QList<bj::object> all = withId.values();
    all.append(withoutId);
    co_return all;
}

// Reads the whole menu of one branch through the sync and keeps only the items. No checkpoint is
// passed, so the catch-up pass runs as well and its deletions are already applied.
QCoro::Task<QList<bj::object>> AdminMenuItemEndpoints::fetchMenuItemsSnapshot(QString accessToken, MenuScope scope)
{
    // Stricter than the sync itself, which also accepts a scope without a branch.
    if (!UuidHelper::isUuid(scope.branchId))
        refuse(QStringLiteral("A valid branch is required to load menu items."));
    QCoro::Task<AdminMenuSync> sync = fetchMenuItemsSync(accessToken, scope);
    AdminMenuSync result = co_await std::move(sync);
    co_return std::move(result.items);
}

QCoro::Task<bj::object> AdminMenuItemEndpoints::fetchMenuItemById(QString accessToken, MenuScope scope, QString itemId)
{
    // The scope only narrows the query; an invalid branch or brand id is left out and does not
    // stop the request.
    const EndpointRequest request{.path = itemsPath().id(itemId),
                                  .query = scopeQuery(scope),
                                  .what = QStringLiteral("Loading menu item details"),
                                  .failureText = QStringLiteral("Failed to load menu item details.")};
    co_return co_await sendForObject(accessToken, request);
}

// ---- Writes ----------------------------------------------------------------------------

QCoro::Task<bj::object> AdminMenuItemEndpoints::setItemFeatured(QString accessToken, MenuItemFlagInput input)
{
    // Whatever is not "BRANCH" after trimming and upper-casing becomes "TENANT". So " branch " is
    // a branch change, while an empty or unknown scope applies to the tenant.
    const QString scope = input.scope.trimmed().toUpper() == QLatin1String("BRANCH") ? QStringLiteral("BRANCH")
                                                                                     : QStringLiteral("TENANT");
    std::optional<QString> branch;
    if (scope == QLatin1String("BRANCH")) {
        branch = UuidHelper::uuidOrNull(input.branchId);
        if (!branch)
            refuse(branchScopeRefusal);
    }
    const EndpointRequest request{.method = "PUT",
                                  .path = itemsPath().id(input.itemId).lit("featured"),
                                  .body = bj::value(flagBody("isFeatured", input.value, scope, branch)),
                                  .what = QStringLiteral("Updating featured state"),
                                  .failureText = QStringLiteral("Failed to update featured state.")};
    co_return co_await sendForObject(accessToken, request);
}

// Takes the scope as it is, unlike setItemFeatured. The caller has to pass exactly "BRANCH" for
// the branch to be checked and sent; any other text goes into the body without a branchId.
QCoro::Task<bj::object> AdminMenuItemEndpoints::setItemAvailability(QString accessToken, MenuItemFlagInput input)
{
    std::optional<QString> branch;
    if (input.scope == QLatin1String("BRANCH")) {
        branch = UuidHelper::uuidOrNull(input.branchId);
        if (!branch)
            refuse(branchScopeRefusal);
    }
    const EndpointRequest request{.method = "PUT",
                                  .path = itemsPath().id(input.itemId).lit("availability"),
                                  .body = bj::value(flagBody("isAvailable", input.value, input.scope, branch)),
                                  .what = QStringLiteral("Updating availability"),
                                  .failureText = QStringLiteral("Failed to update availability.")};
    co_return co_await sendForObject(accessToken, request);
}

// Checks the category, the branch and all item ids before a request is built, so one bad id stops
// the complete order from being saved.
QCoro::Task<bj::object> AdminMenuItemEndpoints::replaceCategoryItemDisplayOrder(QString accessToken,
                                                                                std::optional<QString> branchId,
                                                                                QString categoryId, QStringList itemIds)
{
    const std::optional<QString> category = UuidHelper::uuidOrNull(QStringView(categoryId));
    if (!category)
        refuse(QStringLiteral("A valid category ID is required."));
    const std::optional<QString> branch = UuidHelper::uuidOrNull(branchId);
    if (!branch)
        refuse(branchScopeRefusal);
    bj::array ids;
    QSet<QString> seen;
    // A blank or malformed id is an error here, whereas bulkUpdateCategoryDisplayOrder drops blank
    // ones. Trimming comes before the repeat check, so the same id with and without a blank counts
    // as repeated.
    for (const QString &id : itemIds) {
        const QString trimmed = id.trimmed();
        if (!UuidHelper::isUuid(QStringView(trimmed)))
            refuse(QStringLiteral("Every ordered item needs a valid ID."));
        if (seen.contains(trimmed))
            refuse(QStringLiteral("Ordered item IDs must be unique."));
        seen.insert(trimmed);
        ids.push_back(jval(trimmed));
    }
    bj::object body;
    body["scope"] = "BRANCH";
    body["branchId"] = jval(*branch);
    body["itemIds"] = std::move(ids);

    // Uses the checked category id, not the raw parameter, which may still have blanks around it.
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/menu/categories").id(*category).lit("items/display-order"),
                                  .body = bj::value(std::move(body)),
                                  .what = QStringLiteral("Updating item order"),
                                  .failureText = QStringLiteral("Failed to update item order.")};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<BulkItemMoveResult> AdminMenuItemEndpoints::bulkMoveItems(QString accessToken, BulkItemMoveRequest request)
{
    // Carries status 400 although no request was made, so callers that look at the status see it
    // like a refusal by the server.
    if (const std::optional<QString> problem = request.validationError())
        throw AdminApiException(*problem, 400);

    // The tenant is the token's own; a tenant header could only ever disagree with it.
    HttpHeaders headers = authHeaders(accessToken);
    headers.remove(u"X-TenantID");
    headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // Not named request as elsewhere, because that is the parameter, which is needed again to
    // compare the answer.
    const EndpointRequest endpoint{.method = "PUT",
                                   .path = itemsPath().lit("bulk-move"),
                                   .body = bj::value(request.toJson()),
                                   .what = QStringLiteral("Moving items"),
                                   .failureText = QStringLiteral("Unable to move the selected items."),
                                   .headers = headers};
    const HttpResponse response = co_await send(accessToken, endpoint);
    BulkItemMoveResult result = BulkItemMoveResult::fromJson(jsonOrThrow(response));

    const QString tenant = JwtHelper::tenantIdFromJwt(accessToken);
    // The counts must add up: for 3 requested items, 2 moved and 1 unchanged with 3 entries is
    // accepted, 2 moved and none unchanged is not. If the token yields no tenant id, the tenant
    // comparison is skipped.
    bool accepted = (tenant.isEmpty() || result.tenantId == tenant)
        && result.requestedItemCount == request.itemIds.size()
        && result.items.size() == request.itemIds.size()
        && result.requestedItemCount == result.movedItemCount + result.unchangedItemCount;
    // The entries must name the requested items in the same order. Access by index is in range
    // because accepted is still true only if both lists have the same length.
    for (qsizetype i = 0; accepted && i < result.items.size(); ++i)
        accepted = result.items.at(i).itemId == request.itemIds.at(i);
    // Thrown after the server has already answered with success, so the move may well have taken
    // place. That is why the message asks for a refresh and not for another attempt.
    if (!accepted)
        throw ItemMoveFormatError(QStringLiteral("Invalid item move confirmation. Refresh the menu to check placement."));
    co_return result;
}

QCoro::Task<void> AdminMenuItemEndpoints::deleteMenuItem(QString accessToken, QString itemId)
{
    // Only 204 counts as success; the answer's content is not looked at.
    const EndpointRequest request{.method = "DELETE",
                                  .path = itemsPath().id(itemId),
                                  .accepted = {204},
                                  .what = QStringLiteral("Deleting menu item"),
                                  .failureText = QStringLiteral("Failed to delete menu item.")};
    co_await send(accessToken, request);
}

QCoro::Task<bj::object> AdminMenuItemEndpoints::createMenuItemMultipart(QString accessToken, MenuItemUpload upload)
{
    // Creating needs a valid category, hence the true. This throws before the image parts are put
    // together.
    bj::object payload = validateMenuItemPayload(menuItemWritePayload(upload.item), true);
    const EndpointRequest request{.method = "POST",
                                  .path = itemsPath(),
                                  .body = bj::value(std::move(payload)),
                                  .accepted = {201, 200},
                                  .failureText = QStringLiteral("Failed to create menu item."),
                                  .upload = itemUploadParts(upload)};
    co_return co_await sendForObject(accessToken, request);
}

QCoro::Task<bj::object> AdminMenuItemEndpoints::updateMenuItemMultipart(QString accessToken, QString itemId, MenuItemUpload upload)
{
    // An update may do without a category: the key is then left out of the body. A category that
    // is given and not blank still has to be a valid UUID.
    bj::object payload = validateMenuItemPayload(menuItemWritePayload(upload.item), false);
    const EndpointRequest request{.method = "PUT",
                                  .path = itemsPath().id(itemId),
                                  .body = bj::value(std::move(payload)),
                                  .failureText = QStringLiteral("Failed to update menu item."),
                                  .upload = itemUploadParts(upload)};
    co_return co_await sendForObject(accessToken, request);
}

// Saves the values in which one branch differs from the item itself. Branch and item are both part
// of the path, so each must be a valid UUID.
QCoro::Task<bj::object> AdminMenuItemEndpoints::upsertBranchItemOverride(QString accessToken, BranchItemOverrideInput input)
{
    const std::optional<QString> branch = UuidHelper::uuidOrNull(QStringView(input.branchId));
    if (!branch)
        refuse(QStringLiteral("Please select a valid branch before saving this item."));
    const std::optional<QString> item = UuidHelper::uuidOrNull(QStringView(input.itemId));
    if (!item)
        refuse(QStringLiteral("Item id must be a valid UUID."));
    // Null fields are removed first and only then is the body tested, so a set of nothing but
    // nulls is refused. An image alone does not count as a field to update.
    bj::object body = stripNullJsonMap(menuItemWritePayload(input.fields));
    if (body.empty())
        refuse(QStringLiteral("No branch item fields to update."));

    // Stays unset without image bytes, so the request then has no upload. The content type is
    // fixed here, while itemUploadParts derives it from the file name.
    std::optional<QList<UploadPart>> upload;
    if (input.imageBytes && !input.imageBytes->isEmpty())
        upload = QList<UploadPart>{{"image", *input.imageBytes, input.imageFileName, "application/octet-stream"}};
    const EndpointRequest request{.method = "PUT",
                                  .path = ApiPath("/api/v1/menu/branches").id(*branch).lit("items").id(*item).lit("override"),
                                  .body = bj::value(std::move(body)),
                                  .accepted = {200, 201},
                                  .what = QStringLiteral("Updating branch item override"),
                                  .failureText = QStringLiteral("Failed to update branch item override."),
                                  .upload = upload};
    co_return co_await sendForObject(accessToken, request);
}

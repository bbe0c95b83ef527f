/*
 * Holds one entry per scope key and answers loads from memory, from the saved file or by a fetch.
 * A load first restores a new entry from its file, then hands out a copy of a valid list, perhaps
 * with a refresh behind it, or waits for startRefresh, which runs refreshLoop inside
 * guardedRefresh. An entry is valid while its syncedGeneration equals its generation: invalidation
 * raises the second, and a finished pass copies it to the first. Entries can be dropped,
 * invalidated or interrupted during a wait, so the coroutines test for this again when they
 * resume.
 */
#include "services/admin_menu_catalog_store.h"

#include "platform/clock.h"
#include "utils/async/outcome.h"
#include "utils/async/shared_result.h"
#include "utils/discount_boundaries.h"
#include "utils/helper/local_time.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace std::chrono;
using Instant = system_clock::time_point;

QString AdminMenuScope::key() const
{
    // A JSON array keeps the parts apart whatever characters they contain, and null differs from
    // an empty text: brand b1 without a branch ends in "b1",null]. The key names the file and is
    // stored inside it, so a change of order or form leaves existing files unused.
    bj::array parts;
    parts.emplace_back(jval(apiBase));
    parts.emplace_back(jval(tenantId));
    parts.emplace_back(jval(identity));
    parts.emplace_back(brandId ? jval(*brandId) : bj::value(nullptr));
    parts.emplace_back(branchId ? jval(*branchId) : bj::value(nullptr));
    return QString::fromUtf8(writeJson(parts));
}

namespace {

const char *const catalogSyncingChanged = "The menu session changed while syncing.";
const char *const catalogSavingChanged = "The menu session changed while saving cache.";
const char *const catalogLoadingChanged = "The menu session changed while loading cache.";

// One-shot signal that abandons a refresh waiting for the network.
struct CatalogInterrupt {
    bool fired = false;
    // Weak, so a race that is over is not kept alive, with its result, by the interrupt.
    std::vector<std::weak_ptr<async_detail::Outcome<AdminMenuSync>>> races;

    void fire()
    {
        // Set before the waiters are woken, because they resume inside setError and must see that
        // no further pass may start.
        fired = true;
        std::vector<std::weak_ptr<async_detail::Outcome<AdminMenuSync>>> waiting;
        // The list is emptied first, so code that resumes during the walk cannot alter the vector
        // being walked.
        waiting.swap(races);
        for (const auto &weak : waiting) {
            if (auto race = weak.lock())
                race->setError(std::make_exception_ptr(AdminMenuRefreshInterrupted()));
        }
    }
};

Instant catalogNow()
{
    return Clock::instance().now();
}

QString catalogIsoText(Instant instant)
{
    return LocalTime::toIso8601Utc(time_point_cast<microseconds>(instant));
}

std::optional<QString> catalogItemId(const bj::object &item)
{
    // Only a text counts as an id; a number gives none, and refreshLoop and restore then refuse
    // the data.
    const bj::value *id = item.if_contains("id");
    if (!id || !id->is_string())
        return std::nullopt;
    return qstr(id->as_string());
}

// The held list with a delta applied: deleted ids leave, a changed item keeps its place, a new
// one goes to the end (a later duplicate replaces an earlier one). `changed` tells whether the
// content differs from the held list; key order inside an item is no difference.
QList<bj::object> catalogMergeDelta(QList<bj::object> held, QList<bj::object> items, const QStringList &deletedIds,
                                    bool *changed)
{
    // Example: held a, b, c with b deleted and c, d received. Place 1 is marked, c is replaced at
    // place 2, d is added at place 3, and the result is a, c, d.
    QHash<QString, qsizetype> index;
    index.reserve(held.size() + items.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (const std::optional<QString> id = catalogItemId(held[i]))
            index.insert(*id, i);
    }
    // Deletions are only marked at first, since taking items out now would shift the places stored
    // in `index`.
    std::vector<bool> removed(std::size_t(held.size()), false);
    for (const QString &id : deletedIds) {
        const auto found = index.constFind(id);
        if (found == index.constEnd())
            continue;
        removed[std::size_t(*found)] = true;
        // Once out of the index, an id that is both deleted and sent in the same delta is treated
        // as new and goes to the end.
        index.erase(found);
        *changed = true;
    }
    for (bj::object &item : items) {
        // Read without a test: refreshLoop has already refused results with an item that has no
        // text id.
        const QString id = *catalogItemId(item);
        const auto found = index.constFind(id);
        if (found != index.constEnd()) {
            bj::object &current = held[*found];
            if (!(current == item)) {
                current = std::move(item);
                *changed = true;
            }
        } else {
            index.insert(id, held.size());
            held.append(std::move(item));
            // Keeps the marks as long as the list, which the last loop relies on when it reads
            // them by place.
            removed.push_back(false);
            *changed = true;
        }
    }
    if (std::find(removed.begin(), removed.end(), true) == removed.end())
        return held;
    QList<bj::object> kept;
    kept.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (!removed[std::size_t(i)])
            kept.append(std::move(held[i]));
    }
    return kept;
}

// A complete list: items in order of first appearance, a later duplicate in the earlier place.
QList<bj::object> catalogMergeFull(QList<bj::object> items, const std::optional<QList<bj::object>> &held, bool *changed)
{
    QHash<QString, qsizetype> index;
    index.reserve(items.size());
    QList<bj::object> next;
    next.reserve(items.size());
    for (bj::object &item : items) {
        const QString id = *catalogItemId(item);
        const auto found = index.constFind(id);
        if (found != index.constEnd()) {
            // Received a1, b1, a2, where both a's share an id, this gives a2, b1.
            next[*found] = std::move(item);
        } else {
            index.insert(id, next.size());
            next.append(std::move(item));
        }
    }
    if (held) {
        *changed = held->size() != next.size();
        // Compared place by place, so the same items in another order count as a change. Without a
        // held list `changed` keeps the value the caller gave it.
        for (qsizetype i = 0; !*changed && i < next.size(); ++i)
            *changed = !(held->at(i) == next.at(i));
    }
    return next;
}

} // namespace

// The state behind the store, held by shared pointer. The coroutines are static and take it by
// value, so one still running keeps it alive after the store is destroyed.
struct AdminMenuCatalogStore::Core : std::enable_shared_from_this<Core> {
    // What is known of one scope. An invalidated entry keeps its items for comparison with the
    // next list, but load does not hand them out.
    struct Entry {
        std::optional<QList<bj::object>> items;
        std::vector<Instant> boundaries; // of `items`, sorted
        // Where the next delta starts; without one the next pass asks for the complete list.
        std::optional<QString> cursor;
        // Time of the last finished pass of either kind, while fullAt counts complete lists only;
        // fullAt is therefore never later than checkedAt.
        std::optional<Instant> checkedAt;
        std::optional<Instant> fullAt;
        // The refresh under way and its interrupt are set and cleared together.
        std::shared_ptr<SharedResult<void>> pending;
        std::shared_ptr<CatalogInterrupt> interrupt;
        std::shared_ptr<SharedResult<void>> restoring;
        bool restored = false;
        // The items came from the file and no pass has finished since, so load refreshes them
        // behind the answer however recent their times are.
        bool fromDisk = false;
        // Set when a refresh starts, whether or not it succeeds, so that failing background
        // refreshes are not repeated on every load.
        std::optional<Instant> lastAttemptAt;
        qint64 generation = 0;
        // Starts below `generation`, so a new entry is not valid until a pass or a restore has
        // finished.
        qint64 syncedGeneration = -1;

        void setItems(QList<bj::object> list)
        {
            // The boundaries must always match the items, so lists are put in place through this
            // method.
            boundaries.clear();
            for (const bj::object &item : list) {
                discountBoundaries(item, [this](DiscountInstant at) {
                    boundaries.push_back(at);
                    return true;
                });
            }
            std::sort(boundaries.begin(), boundaries.end());
            items = std::move(list);
        }
        // Some discount starts or ends after the last full list and not after now.
        bool boundaryPassed(Instant now) const
        {
            if (!fullAt)
                return false;
            // The first boundary after the full list decides. With a full list at 10:00 and
            // boundaries at 9:00 and 10:30, the answer is no at 10:20 and yes from 10:30 on.
            auto next = std::upper_bound(boundaries.begin(), boundaries.end(), *fullAt);
            return next != boundaries.end() && *next <= now;
        }
        bool isValid() const { return syncedGeneration == generation; }
    };
    using EntryPtr = std::shared_ptr<Entry>;

    Fetch fetch;
    ChangeCallback onChanged;
    std::shared_ptr<AdminMenuCatalogPersistence> persistence;
    ErrorSink errorSink;
    AccessDeniedTest isAccessDenied;
    QHash<QString, EntryPtr> entries;
    qint64 generation = 0;

    // Compares the entry itself and not just the key: after clear() a new load may have put
    // another entry under the same key.
    bool holds(const QString &key, const EntryPtr &entry) const { return entries.value(key) == entry; }

    void sink(std::exception_ptr error) const
    {
        if (errorSink)
            errorSink(error);
    }

    static QCoro::Task<QList<bj::object>> load(std::shared_ptr<Core> core, AdminMenuScope scope, QString token,
                                               LoadOptions options);
    static QCoro::Task<void> restore(std::shared_ptr<Core> core, EntryPtr entry, QString key);
    static QCoro::Task<void> startRefresh(std::shared_ptr<Core> core, AdminMenuScope scope, QString token, EntryPtr entry);
    static QCoro::Task<void> guardedRefresh(std::shared_ptr<Core> core, AdminMenuScope scope, QString token,
                                            EntryPtr entry, std::shared_ptr<SharedResult<void>> pending,
                                            std::shared_ptr<CatalogInterrupt> interrupt);
    static QCoro::Task<void> refreshLoop(std::shared_ptr<Core> core, AdminMenuScope scope, QString token, EntryPtr entry,
                                         std::shared_ptr<CatalogInterrupt> interrupt);
    static QCoro::Task<void> toSink(std::shared_ptr<Core> core, QCoro::Task<void> task);
};

namespace {

QCoro::Task<void> catalogSettleRace(QCoro::Task<AdminMenuSync> fetch, std::shared_ptr<async_detail::Outcome<AdminMenuSync>> race)
{
    // Nothing awaits this task, so both outcomes have to go into the race; an error that escaped
    // here would reach nobody.
    try {
        AdminMenuSync result = co_await std::move(fetch);
        race->setValue(std::move(result));
    } catch (...) {
        race->setError(std::current_exception());
    }
}

// The fetch or the interrupt, whichever ends first; the loser's outcome is dropped.
QCoro::Task<AdminMenuSync> catalogRaceInterrupt(QCoro::Task<AdminMenuSync> fetch, std::shared_ptr<CatalogInterrupt> interrupt)
{
    if (interrupt->fired)
        throw AdminMenuRefreshInterrupted();
    auto race = std::make_shared<async_detail::Outcome<AdminMenuSync>>();
    interrupt->races.push_back(race);
    // Started and not awaited: it runs on by itself, and an interrupt can end the wait below while
    // the request is still open.
    catalogSettleRace(std::move(fetch), race);
    co_return co_await async_detail::waitMove(race);
}

} // namespace

QCoro::Task<void> AdminMenuCatalogStore::Core::toSink(std::shared_ptr<Core> core, QCoro::Task<void> task)
{
    // For tasks that nobody awaits: their failure is reported to the sink and does not get lost.
    try {
        co_await std::move(task);
    } catch (...) {
        core->sink(std::current_exception());
    }
}

QCoro::Task<QList<bj::object>> AdminMenuCatalogStore::Core::load(std::shared_ptr<Core> core, AdminMenuScope scope,
                                                                 QString token, LoadOptions options)
{
    const QString key = scope.key();
    EntryPtr entry = core->entries.value(key);
    if (!entry) {
        entry = std::make_shared<Entry>();
        core->entries.insert(key, entry);
    }

    if (!entry->restored) {
        // Loads that arrive while the file is being read share this one read.
        if (!entry->restoring)
            entry->restoring = std::make_shared<SharedResult<void>>();
        std::shared_ptr<SharedResult<void>> restoring = entry->restoring;
        SharedResult<void>::Start start = [core, entry, key]() { return restore(core, entry, key); };
        QCoro::Task<void> restoreTask = restoring->run(std::move(start));
        co_await std::move(restoreTask);
        // clear() may have dropped the entry during the read; going on would fill an entry that no
        // one can find any more.
        if (!core->holds(key, entry))
            throw AdminMenuCatalogStateError(catalogLoadingChanged);
    }

    const Instant now = catalogNow();
    // Makes the entry invalid, so this load waits and the next pass is a full one. An entry that
    // is already invalid is left alone: its next pass is full anyway, and raising it again would
    // make a running refresh start over.
    if ((options.fullRefresh || entry->boundaryPassed(now)) && entry->isValid())
        ++entry->generation;

    if (!options.forceRefresh && !options.fullRefresh && entry->items && entry->isValid()) {
        const bool fresh = entry->checkedAt && now - *entry->checkedAt < freshFor && entry->fullAt
            && now - *entry->fullAt < fullSyncInterval;
        // The held list is returned at once, and a refresh runs behind it if the list is old or
        // came from the file. The last attempt must lie at least freshFor back, which also spaces
        // out retries after a failure.
        if ((entry->fromDisk || !fresh) && (!entry->lastAttemptAt || now - *entry->lastAttemptAt >= freshFor)) {
            QCoro::Task<void> background = startRefresh(core, scope, token, entry);
            toSink(core, std::move(background));
        }
        co_return QList<bj::object>(*entry->items);
    }

    QCoro::Task<void> refreshing = startRefresh(core, scope, token, entry);
    co_await std::move(refreshing);
    if (!core->holds(key, entry))
        throw AdminMenuCatalogStateError(catalogSyncingChanged);
    if (entry->isValid() && entry->items)
        co_return QList<bj::object>(*entry->items);
    // The entry was invalidated between the end of the refresh and this line. The default options
    // suffice, since an invalid entry is fetched again anyway.
    QCoro::Task<QList<bj::object>> again = load(core, scope, token, LoadOptions{});
    co_return co_await std::move(again);
}

QCoro::Task<void> AdminMenuCatalogStore::Core::startRefresh(std::shared_ptr<Core> core, AdminMenuScope scope, QString token,
                                                            EntryPtr entry)
{
    std::shared_ptr<SharedResult<void>> pending = entry->pending;
    // While a refresh is running, a new call reuses its result and its interrupt. Otherwise new
    // objects are made, so that guardedRefresh can tell its own refresh from a later one.
    if (!pending || !pending->isRunning()) {
        entry->lastAttemptAt = catalogNow();
        entry->interrupt = std::make_shared<CatalogInterrupt>();
        entry->pending = std::make_shared<SharedResult<void>>();
        pending = entry->pending;
    }
    std::shared_ptr<CatalogInterrupt> interrupt = entry->interrupt;
    SharedResult<void>::Start start = [core, scope, token, entry, pending, interrupt]() {
        return guardedRefresh(core, scope, token, entry, pending, interrupt);
    };
    QCoro::Task<void> shared = pending->run(std::move(start));
    co_await std::move(shared);
}

QCoro::Task<void> AdminMenuCatalogStore::Core::guardedRefresh(std::shared_ptr<Core> core, AdminMenuScope scope, QString token,
                                                              EntryPtr entry, std::shared_ptr<SharedResult<void>> pending,
                                                              std::shared_ptr<CatalogInterrupt> interrupt)
{
    const QString key = scope.key();
    std::exception_ptr error;
    try {
        QCoro::Task<void> loop = refreshLoop(core, scope, token, entry, interrupt);
        co_await std::move(loop);
    } catch (...) {
        // Kept for later, because co_await is not allowed inside a catch handler and the file
        // still has to be removed.
        error = std::current_exception();
    }
    // After an interrupt, or once the entry has been dropped, the error no longer speaks for this
    // entry and must not wipe it.
    if (error && !interrupt->fired && core->holds(key, entry) && core->isAccessDenied && core->isAccessDenied(error)) {
        // The caller lost access to this scope: nothing of it may stay, in memory or on disk.
        const bool hadItems = entry->items.has_value();
        entry->items.reset();
        entry->boundaries.clear();
        entry->cursor.reset();
        entry->checkedAt.reset();
        entry->fullAt.reset();
        // Generations start at 0 and only rise, so -1 makes the entry invalid and the next load
        // has to fetch.
        entry->syncedGeneration = -1;
        try {
            QCoro::Task<void> removing = core->persistence->remove(key);
            co_await std::move(removing);
        } catch (...) {
            core->sink(std::current_exception());
        }
        // Told only if there was something to lose, and only if the entry is still held after the
        // wait for the file.
        if (hadItems && core->holds(key, entry) && core->onChanged)
            core->onChanged(scope);
    }
    // An interrupt may have detached this refresh and a later one may have taken its place; that
    // one's objects must stay.
    if (entry->pending == pending) {
        entry->pending.reset();
        entry->interrupt.reset();
    }
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> AdminMenuCatalogStore::Core::refreshLoop(std::shared_ptr<Core> core, AdminMenuScope scope, QString token,
                                                           EntryPtr entry, std::shared_ptr<CatalogInterrupt> interrupt)
{
    const QString key = scope.key();
    while (!interrupt->fired) {
        // Remembered for the whole pass. If it has moved on after the fetch or after the save, the
        // loop goes round again.
        const qint64 generation = entry->generation;
        const Instant now = catalogNow();
        // A delta needs a list, a cursor and a recent full list of the present generation, with no
        // discount boundary passed since. If one of these is missing, no cursor is sent and the
        // complete list is asked for.
        const bool passFull = !entry->items || !entry->cursor || !entry->fullAt || entry->boundaryPassed(now)
            || generation != entry->syncedGeneration || now - *entry->fullAt >= fullSyncInterval;
        const std::optional<QString> cursor = passFull ? std::nullopt : entry->cursor;
        if (!core->fetch)
            co_return; // the store is gone
        QCoro::Task<AdminMenuSync> fetching = core->fetch(scope, token, cursor);
        QCoro::Task<AdminMenuSync> raced = catalogRaceInterrupt(std::move(fetching), interrupt);
        AdminMenuSync result = co_await std::move(raced);
        if (interrupt->fired)
            throw AdminMenuRefreshInterrupted();
        if (!core->holds(key, entry))
            throw AdminMenuCatalogStateError(catalogSyncingChanged);
        if (entry->generation != generation)
            continue; // invalidated meanwhile: the next pass is a full one

        // Ids are checked before anything is taken from the entry.
        for (const bj::object &item : result.items) {
            if (!catalogItemId(item))
                throw AdminMenuCatalogStateError("A menu sync item has no text id.");
        }
        const bool held = entry->items.has_value();
        bool changed = false;
        // A server may answer a cursor with a complete list, which then replaces the held one. A
        // delta takes the held list out of the entry; nothing waits before setItems puts the
        // result back, so no load sees it empty.
        QList<bj::object> next = passFull || result.full ? catalogMergeFull(std::move(result.items), entry->items, &changed)
                                                         : catalogMergeDelta(std::move(*entry->items), std::move(result.items),
                                                                             result.deletedIds, &changed);
        // A first list is no change, as nothing was held to compare it with.
        changed = changed && held;

        entry->setItems(std::move(next));
        // The server's cursor comes first. A full result without one leaves no cursor, so the next
        // pass is full again; for other results the server's own time serves as the starting
        // point.
        if (result.cursor)
            entry->cursor = result.cursor;
        else if (result.full)
            entry->cursor.reset();
        else
            entry->cursor = LocalTime::toIso8601Utc(result.serverTime.toUTC());
        entry->checkedAt = catalogNow();
        // Set to the same instant as checkedAt, which keeps the order of the two that restore
        // insists on. On a delta it stays as it was, and passFull has made sure that it exists.
        if (passFull || result.full)
            entry->fullAt = entry->checkedAt;
        entry->syncedGeneration = generation;
        entry->fromDisk = false;

        bj::object head;
        head["version"] = 1;
        head["scope"] = jval(key);
        bj::object tail;
        tail["cursor"] = entry->cursor ? jval(*entry->cursor) : bj::value(nullptr);
        tail["checkedAt"] = jval(catalogIsoText(*entry->checkedAt));
        tail["fullAt"] = jval(catalogIsoText(*entry->fullAt));
        AdminMenuCatalogPersistence::Document document{std::move(head), *entry->items, std::move(tail)};
        // A failed save is only reported: the list in memory is good and the load still succeeds.
        try {
            QCoro::Task<void> writing = core->persistence->write(key, std::move(document));
            co_await std::move(writing);
        } catch (...) {
            core->sink(std::current_exception());
        }
        if (!core->holds(key, entry))
            throw AdminMenuCatalogStateError(catalogSavingChanged);
        if (interrupt->fired)
            throw AdminMenuRefreshInterrupted();
        // An invalidation during the save leaves this list outdated, so the loop makes another
        // pass and reports nothing yet.
        if (entry->generation == generation) {
            if (changed) {
                std::weak_ptr<Core> weakCore = core;
                // Reported from the event loop, when this refresh is over, so a listener that
                // loads again does not join it. The store may have gone or been cleared or
                // interrupted by then, hence the second look.
                QTimer::singleShot(0, [weakCore, entry, interrupt, scope, key] {
                    std::shared_ptr<Core> alive = weakCore.lock();
                    if (alive && !interrupt->fired && alive->holds(key, entry) && alive->onChanged)
                        alive->onChanged(scope);
                });
            }
            co_return;
        }
    }
    throw AdminMenuRefreshInterrupted();
}

QCoro::Task<void> AdminMenuCatalogStore::Core::restore(std::shared_ptr<Core> core, EntryPtr entry, QString key)
{
    // invalidateAll and clearSavedCatalogs raise this number, so a text read while the files were
    // being dropped is not used.
    const qint64 storeGeneration = core->generation;
    try {
        QCoro::Task<std::optional<bj::object>> reading = core->persistence->read(key);
        std::optional<bj::object> file = co_await std::move(reading);
        if (file && core->generation == storeGeneration && core->holds(key, entry)) {
            const auto invalid = [](const char *why) { return std::runtime_error(why); };
            const bj::value *version = file->if_contains("version");
            if (!version || !version->is_number() || jsonTextForm(*version) != QLatin1String("1"))
                throw invalid("Unknown menu cache version.");
            const bj::value *scopeText = file->if_contains("scope");
            // The file name is only a hash of the key, so the key written inside has to match as
            // well.
            if (!scopeText || !scopeText->is_string() || qstr(scopeText->as_string()) != key)
                throw invalid("The menu cache file belongs to another scope.");
            const bj::value *checkedText = file->if_contains("checkedAt");
            const bj::value *fullText = file->if_contains("fullAt");
            const std::optional<Instant> checkedAt = checkedText && checkedText->is_string()
                ? parseCatalogInstant(qstr(checkedText->as_string()))
                : std::nullopt;
            const std::optional<Instant> fullAt = fullText && fullText->is_string()
                ? parseCatalogInstant(qstr(fullText->as_string()))
                : std::nullopt;
            if (!checkedAt || !fullAt)
                throw invalid("The menu cache file has no sync times.");
            const Instant now = catalogNow();
            // Refused when too old, when dated further ahead than the allowed clock difference, or
            // when the full list would be later than the last check.
            if (*checkedAt < now - maxFileAge || *checkedAt > now + maxFileClockSkew || *fullAt > *checkedAt)
                throw invalid("The menu cache file is out of date.");
            bj::value *itemsValue = file->if_contains("items");
            if (!itemsValue || !itemsValue->is_array())
                throw invalid("The menu cache file has no item list.");
            QSet<QString> ids;
            ids.reserve(qsizetype(itemsValue->as_array().size()));
            for (const bj::value &item : itemsValue->as_array()) {
                if (!item.is_object())
                    throw invalid("The menu cache file has no item list.");
                const std::optional<QString> id = catalogItemId(item.as_object());
                // One missing, empty or repeated id rejects the whole file, because deltas find
                // their items by id.
                if (!id || id->isEmpty() || ids.contains(*id))
                    throw invalid("Invalid cached menu item.");
                ids.insert(*id);
            }
            const bj::value *cursorValue = file->if_contains("cursor");
            // The member must be present: null stands for a list saved without a cursor, and a
            // text must read as an instant.
            if (!cursorValue
                || !(cursorValue->is_null()
                     || (cursorValue->is_string() && parseCatalogInstant(qstr(cursorValue->as_string())))))
                throw invalid("The menu cache file has an unreadable cursor.");
            QList<bj::object> items;
            items.reserve(qsizetype(itemsValue->as_array().size()));
            for (bj::value &item : itemsValue->as_array())
                items.append(std::move(item.as_object()));
            // Reached only after all the checks above, so a rejected file leaves the entry empty
            // and the load goes on to fetch.
            entry->setItems(std::move(items));
            entry->cursor = cursorValue->is_null() ? std::nullopt : std::optional<QString>(qstr(cursorValue->as_string()));
            entry->checkedAt = checkedAt;
            entry->fullAt = fullAt;
            // Makes the restored list valid, so load can answer with it at once while fromDisk
            // brings a refresh behind it.
            entry->syncedGeneration = entry->generation;
            entry->fromDisk = true;
        }
    } catch (...) {
        core->sink(std::current_exception());
    }
    // Set after a failure too: an entry tries its file once, and a bad one is not read again on
    // every load.
    entry->restored = true;
}

AdminMenuCatalogStore::AdminMenuCatalogStore(Fetch fetch, ChangeCallback onChanged,
                                             std::shared_ptr<AdminMenuCatalogPersistence> persistence, ErrorSink errorSink,
                                             AccessDeniedTest isAccessDenied)
    : m_core(std::make_shared<Core>())
{
    m_core->fetch = std::move(fetch);
    m_core->onChanged = std::move(onChanged);
    m_core->persistence = std::move(persistence);
    m_core->errorSink = std::move(errorSink);
    m_core->isAccessDenied = std::move(isAccessDenied);
}

// A refresh still running holds the core after the store is gone; it must not call back into
// the owner that gave these functions.
AdminMenuCatalogStore::~AdminMenuCatalogStore()
{
    m_core->fetch = nullptr;
    m_core->onChanged = nullptr;
    m_core->errorSink = nullptr;
    m_core->isAccessDenied = nullptr;
}

QCoro::Task<QList<bj::object>> AdminMenuCatalogStore::load(AdminMenuScope scope, QString accessToken, LoadOptions options)
{
    return Core::load(m_core, std::move(scope), std::move(accessToken), options);
}

void AdminMenuCatalogStore::invalidateAll()
{
    // Raises the store's number against restores under way and each entry's number against loads
    // and refreshes. The entries stay, so the next full list can be compared with the old one and
    // reported if it differs.
    ++m_core->generation;
    for (const Core::EntryPtr &entry : std::as_const(m_core->entries))
        ++entry->generation;
    QCoro::Task<void> clearing = m_core->persistence->clear();
    // The deletion is asked for before this returns but not awaited; a failure goes to the sink.
    Core::toSink(m_core, std::move(clearing));
}

QCoro::Task<void> AdminMenuCatalogStore::clearSavedCatalogs()
{
    // Only the files are dropped; the lists in memory stay valid and are still handed out.
    ++m_core->generation;
    return m_core->persistence->clear();
}

void AdminMenuCatalogStore::clear()
{
    // Refreshes still running fail at their next holds() test, and a later load makes a new entry
    // and reads the file again.
    m_core->entries.clear();
}

void AdminMenuCatalogStore::interruptPendingRequests()
{
    std::vector<std::shared_ptr<CatalogInterrupt>> firing;
    for (const Core::EntryPtr &entry : std::as_const(m_core->entries)) {
        if (!entry->interrupt)
            continue;
        firing.push_back(entry->interrupt);
        // Detached before firing, so a load made by a resumed waiter starts a new refresh and does
        // not join the one being abandoned. The items and their validity are left as they are.
        entry->interrupt.reset();
        entry->pending.reset();
    }
    // Fired after the walk: waiters resume inside fire() and may load again.
    for (const std::shared_ptr<CatalogInterrupt> &interrupt : firing)
        interrupt->fire();
}

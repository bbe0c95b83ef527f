/*
 * Keeps order bodies that still have to reach the server as one JSON array under a single key of
 * the preferences store, and holds the rules for repairing bodies and reading the server's
 * replies. Appending and settling both read the whole array, change it and write it back, so they
 * run as steps of one write queue. Bodies are told apart by their trimmed "sourceOrderRef", which
 * the in-flight marks, the duplicate check and settling share. A replay's answer is first matched
 * to the bodies sent; the accepted references it yields are in the form that settling takes to
 * drop those bodies.
 */
#include "screen_models/walk_in/walk_in_order_queue.h"

#include "platform/preferences_store.h"
#include "screen_models/walk_in/walk_in_catalog.h"
#include "utils/json/stored_json.h"

namespace walkin {

namespace {

QString walkInQueueText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key));
}

// Ids of the options in the item's groups of one kind, in menu order. They are trimmed and blank
// ones skipped, so a caller has to compare them with trimmed ids.
QStringList walkInQueueOptionIds(const WalkInMenuItem &item, WalkInOptionGroupKind kind)
{
    QStringList ids;
    for (const WalkInOptionGroup &group : item.optionGroups) {
        if (group.kind != kind)
            continue;
        for (const WalkInOption &option : group.options) {
            const QString id = option.id.trimmed();
            if (!id.isEmpty())
                ids.append(id);
        }
    }
    return ids;
}

} // namespace

WalkInOrderQueue &WalkInOrderQueue::instance()
{
    static WalkInOrderQueue queue;
    return queue;
}

// A null store brings back the shared PreferencesStore, because store() chooses on each call.
void WalkInOrderQueue::setStore(PreferencesStore *store)
{
    m_store = store;
}

// Clears only the in-flight marks; the stored bodies stay.
void WalkInOrderQueue::resetForTesting()
{
    m_inFlight.clear();
}

PreferencesStore &WalkInOrderQueue::store() const
{
    return m_store ? *m_store : PreferencesStore::instance();
}

QString WalkInOrderQueue::referenceOf(const bj::object &body)
{
    return walkInQueueText(body, "sourceOrderRef").trimmed();
}

// Missing, blank or unparsable text and JSON that is not an array all count as an empty queue.
// Elements that are not objects are dropped, the rest keep their order.
QList<bj::object> WalkInOrderQueue::decode(const std::optional<QString> &stored)
{
    if (!stored || stored->trimmed().isEmpty())
        return {};
    const std::optional<bj::value> parsed = parseJson(stored->toUtf8());
    if (!parsed || !parsed->is_array())
        return {};
    QList<bj::object> bodies;
    for (const bj::value &element : parsed->get_array()) {
        if (element.is_object())
            bodies.append(element.get_object());
    }
    return bodies;
}

QCoro::Task<QList<bj::object>> WalkInOrderQueue::read()
{
    QCoro::Task<std::optional<QString>> reading = store().getString(storageKey);
    const std::optional<QString> stored = co_await std::move(reading);
    co_return decode(stored);
}

// Counts the stored bodies that are not being sent at the moment. The marks are looked up after
// the read, so one set while the read was waiting is respected.
QCoro::Task<int> WalkInOrderQueue::pendingCount()
{
    QCoro::Task<QList<bj::object>> reading = read();
    const QList<bj::object> bodies = co_await std::move(reading);
    int count = 0;
    for (const bj::object &body : bodies) {
        if (!isInFlight(referenceOf(body)))
            ++count;
    }
    co_return count;
}

QCoro::Task<void> WalkInOrderQueue::write(QList<bj::object> bodies)
{
    // An empty queue is stored as no key at all, which decode() reads back as an empty list.
    if (bodies.isEmpty()) {
        QCoro::Task<void> removing = store().remove(storageKey);
        co_await std::move(removing);
        co_return;
    }
    bj::array list;
    list.reserve(std::size_t(bodies.size()));
    for (bj::object &body : bodies)
        list.emplace_back(std::move(body));
    const QString text = storedJsonText(storageKey, list);
    QCoro::Task<void> writing = store().setString(storageKey, text);
    co_await std::move(writing);
}

QCoro::Task<void> WalkInOrderQueue::append(bj::object body)
{
    // The step holds its own copy of the body, since it may run after this call has suspended.
    // Going through m_writes matters: two overlapping read-and-write rounds would both start from
    // the same list, and the later write would lose the other's change.
    SerialWriteQueue::Step step = [this, body] { return appendStep(body); };
    QCoro::Task<void> queued = m_writes.enqueue(std::move(step));
    co_await std::move(queued);
}

QCoro::Task<void> WalkInOrderQueue::appendStep(bj::object body)
{
    QCoro::Task<QList<bj::object>> reading = read();
    QList<bj::object> bodies = co_await std::move(reading);
    const QString reference = referenceOf(body);
    for (const bj::object &stored : std::as_const(bodies)) {
        // A reference already stored leaves the queue as it is, even if the new body differs;
        // settle() is the way to replace one. Bodies without a reference can't be compared and are
        // appended every time.
        if (!reference.isEmpty() && referenceOf(stored) == reference)
            co_return;
    }
    bodies.append(std::move(body));
    QCoro::Task<void> writing = write(std::move(bodies));
    co_await std::move(writing);
}

QCoro::Task<void> WalkInOrderQueue::settle(QSet<QString> accepted, QHash<QString, bj::object> repaired)
{
    SerialWriteQueue::Step step = [this, accepted, repaired] { return settleStep(accepted, repaired); };
    QCoro::Task<void> queued = m_writes.enqueue(std::move(step));
    co_await std::move(queued);
}

// Reads the queue anew instead of taking the caller's list, so bodies appended during a send are
// kept. A reference in both arguments is removed, since acceptance is tested first. With A, B and
// C stored, A accepted and B repaired, the new B and then C remain.
QCoro::Task<void> WalkInOrderQueue::settleStep(QSet<QString> accepted, QHash<QString, bj::object> repaired)
{
    QCoro::Task<QList<bj::object>> reading = read();
    const QList<bj::object> bodies = co_await std::move(reading);
    QList<bj::object> kept;
    kept.reserve(bodies.size());
    bool changed = false;
    for (const bj::object &body : bodies) {
        const QString reference = referenceOf(body);
        if (accepted.contains(reference)) {
            changed = true;
            continue;
        }
        const auto better = repaired.constFind(reference);
        if (better != repaired.cend() && *better != body) {
            kept.append(*better);
            changed = true;
        } else {
            kept.append(body);
        }
    }
    // Skips the write when nothing was accepted and each repaired body equals the stored one.
    if (!changed)
        co_return;
    QCoro::Task<void> writing = write(std::move(kept));
    co_await std::move(writing);
}

// Marks are counted, so overlapping sends of one order each hold their own: after two marks and
// one release the order is still in flight. Each mark needs one releaseInFlight(), or
// pendingCount() goes on leaving the order out.
void WalkInOrderQueue::markInFlight(const QString &reference)
{
    ++m_inFlight[reference];
}

void WalkInOrderQueue::releaseInFlight(const QString &reference)
{
    // Looked up with find() because operator[] would insert an entry for an unknown reference.
    // Releasing one that was never marked does nothing.
    const auto found = m_inFlight.find(reference);
    if (found == m_inFlight.end())
        return;
    if (--*found <= 0)
        m_inFlight.erase(found);
}

bool sameStringList(const QStringList &a, const QStringList &b)
{
    return a == b;
}

// Fills in a missing redemption type and moves a variation id listed among the add-ons to its own
// field. With variations v1 and v2 and add-on a1, an item listing v1 and a1 without a variationId
// ends with variationId v1 and only a1 listed. The body passed in is never altered; if nothing
// needs repair, an equal copy comes back.
bj::object normalizeDineInOrderPayload(
    const bj::object &body, const std::function<std::optional<WalkInMenuItem>(const QString &)> &menuItemById)
{
    const bj::value *itemsValue = body.if_contains("items");
    if (!itemsValue || !itemsValue->is_array())
        return body;
    bool anyChanged = false;
    bj::array items;
    items.reserve(itemsValue->get_array().size());
    for (const bj::value &element : itemsValue->get_array()) {
        if (!element.is_object()) {
            // Elements that are not objects pass through, so the items keep their number and
            // order.
            items.push_back(element);
            continue;
        }
        bj::object item = element.get_object();
        bool changed = false;
        if (walkInQueueText(item, "redemptionType").trimmed().isEmpty()) {
            item["redemptionType"] = "REGULAR";
            changed = true;
        }
        const std::optional<WalkInMenuItem> menuItem = menuItemById(walkInQueueText(item, "itemId"));
        // Ids are checked only against a known menu item with option groups. Without one, every
        // listed id would look foreign and be removed.
        if (menuItem && !menuItem->optionGroups.isEmpty()) {
            const QStringList variationIds = walkInQueueOptionIds(*menuItem, WalkInOptionGroupKind::variation);
            const QStringList addOnIds = walkInQueueOptionIds(*menuItem, WalkInOptionGroupKind::addOn);
            if (const bj::array *listed = jsonread::asArray(item.if_contains("addOnModifierIds"))) {
                QStringList listedIds;
                for (const bj::value &id : *listed) {
                    const QString text = jsonread::text(&id).trimmed();
                    if (!text.isEmpty())
                        listedIds.append(text);
                }
                QStringList kept;
                for (const QString &id : std::as_const(listedIds)) {
                    if (addOnIds.contains(id))
                        kept.append(id);
                }
                // Both lists are trimmed, so spaces around an id alone do not count as a change.
                if (!sameStringList(kept, listedIds)) {
                    bj::array ids;
                    for (const QString &id : std::as_const(kept))
                        ids.push_back(jval(id));
                    item["addOnModifierIds"] = std::move(ids);
                    changed = true;
                }
                if (walkInQueueText(item, "variationId").trimmed().isEmpty()) {
                    // Searches the full list, not the kept one, from which variation ids are
                    // already gone. The first match wins, and a variationId that is already set is
                    // never replaced.
                    for (const QString &id : std::as_const(listedIds)) {
                        if (variationIds.contains(id)) {
                            item["variationId"] = jval(id);
                            changed = true;
                            break;
                        }
                    }
                }
            }
        }
        anyChanged = anyChanged || changed;
        items.emplace_back(std::move(item));
    }
    if (!anyChanged)
        return body;
    bj::object repaired = body;
    repaired["items"] = std::move(items);
    return repaired;
}

// Accepts both answer shapes: the order nested under "order", or the answer itself as the order.
bj::object returnedOrder(const bj::object &answer)
{
    if (const bj::object *order = jsonread::asObject(answer.if_contains("order")))
        return *order;
    return answer;
}

// The cashier's message when the server's saved type differs from the expected one. None when the
// types agree or the answer has no recognisable type, as there is then nothing to compare.
std::optional<QString> orderTypeMismatch(const bj::object &answer, WalkInOrderType expected)
{
    const bj::object order = returnedOrder(answer);
    const std::optional<WalkInOrderType> saved = orderTypeTryFromApi(order.if_contains("orderType"));
    if (!saved || *saved == expected)
        return std::nullopt;
    const QString number = walkInQueueText(order, "orderNumber").trimmed();
    const QString which = number.isEmpty() ? QStringLiteral("the order") : QStringLiteral("order #") + number;
    return QStringLiteral("The server saved ") + which + QStringLiteral(" as ") + orderTypeInfo(*saved).label
        + QStringLiteral(", not ") + orderTypeInfo(expected).label
        + QStringLiteral(". Do not submit it again. Check History; the backend order-type handling needs "
                         "correction.");
}

// Pairs each sent body with its result, first by reference and then by position, and sorts it into
// accepted or staying. The first of "results", "items" and "data" that is present decides; if it
// is not an array, every body stays.
WalkInReplayOutcome matchReplayResults(const QList<bj::object> &sent, const bj::object &answer)
{
    const bj::value *found = answer.if_contains("results");
    if (!found)
        found = answer.if_contains("items");
    if (!found)
        found = answer.if_contains("data");
    const bj::array *results = jsonread::asArray(found);
    QHash<QString, bj::object> byReference;
    if (results) {
        for (const bj::value &result : *results) {
            if (!result.is_object())
                continue;
            const QString reference = walkInQueueText(result.get_object(), "sourceOrderRef");
            if (!reference.isEmpty())
                byReference.insert(reference, result.get_object());
        }
    }
    WalkInReplayOutcome outcome;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const bj::object &body = sent.at(i);
        const QString reference = walkInQueueText(body, "sourceOrderRef");
        bj::object result;
        if (const auto indexed = byReference.constFind(reference); indexed != byReference.cend()) {
            result = *indexed;
        } else if (results && std::size_t(i) < results->size() && (*results)[std::size_t(i)].is_object()) {
            const bj::object &positional = (*results)[std::size_t(i)].get_object();
            const bj::value *ref = positional.if_contains("sourceOrderRef");
            // A result at the same position counts only if it names no reference, otherwise it
            // belongs to another body. With A and B sent and a first result naming B, A takes
            // nothing from it: its result stays empty, so it has no status and remains queued.
            if (!ref || ref->is_null())
                result = positional;
        }
        const QString status = walkInQueueText(result, "status").toUpper();
        // A duplicate leaves the queue just like a created order.
        if (status == u"CREATED" || status == u"DUPLICATE") {
            outcome.accepted.insert(WalkInOrderQueue::referenceOf(body));
            const WalkInOrderType expected
                = orderTypeTryFromApi(body.if_contains("orderType")).value_or(WalkInOrderType::dineIn);
            // A wrong type is only reported; the body stays accepted, so it is not sent a second
            // time. A body without a readable type is expected to be dine-in.
            if (std::optional<QString> mismatch = orderTypeMismatch(result, expected))
                outcome.mismatches.append(*mismatch);
            continue;
        }
        ++outcome.staying;
        QString message = walkInQueueText(result, "message").trimmed();
        if (message.isEmpty())
            message = walkInQueueText(result, "error").trimmed();
        // A body can stay without an error text, so staying may be larger than the number of
        // errors.
        if (!message.isEmpty())
            outcome.errors.append(cleanWalkInErrorText(message));
    }
    return outcome;
}

} // namespace walkin

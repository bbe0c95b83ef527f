/*
 * Keeps inventory writes in a stored queue until the server confirms them, and replays them in
 * batches. Writes enter either ready for replay or journalled, which holds them back while a
 * dialog sends them directly. Queue changes run one at a time as steps of m_steps: load if needed,
 * build a new list, store it, then adopt it in memory. The sets of held-back writes and of writes
 * on the wire live in memory only, so after a restart a journalled write is open to replay. The
 * change feed is separate and keeps a stored cursor for each tenant and branch.
 */
#include "services/inventory_sync_service.h"

#include "api/admin_api_core.h"
#include "api/api_handler.h"
#include "api/inventory_api_handler.h"
#include "api/network_error_classifier.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "utils/async/serial_queue.h"
#include "utils/json/stored_json.h"

#include <QHash>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>

namespace {

const QString kSyncStableIdMessage = QStringLiteral("Offline inventory mutations require a stable ID.");
const QString kSyncNotConfirmed = QStringLiteral("The server did not confirm this inventory change.");

// "DUPLICATE" counts as success: the server already has the write from an earlier attempt, perhaps
// one whose answer was lost, so the queued copy can go.
bool syncConfirmed(const QString &status)
{
    return status == u"APPLIED" || status == u"DUPLICATE";
}

// Callers refuse a payload when this comes back empty, since the id is what ties a queued write to
// its result.
QString syncIdOf(const bj::object &payload)
{
    return inventoryText(payload.if_contains("clientMutationId"));
}

// A missing member becomes JSON null, so a request body carries the same set of keys whatever the
// envelope left out.
bj::value syncMember(const bj::object &envelope, std::string_view key)
{
    const bj::value *value = envelope.if_contains(key);
    return value ? *value : bj::value(nullptr);
}

} // namespace

InventoryQueueDecodeError::InventoryQueueDecodeError()
    : std::runtime_error("The stored inventory queue could not be read.")
{
}

InventorySyncService &InventorySyncService::instance()
{
    static InventorySyncService service;
    return service;
}

InventorySyncService::InventorySyncService()
    : m_steps(std::make_unique<SerialWriteQueue>())
{
}

InventorySyncService::~InventorySyncService() = default;

// Whatever was read from the previous store is forgotten, and the next queue change loads from the
// new one. A null store means the shared PreferencesStore.
void InventorySyncService::setStore(PreferencesStore *store)
{
    m_store = store;
    resetForTesting();
}

// Clears memory only; the stored queue, device id and cursors remain. setStore() relies on it too,
// so a new field that mirrors stored data has to be reset here.
void InventorySyncService::resetForTesting()
{
    m_steps = std::make_unique<SerialWriteQueue>();
    m_queue.clear();
    m_loaded = false;
    m_flushing = false;
    m_deviceId.reset();
    m_unsettled.clear();
    m_onTheWire.clear();
}

PreferencesStore &InventorySyncService::store() const
{
    return m_store ? *m_store : PreferencesStore::instance();
}

// Builds the keys of m_unsettled and m_onTheWire. Both parts are trimmed, so callers may pass raw
// ids. An empty mutation id gives the tenant's prefix, which sendingCount() uses.
QString InventorySyncService::heldKey(const QString &tenantId, const QString &clientMutationId)
{
    return tenantId.trimmed() + QChar(u'\n') + clientMutationId.trimmed();
}

// ---- Loading and changing the queue --------------------------------------------------------------

QCoro::Task<void> InventorySyncService::loadNow()
{
    // Called from inside a queue step by runChange(). m_loaded is set at the very end, so a failed
    // read is tried again by the next change.
    if (m_loaded)
        co_return;
    QPointer<InventorySyncService> self(this);
    QCoro::Task<std::optional<QString>> reading = store().getString(QString::fromLatin1(queueKey));
    const std::optional<QString> text = co_await std::move(reading);
    // Checked again after the wait, so that a list adopted in the meantime is not overwritten by
    // the text read earlier.
    if (!self || m_loaded)
        co_return;
    Queue queue;
    // Missing or blank text is an empty queue, not an error.
    if (text && !text->trimmed().isEmpty()) {
        // Anything but an array is left untouched: a later write would otherwise replace it.
        const std::optional<bj::value> parsed = parseJson(text->toUtf8());
        // The throw leaves m_loaded false, so later changes also stop here, before they reach the
        // write that would replace the stored text.
        if (!parsed || !parsed->is_array())
            throw InventoryQueueDecodeError();
        for (const bj::object &stored : inventoryMaps(&*parsed)) {
            InventoryQueuedMutation write = InventoryQueuedMutation::fromJson(stored);
            // Entries without an id are skipped, because results, holds and discards all find a
            // write by its id.
            if (!write.clientMutationId().isEmpty())
                queue.append(std::move(write));
        }
    }
    m_queue = queue;
    m_loaded = true;
}

// Puts one load, build and store cycle on the serial queue, so build sees the result of the change
// before it. Do not await this from inside a step: the step would be waiting for one queued behind
// itself.
QCoro::Task<void> InventorySyncService::change(Change build, std::function<void()> adopted)
{
    SerialWriteQueue::Step step = [this, build, adopted] { return runChange(build, adopted); };
    QCoro::Task<void> queued = m_steps->enqueue(std::move(step));
    co_await std::move(queued);
}

// build receives the current list and returns the new one, or nullopt to leave it as it is; an
// empty build makes this a plain load. It calls loadNow() directly because load() would queue
// another step.
QCoro::Task<void> InventorySyncService::runChange(Change build, std::function<void()> adopted)
{
    QPointer<InventorySyncService> self(this);
    QCoro::Task<void> loading = loadNow();
    co_await std::move(loading);
    if (!self)
        co_return;
    const std::optional<Queue> next = build ? build(m_queue) : std::nullopt;
    if (next) {
        bj::array stored;
        stored.reserve(std::size_t(next->size()));
        // The whole list is written under one key, so the writes of the other tenants must be in
        // it too.
        for (const InventoryQueuedMutation &write : *next)
            stored.push_back(write.toJson());
        const QString key = QString::fromLatin1(queueKey);
        const QString text = storedJsonText(key, stored);
        QCoro::Task<void> writing = store().setString(key, text);
        co_await std::move(writing);
        if (!self)
            co_return;
        // Adopted only after the store accepted the text. If setString() throws, m_queue keeps its
        // old content, adopted does not run and no signal goes out.
        m_queue = *next;
    }
    // Runs even when build changed nothing, which lets journal() hold back a write that is already
    // queued.
    if (adopted)
        adopted();
    // A plain load passes neither a new list nor a callback, so it emits nothing.
    if (next || adopted)
        Q_EMIT changed();
}

// Passes through the serial queue as well, so it finishes after the changes queued before it.
QCoro::Task<void> InventorySyncService::load()
{
    QCoro::Task<void> loading = change(Change(), {});
    co_await std::move(loading);
}

QCoro::Task<void> InventorySyncService::enqueue(bj::object payload, QString tenantId)
{
    const QString id = syncIdOf(payload);
    if (id.isEmpty())
        throw InvalidArgumentError(QStringLiteral("payload"), kSyncStableIdMessage, QString());
    // Taken before the step waits its turn, so the write carries the time of the request rather
    // than the time it was stored.
    const QDateTime now = Clock::instance().nowDateTime();
    Change build = [payload, tenantId, id, now](const Queue &queue) -> std::optional<Queue> {
        for (const InventoryQueuedMutation &write : queue) {
            if (write.tenantId == tenantId && write.clientMutationId() == id)
                return std::nullopt;
        }
        // Works on a copy, since the list in memory must stay as it is until the new one is
        // stored.
        Queue next = queue;
        next.append({tenantId.trimmed(), payload, now, QString()});
        return next;
    };
    QCoro::Task<void> changing = change(build, {});
    co_await std::move(changing);
}

// Leaves out writes held back for a dialog, which sendingCount() counts instead. It reads memory
// only, so the result is empty until the queue has been loaded.
QList<InventoryQueuedMutation> InventorySyncService::queueForTenant(const QString &tenantId) const
{
    const QString tenant = tenantId.trimmed();
    QList<InventoryQueuedMutation> writes;
    for (const InventoryQueuedMutation &write : m_queue) {
        if (write.tenantId == tenant && !m_unsettled.contains(heldKey(tenant, write.clientMutationId())))
            writes.append(write);
    }
    return writes;
}

int InventorySyncService::pendingCount(const QString &tenantId) const
{
    return int(queueForTenant(tenantId).size());
}

int InventorySyncService::sendingCount(const QString &tenantId) const
{
    // The newline at the end of the prefix keeps tenants apart: "t1\n" matches the key "t1\na" but
    // not "t10\na".
    const QString prefix = heldKey(tenantId, QString());
    int count = 0;
    for (const QString &key : m_unsettled)
        count += key.startsWith(prefix) ? 1 : 0;
    return count;
}

QCoro::Task<void> InventorySyncService::discard(QString clientMutationId, QString tenantId)
{
    const QString tenant = tenantId.trimmed();
    const QString id = clientMutationId.trimmed();
    Change build = [tenant, id](const Queue &queue) -> std::optional<Queue> {
        Queue next;
        for (const InventoryQueuedMutation &write : queue) {
            if (write.tenantId != tenant || write.clientMutationId() != id)
                next.append(write);
        }
        // A list is returned even when nothing matched, so the queue is written again and
        // changed() is emitted either way.
        return next;
    };
    // The hold is lifted once the shorter list is stored; if storing fails, both the write and its
    // hold remain.
    std::function<void()> adopted = [this, tenant, id] { m_unsettled.remove(heldKey(tenant, id)); };
    QCoro::Task<void> changing = change(build, adopted);
    co_await std::move(changing);
}

// ---- Identifiers ---------------------------------------------------------------------------------

QString InventorySyncService::newMutationId()
{
    // Makes a random UUID of version 4 from the system generator.
    quint8 bytes[16];
    for (quint8 &byte : bytes)
        byte = quint8(QRandomGenerator::system()->bounded(256));
    // These two lines set the version and variant bits and keep the rest random. For example, byte
    // 6 goes from 0xAB to 0x4B, and byte 8 from 0xFF to 0xBF.
    bytes[6] = quint8((bytes[6] & 0x0F) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3F) | 0x80);
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes), 16).toHex();
    // The 32 hex digits are cut into groups of 8, 4, 4, 4 and 12, which gives 36 characters with
    // the hyphens.
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

QCoro::Task<QString> InventorySyncService::deviceId()
{
    if (m_deviceId)
        co_return QString(*m_deviceId);
    // One step of the serial queue, so two first callers never make two ids.
    auto result = std::make_shared<QString>();
    // A step returns no value, so the id comes back through a shared string that stays alive as
    // long as either side needs it.
    SerialWriteQueue::Step step = [this, result] {
        return deviceIdStep(result);
    };
    QCoro::Task<void> queued = m_steps->enqueue(std::move(step));
    co_await std::move(queued);
    co_return QString(*result);
}

QCoro::Task<void> InventorySyncService::deviceIdStep(std::shared_ptr<QString> out)
{
    // A caller queued behind the first one finds the id already settled and neither reads nor
    // writes the store.
    if (m_deviceId) {
        *out = *m_deviceId;
        co_return;
    }
    QPointer<InventorySyncService> self(this);
    QCoro::Task<std::optional<QString>> reading = store().getString(QString::fromLatin1(deviceIdKey));
    const std::optional<QString> stored = co_await std::move(reading);
    if (!self)
        co_return;
    if (stored && !stored->trimmed().isEmpty()) {
        m_deviceId = stored->trimmed();
        *out = *m_deviceId;
        co_return;
    }
    const QString fresh = QStringLiteral("korvelin-admin-") + newMutationId();
    // Stored before it is kept in memory: if the write fails, the exception leaves m_deviceId
    // unset, and no id is used that a restart would lose.
    QCoro::Task<void> writing = store().setString(QString::fromLatin1(deviceIdKey), fresh);
    co_await std::move(writing);
    if (!self)
        co_return;
    m_deviceId = fresh;
    *out = fresh;
}

// ---- Replay ----------------------------------------------------------------------------------------

QCoro::Task<InventorySyncReport> InventorySyncService::flush(qint64 maxSyncBatchSize, QString tenantId,
                                                             QString accessToken)
{
    QPointer<InventorySyncService> self(this);
    QCoro::Task<void> loading = load();
    co_await std::move(loading);
    // A second flush during a running one returns an empty report at once. There is no wait
    // between this test and setting m_flushing, so two flushes cannot both get past it.
    if (!self || m_flushing)
        co_return InventorySyncReport();
    QList<InventoryQueuedMutation> writes;
    for (const InventoryQueuedMutation &write : std::as_const(m_queue)) {
        const QString key = heldKey(write.tenantId, write.clientMutationId());
        // Writes in m_unsettled are being sent by sendStockWrite() or are about to be, so taking
        // them here would send them twice.
        if (write.tenantId == tenantId && !m_unsettled.contains(key) && !m_onTheWire.contains(key))
            writes.append(write);
    }
    if (writes.isEmpty())
        co_return InventorySyncReport();
    // The lower bound matters as much as the upper: replay() advances by this number, and a batch
    // size of 0 would keep its loop at the same place for good.
    const qint64 batchSize = std::clamp<qint64>(maxSyncBatchSize, 1, largestBatch);
    m_flushing = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    InventorySyncReport report;
    try {
        QCoro::Task<InventorySyncReport> replaying = replay(batchSize, tenantId, accessToken, writes);
        report = co_await std::move(replaying);
    } catch (...) {
        // Kept rather than thrown on, so that m_flushing is cleared and listeners are told before
        // the caller sees the error. Otherwise later flushes would return empty.
        failure = std::current_exception();
    }
    if (!self)
        co_return InventorySyncReport();
    m_flushing = false;
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return report;
}

QCoro::Task<InventorySyncReport> InventorySyncService::replay(qint64 batchSize, QString tenantId, QString accessToken,
                                                              QList<InventoryQueuedMutation> writes)
{
    QPointer<InventorySyncService> self(this);
    QCoro::Task<QString> readingId = deviceId();
    const QString device = co_await std::move(readingId);
    if (!self)
        co_return InventorySyncReport();
    auto report = std::make_shared<InventorySyncReport>();
    // Batches go out in queue order, one after another: 250 writes at a size of 100 make batches
    // of 100, 100 and 50. An error ends the loop, but the outcomes of earlier batches are already
    // stored.
    for (qsizetype first = 0; first < writes.size(); first += batchSize) {
        const QList<InventoryQueuedMutation> batch = writes.mid(first, batchSize);
        QList<bj::object> payloads;
        QSet<QString> ids;
        for (const InventoryQueuedMutation &write : batch) {
            payloads.append(write.payload);
            ids.insert(write.clientMutationId());
            m_onTheWire.insert(heldKey(tenantId, write.clientMutationId()));
        }
        std::exception_ptr failure;
        QList<InventoryMutationResult> results;
        try {
            QCoro::Task<QList<InventoryMutationResult>> sending = InventoryApiHandler::instance().pushMutations(accessToken, device, payloads);
            results = co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return InventorySyncReport();
        // Cleared on success and on failure, before the rethrow, since a key left behind would
        // keep its write out of later flushes.
        for (const QString &id : std::as_const(ids))
            m_onTheWire.remove(heldKey(tenantId, id));
        if (failure)
            std::rethrow_exception(failure);

        // Results are matched by id, so their order in the answer does not matter. If an id
        // appears twice, the later result counts.
        QHash<QString, InventoryMutationResult> byId;
        for (const InventoryMutationResult &result : std::as_const(results))
            byId.insert(result.clientMutationId, result);
        // Counted when built, taken into the report only once the list is stored.
        auto outcome = std::make_shared<InventorySyncReport>();
        // Works on the queue as it is when the step runs, not on the list that was sent. Writes
        // added during the send are kept, and one discarded meanwhile does not come back. If three
        // writes get "APPLIED", "DUPLICATE" and no result, applied is 2 and failed is 1.
        Change build = [tenantId, ids, byId, outcome](const Queue &queue) -> std::optional<Queue> {
            *outcome = InventorySyncReport();
            Queue next;
            for (const InventoryQueuedMutation &write : queue) {
                const QString id = write.clientMutationId();
                if (write.tenantId != tenantId || !ids.contains(id)) {
                    next.append(write);
                    continue;
                }
                const auto found = byId.constFind(id);
                if (found != byId.constEnd() && syncConfirmed(found->status)) {
                    ++outcome->applied;
                    continue;
                }
                // An unconfirmed write stays at its place with the reason attached, and a later
                // flush sends it again. A write the server did not mention at all is treated the
                // same way.
                InventoryQueuedMutation kept = write;
                kept.failureMessage = found != byId.constEnd() && !found->message.isEmpty() ? found->message
                                                                                            : kSyncNotConfirmed;
                ++outcome->failed;
                outcome->messages.append(kept.failureMessage);
                next.append(std::move(kept));
            }
            return next;
        };
        // Runs after the new list is stored, so the report does not count writes whose removal was
        // not saved.
        std::function<void()> adopted = [report, outcome] {
            report->applied += outcome->applied;
            report->failed += outcome->failed;
            report->messages += outcome->messages;
        };
        QCoro::Task<void> storing = change(build, adopted);
        co_await std::move(storing);
        if (!self)
            co_return InventorySyncReport();
    }
    co_return InventorySyncReport(*report);
}

// ---- Change feed ---------------------------------------------------------------------------------

QCoro::Task<QList<InventoryLedgerEntry>> InventorySyncService::pullChanges(QString branchId, QString tenantId,
                                                                           QString accessToken)
{
    QPointer<InventorySyncService> self(this);
    const QString key = QString::fromLatin1(cursorKeyPrefix) + u':' + tenantId.trimmed() + u':' + branchId.trimmed();
    QCoro::Task<std::optional<qint64>> reading = store().getInt(key);
    const std::optional<qint64> stored = co_await std::move(reading);
    if (!self)
        co_return QList<InventoryLedgerEntry>();
    // Without a stored cursor the feed is read from sequence 0.
    qint64 sequence = stored.value_or(0);
    QList<InventoryLedgerEntry> entries;
    while (true) {
        QCoro::Task<InventorySyncChanges> fetching = InventoryApiHandler::instance().fetchSyncChanges(accessToken, sequence, branchId);
        const InventorySyncChanges page = co_await std::move(fetching);
        if (!self)
            co_return QList<InventoryLedgerEntry>();
        entries += page.changes;
        QCoro::Task<void> storing = store().setInt(key, page.nextSequence);
        co_await std::move(storing);
        if (!self)
            co_return QList<InventoryLedgerEntry>();
        // The last two tests end the loop even when the server claims there is more: an empty
        // page, or a cursor that stays at, say, 40 after asking from 40, would otherwise repeat
        // without end.
        if (!page.hasMore || page.changes.isEmpty() || page.nextSequence <= sequence)
            break;
        sequence = page.nextSequence;
    }
    co_return entries;
}

// ---- Write-ahead for the stock dialogs -----------------------------------------------------------

QCoro::Task<void> InventorySyncService::journal(bj::object envelope, QString tenantId)
{
    // Has to complete before sendStockWrite() is called for the same id, which throws unless the
    // write is both queued and held back.
    const QString id = syncIdOf(envelope);
    if (id.isEmpty())
        throw InvalidArgumentError(QStringLiteral("envelope"), kSyncStableIdMessage, QString());
    const QString tenant = tenantId.trimmed();
    const QDateTime now = Clock::instance().nowDateTime();
    Change build = [envelope, tenant, id, now](const Queue &queue) -> std::optional<Queue> {
        for (const InventoryQueuedMutation &write : queue) {
            // The queued copy stays as it was first written, but the callback below still marks it
            // as held back.
            if (write.tenantId == tenant && write.clientMutationId() == id)
                return std::nullopt;
        }
        Queue next = queue;
        next.append({tenant, envelope, now, QString()});
        return next;
    };
    // Held back from replays from the moment it is stored.
    std::function<void()> adopted = [this, tenant, id] { m_unsettled.insert(heldKey(tenant, id)); };
    // Once this returns the write is on record, so the dialog can start sending. If the program
    // ends before an answer comes, the next run has no hold on the write and a flush can replay
    // it.
    QCoro::Task<void> changing = change(build, adopted);
    co_await std::move(changing);
}

// Lets replays take the write; the stored copy is not touched. Releasing a write that is not held
// does nothing and emits nothing.
void InventorySyncService::release(const QString &clientMutationId, const QString &tenantId)
{
    if (m_unsettled.remove(heldKey(tenantId, clientMutationId)))
        Q_EMIT changed();
}

// Reshapes a queued envelope into the body for a direct call, where the lines member has one name
// for all types. A movement's or count's branch is not in the body, because sendStockWrite()
// passes it as a separate argument.
bj::object InventorySyncService::onlineBody(const bj::object &envelope, const QString &deviceId)
{
    const QString type = inventoryText(envelope.if_contains("type"));
    bj::object body;
    body["deviceId"] = jstr(deviceId);
    // The id is the same as in the journalled copy, which is how a later replay of that copy can
    // be recognised as a repeat.
    body["clientMutationId"] = syncMember(envelope, "clientMutationId");
    if (type == u"MOVEMENT") {
        body["movementType"] = syncMember(envelope, "movementType");
        body["reason"] = syncMember(envelope, "reason");
        body["occurredAt"] = syncMember(envelope, "occurredAt");
        body["lines"] = syncMember(envelope, "movementLines");
    } else if (type == u"STOCK_COUNT") {
        body["reason"] = syncMember(envelope, "reason");
        body["occurredAt"] = syncMember(envelope, "occurredAt");
        body["forceReconcile"] = syncMember(envelope, "forceReconcile");
        body["lines"] = syncMember(envelope, "countLines");
    } else {
        // The envelope's branchId is the sending side of a transfer. Unknown types reach this
        // branch as well, but sendStockWrite() rejects them before any request is made.
        body["fromBranchId"] = syncMember(envelope, "branchId");
        body["toBranchId"] = syncMember(envelope, "targetBranchId");
        body["reason"] = syncMember(envelope, "reason");
        body["occurredAt"] = syncMember(envelope, "occurredAt");
        body["lines"] = syncMember(envelope, "movementLines");
    }
    return body;
}

// Sends a journalled write straight to the endpoint for its type, then settles the stored copy. A
// recoverable network error releases the copy to the queue and gives queued; an accepted write is
// removed and gives sent; a refused write is removed and its error is thrown again.
QCoro::Task<InventorySyncService::StockWriteOutcome>
InventorySyncService::sendStockWrite(QString clientMutationId, QString tenantId, QString accessToken)
{
    QPointer<InventorySyncService> self(this);
    const QString tenant = tenantId.trimmed();
    const QString id = clientMutationId.trimmed();
    const QString key = heldKey(tenant, id);
    std::optional<bj::object> envelope;
    // Looks in memory without loading, which is enough because journal() has loaded the queue
    // before it sets the hold.
    for (const InventoryQueuedMutation &write : std::as_const(m_queue)) {
        if (write.tenantId == tenant && write.clientMutationId() == id)
            envelope = write.payload;
    }
    if (!envelope || !m_unsettled.contains(key))
        throw InvalidArgumentError(QStringLiteral("clientMutationId"),
                                   QStringLiteral("No journalled stock write has this id"), id);

    // The error is carried out of the try block because co_await is not allowed inside a catch
    // handler, and the clean-up below has to wait for the store.
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> readingId = deviceId();
        const QString device = co_await std::move(readingId);
        const bj::object body = onlineBody(*envelope, device);
        const QString type = inventoryText(envelope->if_contains("type"));
        const QString branchId = inventoryText(envelope->if_contains("branchId"));
        InventoryApiHandler &api = InventoryApiHandler::instance();
        if (type == u"MOVEMENT") {
            QCoro::Task<InventoryMutationResult> sending = api.createMovement(accessToken, body, branchId);
            co_await std::move(sending);
        } else if (type == u"STOCK_COUNT") {
            QCoro::Task<InventoryMutationResult> sending = api.createStockCount(accessToken, body, branchId);
            co_await std::move(sending);
        } else if (type == u"TRANSFER") {
            QCoro::Task<InventoryMutationResult> sending = api.createTransfer(accessToken, body);
            co_await std::move(sending);
        } else {
            throw InvalidArgumentError(QStringLiteral("type"), QStringLiteral("Unknown stock write type"), type);
        }
    } catch (const AdminApiException &e) {
        // An accepted status is the server's yes, whatever the body says.
        const int status = e.statusCode().value_or(0);
        // An exception carrying 201 leaves failure empty and goes on as accepted. One without a
        // status reads as 0 and is kept as a failure.
        if (status != 200 && status != 201)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // This call has not removed the stored copy, so the write can still be replayed later.
    if (!self)
        co_return StockWriteOutcome::queued;
    // The server may or may not have received the write. Replaying it under the same id covers
    // both cases, since a repeat is answered as a duplicate.
    if (failure && isRecoverableNetworkError(failure)) {
        release(id, tenant);
        co_return StockWriteOutcome::queued;
    }
    // Accepted, or refused: either way the journalled copy goes.
    Change build = [tenant, id](const Queue &queue) -> std::optional<Queue> {
        Queue next;
        for (const InventoryQueuedMutation &write : queue) {
            if (write.tenantId != tenant || write.clientMutationId() != id)
                next.append(write);
        }
        return next;
    };
    // The hold is lifted only once the removal is stored. Lifting it earlier would let a flush
    // pick up the write and send it again.
    std::function<void()> adopted = [this, key] { m_unsettled.remove(key); };
    bool removed = true;
    try {
        QCoro::Task<void> removing = change(build, adopted);
        co_await std::move(removing);
    } catch (...) {
        // A storage error is not passed on, because the server's answer is what the caller needs
        // to hear; the flag just decides what happens to the leftover copy.
        removed = false;
    }
    if (!self)
        co_return StockWriteOutcome::sent;
    if (failure)
        std::rethrow_exception(failure);
    // Sent, but the copy could not be removed: it joins the queue, where a replay settles it
    // (the server knows the id and answers "DUPLICATE"). A refused write whose copy could not
    // be removed stays held back instead, so this run never replays what the user saw fail.
    if (!removed)
        release(id, tenant);
    co_return StockWriteOutcome::sent;
}

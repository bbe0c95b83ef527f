#pragma once

// The stock writes that wait for the network, the installation's device id and the ledger
// change-feed cursors.
//
// A stock write is never lost or doubled: the dialog journals its envelope (durably, in the
// preferences store) before the write leaves, so a crash at any point leaves either nothing
// sent and nothing shown as saved, or a journalled write that the next replay resends under the
// same client mutation id (the server answers "DUPLICATE" when it already has it). A write whose
// online send failed for a network reason simply stays journalled: it is the queued copy.
//
// Every change of the queue is one step of a serial queue: the new list is built from the
// in-memory one as it is then, written whole, and adopted (and announced) only once stored; a
// failed write changes nothing and reaches the caller. The queue is shared by the tenants of
// the installation, survives sign-out, and assumes one console per user profile.

#include "app_export.h"
#include "platform/preference_keys.h"
#include "models/inventory.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class PreferencesStore;
class SerialWriteQueue;

// The stored queue is not a JSON array; it is left as it is and every operation that needs it fails.
class APP_EXPORT InventoryQueueDecodeError : public std::runtime_error
{
public:
    InventoryQueueDecodeError();
};

class APP_EXPORT InventorySyncService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *queueKey = PreferenceKeys::inventoryMutationQueue.name;
    static constexpr const char *deviceIdKey = PreferenceKeys::inventoryDeviceId.name;
    static constexpr const char *cursorKeyPrefix = PreferenceKeys::inventorySyncCursor.name;
    static constexpr qint64 largestBatch = 100;

    // How a journalled write ended without an error.
    enum class StockWriteOutcome { sent,   // the server accepted it
                                   queued, // the network failed: it waits in the queue
    };

    static InventorySyncService &instance();
    // The store it keeps its keys in; nullptr: PreferencesStore::instance(). Forgets all state.
    void setStore(PreferencesStore *store);
    // Forgets everything held in memory (not the store): as at a new start of the process.
    void resetForTesting();

    // Reads the stored queue once per process.
    QCoro::Task<void> load();
    // Adds one envelope for a tenant; the same client mutation id twice for one tenant is kept once.
    // An envelope without "clientMutationId" is refused with InvalidArgumentError.
    QCoro::Task<void> enqueue(bj::object payload, QString tenantId);
    // The tenant's settled queued writes, in queue order (empty before the first load).
    QList<InventoryQueuedMutation> queueForTenant(const QString &tenantId) const;
    int pendingCount(const QString &tenantId) const;
    // The tenant's journalled writes still on their first way out: neither confirmed nor queued.
    int sendingCount(const QString &tenantId) const;
    bool isFlushing() const { return m_flushing; }
    // Replays the tenant's queue in batches of maxSyncBatchSize (clamped to 1..100); one replay
    // at a time (a second one returns the empty report at once).
    QCoro::Task<InventorySyncReport> flush(qint64 maxSyncBatchSize, QString tenantId, QString accessToken);
    QCoro::Task<void> discard(QString clientMutationId, QString tenantId);
    // "korvelin-admin-" and a random UUID, made and stored (awaited) on first use.
    QCoro::Task<QString> deviceId();
    // A random UUID, version 4, lower-case.
    static QString newMutationId();
    // The branch's new ledger entries after the stored cursor; the cursor follows each page.
    QCoro::Task<QList<InventoryLedgerEntry>> pullChanges(QString branchId, QString tenantId, QString accessToken);

    // Write-ahead for the stock dialogs: stores the envelope (its "clientMutationId" and
    // "occurredAt" are the ones the online body carries) and holds it back from replays until
    // sendStockWrite settles it or release hands it to the queue. Nothing may be sent or shown
    // as saved before this has completed.
    QCoro::Task<void> journal(bj::object envelope, QString tenantId);
    // Sends a journalled write online (the body is built from the envelope and the device id).
    // Accepted: removed from the journal, `sent`. Network failure: kept, `queued` (the offline
    // success). Any other failure (an error status, 409 too): removed, and the error is thrown.
    QCoro::Task<StockWriteOutcome> sendStockWrite(QString clientMutationId, QString tenantId, QString accessToken);
    // A journalled write that will not be sent now (its screen closed) joins the queue.
    void release(const QString &clientMutationId, const QString &tenantId);

    // The body of the online call for an envelope ("MOVEMENT", "STOCK_COUNT" or "TRANSFER").
    static bj::object onlineBody(const bj::object &envelope, const QString &deviceId);

Q_SIGNALS:
    // After every stored change of the queue, of what is held back, and of isFlushing.
    void changed();

private:
    using Queue = QList<InventoryQueuedMutation>;
    // Builds the next queue from the current one; nullopt: nothing to write.
    using Change = std::function<std::optional<Queue>(const Queue &)>;

    InventorySyncService();
    ~InventorySyncService() override;

    PreferencesStore &store() const;
    QCoro::Task<void> loadNow();
    // One serial step: load, build, write whole, adopt, announce. `adopted` runs before the
    // announcement, once the list is stored.
    QCoro::Task<void> change(Change build, std::function<void()> adopted = {});
    QCoro::Task<void> runChange(Change build, std::function<void()> adopted);
    QCoro::Task<void> deviceIdStep(std::shared_ptr<QString> out);
    QCoro::Task<InventorySyncReport> replay(qint64 batchSize, QString tenantId, QString accessToken,
                                            QList<InventoryQueuedMutation> writes);
    static QString heldKey(const QString &tenantId, const QString &clientMutationId);

    PreferencesStore *m_store = nullptr;
    std::unique_ptr<SerialWriteQueue> m_steps;
    Queue m_queue;
    bool m_loaded = false;
    bool m_flushing = false;
    std::optional<QString> m_deviceId;
    QSet<QString> m_unsettled; // journalled, not yet settled
    QSet<QString> m_onTheWire; // in a replay batch being sent
};

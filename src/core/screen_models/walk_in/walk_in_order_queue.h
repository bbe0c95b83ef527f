#pragma once

#include "app_export.h"
#include "platform/preference_keys.h"
#include "screen_models/walk_in/walk_in_records.h"
#include "utils/async/serial_queue.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class PreferencesStore;

namespace walkin {

// The walk-in orders that wait on this device for the server: create bodies, oldest first, in
// one preferences key as a JSON array. The key belongs to the device, not to an account or a
// branch, so it outlives sign-out.
//
// Every change is one read-modify-write step on a serial queue, each step reading the list as
// stored at that moment, so no step writes back a list read before another step's write and an
// order queued while a replay waits for its answer survives the replay's write-back. A body is
// "in flight" while a create or a replay has it on the wire: replays skip it and the pending
// count leaves it out.
class APP_EXPORT WalkInOrderQueue
{
public:
    static inline const QString storageKey = PreferenceKeys::pendingWalkInOrders.key();

    static WalkInOrderQueue &instance();

    // The store the queue lives in; none (the default) means PreferencesStore::instance().
    void setStore(PreferencesStore *store);
    // Forgets what is in flight (tests).
    void resetForTesting();

    // The stored bodies; anything unreadable reads as none.
    QCoro::Task<QList<bj::object>> read();
    static QList<bj::object> decode(const std::optional<QString> &stored);
    // Stored bodies that nothing has on the wire.
    QCoro::Task<int> pendingCount();

    // Adds the body at the end unless a body of its reference is stored already. Durable once it
    // completes; a failed write throws PreferencesWriteError.
    QCoro::Task<void> append(bj::object body);
    // Drops the bodies of `accepted` references and puts the `repaired` forms in place of the
    // bodies of their references, on the list as stored when the step runs.
    QCoro::Task<void> settle(QSet<QString> accepted, QHash<QString, bj::object> repaired);

    void markInFlight(const QString &reference);
    void releaseInFlight(const QString &reference);
    bool isInFlight(const QString &reference) const { return m_inFlight.value(reference) > 0; }

    static QString referenceOf(const bj::object &body);

private:
    WalkInOrderQueue() = default;
    PreferencesStore &store() const;
    QCoro::Task<void> write(QList<bj::object> bodies);
    QCoro::Task<void> appendStep(bj::object body);
    QCoro::Task<void> settleStep(QSet<QString> accepted, QHash<QString, bj::object> repaired);

    SerialWriteQueue m_writes;
    QHash<QString, int> m_inFlight;
    PreferencesStore *m_store = nullptr;
};

// Same length and equal texts at every position.
APP_EXPORT bool sameStringList(const QStringList &a, const QStringList &b);

// The body aligned with the option groups of the loaded catalog: a blank "redemptionType"
// becomes "REGULAR"; for an item with option groups, only add-on ids stay in
// "addOnModifierIds" and a variation id found there moves to a blank "variationId". The body
// itself when nothing changed.
APP_EXPORT bj::object normalizeDineInOrderPayload(
    const bj::object &body, const std::function<std::optional<WalkInMenuItem>(const QString &)> &menuItemById);

// The saved order of an answer: its "order" when that is an object, else the answer.
APP_EXPORT bj::object returnedOrder(const bj::object &answer);
// The warning for an answer whose saved order has another type than `expected`; none when the
// type matches or cannot be read.
APP_EXPORT std::optional<QString> orderTypeMismatch(const bj::object &answer, WalkInOrderType expected);

// The replay answer matched back to the bodies sent, in their order.
struct APP_EXPORT WalkInReplayOutcome {
    QSet<QString> accepted; // references answered "CREATED" or "DUPLICATE"
    int staying = 0;
    QStringList errors;     // cleaned server messages of the bodies that stay
    QStringList mismatches; // order-type warnings of accepted bodies
};
APP_EXPORT WalkInReplayOutcome matchReplayResults(const QList<bj::object> &sent, const bj::object &answer);

} // namespace walkin

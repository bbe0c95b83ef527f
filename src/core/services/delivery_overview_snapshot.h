#pragma once

#include "app_export.h"
#include "api/admin_api_core.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the deliveries overview adds up, read completely: the active riders (then riders seen
// only in the assigned queue), the cash on delivery still with riders, and each rider's
// active assignments. Failures are DeliverySnapshotFormatError (services/delivery_queue_snapshot.h).
class APP_EXPORT DeliveryOverviewSnapshot
{
public:
    using PageReader = std::function<QCoro::Task<AdminDataPage>(int page)>;

    DeliveryOverviewSnapshot() = default;

    // Starts the three reads together and waits for all of them; the failure that happened
    // first wins.
    static QCoro::Task<DeliveryOverviewSnapshot> load(PageReader assignedQueue, PageReader pendingCash,
                                                      PageReader activeRiders);
    // Every page of one list, refused when it changed between pages. A row's id is the first
    // non-empty of `idKeys`; `branchScoped` keys it by "branchId:id" instead.
    static QCoro::Task<QList<bj::object>> allPages(PageReader readPage, QStringList idKeys,
                                                   bool branchScoped = false);

    const QList<bj::object> &riders() const { return m_riders; }
    qint64 pendingCodMinor() const { return m_pendingCodMinor; }
    const QHash<QString, int> &activeAssignmentsByRider() const { return m_activeAssignmentsByRider; }

    // The riders with their live positions laid over them (live values win, the status also
    // as "availabilityStatus"), riders seen only live appended, each with its
    // "activeAssignmentCount".
    QList<bj::object> withLiveLocations(const QList<bj::object> &liveRows) const;

    // "riderId", else "id" when that is null, trimmed.
    static QString riderKey(const bj::object &row);

private:
    QList<bj::object> m_riders;
    qint64 m_pendingCodMinor = 0;
    QHash<QString, int> m_activeAssignmentsByRider;
};

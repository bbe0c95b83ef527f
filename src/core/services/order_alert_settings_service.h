#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class SerialWriteQueue;

// This device's order-ringing choices (not per account): whether the user wants ringing at
// all, and which branches are muted. Both live in the preferences store.
class APP_EXPORT OrderAlertSettingsService
{
public:
    static const QString userRingingEnabledKey; // "admin_order_alerts_user_enabled"
    static const QString mutedBranchIdsKey;     // "admin_muted_order_alert_branch_ids_json"

    static OrderAlertSettingsService &instance();
    ~OrderAlertSettingsService();

    // The stored wish; true when absent or unreadable.
    QCoro::Task<bool> isUserRingingEnabled();
    // False when the role may not ring; else the user's preference (true when absent or unreadable).
    QCoro::Task<bool> effectiveRingingEnabled(bool roleMayRing);
    // Muted branch ids, trimmed, distinct, in stored order; empty for anything unreadable.
    QCoro::Task<QStringList> mutedBranchIds();
    // The given ids trimmed, blanks and repeats dropped, muted ones removed, in first order;
    // empty when ringing is off.
    QCoro::Task<QStringList> filterEnabledBranchIds(QList<std::optional<QString>> branchIds);
    QCoro::Task<QStringList> filterEnabledBranchIds(QStringList branchIds);
    // Unmutes (true) or mutes (false) one branch; the key is removed when nothing stays muted.
    // A failed write reaches the caller.
    QCoro::Task<void> setBranchRingingEnabled(QString branchId, bool enabled);
    QCoro::Task<void> setUserRingingEnabled(bool enabled);

private:
    OrderAlertSettingsService();
    QCoro::Task<void> applyMute(QString id, bool enabled);

    // Mute changes are read-modify-writes of one key: they run one at a time.
    std::unique_ptr<SerialWriteQueue> m_muteWrites;
};

#pragma once

// A branch's automatic order progression: whether accepted orders move on by themselves and
// how long each stage waits. Read strictly: a record that bends the agreed types is refused
// whole, since the card writes back what it shows.

#include "app_export.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

class APP_EXPORT OrderAutoStageSetting
{
public:
    static constexpr qint64 minTimeoutMinutes = 1;
    static constexpr qint64 maxTimeoutMinutes = 1440;

    OrderAutoStageSetting(QString branchId, QString branchName, bool enabled, qint64 stageTimeoutMinutes);

    // Throws MarketingFormatError "Invalid automatic order stage settings.".
    static OrderAutoStageSetting fromJson(const bj::value &value);

    const QString &branchId() const { return m_branchId; }
    const QString &branchName() const { return m_branchName; }
    bool enabled() const { return m_enabled; }
    qint64 stageTimeoutMinutes() const { return m_stageTimeoutMinutes; }

    bool operator==(const OrderAutoStageSetting &) const = default;

private:
    QString m_branchId;
    QString m_branchName;
    bool m_enabled;
    qint64 m_stageTimeoutMinutes;
};

class APP_EXPORT OrderAutoStageSettingsList
{
public:
    explicit OrderAutoStageSettingsList(QList<OrderAutoStageSetting> branches);

    // Throws MarketingFormatError: "Invalid branch settings response." for the reply's shape,
    // the record's message for a bad branch, "Duplicate branches in settings response.".
    static OrderAutoStageSettingsList fromJson(const bj::value &value);

    const QList<OrderAutoStageSetting> &branches() const { return m_branches; }

private:
    QList<OrderAutoStageSetting> m_branches;
};

// The reply of the write to every branch in the caller's scope: the branches it changed.
class APP_EXPORT OrderAutoStageBulkResult
{
public:
    explicit OrderAutoStageBulkResult(OrderAutoStageSettingsList updated);

    // The list's own refusals, then MarketingFormatError "Invalid bulk settings response." unless
    // "applyToAllBranches" is true and "updatedBranchCount" is an integer counting "branches".
    static OrderAutoStageBulkResult fromJson(const bj::value &value);

    const OrderAutoStageSettingsList &updated() const { return m_updated; }

private:
    OrderAutoStageSettingsList m_updated;
};

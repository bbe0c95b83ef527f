#pragma once

#include "app_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

class Branch;

// The business's wall clock. The back end counts "today", its hours and its days in the zone of
// the branch (its row in the branch list names it), whatever zone this computer's clock is set
// to, so every filter or chart that compares against the server's day reads "now" here, never
// through the computer's local time. Time comes from Clock::instance(). UI thread only.
class APP_EXPORT BusinessClock
{
public:
    BusinessClock() = delete;

    // The zone when the branch list names none, or names one no zone database holds.
    static inline const QString defaultZone = QStringLiteral("Asia/Karachi");

    // The zone the branch's day runs in: the listed branch's own zone; for a blank id (the whole
    // tenant) the one zone every listed branch that names one agrees on; else defaultZone.
    static QString zoneOf(const QString &branchId);
    // The zone the branch row names, else defaultZone.
    static QString zoneOf(const Branch &branch);
    // The named zone; defaultZone's for a name no zone has (the empty name too).
    static QTimeZone zone(const QString &zoneName);
    // The clock's now, read on the named zone's wall clock.
    static QDateTime nowIn(const QString &zoneName);
    static QDateTime now(const QString &branchId);
    static QDate today(const QString &branchId);
    // The instant the day starts in the named zone (the first valid time when a clock change
    // skips midnight).
    static QDateTime startOfDay(QDate day, const QString &zoneName);
};

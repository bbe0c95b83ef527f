/*
 * Finds the time zone a branch's day runs in and reads the clock there. zoneOf takes a zone name
 * from the current branch list, zone turns the name into a QTimeZone, and now and today chain the
 * two. Nothing is cached here, so a refreshed branch list counts from the next call.
 */
#include "services/business_clock.h"

#include "platform/clock.h"
#include "services/branch_service.h"
#include "utils/rider_timeline_calendar.h"

QString BusinessClock::zoneOf(const QString &branchId)
{
    const QString wanted = branchId.trimmed();
    QString shared;
    bool agreed = true;
    for (const Branch &branch : BranchService::instance().branches()) {
        const QString &named = branch.timeZone();
        if (!wanted.isEmpty()) {
            if (branch.id().trimmed() == wanted)
                return zoneOf(branch);
            continue;
        }
        if (named.isEmpty())
            continue;
        if (shared.isEmpty())
            shared = named;
        agreed = agreed && named == shared;
    }
    // A non-blank id that gets here was not in the list and takes the default. For a blank id,
    // branches naming A, nothing and A give A, while A and B give the default.
    return wanted.isEmpty() && agreed && !shared.isEmpty() ? shared : defaultZone;
}

QString BusinessClock::zoneOf(const Branch &branch)
{
    return branch.timeZone().isEmpty() ? defaultZone : branch.timeZone();
}

QTimeZone BusinessClock::zone(const QString &zoneName)
{
    try {
        return RiderTimelineCalendar::zone(zoneName);
    } catch (const UnknownTimeZoneError &) {
        return RiderTimelineCalendar::zone(defaultZone);
    }
}

QDateTime BusinessClock::nowIn(const QString &zoneName)
{
    return Clock::instance().nowDateTime().toTimeZone(zone(zoneName));
}

QDateTime BusinessClock::now(const QString &branchId)
{
    return nowIn(zoneOf(branchId));
}

QDate BusinessClock::today(const QString &branchId)
{
    return now(branchId).date();
}

QDateTime BusinessClock::startOfDay(QDate day, const QString &zoneName)
{
    return day.startOfDay(zone(zoneName));
}

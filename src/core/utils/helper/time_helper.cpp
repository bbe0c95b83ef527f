/*
 * Reads "H:mm" text into minutes since midnight and writes times in 12-hour form. formatStoredTime
 * joins the two: it parses with minuteOfDay, splits the count back into hour and minute, and hands
 * them to format12Hour.
 */
#include "utils/helper/time_helper.h"

#include "utils/helper/number_helper.h"

std::optional<int> TimeHelper::minuteOfDay(QStringView text)
{
    // Empty parts are kept, so "9:" has two parts and fails at the minute.
    const QList<QStringView> parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint64> hour = NumberHelper::parseInteger(parts[0]);
    const std::optional<qint64> minute = NumberHelper::parseInteger(parts[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return int(*hour * 60 + *minute);
}

std::optional<QString> TimeHelper::formatStoredTime(const std::optional<QString> &text)
{
    // A missing text becomes an empty one, which has no colon and is refused.
    const std::optional<int> minutes = minuteOfDay(text ? text->trimmed() : QString());
    if (!minutes)
        return std::nullopt;
    return format12Hour(QTime(*minutes / 60, *minutes % 60));
}

QString TimeHelper::format12Hour(QTime time)
{
    if (!time.isValid())
        return {};
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

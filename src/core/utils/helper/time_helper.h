#pragma once

#include "app_export.h"

#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

// Times of day stored as "H:mm" text (hour 0-23) and their 12-hour display.
class APP_EXPORT TimeHelper
{
public:
    // Minutes since midnight (0-1439) of "H:mm"/"HH:mm"; each part a decimal integer (blanks
    // around it and a leading sign are tolerated). nullopt for anything else, seconds included.
    static std::optional<int> minuteOfDay(QStringView text);
    // The trimmed stored time as "9:05 PM"; nullopt when it is no valid time of day.
    static std::optional<QString> formatStoredTime(const std::optional<QString> &text);
    // "12:00 AM" for midnight, "12:00 PM" for noon, "9:05 PM" for 21:05; empty when invalid.
    static QString format12Hour(QTime time);
};

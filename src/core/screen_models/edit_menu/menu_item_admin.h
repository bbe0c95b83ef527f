#pragma once

// The typed view of one server menu item as the menu screen and the item editor read it, and
// the lenient readers they share with the category merge. Reads never fail: a value of an
// unexpected kind gives the field's default.

#include "app_export.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

// When an item may be ordered. Day and time texts are only trimmed (days upper-cased); the
// item editor interprets them.
struct APP_EXPORT ItemAvailabilitySchedule {
    bool enabled = false;
    QStringList daysOfWeek;
    QString startTime;
    QString endTime;
    QString message;

    // A schedule for a map value, none for anything else.
    static std::optional<ItemAvailabilitySchedule> fromDynamic(const bj::value *value);
    static ItemAvailabilitySchedule fromMap(const bj::object &map);
};

struct APP_EXPORT MenuItemAdmin {
    std::optional<QString> brandId;
    std::optional<QString> subcategoryId;
    QString id;
    QString name;
    QString description;
    QString categoryId;
    QString imageUrl;
    QString storagePath;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> imageUpdatedAt;
    QString itemType = QStringLiteral("PIZZA");
    bool isActive = true;
    bool isFeatured = false;
    qint64 displayOrder = 0;
    std::optional<qint64> categoryOrderPosition;
    qint64 price = 0; // whole rupees
    qint64 discountPercent = 0;
    std::optional<qint64> categoryOrder;
    std::optional<ItemAvailabilitySchedule> availabilitySchedule;
    bool loyaltyRewardEnabled = false;
    std::optional<qint64> loyaltyPointsPrice;
    bool loyaltyRewardAvailable = false;

    static MenuItemAdmin fromMap(const bj::object &map);
    // Only the category position may change: none with `clearOrder`, else `position` or the
    // current one when none is given.
    MenuItemAdmin copyWith(std::optional<qint64> position, bool clearOrder = false) const;
    // The image time in milliseconds since the epoch, "" without one: a changed image gets a
    // new cache entry.
    QString imageVersionToken() const;
};

namespace menulib {

// A boolean as it is, a number when not 0; text "true", "1" or "yes" (trimmed, any case);
// blank or missing text gives `fallback`, any other text false.
APP_EXPORT bool parseBoolValue(const bj::value *value, bool fallback = false);
// A number truncated toward zero, or text holding a whole number (blanks around allowed).
APP_EXPORT std::optional<qint64> parseOrder(const bj::value *value);
// Local time from text (ISO 8601) or an integer count of seconds (up to 10^12) or milliseconds.
APP_EXPORT std::optional<QDateTime> asDateTime(const bj::value *value);

using LoyaltyPath = std::vector<std::string_view>;
// The first path that leads to a value: null is skipped, blank text is skipped, text is given
// untrimmed, anything else as it is. Nothing when no path yields one.
APP_EXPORT const bj::value *firstLoyaltyValue(const bj::object &item, const std::vector<LoyaltyPath> &paths);
// The first points price found, read with parseOrder; `fallback` when none is found or the one
// found does not read (later paths are not tried).
APP_EXPORT std::optional<qint64> resolveLoyaltyPointsPrice(const bj::object &item,
                                                           std::optional<qint64> fallback = std::nullopt);
APP_EXPORT bool resolveLoyaltyRewardEnabled(const bj::object &item, bool fallback = false);

} // namespace menulib

#pragma once

#include "app_export.h"
#include "screen_models/edit_menu/menu_category.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The counter screen's own small records, read from the loose menu maps of the catalog. Every
// reader tolerates the key variants the back end and the catalog cache produce and falls back
// to a fixed default instead of failing. Walk-in's readers keep rules of their own (for
// example a number text is truncated, and none is ignored by the orderability test), so they
// are not the menu library's readers of the same purpose.
namespace walkin {

// ---- value readers ----
// An integer as is, another number truncated toward zero, text parsed as a number and then
// truncated; `fallback` for anything else (none included).
APP_EXPORT qint64 asInt(const bj::value *value, qint64 fallback = 0);
APP_EXPORT std::optional<qint64> asNullableInt(const bj::value *value);
// Booleans as is, numbers true unless 0, texts "true"/"yes"/"1" and "false"/"no"/"0" in any case.
APP_EXPORT bool asBool(const bj::value *value, bool fallback = false);
// The map elements of a list; anything else gives an empty list.
APP_EXPORT QList<bj::object> mapList(const bj::value *value);
// Epoch seconds up to 1,000,000,000,000, milliseconds above; text through LocalTime::parse.
APP_EXPORT std::optional<QDateTime> asDateTime(const bj::value *value);

// False when any availability flag that is present says no, or the record is deleted.
APP_EXPORT bool isOrderableMenuRecord(const bj::object &map);
APP_EXPORT QString categoryIdFromPayload(const bj::object &item);
APP_EXPORT QString categoryNameFromPayload(const bj::object &item);
// Whether the map carried option data (presence of a key counts, even with none).
APP_EXPORT bool hasConfigurationPayload(const bj::object &item);
// A category's key is the menu editor's: both screens must group an item under one key.
using menulib::categoryKey;
using menulib::sanitizeCategoryKeyInput;

enum class WalkInOptionGroupKind { variation,
                                   addOn };

// How a group's option prices read: the option's price replaces the item's base price, is a
// full price whose difference to the base is added, or is itself the amount added.
enum class OptionPriceMode { replaceBase,
                             fullPriceDelta,
                             additiveDelta };

struct APP_EXPORT WalkInOption {
    QString id;
    QString name; // as read, not trimmed
    qint64 priceDelta = 0;
    std::optional<qint64> overridePrice;
    bool replacesBase = false;
    bool isDefault = false;

    // The formatted replacing price, "+"/"-" and the formatted delta, or "" for no change.
    QString priceLabel(const std::function<QString(qint64)> &money) const;
    friend bool operator==(const WalkInOption &, const WalkInOption &) = default;
};

struct APP_EXPORT WalkInOptionGroup {
    QString id;
    QString name;
    bool isMultiSelect = false;
    int minSelections = 0;
    // 0: no upper bound; a single-select group always has 1.
    int maxSelections = 0;
    QList<WalkInOption> options;
    WalkInOptionGroupKind kind = WalkInOptionGroupKind::variation;
    friend bool operator==(const WalkInOptionGroup &, const WalkInOptionGroup &) = default;
};

struct APP_EXPORT WalkInMenuItem {
    QString id;
    QString name = QStringLiteral("Unnamed item");
    QString description;
    QString categoryId;
    std::optional<QString> subcategoryId;
    QString categoryName;
    QString imageUrl;
    std::optional<QDateTime> imageUpdatedAt;
    bool isOrderable = true;
    qint64 displayOrder = 0;
    std::optional<qint64> categoryOrder;
    // Whole currency units, before the discount.
    qint64 basePrice = 0;
    qint64 discountPercent = 0;
    // Variation groups first, then add-on groups.
    QList<WalkInOptionGroup> optionGroups;
    bool hasConfigurationPayload = false;

    static WalkInMenuItem fromMap(const bj::object &map);

    struct Changes {
        std::optional<QString> categoryId;
        std::optional<std::optional<QString>> subcategoryId;
        std::optional<QString> categoryName;
    };
    // A copy with those fields replaced; every copy counts as carrying its option data.
    WalkInMenuItem copyWith(const Changes &changes) const;

    QString categoryKey() const;
    // The base price less the discount (held within 0..100), truncated toward zero.
    qint64 effectivePrice() const;
    // The image time in epoch milliseconds, "" without one.
    QString imageVersionToken() const;
    friend bool operator==(const WalkInMenuItem &, const WalkInMenuItem &) = default;
};

// The option groups of an item map (`basePrice` undiscounted), numbered across both kinds.
APP_EXPORT QList<WalkInOptionGroup> parseOptionGroups(const bj::object &item, qint64 basePrice);
APP_EXPORT std::optional<WalkInOptionGroup> groupFromMap(const bj::object &group, qint64 basePrice, bool isAddOn,
                                                         int groupIndex, const QString &fallbackName,
                                                         WalkInOptionGroupKind kind, OptionPriceMode mode);
APP_EXPORT std::optional<WalkInOption> optionFromMap(const bj::object &option, qint64 basePrice, int groupIndex,
                                                     int optionIndex, OptionPriceMode mode);

// One basket line: the item it was configured from, the chosen options in group and then
// option order, and the unit price worked out when it was configured.
struct APP_EXPORT WalkInCartLine {
    QString key;
    WalkInMenuItem item;
    int quantity = 1;
    QList<WalkInOption> options;
    qint64 unitPrice = 0;

    WalkInCartLine copyWith(int newQuantity) const;
    friend bool operator==(const WalkInCartLine &, const WalkInCartLine &) = default;
};

enum class WalkInOrderType { dineIn,
                             pickup,
                             delivery };

struct APP_EXPORT WalkInOrderTypeInfo {
    QString apiValue;
    QString label;
    QString shortLabel;
    QString caption;
};

APP_EXPORT const WalkInOrderTypeInfo &orderTypeInfo(WalkInOrderType type);
APP_EXPORT QList<WalkInOrderType> allOrderTypes();
// "PICKUP" and "TAKEAWAY" both read as pickup; any case, blanks around ignored.
APP_EXPORT std::optional<WalkInOrderType> orderTypeTryFromApi(const bj::value *value);
APP_EXPORT std::optional<WalkInOrderType> orderTypeTryFromApi(const QString &text);
APP_EXPORT WalkInOrderType orderTypeFromApi(const bj::value *value);

} // namespace walkin

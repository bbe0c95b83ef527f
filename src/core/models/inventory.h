#pragma once

// The inventory answers as typed records, and the recipe records read with the same rules.
// Every reader is lenient: it takes any JSON value and never fails, so one odd field from the
// server never costs the whole screen.

#include "app_export.h"
#include "utils/helper/checked_count.h"
#include "utils/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <iterator>
#include <optional>

// ---- Lenient readers ------------------------------------------------------------------------
// A null pointer is read like JSON null (an absent key).

// A boolean as is; else the trimmed, lower-cased text form: "true"/"1" and "false"/"0".
APP_EXPORT bool inventoryBool(const bj::value *value, bool fallback = false);
// A number truncated toward zero; else the trimmed text as an optional sign and ASCII digits.
APP_EXPORT qint64 inventoryInt(const bj::value *value, qint64 fallback = 0);
// A finite number; else the trimmed text in decimal syntax (no "NaN", "Infinity", hex or grouping).
APP_EXPORT double inventoryDouble(const bj::value *value, double fallback = 0.0);
// ISO 8601 text: with "Z" or an offset a UTC value, without one a local time; none otherwise.
APP_EXPORT std::optional<QDateTime> inventoryDate(const bj::value *value);
// A copy of an object; an empty object for anything else.
APP_EXPORT bj::object inventoryMap(const bj::value *value);
// The objects of an array, in order, read in place: an answer of thousands of rows is walked
// without copying each row. It borrows the array, so it must not outlive the value it reads;
// converting it to a QList copies the objects.
class APP_EXPORT InventoryMaps
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = bj::object;
        using difference_type = std::ptrdiff_t;
        using pointer = const bj::object *;
        using reference = const bj::object &;

        const_iterator() = default;
        const_iterator(const bj::value *at, const bj::value *end)
            : m_at(at), m_end(end)
        {
            skipOthers();
        }
        reference operator*() const { return m_at->get_object(); }
        pointer operator->() const { return &m_at->get_object(); }
        const_iterator &operator++()
        {
            ++m_at;
            skipOthers();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }

    private:
        void skipOthers()
        {
            while (m_at != m_end && !m_at->is_object())
                ++m_at;
        }
        const bj::value *m_at = nullptr;
        const bj::value *m_end = nullptr;
    };

    InventoryMaps() = default;
    explicit InventoryMaps(const bj::array *array)
        : m_array(array)
    {
    }
    const_iterator begin() const;
    const_iterator end() const;
    bool isEmpty() const { return begin() == end(); }
    qsizetype size() const;
    QList<bj::object> toList() const;
    operator QList<bj::object>() const { return toList(); }

private:
    const bj::array *m_array = nullptr;
};

// The objects of an array, in order; other elements and other values give nothing.
APP_EXPORT InventoryMaps inventoryMaps(const bj::value *value);

inline bool inventoryBool(const bj::value &value, bool fallback = false)
{
    return inventoryBool(&value, fallback);
}
inline qint64 inventoryInt(const bj::value &value, qint64 fallback = 0)
{
    return inventoryInt(&value, fallback);
}
inline double inventoryDouble(const bj::value &value, double fallback = 0.0)
{
    return inventoryDouble(&value, fallback);
}
inline std::optional<QDateTime> inventoryDate(const bj::value &value)
{
    return inventoryDate(&value);
}
inline bj::object inventoryMap(const bj::value &value)
{
    return inventoryMap(&value);
}
inline InventoryMaps inventoryMaps(const bj::value &value)
{
    return inventoryMaps(&value);
}
// A temporary value: its objects are copied out, as the view could not outlive it.
inline QList<bj::object> inventoryMaps(const bj::value &&value)
{
    return inventoryMaps(&value).toList();
}

// The text form of a value, trimmed: null (and absent) is the empty text, 12 is "12", 12.0 "12.0".
APP_EXPORT QString inventoryText(const bj::value *value);

// ---- Records ----------------------------------------------------------------------------------

struct APP_EXPORT InventoryMetadata {
    QStringList baseUnits;
    QStringList acceptedUnits;
    QStringList recipeTriggerTypes;
    QStringList movementTypes;
    QStringList deductionTriggers;
    qint64 maxSyncBatchSize = 100;
    qint64 quantityScale = 6;

    static InventoryMetadata fromMap(const bj::object &map);
    // What the inventory screen holds until the server's vocabulary arrives.
    static const InventoryMetadata &defaults();

private:
    static QStringList strings(const bj::value *value);
};

struct APP_EXPORT InventoryStockBalance {
    QString ingredientId;
    QString ingredientName;
    QString sku;
    QString baseUnit;
    double onHandQuantity = 0;
    double lowStockThreshold = 0;
    bool lowStock = false;
    qint64 version = 0; // sent back as "expectedVersion" by stock writes

    static InventoryStockBalance fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryIngredient {
    QString id;
    std::optional<QString> brandId; // none: tenant-wide
    QString sku;
    QString name;
    QString description;
    QString baseUnit;
    QString purchaseUnit;
    double purchaseToBaseFactor = 1.0;
    double defaultLowStockThreshold = 0;
    double costPerBaseUnitMinor = 0; // minor money units per base unit
    bool active = true;
    qint64 version = 0;

    static InventoryIngredient fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryLedgerEntry {
    QString id;
    QString ingredientId;
    QString ingredientName;
    QString baseUnit;
    qint64 syncSequence = 0;
    QString movementType;
    double quantityDelta = 0; // signed
    QString reason;
    std::optional<QDateTime> occurredAt;

    static InventoryLedgerEntry fromMap(const bj::object &map);
};

// One page of a paged list of T.
template<class T>
struct InventoryPage {
    QList<T> items;
    qint64 totalElements = 0;
    qint64 totalPages = 0;
    qint64 number = 0;
    qint64 size = 0;

    // Totals the answer leaves out are derived from the items it holds.
    template<class Reader>
    static InventoryPage fromMap(const bj::object &map, Reader readItem)
    {
        InventoryPage page;
        for (const bj::object &item : inventoryMaps(map.if_contains("content")))
            page.items.append(readItem(item));
        const qint64 count = page.items.size();
        page.size = inventoryInt(map.if_contains("size"), count);
        page.totalElements = inventoryInt(map.if_contains("totalElements"), count);
        const qint64 derivedPages = checked::pageCount(page.totalElements, page.size).value_or(count > 0 ? 1 : 0);
        page.totalPages = inventoryInt(map.if_contains("totalPages"), derivedPages);
        page.number = inventoryInt(map.if_contains("number"), 0);
        return page;
    }
};

struct APP_EXPORT InventoryAlert {
    QString ingredientId;
    QString ingredientName;
    QString baseUnit;
    double thresholdQuantity = 0;
    double observedQuantity = 0;

    static InventoryAlert fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryUsageIngredient {
    QString ingredientId;
    QString ingredientName;
    QString baseUnit;
    double theoreticalUsage = 0;
    double actualUsage = 0;
    double variance = 0;
    std::optional<double> variancePercent;

    static InventoryUsageIngredient fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryUsageReport {
    QList<InventoryUsageIngredient> ingredients;

    static InventoryUsageReport fromMap(const bj::object &map);
};

// What a settings update changes; an empty member keeps the record's current value.
struct APP_EXPORT InventoryBranchSettingsChanges {
    std::optional<bool> enabled;
    std::optional<QString> deductionTrigger;
    std::optional<bool> allowNegativeStock;
    std::optional<bool> autoRestoreOnCancel;
    std::optional<bool> lowStockAlertsEnabled;
};

struct APP_EXPORT InventoryBranchSettings {
    bool enabled = false;
    QString deductionTrigger = QStringLiteral("ORDER_ACCEPTED");
    bool allowNegativeStock = false;
    bool autoRestoreOnCancel = true;
    bool lowStockAlertsEnabled = true;
    qint64 version = 0;

    static InventoryBranchSettings fromMap(const bj::object &map);
    // The settings update body, with this record's version as "expectedVersion".
    bj::object toUpdatePayload(const InventoryBranchSettingsChanges &changes = {}) const;
};

struct APP_EXPORT InventorySyncChanges {
    qint64 nextSequence = 0;
    bool hasMore = false;
    QList<InventoryLedgerEntry> changes; // by sync sequence, ascending

    static InventorySyncChanges fromMap(const bj::object &map);
};

// The server's verdict on one stock write; "APPLIED" and "DUPLICATE" mean done.
struct APP_EXPORT InventoryMutationResult {
    QString clientMutationId;
    QString status; // trimmed, upper-case
    QString message;

    static InventoryMutationResult fromMap(const bj::object &map);
};

// ---- Recipe records ---------------------------------------------------------------------------

struct APP_EXPORT InventoryRecipeComponent {
    QString ingredientId;
    QString baseUnit;
    QString triggerType = QStringLiteral("BASE_ITEM"); // as sent, not case-folded
    std::optional<QString> triggerReferenceId;
    double quantityBase = 0;
    double wastePercent = 0;

    static InventoryRecipeComponent fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryRecipe {
    QString id;
    QString tenantId;
    std::optional<QString> brandId;
    QString itemId;
    QString itemName;
    QString name;
    double yieldQuantity = 1;
    bool active = true;
    bool inventoryTrackingEnabled = false;
    qint64 version = 0; // sent back as "expectedVersion"
    QList<InventoryRecipeComponent> components;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static InventoryRecipe fromMap(const bj::object &map);
    InventoryRecipe copyWith(bool trackingEnabled) const;
};

struct APP_EXPORT InventoryRecipeConfigurationOption {
    QString triggerType; // upper-case
    QString triggerReferenceId;
    QString selectionReferenceId; // the trigger reference id when the answer gives none
    QString groupReferenceId;
    QString groupName;
    QString optionName;
    QString source = QStringLiteral("DIRECT"); // upper-case

    static InventoryRecipeConfigurationOption fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryRecipeInvalidComponent {
    QString ingredientId;
    QString ingredientName;
    QString triggerType; // upper-case
    std::optional<QString> triggerReferenceId;
    QString issueCode; // upper-case
    QString message;

    static InventoryRecipeInvalidComponent fromMap(const bj::object &map);
};

struct APP_EXPORT InventoryRecipeValidation {
    QString status = QStringLiteral("NO_RECIPE"); // upper-case
    std::optional<QString> recipeId;
    QList<InventoryRecipeInvalidComponent> invalidComponents;

    static InventoryRecipeValidation fromMap(const bj::object &map);
    // The value of an empty map: no recipe, nothing invalid.
    static const InventoryRecipeValidation &none();
};

struct APP_EXPORT InventoryRecipeConfiguration {
    QString itemId;
    QString itemName;
    QList<InventoryRecipeConfigurationOption> options; // only those with a trigger type and reference
    InventoryRecipeValidation recipeValidation;

    static InventoryRecipeConfiguration fromMap(const bj::object &map);
};

// ---- The offline stock-write queue --------------------------------------------------------------

// One stock write waiting for the network, as stored.
struct APP_EXPORT InventoryQueuedMutation {
    QString tenantId;       // trimmed
    bj::object payload;     // the envelope, sent unchanged
    QDateTime queuedAt;     // UTC
    QString failureMessage; // empty until a replay was not confirmed

    // The trimmed text forms of the payload's "clientMutationId" and "type".
    QString clientMutationId() const;
    QString type() const;

    // {"tenantId", "payload", "queuedAt", "failureMessage"}; an unreadable time reads as 1970-01-01Z.
    bj::object toJson() const;
    static InventoryQueuedMutation fromJson(const bj::object &map);
};

// The outcome of one replay.
struct APP_EXPORT InventorySyncReport {
    qint64 applied = 0;   // confirmed and removed
    qint64 failed = 0;    // sent, not confirmed, kept with a message
    QStringList messages; // one per unconfirmed write, in the order handled
};

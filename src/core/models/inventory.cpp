/*
 * Turns loosely typed JSON from the back end into inventory records, and queued stock writes to
 * JSON and back. The readers at the top accept a missing, null or oddly typed value and return a
 * fallback instead of throwing, so the fromMap() methods need no error handling of their own. Each
 * fromMap() picks its keys and fallbacks, and nested lists pass through inventoryMaps() to the
 * fromMap() of their element type. Nothing is shared between calls except the constant objects
 * behind InventoryMetadata::defaults() and InventoryRecipeValidation::none().
 */
#include "models/inventory.h"

#include "utils/helper/local_time.h"

#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const bj::value *inventoryField(const bj::object &map, std::string_view key)
{
    return map.if_contains(key);
}

// The first key that is present and not null; an empty text counts as present.
const bj::value *inventoryEither(const bj::object &map, std::string_view first, std::string_view second)
{
    // With "id" null and "ingredientId" set, the second is used; with "id" an empty text, the
    // empty text wins. The result may still be null, which the readers accept.
    const bj::value *value = map.if_contains(first);
    if (value && !value->is_null())
        return value;
    return map.if_contains(second);
}

QString inventoryTextOf(const bj::object &map, std::string_view key)
{
    return inventoryText(inventoryField(map, key));
}

// For optional fields: missing, null and blank texts all become none, so a stored value is never
// empty.
std::optional<QString> inventoryTextOrNone(const bj::value *value)
{
    const QString text = inventoryText(value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Lets a caller tell a value that was not sent from one sent as an empty text, which
// inventoryText() alone would merge.
bool inventoryAbsentOrNull(const bj::value *value)
{
    return !value || value->is_null();
}

// ASCII only; QChar::isDigit() would also let through the digits of other scripts.
bool inventoryIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Moves `at` past a run of ASCII digits; how many there were.
qsizetype inventorySkipDigits(QStringView text, qsizetype &at)
{
    const qsizetype start = at;
    while (at < text.size() && inventoryIsDigit(text[at]))
        ++at;
    return at - start;
}

void inventorySkipSign(QStringView text, qsizetype &at)
{
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        ++at;
}

// [+-]?[0-9]+, the whole text.
bool inventoryIsIntegerText(QStringView text)
{
    qsizetype at = 0;
    inventorySkipSign(text, at);
    // "12" and "-7" pass; an empty text, a lone "+" and "12.0" do not.
    return inventorySkipDigits(text, at) > 0 && at == text.size();
}

// [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?, the whole text.
bool inventoryIsDecimalText(QStringView text)
{
    qsizetype at = 0;
    inventorySkipSign(text, at);
    qsizetype digits = inventorySkipDigits(text, at);
    if (at < text.size() && text[at] == u'.') {
        ++at;
        digits += inventorySkipDigits(text, at);
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass but "." fails.
    if (digits == 0)
        return false;
    if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
        ++at;
        inventorySkipSign(text, at);
        // An exponent mark needs digits after it: "1e3" passes, "1e" and "1e+" fail.
        if (inventorySkipDigits(text, at) == 0)
            return false;
    }
    return at == text.size();
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. None when the result does not fit, because
// casting such a double to an integer is undefined.
std::optional<qint64> inventoryTruncated(double number)
{
    // NaN has to be caught here: both range comparisons below are false for it, so it would reach
    // the cast.
    if (!std::isfinite(number))
        return std::nullopt;
    const double truncated = std::trunc(number);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

// ---- Lenient readers ------------------------------------------------------------------------

QString inventoryText(const bj::value *value)
{
    // Missing and null share the empty text with blank strings; callers that must tell them apart
    // test the value itself first.
    if (!value || value->is_null())
        return QString();
    return jsonTextForm(*value).trimmed();
}

bool inventoryBool(const bj::value *value, bool fallback)
{
    if (value && value->is_bool())
        return value->get_bool();
    // Anything but a JSON bool is judged by its text, ignoring case and outer spaces: " TRUE " is
    // true, while "yes" gives the fallback.
    const QString text = inventoryText(value).toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return fallback;
}

// Numbers and texts are treated differently: the JSON number 12.7 is cut to 12, but the text
// "12.7" is no integer text and gives the fallback.
qint64 inventoryInt(const bj::value *value, qint64 fallback)
{
    if (value) {
        if (value->is_int64())
            return value->get_int64();
        if (value->is_uint64()) {
            const std::uint64_t n = value->get_uint64();
            // Values above the signed maximum give the fallback; a plain cast would turn them
            // negative.
            return n <= std::uint64_t(std::numeric_limits<qint64>::max()) ? qint64(n) : fallback;
        }
        if (value->is_double())
            return inventoryTruncated(value->get_double()).value_or(fallback);
    }
    const QString text = inventoryText(value);
    if (!inventoryIsIntegerText(text))
        return fallback;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // The text may be well formed and still too large for 64 bits, in which case ok is false.
    return ok ? n : fallback;
}

double inventoryDouble(const bj::value *value, double fallback)
{
    if (value && value->is_number()) {
        // Integers are converted too; above 2^53 they may be rounded to the nearest double.
        const double n = value->to_number<double>();
        return std::isfinite(n) ? n : fallback;
    }
    const QString text = inventoryText(value);
    if (!inventoryIsDecimalText(text))
        return fallback;
    bool ok = false;
    const double n = text.toDouble(&ok);
    return ok && std::isfinite(n) ? n : fallback;
}

// A text with a zone becomes a UTC time, one without is taken as local time of this machine. Both
// keep milliseconds only, and an empty or unreadable text gives none.
std::optional<QDateTime> inventoryDate(const bj::value *value)
{
    const QString text = inventoryText(value);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<LocalTime::IsoDateTime> parsed = LocalTime::parseIso8601(text);
    if (!parsed)
        return std::nullopt;
    if (const std::optional<LocalTime::Microseconds> instant = parsed->instant()) {
        // Floor rather than a plain division, so times before 1970 also round down: one
        // microsecond before the epoch becomes -1 ms, not 0.
        const qint64 ms = std::chrono::floor<std::chrono::milliseconds>(instant->time_since_epoch()).count();
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    const QDateTime local(parsed->date,
                          QTime(parsed->hour, parsed->minute, parsed->second, parsed->microsecond / 1000));
    if (!local.isValid())
        return std::nullopt;
    return local;
}

// Returns a copy, and an empty object for anything that is no object, so a missing nested record
// reads like an empty one.
bj::object inventoryMap(const bj::value *value)
{
    if (value && value->is_object())
        return value->get_object();
    return {};
}

InventoryMaps::const_iterator InventoryMaps::begin() const
{
    // Without an array, begin() and end() both return a default iterator, so a loop over a missing
    // list does nothing.
    if (!m_array)
        return {};
    // The iterator gets the end of the array along with its position. Both point into the JSON
    // array, which must outlive the view and stay unchanged during the loop.
    return const_iterator(m_array->data(), m_array->data() + m_array->size());
}

InventoryMaps::const_iterator InventoryMaps::end() const
{
    if (!m_array)
        return {};
    const bj::value *last = m_array->data() + m_array->size();
    return const_iterator(last, last);
}

qsizetype InventoryMaps::size() const
{
    // Counted by walking the range, not taken from the array's length, so it agrees with what a
    // loop yields.
    return qsizetype(std::distance(begin(), end()));
}

QList<bj::object> InventoryMaps::toList() const
{
    QList<bj::object> out;
    // The raw array length serves only as a capacity; the loop decides how many objects are added.
    if (m_array)
        out.reserve(qsizetype(m_array->size()));
    // The objects are copied, so the list stays valid after the source JSON is gone.
    for (const bj::object &object : *this)
        out.append(object);
    return out;
}

InventoryMaps inventoryMaps(const bj::value *value)
{
    // A value that is missing or no array gives a view without an array, which iterates as empty.
    return InventoryMaps(value ? value->if_array() : nullptr);
}

// ---- Records ----------------------------------------------------------------------------------

QStringList InventoryMetadata::strings(const bj::value *value)
{
    QStringList list;
    if (!value || !value->is_array())
        return list;
    for (const bj::value &element : value->get_array()) {
        // Elements are read leniently and blank ones dropped; order and duplicates stay as sent.
        const QString text = inventoryText(&element);
        if (!text.isEmpty())
            list.append(text);
    }
    return list;
}

// A missing list stays empty here and is not filled from defaults(); only the two numbers have
// fallbacks of their own.
InventoryMetadata InventoryMetadata::fromMap(const bj::object &map)
{
    InventoryMetadata m;
    m.baseUnits = strings(map.if_contains("baseUnits"));
    m.acceptedUnits = strings(map.if_contains("acceptedUnits"));
    m.recipeTriggerTypes = strings(map.if_contains("recipeTriggerTypes"));
    m.movementTypes = strings(map.if_contains("movementTypes"));
    m.deductionTriggers = strings(map.if_contains("deductionTriggers"));
    m.maxSyncBatchSize = inventoryInt(map.if_contains("maxSyncBatchSize"), 100);
    m.quantityScale = inventoryInt(map.if_contains("quantityScale"), 6);
    return m;
}

const InventoryMetadata &InventoryMetadata::defaults()
{
    // Built once on first use. The batch size and quantity scale are not assigned, so they keep
    // the initial values of the struct.
    static const InventoryMetadata metadata = [] {
        InventoryMetadata m;
        m.baseUnits = {QStringLiteral("GRAM"), QStringLiteral("MILLILITER"), QStringLiteral("EACH")};
        m.acceptedUnits = {QStringLiteral("GRAM"), QStringLiteral("KILOGRAM"), QStringLiteral("MILLILITER"),
                           QStringLiteral("LITER"), QStringLiteral("EACH"), QStringLiteral("DOZEN")};
        m.recipeTriggerTypes = {QStringLiteral("BASE_ITEM"), QStringLiteral("VARIATION"), QStringLiteral("ADD_ON"),
                                QStringLiteral("UPGRADE")};
        // Stock counts are an operation of their own, not a movement type.
        m.movementTypes = {QStringLiteral("RECEIPT"), QStringLiteral("WASTE"), QStringLiteral("ADJUSTMENT_IN"),
                           QStringLiteral("ADJUSTMENT_OUT"), QStringLiteral("RETURN_TO_SUPPLIER")};
        m.deductionTriggers = {QStringLiteral("ORDER_PLACED"), QStringLiteral("ORDER_ACCEPTED")};
        return m;
    }();
    return metadata;
}

InventoryStockBalance InventoryStockBalance::fromMap(const bj::object &map)
{
    InventoryStockBalance b;
    b.ingredientId = inventoryTextOf(map, "ingredientId");
    b.ingredientName = inventoryTextOf(map, "ingredientName");
    b.sku = inventoryTextOf(map, "sku");
    b.baseUnit = inventoryTextOf(map, "baseUnit");
    b.onHandQuantity = inventoryDouble(map.if_contains("onHandQuantity"));
    b.lowStockThreshold = inventoryDouble(map.if_contains("lowStockThreshold"));
    // Taken as sent, not worked out from the quantity and the threshold.
    b.lowStock = inventoryBool(map.if_contains("lowStock"));
    b.version = inventoryInt(map.if_contains("version"));
    return b;
}

InventoryIngredient InventoryIngredient::fromMap(const bj::object &map)
{
    InventoryIngredient i;
    // The id and the name are each accepted under two keys, the short one first.
    i.id = inventoryText(inventoryEither(map, "id", "ingredientId"));
    i.brandId = inventoryTextOrNone(map.if_contains("brandId"));
    i.sku = inventoryTextOf(map, "sku");
    i.name = inventoryText(inventoryEither(map, "name", "ingredientName"));
    i.description = inventoryTextOf(map, "description");
    i.baseUnit = inventoryTextOf(map, "baseUnit");
    // Without a purchase unit the base unit stands in, which fits the factor of 1.0 below: one
    // purchase unit is then one base unit. An empty text counts as sent and is kept.
    i.purchaseUnit = inventoryText(inventoryEither(map, "purchaseUnit", "baseUnit"));
    i.purchaseToBaseFactor = inventoryDouble(map.if_contains("purchaseToBaseFactor"), 1.0);
    i.defaultLowStockThreshold = inventoryDouble(map.if_contains("defaultLowStockThreshold"));
    i.costPerBaseUnitMinor = inventoryDouble(map.if_contains("costPerBaseUnitMinor"));
    // An ingredient counts as active unless the map clearly says otherwise.
    i.active = inventoryBool(map.if_contains("active"), true);
    i.version = inventoryInt(map.if_contains("version"));
    return i;
}

InventoryLedgerEntry InventoryLedgerEntry::fromMap(const bj::object &map)
{
    InventoryLedgerEntry e;
    e.id = inventoryTextOf(map, "id");
    e.ingredientId = inventoryTextOf(map, "ingredientId");
    e.ingredientName = inventoryTextOf(map, "ingredientName");
    e.baseUnit = inventoryTextOf(map, "baseUnit");
    e.syncSequence = inventoryInt(map.if_contains("syncSequence"));
    e.movementType = inventoryTextOf(map, "movementType");
    e.quantityDelta = inventoryDouble(map.if_contains("quantityDelta"));
    e.reason = inventoryTextOf(map, "reason");
    // An unreadable time leaves this none; the entry itself is still kept.
    e.occurredAt = inventoryDate(map.if_contains("occurredAt"));
    return e;
}

// Both quantities come from the alert itself; nothing here compares them or looks up the current
// stock.
InventoryAlert InventoryAlert::fromMap(const bj::object &map)
{
    InventoryAlert a;
    a.ingredientId = inventoryTextOf(map, "ingredientId");
    a.ingredientName = inventoryTextOf(map, "ingredientName");
    a.baseUnit = inventoryTextOf(map, "baseUnit");
    a.thresholdQuantity = inventoryDouble(map.if_contains("thresholdQuantity"));
    a.observedQuantity = inventoryDouble(map.if_contains("observedQuantity"));
    return a;
}

InventoryUsageIngredient InventoryUsageIngredient::fromMap(const bj::object &map)
{
    InventoryUsageIngredient u;
    u.ingredientId = inventoryTextOf(map, "ingredientId");
    u.ingredientName = inventoryTextOf(map, "ingredientName");
    u.baseUnit = inventoryTextOf(map, "baseUnit");
    u.theoreticalUsage = inventoryDouble(map.if_contains("theoreticalUsage"));
    u.actualUsage = inventoryDouble(map.if_contains("actualUsage"));
    // The variance is read as sent, not computed from the two usages above.
    u.variance = inventoryDouble(map.if_contains("variance"));
    const bj::value *percent = map.if_contains("variancePercent");
    // Missing or null stays none, so it can be told from a real zero. A value that is present but
    // unreadable gets the number fallback instead.
    if (!inventoryAbsentOrNull(percent))
        u.variancePercent = inventoryDouble(percent);
    return u;
}

InventoryUsageReport InventoryUsageReport::fromMap(const bj::object &map)
{
    InventoryUsageReport r;
    // Rows keep the order in which they were sent, and a missing list gives an empty report.
    for (const bj::object &row : inventoryMaps(map.if_contains("ingredients")))
        r.ingredients.append(InventoryUsageIngredient::fromMap(row));
    return r;
}

InventoryBranchSettings InventoryBranchSettings::fromMap(const bj::object &map)
{
    InventoryBranchSettings s;
    s.enabled = inventoryBool(map.if_contains("enabled"));
    const bj::value *trigger = map.if_contains("deductionTrigger");
    // The default applies only when the trigger is missing or null; an empty text is kept as
    // empty.
    s.deductionTrigger = inventoryAbsentOrNull(trigger) ? QStringLiteral("ORDER_ACCEPTED") : inventoryText(trigger);
    s.allowNegativeStock = inventoryBool(map.if_contains("allowNegativeStock"));
    // This and the alerts switch read as true when missing or unreadable.
    s.autoRestoreOnCancel = inventoryBool(map.if_contains("autoRestoreOnCancel"), true);
    s.lowStockAlertsEnabled = inventoryBool(map.if_contains("lowStockAlertsEnabled"), true);
    s.version = inventoryInt(map.if_contains("version"));
    return s;
}

// Writes the complete settings, not just the differences: each changed value replaces the stored
// one, and the rest come from this object. Changing only "enabled" therefore still sends the other
// four settings as they were read.
bj::object InventoryBranchSettings::toUpdatePayload(const InventoryBranchSettingsChanges &changes) const
{
    bj::object body;
    body["enabled"] = changes.enabled.value_or(enabled);
    body["deductionTrigger"] = jstr(changes.deductionTrigger.value_or(deductionTrigger));
    body["allowNegativeStock"] = changes.allowNegativeStock.value_or(allowNegativeStock);
    body["autoRestoreOnCancel"] = changes.autoRestoreOnCancel.value_or(autoRestoreOnCancel);
    body["lowStockAlertsEnabled"] = changes.lowStockAlertsEnabled.value_or(lowStockAlertsEnabled);
    // The version these settings were read with, sent unchanged; the changes cannot override it.
    body["expectedVersion"] = std::int64_t(version);
    return body;
}

InventorySyncChanges InventorySyncChanges::fromMap(const bj::object &map)
{
    InventorySyncChanges c;
    // Read from the reply as sent, not derived from the highest sequence among the entries.
    c.nextSequence = inventoryInt(map.if_contains("nextSequence"));
    c.hasMore = inventoryBool(map.if_contains("hasMore"));
    for (const bj::object &entry : inventoryMaps(map.if_contains("changes")))
        c.changes.append(InventoryLedgerEntry::fromMap(entry));
    // Puts the entries in ascending sequence whatever order they arrive in. The sort is stable, so
    // entries with equal numbers, as when a missing one falls back, keep their order of arrival.
    std::stable_sort(c.changes.begin(), c.changes.end(),
                     [](const InventoryLedgerEntry &a, const InventoryLedgerEntry &b) {
                         return a.syncSequence < b.syncSequence;
                     });
    return c;
}

InventoryMutationResult InventoryMutationResult::fromMap(const bj::object &map)
{
    InventoryMutationResult r;
    r.clientMutationId = inventoryTextOf(map, "clientMutationId");
    // Upper-cased, so callers can compare with upper-case constants; a missing status becomes an
    // empty text.
    r.status = inventoryTextOf(map, "status").toUpper();
    r.message = inventoryTextOf(map, "message");
    return r;
}

// ---- Recipe records ---------------------------------------------------------------------------

InventoryRecipeComponent InventoryRecipeComponent::fromMap(const bj::object &map)
{
    InventoryRecipeComponent c;
    c.ingredientId = inventoryTextOf(map, "ingredientId");
    c.baseUnit = inventoryText(inventoryEither(map, "baseUnit", "unit"));
    const bj::value *trigger = map.if_contains("triggerType");
    // A component without a trigger type belongs to the base item. Unlike in the configuration
    // options below, the case is left as sent.
    c.triggerType = inventoryAbsentOrNull(trigger) ? QStringLiteral("BASE_ITEM") : inventoryText(trigger);
    c.triggerReferenceId = inventoryTextOrNone(map.if_contains("triggerReferenceId"));
    // The second key is used only when the first is missing or null: null with "quantity" 12.5
    // gives 12.5, but an unreadable "quantityBase" gives the fallback and "quantity" is not tried.
    c.quantityBase = inventoryDouble(inventoryEither(map, "quantityBase", "quantity"));
    c.wastePercent = inventoryDouble(map.if_contains("wastePercent"));
    return c;
}

InventoryRecipe InventoryRecipe::fromMap(const bj::object &map)
{
    InventoryRecipe r;
    r.id = inventoryTextOf(map, "id");
    r.tenantId = inventoryTextOf(map, "tenantId");
    r.brandId = inventoryTextOrNone(map.if_contains("brandId"));
    r.itemId = inventoryTextOf(map, "itemId");
    r.itemName = inventoryTextOf(map, "itemName");
    r.name = inventoryTextOf(map, "name");
    // A missing or unreadable yield counts as one; a readable number is taken without a range
    // check.
    r.yieldQuantity = inventoryDouble(map.if_contains("yieldQuantity"), 1);
    r.active = inventoryBool(map.if_contains("active"), true);
    r.inventoryTrackingEnabled = inventoryBool(map.if_contains("inventoryTrackingEnabled"));
    r.version = inventoryInt(map.if_contains("version"));
    // Components keep the order sent, and none is dropped for missing fields.
    for (const bj::object &component : inventoryMaps(map.if_contains("components")))
        r.components.append(InventoryRecipeComponent::fromMap(component));
    r.createdAt = inventoryDate(map.if_contains("createdAt"));
    r.updatedAt = inventoryDate(map.if_contains("updatedAt"));
    return r;
}

// Only the tracking flag differs in the copy. The version is carried over unchanged, and this
// recipe is not touched.
InventoryRecipe InventoryRecipe::copyWith(bool trackingEnabled) const
{
    InventoryRecipe copy = *this;
    copy.inventoryTrackingEnabled = trackingEnabled;
    return copy;
}

InventoryRecipeConfigurationOption InventoryRecipeConfigurationOption::fromMap(const bj::object &map)
{
    InventoryRecipeConfigurationOption o;
    o.triggerType = inventoryTextOf(map, "triggerType").toUpper();
    o.triggerReferenceId = inventoryTextOf(map, "triggerReferenceId");
    const QString selection = inventoryTextOf(map, "selectionReferenceId");
    // Falls back on an empty text as well as on a missing key, which inventoryEither() would not
    // do. With trigger reference "a1" and a blank selection, the selection becomes "a1".
    o.selectionReferenceId = selection.isEmpty() ? o.triggerReferenceId : selection;
    o.groupReferenceId = inventoryText(inventoryEither(map, "groupReferenceId", "groupId"));
    o.groupName = inventoryTextOf(map, "groupName");
    o.optionName = inventoryTextOf(map, "optionName");
    const bj::value *source = map.if_contains("source");
    // A missing or null source reads as "DIRECT"; one that was sent is upper-cased.
    o.source = inventoryAbsentOrNull(source) ? QStringLiteral("DIRECT") : inventoryText(source).toUpper();
    return o;
}

// Type and issue code are upper-cased for comparison, while the ids and the message keep their
// case.
InventoryRecipeInvalidComponent InventoryRecipeInvalidComponent::fromMap(const bj::object &map)
{
    InventoryRecipeInvalidComponent c;
    c.ingredientId = inventoryTextOf(map, "ingredientId");
    c.ingredientName = inventoryTextOf(map, "ingredientName");
    c.triggerType = inventoryTextOf(map, "triggerType").toUpper();
    c.triggerReferenceId = inventoryTextOrNone(map.if_contains("triggerReferenceId"));
    c.issueCode = inventoryTextOf(map, "issueCode").toUpper();
    c.message = inventoryTextOf(map, "message");
    return c;
}

// One shared constant object with the struct's initial values, created on first use.
const InventoryRecipeValidation &InventoryRecipeValidation::none()
{
    static const InventoryRecipeValidation validation;
    return validation;
}

InventoryRecipeValidation InventoryRecipeValidation::fromMap(const bj::object &map)
{
    // An empty map gives a copy of none(). A map with other keys but no status goes on and gets
    // "NO_RECIPE" below.
    if (map.empty())
        return none();
    InventoryRecipeValidation v;
    const bj::value *status = map.if_contains("status");
    v.status = inventoryAbsentOrNull(status) ? QStringLiteral("NO_RECIPE") : inventoryText(status).toUpper();
    v.recipeId = inventoryTextOrNone(map.if_contains("recipeId"));
    for (const bj::object &component : inventoryMaps(map.if_contains("invalidComponents")))
        v.invalidComponents.append(InventoryRecipeInvalidComponent::fromMap(component));
    return v;
}

InventoryRecipeConfiguration InventoryRecipeConfiguration::fromMap(const bj::object &map)
{
    InventoryRecipeConfiguration c;
    c.itemId = inventoryTextOf(map, "itemId");
    c.itemName = inventoryTextOf(map, "itemName");
    for (const bj::object &option : inventoryMaps(map.if_contains("options"))) {
        InventoryRecipeConfigurationOption read = InventoryRecipeConfigurationOption::fromMap(option);
        // An option without a trigger type or reference is left out, so each one in the list has
        // both.
        if (!read.triggerType.isEmpty() && !read.triggerReferenceId.isEmpty())
            c.options.append(std::move(read));
    }
    // When the key is missing or holds no object, inventoryMap() passes an empty map on and the
    // result equals none().
    c.recipeValidation = InventoryRecipeValidation::fromMap(inventoryMap(map.if_contains("recipeValidation")));
    return c;
}

// ---- The offline stock-write queue --------------------------------------------------------------

QString InventoryQueuedMutation::clientMutationId() const
{
    // Read from the payload on each call instead of being stored beside it, so the two cannot
    // disagree. Empty when the payload has no such key.
    return inventoryTextOf(payload, "clientMutationId");
}

QString InventoryQueuedMutation::type() const
{
    return inventoryTextOf(payload, "type");
}

// Writes the form that fromJson() reads back. The tenant id sits beside the payload, which is
// stored unchanged.
bj::object InventoryQueuedMutation::toJson() const
{
    bj::object map;
    map["tenantId"] = jstr(tenantId);
    map["payload"] = payload;
    // Written in UTC, so the stored time does not depend on the machine's time zone when it is
    // read again.
    map["queuedAt"] = jstr(LocalTime::toIso8601Utc(queuedAt));
    map["failureMessage"] = jstr(failureMessage);
    return map;
}

InventoryQueuedMutation InventoryQueuedMutation::fromJson(const bj::object &map)
{
    InventoryQueuedMutation m;
    m.tenantId = inventoryTextOf(map, "tenantId");
    // A payload that is no object becomes an empty one, and clientMutationId() and type() then
    // return empty texts.
    m.payload = inventoryMap(map.if_contains("payload"));
    const std::optional<QDateTime> at = inventoryDate(map.if_contains("queuedAt"));
    // An unreadable time becomes the start of 1970 in UTC, so the field holds a valid time and the
    // entry counts as very old rather than being lost.
    m.queuedAt = at ? at->toUTC() : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    m.failureMessage = inventoryTextOf(map, "failureMessage");
    return m;
}

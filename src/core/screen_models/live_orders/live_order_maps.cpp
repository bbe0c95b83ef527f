/*
 * Reads loosely shaped order JSON into the texts, numbers and item selections the live orders
 * board shows, and builds the merged and optimistic rows it works on. The low-level readers text
 * and toInt turn odd input into an empty string or the caller's fallback, and the other functions
 * build on them. For item options, incomingItemSelections feeds several JSON shapes into one
 * SelectionList, which cleans labels and values through selectionLabel and selectionValue and
 * drops repeats. Nothing is remembered between calls; input maps are copied, not changed.
 */
#include "screen_models/live_orders/live_order_maps.h"

#include "platform/clock.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"

#include <QLocale>
#include <QSet>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

using Keys = std::initializer_list<std::string_view>;

// Each of these keys is read for a line, not just the first found, so a choice sent under two
// spellings relies on SelectionList to drop the repeat. The lists must stay named objects: the
// array behind an initializer_list lives only as long as the list first created from it.
const Keys kVariationKeys{"variation", "variations", "variationGroups", "selectedVariations"};
const Keys kAddOnKeys{"addOns", "addons", "addOnGroups", "addonGroups", "selectedAddOns", "modifiers",
                      "modifierOptions"};
const Keys kVariationTitleKeys{"groupTitle", "selectionTitle", "title"};
const Keys kVariationOptionKeys{"optionName", "selectedOptionName", "variationName", "selectedVariationName",
                                "selectedOption", "value", "name"};
// An add-on entry with an array under one of these keys is treated as a group of options.
const Keys kAddOnGroupOptionKeys{"selectedOptions", "options", "items", "children"};
const Keys kAddOnGroupNameKeys{"groupName", "name", "title"};
const Keys kSingleAddOnOptionKeys{"optionName", "selectedOptionName", "modifierName", "name", "title", "label"};
const Keys kSingleAddOnGroupKeys{"groupName", "modifierGroupName", "groupTitle"};
const Keys kSelectionValueKeys{"optionName", "selectedOptionName", "selectedOption", "variationName",
                               "selectedVariationName", "name", "title", "label", "value"};
const Keys kPaymentProofKeys{"paymentScreenshotUrl", "paymentScreenshotPath", "paymentProofUrl",
                             "paymentProofPath"};

const QString kSelection = QStringLiteral("Selection");
const QString kVariation = QStringLiteral("Variation");
// Fallback labels pass through selectionLabel like any other, so this one is shown as "Add Ons".
const QString kAddOns = QStringLiteral("Add-ons");

bool isNullish(const bj::value *v)
{
    return !v || v->is_null();
}

// "Bank-Transfer" becomes "bank_transfer". Spaces inside the text are kept, so "bank transfer"
// stays a separate spelling.
QString normalisedPaymentMethod(const QString &method)
{
    return method.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

std::optional<qint64> truncatedWhole(double d)
{
    // Infinity and NaN have no whole value, and casting them to an integer is undefined.
    if (!std::isfinite(d))
        return std::nullopt;
    const double t = std::trunc(d);
    // The bound is 2^63. As a qint64 that value is already one too large, hence >=, while -2^63
    // still fits, hence the strict < on the other side.
    if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18)
        return std::nullopt;
    return qint64(t);
}

// Collects selections in order, skipping a label/value pair already added (case-insensitive).
class SelectionList
{
public:
    void add(const QString &label, const QString &value, const QString &fallback = kSelection)
    {
        const QString shownLabel = LiveOrderMaps::selectionLabel(label, fallback);
        const QString shownValue = value.trimmed();
        if (shownLabel.isEmpty() || shownValue.isEmpty())
            return;
        // The key uses the cleaned label, so "extra_sauce" and "Extra Sauce" with the same value
        // count as one. The first spelling added is the one shown.
        const QString key = shownLabel.toLower() + QLatin1Char(':') + shownValue.toLower();
        if (m_keys.contains(key))
            return;
        m_keys.insert(key);
        m_items.append({shownLabel, shownValue});
    }
    void add(const bj::value *label, const bj::value *value, const QString &fallback = kSelection)
    {
        // The label is cleaned here and again in the other overload, which changes nothing the
        // second time. A null value becomes an empty string and is dropped there, so callers may
        // pass an absent member directly.
        add(LiveOrderMaps::selectionLabel(label, fallback), LiveOrderMaps::selectionValue(value), fallback);
    }

    void addVariation(const bj::value *value)
    {
        if (isNullish(value))
            return;
        // Lists are walked recursively, so groups nested in lists come out flat and in order. Bare
        // strings and numbers are ignored, because a variation needs an object to name its option.
        if (const bj::array *list = jsonread::asArray(value)) {
            for (const bj::value &element : *list)
                addVariation(&element);
            return;
        }
        if (!value->is_object())
            return;
        // {"title": "Size", "optionName": "Large"} gives "Size: Large"; without a title the label
        // is "Variation".
        const QString label = LiveOrderMaps::selectionLabel(jsonread::firstPresent(value, kVariationTitleKeys), kVariation);
        const QString option = LiveOrderMaps::selectionValue(jsonread::firstPresent(value, kVariationOptionKeys));
        // "Size: Size" says nothing.
        if (!option.isEmpty() && option != label)
            add(label, option, kVariation);
    }

    void addAddOns(const bj::value *value)
    {
        const bj::array *list = jsonread::asArray(value);
        if (!list)
            return;
        // Options that name no group are gathered here and added as one entry after the grouped
        // ones: ["Cheese", {"name": "Olives"}] gives "Add Ons: Cheese, Olives".
        QStringList loose;
        for (const bj::value &element : *list) {
            if (!element.is_object()) {
                const QString option = LiveOrderMaps::selectionValue(&element);
                if (!option.isEmpty())
                    loose.append(option);
                continue;
            }
            if (const bj::array *options = jsonread::asArray(jsonread::firstPresent(&element, kAddOnGroupOptionKeys))) {
                QStringList values;
                for (const bj::value &option : *options) {
                    const QString v = LiveOrderMaps::selectionValue(&option);
                    if (!v.isEmpty())
                        values.append(v);
                }
                // A group whose options are all blank is not lost: it falls through and is read as
                // a single add-on, so {"name": "Cheese", "options": []} still shows "Cheese".
                if (!values.isEmpty()) {
                    add(LiveOrderMaps::selectionLabel(jsonread::firstPresent(&element, kAddOnGroupNameKeys), kAddOns),
                        values.join(u", "), kAddOns);
                    // Without this the group's own name would be added a second time as a loose
                    // option.
                    continue;
                }
            }
            const QString option = LiveOrderMaps::selectionValue(jsonread::firstPresent(&element, kSingleAddOnOptionKeys));
            const QString group = LiveOrderMaps::selectionValue(jsonread::firstPresent(&element, kSingleAddOnGroupKeys));
            // An option that knows its group gets its own entry under the group's name; one
            // without a group joins the loose ones.
            if (!option.isEmpty() && !group.isEmpty())
                add(group, option, kAddOns);
            else if (!option.isEmpty())
                loose.append(option);
        }
        if (!loose.isEmpty())
            add(kAddOns, loose.join(u", "), kAddOns);
    }

    QList<IncomingOrderSelection> items() const { return m_items; }

private:
    QList<IncomingOrderSelection> m_items;
    QSet<QString> m_keys;
};

} // namespace

QString LiveOrderMaps::text(const bj::value *value)
{
    return jsonread::text(value).trimmed();
}

QString LiveOrderMaps::text(const bj::object &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? QString() : text(&it->value());
}

QString LiveOrderMaps::upper(const bj::object &map, std::string_view key)
{
    return text(map, key).toUpper();
}

QString LiveOrderMaps::orderId(const bj::object &row)
{
    return text(row, "id");
}

// The fallback covers a missing value, other JSON types, and numbers that are not finite or do not
// fit. Fractions are cut towards zero, so 12.9 gives 12 and -2.9 gives -2.
qint64 LiveOrderMaps::toInt(const bj::value *value, qint64 fallback)
{
    if (!value)
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    if (value->is_uint64()) {
        // An unsigned value above the signed maximum would turn negative in a plain cast, so it
        // takes the fallback.
        const std::uint64_t u = value->get_uint64();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? fallback : qint64(u);
    }
    if (value->is_double())
        return truncatedWhole(value->get_double()).value_or(fallback);
    if (!value->is_string())
        return fallback;
    const std::optional<double> parsed = NumberHelper::parseReal(qstr(value->get_string()));
    return parsed ? truncatedWhole(*parsed).value_or(fallback) : fallback;
}

// One object in the list is enough; a list of bare names does not count. A true answer also
// promises that "items" exists, which mergeCardSource needs for its at() call.
bool LiveOrderMaps::hasDetailedOrderItems(const bj::object &order)
{
    const auto it = order.find("items");
    if (it == order.end() || !it->value().is_array())
        return false;
    for (const bj::value &item : it->value().get_array()) {
        if (item.is_object())
            return true;
    }
    return false;
}

bj::object LiveOrderMaps::mergeCardSource(const bj::object &row, const bj::object &details)
{
    // The row is laid over the details, and its nulls erase nothing: a row with status READY and a
    // null total over details with PREPARING and 900 gives READY and 900. Nested objects are
    // replaced whole, not merged.
    bj::object merged = details;
    for (const auto &entry : row) {
        if (!entry.value().is_null())
            merged[entry.key()] = entry.value();
    }
    // Listings often carry an empty "items" list; the cached details know the lines.
    if (!hasDetailedOrderItems(row) && hasDetailedOrderItems(details))
        merged["items"] = details.at("items");
    return merged;
}

// Starts from a copy of the row, overlays what the server's answer holds, and sets the id and new
// status last. Blank fields in the answer leave the row's own values standing.
std::optional<bj::object> LiveOrderMaps::buildOptimisticSeedRow(const QString &orderId,
                                                                const std::optional<bj::object> &response,
                                                                const bj::object &row, const QString &newStatus)
{
    const QString id = orderId.trimmed();
    // A row without an id could not be matched to its order, so none is built.
    if (id.isEmpty())
        return std::nullopt;
    bj::object seed = row;
    if (response) {
        const bj::object &answer = *response;
        const QString number = text(answer, "orderNumber");
        if (!number.isEmpty())
            seed["orderNumber"] = jval(number);
        const QString created = text(answer, "createdAt");
        if (!created.isEmpty())
            seed["createdAt"] = jval(created);
        const bj::value *total = nullptr;
        // Here the top-level total comes first and the bill's total is used only when that is
        // absent or null. The JSON value is copied as it is, without conversion to a number.
        if (const auto it = answer.find("total"); it != answer.end() && !it->value().is_null()) {
            total = &it->value();
        } else if (const bj::object *bill = jsonread::asObject(answer.if_contains("bill"))) {
            if (const auto b = bill->find("total"); b != bill->end() && !b->value().is_null())
                total = &b->value();
        }
        if (total)
            seed["total"] = *total;
        if (const bj::object *address = jsonread::asObject(answer.if_contains("deliveryAddress"))) {
            // firstPresent takes a JSON value rather than an object, so the address is copied into
            // a local, which must outlive the pointer found in it.
            bj::value addressValue(*address);
            const QString line = text(jsonread::firstPresent(&addressValue, {"formattedAddress", "line1"}));
            if (!line.isEmpty())
                seed["customerAddressLine"] = jval(line);
        }
        if (const bj::array *names = jsonread::asArray(answer.if_contains("itemNames"))) {
            bj::array kept;
            for (const bj::value &name : *names) {
                const QString t = text(&name);
                if (!t.isEmpty())
                    kept.push_back(jval(t));
            }
            // A name list in the answer replaces the row's names even if nothing is left after
            // dropping blanks.
            seed["itemNames"] = std::move(kept);
        } else if (const bj::array *items = jsonread::asArray(answer.if_contains("items"))) {
            bj::array kept;
            for (const bj::value &item : *items) {
                if (!item.is_object())
                    continue;
                const QString t = text(jsonread::firstPresent(&item, {"title", "name"}));
                if (!t.isEmpty())
                    kept.push_back(jval(t));
            }
            // Names derived from item lines replace the row's names only when at least one was
            // found.
            if (!kept.empty())
                seed["itemNames"] = std::move(kept);
        }
    }
    // Written after the overlay, because the seed began as a copy of the row and still carries its
    // old status.
    seed["id"] = jval(id);
    seed["status"] = jval(newStatus);
    // The card needs a placing time, so the current time in UTC stands in when neither the row nor
    // the answer has one.
    if (text(seed, "createdAt").isEmpty()) {
        const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::instance().now());
        seed["createdAt"] = jval(LocalTime::toIso8601Utc(LocalTime::Microseconds(now)));
    }
    return seed;
}

// Entries come out in a fixed order: free selections, variations, add-ons, then the note. Since
// SelectionList keeps the first of two equal entries, this order also decides which source wins.
QList<IncomingOrderSelection> LiveOrderMaps::incomingItemSelections(const bj::object &line)
{
    SelectionList list;
    if (const bj::object *selections = jsonread::asObject(line.if_contains("selections"))) {
        for (const auto &entry : *selections) {
            const bj::value label(entry.key());
            list.add(&label, &entry.value(), kSelection);
        }
    }
    for (std::string_view key : kVariationKeys)
        list.addVariation(line.if_contains(key));
    for (std::string_view key : kAddOnKeys)
        list.addAddOns(line.if_contains(key));
    const bj::value noteLabel(bj::string_view("Note"));
    // A missing note reaches add as a null value and is dropped, so no empty "Note" entry appears.
    list.add(&noteLabel, line.if_contains("note"), QStringLiteral("Note"));
    return list.items();
}

// Recurses until it reaches a plain value: lists are joined with commas and an object is replaced
// by its naming member. {"selectedOption": {"name": "Large"}} gives "Large", and an object without
// such a member gives an empty string.
QString LiveOrderMaps::selectionValue(const bj::value *value)
{
    if (isNullish(value))
        return {};
    if (const bj::array *list = jsonread::asArray(value)) {
        QStringList parts;
        for (const bj::value &element : *list) {
            const QString part = selectionValue(&element);
            if (!part.isEmpty())
                parts.append(part);
        }
        return parts.join(u", ");
    }
    if (value->is_object())
        return selectionValue(jsonread::firstPresent(value, kSelectionValueKeys));
    return text(value);
}

QString LiveOrderMaps::selectionLabel(const bj::value *value, const QString &fallback)
{
    return selectionLabel(isNullish(value) ? QString() : jsonread::text(value), fallback);
}

QString LiveOrderMaps::selectionLabel(const QString &text, const QString &fallback)
{
    QString raw = text.trimmed();
    // Blank input takes the fallback, which is cleaned by the same steps. If that is blank too,
    // the result is empty and SelectionList skips the entry.
    if (raw.isEmpty())
        raw = fallback;
    raw.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList parts;
    for (const QString &part : raw.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString word = part.trimmed();
        if (word.isEmpty())
            continue;
        // Only the first letter is raised and the rest is kept, so "extra_sauce" gives "Extra
        // Sauce" and "BBQ" stays "BBQ". first(1) needs a non-empty word, which the check above
        // ensures.
        parts.append(word.size() == 1 ? word.toUpper() : word.first(1).toUpper() + word.mid(1));
    }
    return parts.join(QLatin1Char(' '));
}

QStringList LiveOrderMaps::itemNamesFromRow(const bj::object &order)
{
    const bj::value *names = order.if_contains("itemNames");
    if (isNullish(names))
        return {};
    QStringList out;
    // Both a list of names and a single bare value are accepted; blank names are left out either
    // way.
    if (const bj::array *list = jsonread::asArray(names)) {
        for (const bj::value &name : *list) {
            const QString t = text(&name);
            if (!t.isEmpty())
                out.append(t);
        }
        return out;
    }
    const QString single = text(names);
    if (!single.isEmpty())
        out.append(single);
    return out;
}

QString LiveOrderMaps::cleanAddress(const bj::value *value)
{
    const QString raw = isNullish(value) ? QString() : jsonread::text(value);
    if (raw.trimmed().isEmpty())
        return {};
    QStringList parts;
    // Empty pieces between commas disappear: "Flat 2,, Mall Road ," becomes "Flat 2, Mall Road",
    // and text made only of commas gives an empty address.
    for (const QString &part : raw.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(u", ");
}

bool LiveOrderMaps::isOnlinePaymentMethod(const QString &method)
{
    // Entries must be lower case and use underscores for hyphens, as they are compared with the
    // normalised method. "bank transfer" needs its own entry because normalising keeps spaces.
    static const QSet<QString> online{QStringLiteral("online"), QStringLiteral("online_payment"),
                                      QStringLiteral("bank"), QStringLiteral("bank_payment"),
                                      QStringLiteral("bank_transfer"), QStringLiteral("bank transfer")};
    return online.contains(normalisedPaymentMethod(method));
}

QString LiveOrderMaps::paymentMethodLabel(const QString &method)
{
    const QString kind = normalisedPaymentMethod(method);
    if (kind == u"cash" || kind == u"cod")
        return QStringLiteral("Cash");
    if (kind == u"card")
        return QStringLiteral("Card");
    if (isOnlinePaymentMethod(method))
        return QStringLiteral("Online Payment");
    // An unknown method is shown as received apart from trimming, so "Wallet" stays "Wallet"; a
    // blank one gives "--".
    const QString shown = method.trimmed();
    return shown.isEmpty() ? QStringLiteral("--") : shown;
}

QString LiveOrderMaps::paymentScreenshotUrl(const bj::object &order)
{
    // The order is copied into a JSON value because firstPresent expects one. The result is empty
    // when no proof member is found.
    const bj::value wrapped(order);
    return text(jsonread::firstPresent(&wrapped, kPaymentProofKeys));
}

QString LiveOrderMaps::moneyText(qint64 rupees)
{
    // Pinned to en_US: grouping must not follow the machine's locale (en_IN groups 12,34,567).
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Takes whole rupees and adds no decimals: 1234567 gives "PKR 1,234,567".
    return QStringLiteral("PKR ") + locale.toString(rupees);
}

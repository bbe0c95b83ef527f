/*
 * Turns the differently shaped option data of an order line into titled groups of values, and
 * picks the phone and address out of an order. A collector walks the JSON recursively, carrying
 * the current group title down until a text, number or named option is reached, and then files
 * that value under the title. It holds the groups for one line only, and merges repeated titles
 * and values, so the same choice sent under several keys shows once. The order in which the
 * sources are read therefore decides both the order of the groups and which spelling survives. The
 * contact part tries its sources in turn and keeps the first usable text.
 */
#include "utils/order_item_selections.h"

#include "utils/helper/number_helper.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using Keys = std::initializer_list<std::string_view>;

// Texts and numbers only, trimmed; the first non-empty one wins.
QString selectionFirstText(const bj::object &map, Keys keys, const QString &fallback = {})
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (!value || !(value->is_string() || value->is_number()))
            continue;
        // Trimming comes before the test, so a key holding only spaces is passed over and the next
        // key gets its chance.
        const QString text = jsonread::text(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

// Any kind counts except null, "" and an empty list (a blank text of spaces counts).
const bj::value *selectionFirstValue(const bj::object &map, Keys keys)
{
    // The tests are by kind, so false, 0 and an empty object all count as found. An empty
    // "selectedOptions" list, though, lets a filled "selectedOption" behind it be used.
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (!value || value->is_null())
            continue;
        if (value->is_string() && value->get_string().empty())
            continue;
        if (value->is_array() && value->get_array().empty())
            continue;
        return value;
    }
    return nullptr;
}

// Tells an explicit flag from a missing one: a map with no boolean flag answers false for either
// wanted value. Callers can thus drop what is marked unselected, or demand what is marked
// selected, without treating silence as an answer.
bool selectionFlagIs(const bj::object &map, bool wanted)
{
    for (std::string_view key : {"selected", "isSelected", "checked"}) {
        const bj::value *value = map.if_contains(key);
        if (value && value->is_bool() && value->get_bool() == wanted)
            return true;
    }
    return false;
}

QString selectionWithQuantity(const QString &text, const bj::object &map)
{
    const bj::value *quantity = map.if_contains("quantity");
    if (!quantity || quantity->is_null())
        quantity = map.if_contains("qty");
    // Only an absent or null "quantity" defers to "qty"; a quantity of 0 is kept and ends below
    // with the plain text.
    if (!quantity || quantity->is_null())
        return text;
    QString form = quantity->is_bool() ? QString() : jsonread::text(quantity);
    const std::optional<double> n = NumberHelper::parseReal(form);
    if (!n || !std::isfinite(*n) || *n <= 1)
        return text;
    // A whole count past the 64-bit range is still shown whole, never converted.
    QString number;
    // Fifteen significant digits hide binary rounding, so 2.5 gives " x2.5" and 3.3000000000000003
    // gives " x3.3". The 9.2e18 bound lies just under the largest qint64, about 9.223e18, which
    // keeps the cast defined.
    if (*n != std::floor(*n))
        number = QString::number(*n, 'g', 15);
    else if (*n < 9.2e18)
        number = QString::number(qint64(*n));
    else
        number = QString::number(*n, 'f', 0);
    return text + QStringLiteral(" x") + number;
}

// Makes one display form from key-like titles, so "extra_sauce" and "Extra-Sauce" both become
// "Extra Sauce" and land in one group. "Add-ons" is the exception that keeps its hyphen; the
// general rule would turn it into "Add Ons", a second group beside the fixed title used by the
// readers below.
QString selectionLabel(const QString &title)
{
    // Most titles are one plain word ("Variation", "Note", "Size"): nothing to trim, split or
    // join, so the rule below comes down to an upper-case first letter. Skipping the regular
    // expression here matters: every line of every order on a page comes through.
    const bool plainWord = !title.isEmpty() && std::all_of(title.cbegin(), title.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
    if (plainWord) {
        QString word = title;
        const char16_t first = word.at(0).unicode();
        if (first >= u'a' && first <= u'z')
            word[0] = QChar(char16_t(first - u'a' + u'A'));
        return word;
    }
    // Lower-casing never shortens a text, so only a title of seven characters can become
    // "add-ons"; the common one is already spelt so and needs no lower-cased copy.
    if (title == u"Add-ons" || (title.size() == 7 && title.toLower() == u"add-ons"))
        return QStringLiteral("Add-ons");
    QString spaced = title.trimmed();
    spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    // Without its Unicode option the \s class leaves out the no-break and wide spaces, so they are
    // listed by hand. The expression is static so that it is compiled once.
    static const QRegularExpression blanks(QStringLiteral("[\\s\\x{00A0}\\x{2000}-\\x{200A}\\x{3000}]+"));
    QStringList words;
    // Only the first letter is changed, so "BBQ sauce" becomes "BBQ Sauce" and capitals inside a
    // word survive.
    for (const QString &word : spaced.split(blanks, Qt::SkipEmptyParts))
        words << word.left(1).toUpper() + word.mid(1);
    return words.join(QLatin1Char(' '));
}

// Gathers values under titles for one order line. Groups stay in a list, searched from the front,
// because first-met order must be kept. No group is ever stored without a value, since add()
// rejects empty ones before creating it.
class SelectionCollector
{
public:
    void add(const QString &title, const QString &value)
    {
        // An empty value adds nothing whatever its title, so its label is never worked out.
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return;
        const QString label = selectionLabel(title);
        if (label.isEmpty())
            return;
        // This pointer refers into m_groups, so it must be taken after the append and not kept
        // past the next one, which may move the elements.
        Group *group = nullptr;
        for (Group &g : m_groups) {
            if (g.title.compare(label, Qt::CaseInsensitive) == 0) {
                group = &g;
                break;
            }
        }
        if (!group) {
            m_groups.append({label, {}});
            group = &m_groups.last();
        }
        // Case is ignored and the first spelling stays: "Large" followed by "large" leaves
        // "Large". A quantity is part of the text, so "Cheese" and "Cheese x2" are two values.
        for (const QString &existing : group->values) {
            if (existing.compare(trimmed, Qt::CaseInsensitive) == 0)
                return;
        }
        group->values.append(trimmed);
    }

    // Looks through every group whatever its title, and unlike add() it respects case.
    bool holdsExactly(const QString &value) const
    {
        for (const Group &g : m_groups) {
            if (g.values.contains(value))
                return true;
        }
        return false;
    }

    // Sends each JSON kind to its handler, calling itself for list elements with the same title
    // and flag. Booleans and nulls add nothing. With catalogOptions set, a map's option list is
    // taken as everything on offer, so only options flagged as selected are read from it.
    void read(const bj::value &value, const QString &title, bool catalogOptions = false)
    {
        if (value.is_array()) {
            for (const bj::value &element : value.get_array())
                read(element, title, catalogOptions);
            return;
        }
        if (value.is_string() || value.is_number()) {
            add(title, jsonread::text(&value));
            return;
        }
        if (value.is_object())
            readMap(value.get_object(), title, catalogOptions);
    }

    // Add-ons and upgrades hanging under an option go to their own fixed groups, not to the group
    // of the option that carries them. The catalogue flag is not passed on, so an unflagged entry
    // here counts as chosen.
    void readNested(const bj::object &map)
    {
        for (std::string_view key : {"addOns", "addons", "addOnGroups", "addonGroups"}) {
            if (const bj::value *v = map.if_contains(key))
                read(*v, QStringLiteral("Add-ons"));
        }
        for (std::string_view key : {"upgrades", "upgradeOptions", "upgradeGroups"}) {
            if (const bj::value *v = map.if_contains(key))
                read(*v, QStringLiteral("Upgrades"));
        }
    }

    QList<OrderItemSelection> result() const
    {
        QList<OrderItemSelection> out;
        for (const Group &g : m_groups)
            out.append({g.title, g.values.join(QStringLiteral(", "))});
        return out;
    }

private:
    struct Group {
        QString title;
        QStringList values;
    };

    // Reads a map either as a group holding choices or as a single chosen option. With
    // catalogOptions set, {"name": "Size", "options": [{"name": "S"}, {"name": "L", "selected":
    // true}]} takes "Size" as the title, skips S, and reads L with that title, giving "Size: L".
    void readMap(const bj::object &map, const QString &title, bool catalogOptions)
    {
        // Returning here also leaves out any add-ons and upgrades nested in the unselected map.
        if (selectionFlagIs(map, false))
            return;
        const QString ownTitle = selectionFirstText(map, {"groupTitle", "selectionTitle", "groupName", "variationTitle", "addOnGroupName", "modifierGroupName", "upgradeGroupName"});
        // The explicitly selected keys come before the general ones, and whichever is found takes
        // precedence over the "options" list below.
        const bj::value *chosen = selectionFirstValue(map, {"selectedOptions", "selectedVariations", "selectedValues", "selectedOption", "selectedVariation", "option", "variation", "values"});
        const bj::value *options = map.if_contains("options");
        if (!options || options->is_null())
            options = map.if_contains("variations");
        const bool optionList = options && options->is_array();
        QString groupTitle = ownTitle;
        if (groupTitle.isEmpty()) {
            // "name" and "label" are ambiguous: on a group they are its title, on a single option
            // they are the choice itself. They serve as a title only when choices were found, so
            // {"title": "Size", "name": "Large"} reads as "Size: Large".
            groupTitle = (chosen || optionList) ? selectionFirstText(map, {"title", "name", "label"}, title)
                                                : selectionFirstText(map, {"title"}, title);
        }
        if (chosen) {
            read(*chosen, groupTitle);
        } else if (optionList) {
            for (const bj::value &option : options->get_array()) {
                if (catalogOptions && !(option.is_object() && selectionFlagIs(option.get_object(), true)))
                    continue;
                read(option, groupTitle);
            }
        } else {
            const QString optionText = selectionFirstText(
                map, {"optionName", "selectedOptionName", "variationName", "selectedVariationName", "modifierName", "displayName", "name", "label", "value"});
            if (!optionText.isEmpty()) {
                add(groupTitle, selectionWithQuantity(optionText, map));
            } else if (ownTitle.isEmpty()) {
                // With nothing but a "title", that text is the choice, so it is filed under the
                // inherited title: {"title": "Large"} read as "Variation" gives "Variation:
                // Large". Using groupTitle would give "Large: Large".
                const bj::value *bare = map.if_contains("title");
                if (bare && bare->is_string() && !bare->get_string().empty())
                    add(title, selectionWithQuantity(qstr(bare->get_string()), map));
            }
        }
        // Runs after the map's own choice is added, so a new add-on group follows the group it
        // belongs to.
        readNested(map);
    }

    QList<Group> m_groups;
};

// Texts and numbers only, trimmed, first non-empty; walk-in placeholders skipped for phones.
QString contactFirstValue(std::initializer_list<std::pair<const bj::object *, std::string_view>> sources,
                          bool phone = false)
{
    // Each map pointer is dereferenced unchecked, so callers must pass non-null ones. The order of
    // the list is the order of preference.
    for (const auto &[map, key] : sources) {
        const bj::value *value = map->if_contains(key);
        if (!value || !(value->is_string() || value->is_number()))
            continue;
        const QString text = jsonread::text(value).trimmed();
        if (text.isEmpty())
            continue;
        // A placeholder does not end the search; a real number in a later source is still found.
        if (phone && text.toUpper().startsWith(QStringLiteral("__WALKIN__")))
            continue;
        return text;
    }
    return {};
}

bj::value contactNullable(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? bj::value(nullptr) : jval(trimmed);
}

} // namespace

// Reads the sources in a fixed order: general selections, variations, add-ons, upgrades, then the
// note. Keys that repeat the same data are harmless because the collector merges them.
QList<OrderItemSelection> orderItemSelections(const bj::object &line)
{
    SelectionCollector collector;
    if (const bj::value *selections = line.if_contains("selections")) {
        if (selections->is_object()) {
            // Each key serves as the group title, so {"size": "Large"} gives "Size: Large", while
            // all keys starting with "upgrade:" share one group.
            for (const auto &entry : selections->get_object()) {
                const QString key = qstr(entry.key());
                collector.read(entry.value(),
                               key.startsWith(QStringLiteral("upgrade:")) ? QStringLiteral("Upgrades") : key);
            }
        } else if (selections->is_array()) {
            collector.read(*selections, QStringLiteral("Selection"));
        }
    }
    for (std::string_view key :
         {"variation", "variations", "selectedVariation", "selectedVariations", "variationGroups"}) {
        // Only "variationGroups" is read as a catalogue; options listed under the other keys count
        // as chosen unless flagged false.
        if (const bj::value *v = line.if_contains(key))
            collector.read(*v, QStringLiteral("Variation"), key == "variationGroups");
    }
    // The flat name often repeats a choice already read under another title. If "Size" holds
    // "Large", a flat "Large" is left out instead of appearing again under "Variation".
    const QString flat = selectionFirstText(line, {"variationName", "selectedVariationName", "variationOptionName", "selectedOptionName", "variantName", "sizeName"});
    if (!flat.isEmpty() && !collector.holdsExactly(flat))
        collector.add(QStringLiteral("Variation"), flat);
    for (std::string_view key :
         {"addOns", "addons", "addOnGroups", "addonGroups", "selectedAddOns", "modifiers", "modifierOptions"}) {
        if (const bj::value *v = line.if_contains(key))
            collector.read(*v, QStringLiteral("Add-ons"));
    }
    for (std::string_view key : {"upgrades", "upgradeOptions", "upgradeGroups"}) {
        if (const bj::value *v = line.if_contains(key))
            collector.read(*v, QStringLiteral("Upgrades"));
    }
    collector.add(QStringLiteral("Note"), selectionFirstText(line, {"note", "notes", "instructions"}));
    return collector.result();
}

QString formatOrderItemSelections(const bj::object &line)
{
    QStringList lines;
    for (const OrderItemSelection &s : orderItemSelections(line))
        lines << s.title + QStringLiteral(": ") + s.values;
    return lines.join(QLatin1Char('\n'));
}

OrderContactDetails OrderContactDetails::fromOrder(const bj::object &order)
{
    // Stands in for a missing customer or address so that the lookups need no null checks. Being
    // static, it outlives the pointers taken to it.
    static const bj::object empty;
    const bj::object *customer = jsonread::asObject(order.if_contains("customer"));
    const bj::object *address = jsonread::asObject(order.if_contains("deliveryAddress"));
    if (!customer)
        customer = &empty;
    if (!address)
        address = &empty;
    // Fields on the order itself win over the customer's, and those over the delivery address's.
    QString phone = contactFirstValue({{&order, "customerPhone"},
                                       {&order, "phone"},
                                       {customer, "phone"},
                                       {customer, "phoneNumber"},
                                       {address, "phone"},
                                       {address, "customerPhone"}},
                                      true);
    QString line = contactFirstValue({{&order, "customerAddressLine"},
                                      {address, "formattedAddress"},
                                      {address, "line1"},
                                      {address, "addressLine"},
                                      {address, "address"},
                                      {address, "label"}});
    return OrderContactDetails(std::move(phone), std::move(line));
}

bj::object OrderContactDetails::toWalkInPayload(const QString &orderType) const
{
    bj::object payload;
    // Both keys are always written, with an explicit null where a value does not apply or is
    // blank.
    payload["customerPhone"] = orderType == u"DINE_IN" ? bj::value(nullptr) : contactNullable(m_phone);
    payload["customerAddressLine"] = orderType == u"DELIVERY" ? contactNullable(m_address) : bj::value(nullptr);
    return payload;
}

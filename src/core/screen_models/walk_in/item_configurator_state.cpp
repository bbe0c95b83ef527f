/*
 * Turns a menu item and the options chosen for it into a cart line, and provides the operations on
 * a cart held as a plain list of lines. Choosing, validating and checking against the catalog all
 * go through counterGroup, which decides which option groups count and with what limits. submit()
 * validates first, then derives the line's key and unit price from one list of selected options.
 * The cart functions take the list by value, find lines by that key and return the changed list,
 * so the caller must keep the result. lineToOrderItem turns a line into the JSON of an order item.
 */
#include "screen_models/walk_in/item_configurator_state.h"

#include "utils/helper/checked_count.h"

#include <algorithm>
#include <limits>

namespace walkin {

// Starts from the options of an existing line when it is for the same item, otherwise from the
// menu's defaults. Saved ids that the item no longer offers are dropped, because only options
// found in the current groups are chosen.
ItemConfiguratorState::ItemConfiguratorState(WalkInMenuItem item, std::optional<WalkInCartLine> initialLine)
    : m_item(std::move(item))
{
    QSet<QString> starting;
    if (initialLine && initialLine->item.id == m_item.id) {
        for (const WalkInOption &option : std::as_const(initialLine->options))
            starting.insert(option.id);
        m_quantity = std::max(1, initialLine->quantity);
    }
    for (const WalkInOptionGroup &shown : std::as_const(m_item.optionGroups)) {
        QSet<QString> chosen;
        const std::optional<WalkInOptionGroup> offered = counterGroup(m_item, shown);
        // A group that is not offered gets an empty selection, so a choice saved in it adds
        // nothing to the key or the price.
        if (!offered) {
            m_selectedByGroup.insert(shown.id, chosen);
            continue;
        }
        const WalkInOptionGroup &group = *offered;
        for (const WalkInOption &option : group.options) {
            if (!starting.contains(option.id))
                continue;
            chosen.insert(option.id);
            // Stops at one option for a single choice, or at the group's limit. With maxSelections
            // 2 and A, B and C saved, A and B are kept, in menu order. A maxSelections of 0 or
            // less means no limit.
            if (!group.isMultiSelect || (group.maxSelections > 0 && chosen.size() >= group.maxSelections))
                break;
        }
        // A single-choice group with options never starts empty: it takes the first default, or
        // the first option if none is marked.
        if (chosen.isEmpty() && !group.isMultiSelect && !group.options.isEmpty()) {
            const auto preset = std::find_if(group.options.cbegin(), group.options.cend(),
                                             [](const WalkInOption &o) { return o.isDefault; });
            chosen.insert(preset != group.options.cend() ? preset->id : group.options.first().id);
        }
        // Defaults obey the limit too: three defaults with maxSelections 2 select the first two.
        if (chosen.isEmpty() && group.isMultiSelect) {
            for (const WalkInOption &option : group.options) {
                if (group.maxSelections > 0 && chosen.size() >= group.maxSelections)
                    break;
                if (option.isDefault)
                    chosen.insert(option.id);
            }
        }
        m_selectedByGroup.insert(group.id, chosen);
    }
}

// Zero and negative values become 1; taking a line out of the cart is left to changeLineQty and
// removeLine.
void ItemConfiguratorState::setQuantity(int quantity)
{
    m_quantity = std::max(1, quantity);
}

// The limits come from counterGroup, not from the group passed in, so a tap in a group that is not
// offered does nothing.
void ItemConfiguratorState::toggleOption(const WalkInOptionGroup &shown, const WalkInOption &option)
{
    const std::optional<WalkInOptionGroup> offered = counterGroup(m_item, shown);
    if (!offered)
        return;
    const WalkInOptionGroup &group = *offered;
    QSet<QString> chosen = m_selectedByGroup.value(group.id);
    if (!group.isMultiSelect) {
        // Replaces the earlier choice; tapping the chosen option again leaves it chosen.
        chosen = {option.id};
    } else if (chosen.contains(option.id)) {
        chosen.remove(option.id);
    } else if (group.maxSelections < 1 || chosen.size() < group.maxSelections) {
        chosen.insert(option.id);
    } else {
        // At the limit a further option is ignored until another is removed. A multi-select
        // variation group has its limit cut to 1 by counterGroup, so there the second option waits
        // for the first to be taken off.
        return;
    }
    m_selectedByGroup.insert(group.id, chosen);
}

// Options come out in menu order whatever order they were tapped in, which matters because
// unitPriceFor depends on the order.
QList<WalkInOption> ItemConfiguratorState::selectedOptions() const
{
    QList<WalkInOption> options;
    for (const WalkInOptionGroup &group : m_item.optionGroups) {
        const QSet<QString> chosen = m_selectedByGroup.value(group.id);
        for (const WalkInOption &option : group.options) {
            if (chosen.contains(option.id))
                options.append(option);
        }
    }
    return options;
}

qint64 ItemConfiguratorState::unitPrice() const
{
    return unitPriceFor(m_item, selectedOptions());
}

// Reports the first broken limit in menu order, or nothing when the selection can be submitted.
// Groups that are not offered are skipped, so their minimum cannot block the item.
std::optional<QString> ItemConfiguratorState::validationMessage() const
{
    for (const WalkInOptionGroup &shown : m_item.optionGroups) {
        const std::optional<WalkInOptionGroup> offered = counterGroup(m_item, shown);
        if (!offered)
            continue;
        const WalkInOptionGroup &group = *offered;
        const qsizetype n = m_selectedByGroup.value(group.id).size();
        if (n < group.minSelections) {
            if (group.minSelections <= 1)
                return QStringLiteral("Choose ") + group.name;
            // A minimum of 2 in a group named "Sauce" reads "Choose 2 Sauce options".
            return QStringLiteral("Choose ") + QString::number(group.minSelections) + u' ' + group.name
                + QStringLiteral(" options");
        }
        if (group.maxSelections > 0 && n > group.maxSelections)
            return QStringLiteral("Choose up to ") + QString::number(group.maxSelections) + u' ' + group.name
                + QStringLiteral(" options");
    }
    return std::nullopt;
}

std::optional<WalkInCartLine> ItemConfiguratorState::submit() const
{
    if (validationMessage())
        return std::nullopt;
    WalkInCartLine line;
    line.options = selectedOptions();
    line.key = lineKeyFor(m_item.id, line.options);
    line.item = m_item;
    line.quantity = m_quantity;
    // Priced from the same list as the key, so both describe the same choice.
    line.unitPrice = unitPriceFor(m_item, line.options);
    return line;
}

// Add-on groups pass unchanged. Of the variation groups only the first in the item is offered,
// matched by id; the others give no value and callers treat them as absent.
std::optional<WalkInOptionGroup> counterGroup(const WalkInMenuItem &item, const WalkInOptionGroup &group)
{
    if (group.kind == WalkInOptionGroupKind::addOn)
        return group;
    const auto firstVariation
        = std::find_if(item.optionGroups.cbegin(), item.optionGroups.cend(),
                       [](const WalkInOptionGroup &g) { return g.kind == WalkInOptionGroupKind::variation; });
    if (firstVariation == item.optionGroups.cend() || firstVariation->id != group.id)
        return std::nullopt;
    WalkInOptionGroup offered = group;
    // Keeps the minimum reachable under a maximum of 1: a required 3 becomes 1, while an optional
    // 0 stays 0.
    offered.minSelections = std::min(offered.minSelections, 1);
    offered.maxSelections = 1;
    return offered;
}

QString counterUnsentGroupNote()
{
    return QStringLiteral("A counter order carries one variation per item. Add this choice to the order notes.");
}

QString lineKeyFor(const QString &itemId, const QList<WalkInOption> &options)
{
    QStringList ids;
    for (const WalkInOption &option : options)
        ids.append(option.id);
    // Sorted so that the same options give the same key in any order: item "i1" with options "b"
    // and "a" gives "i1::a|b". This key is what lets equal lines merge in the cart.
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return itemId + QStringLiteral("::") + ids.join(u'|');
}

qint64 unitPriceFor(const WalkInMenuItem &item, const QList<WalkInOption> &options)
{
    qint64 price = item.effectivePrice();
    bool replaced = false;
    for (const WalkInOption &option : options) {
        // The first override replaces the sum so far, and everything after it adds its priceDelta,
        // a second override option included. Base 100, an override of 150, then a delta of 20 give
        // 170.
        if (option.replacesBase && option.overridePrice && !replaced) {
            price = *option.overridePrice;
            replaced = true;
        } else {
            // Prices are the server's: the largest one there is, rather than a wrapped one.
            price = checked::addClamped(price, option.priceDelta);
        }
    }
    // Negative deltas cannot push the price below zero: 50 with a delta of -80 gives 0.
    return std::max<qint64>(0, price);
}

// Gives one label per group with a choice, such as "Size: Large", using the groups stored in the
// line rather than the current catalog.
QStringList variationLabels(const WalkInCartLine &line)
{
    QStringList labels;
    if (line.options.isEmpty())
        return labels;
    QSet<QString> ids;
    for (const WalkInOption &option : line.options)
        ids.insert(option.id);
    QSet<QString> grouped;
    for (const WalkInOptionGroup &group : line.item.optionGroups) {
        QStringList names;
        for (const WalkInOption &option : group.options) {
            grouped.insert(option.id);
            if (ids.contains(option.id))
                names.append(option.name);
        }
        if (!names.isEmpty()) {
            const QString title = group.name.trimmed().isEmpty() ? QStringLiteral("Variation") : group.name.trimmed();
            labels.append(title + QStringLiteral(": ") + names.join(QStringLiteral(", ")));
        }
    }
    // Options that belong to none of the line's groups are still listed by name, together in one
    // last label without a title.
    QStringList loose;
    for (const WalkInOption &option : line.options) {
        if (!grouped.contains(option.id))
            loose.append(option.name);
    }
    if (!loose.isEmpty())
        labels.append(loose.join(QStringLiteral(", ")));
    return labels;
}

bj::object lineToOrderItem(const WalkInCartLine &line)
{
    QSet<QString> ids;
    for (const WalkInOption &option : line.options)
        ids.insert(option.id);
    std::optional<QString> variationId;
    bj::array addOns;
    for (const WalkInOptionGroup &group : line.item.optionGroups) {
        QStringList chosen;
        for (const WalkInOption &option : group.options) {
            // Blank ids are left out of the order.
            if (ids.contains(option.id) && !option.id.trimmed().isEmpty())
                chosen.append(option.id);
        }
        if (group.kind == WalkInOptionGroupKind::addOn) {
            for (const QString &id : std::as_const(chosen))
                addOns.push_back(jval(id));
        } else if (!variationId && !chosen.isEmpty()) {
            // The order item has room for one variation, so the first one chosen in menu order is
            // taken and later ones are passed over.
            variationId = chosen.first();
        }
    }
    bj::object item;
    item["itemId"] = jval(line.item.id);
    item["quantity"] = line.quantity;
    // Without a variation the field is still present, as an explicit null.
    item["variationId"] = variationId ? jval(*variationId) : bj::value(nullptr);
    item["addOnModifierIds"] = std::move(addOns);
    item["redemptionType"] = "REGULAR";
    return item;
}

// A line with the same key absorbs the new quantity and keeps its place: 2 already there plus 3
// added become 5. Otherwise the line goes to the end.
QList<WalkInCartLine> addCartLine(QList<WalkInCartLine> lines, const WalkInCartLine &line)
{
    for (WalkInCartLine &existing : lines) {
        if (existing.key == line.key) {
            existing = existing.copyWith(existing.quantity + line.quantity);
            return lines;
        }
    }
    lines.append(line);
    return lines;
}

// An edit can make a line equal to another one. With A at 2 and B at 1, editing B into A leaves a
// single A at 3. Without such a match the edited line takes the old one's place, or goes to the
// end if the old key is gone.
QList<WalkInCartLine> replaceCartLine(QList<WalkInCartLine> lines, const QString &oldKey, const WalkInCartLine &line)
{
    if (line.key != oldKey) {
        for (WalkInCartLine &other : lines) {
            if (other.key == line.key) {
                other = other.copyWith(other.quantity + line.quantity);
                lines.removeIf([&oldKey](const WalkInCartLine &l) { return l.key == oldKey; });
                // Must return right after the removal, which can shift the elements and leave the
                // loop's reference and iterators invalid.
                return lines;
            }
        }
    }
    for (WalkInCartLine &existing : lines) {
        if (existing.key == oldKey) {
            existing = line;
            return lines;
        }
    }
    lines.append(line);
    return lines;
}

QList<WalkInCartLine> changeLineQty(QList<WalkInCartLine> lines, const QString &key, int delta)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).key != key)
            continue;
        // Added in 64 bits so the sum cannot overflow; the result is capped at the largest int
        // before it is stored. A quantity of 1 with delta -1 removes the line.
        const qint64 quantity = qint64(lines.at(i).quantity) + delta;
        if (quantity <= 0)
            lines.removeAt(i);
        else
            lines[i] = lines.at(i).copyWith(int(std::min<qint64>(quantity, std::numeric_limits<int>::max())));
        break;
    }
    return lines;
}

// An unknown key leaves the list as it was.
QList<WalkInCartLine> removeLine(QList<WalkInCartLine> lines, const QString &key)
{
    lines.removeIf([&key](const WalkInCartLine &l) { return l.key == key; });
    return lines;
}

qint64 cartQty(const QList<WalkInCartLine> &lines)
{
    qint64 total = 0;
    for (const WalkInCartLine &line : lines)
        total += line.quantity;
    return total;
}

qint64 cartTotal(const QList<WalkInCartLine> &lines)
{
    qint64 total = 0;
    for (const WalkInCartLine &line : lines) {
        // A product that does not fit counts as the largest qint64, and the clamped addition then
        // holds the total there instead of wrapping.
        const qint64 lineTotal = checked::multiply(line.unitPrice, line.quantity).value_or(std::numeric_limits<qint64>::max());
        total = checked::addClamped(total, lineTotal);
    }
    return total;
}

// Tells whether a cart line could still be ordered as it was priced. A missing or unorderable item
// fails at once; otherwise the options are looked up again in the current menu and the price is
// worked out anew.
bool lineMatchesCatalog(const WalkInCartLine &line, const std::optional<WalkInMenuItem> &current)
{
    if (!current || !current->isOrderable)
        return false;
    // Without a configuration payload the item is accepted for being orderable; options and price
    // are not compared.
    if (!current->hasConfigurationPayload)
        return true;
    QSet<QString> ids;
    for (const WalkInOption &option : line.options)
        ids.insert(option.id);
    QList<WalkInOption> found;
    for (const WalkInOptionGroup &shown : current->optionGroups) {
        // A choice in a group the counter does not send counts as not found: the order would
        // not carry what the line was priced with.
        const std::optional<WalkInOptionGroup> group = counterGroup(*current, shown);
        if (!group)
            continue;
        qsizetype inGroup = 0;
        for (const WalkInOption &option : group->options) {
            if (ids.contains(option.id)) {
                found.append(option);
                ++inGroup;
            }
        }
        // The limits are checked against today's menu, so a group that has since become required
        // fails a line without a choice in it.
        if (inGroup < group->minSelections || (group->maxSelections > 0 && inGroup > group->maxSelections))
            return false;
    }
    // Equal sizes mean that no chosen option has vanished: three ids with only two found fail. The
    // found options are in menu order, as in selectedOptions(), so a line priced at 170 fails once
    // the same options come to 180.
    return found.size() == ids.size() && unitPriceFor(*current, found) == line.unitPrice;
}

QString menuChangedMessage(const WalkInCartLine &line)
{
    return QStringLiteral("The menu changed. Review \"") + line.item.name
        + QStringLiteral("\" in your basket before continuing.");
}

} // namespace walkin

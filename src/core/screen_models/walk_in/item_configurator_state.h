#pragma once

#include "app_export.h"
#include "screen_models/walk_in/walk_in_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace walkin {

// The state of the item configurator while its sheet is open: which options of each group
// are chosen and how many of the item, the price of that choice and whether it may become a
// basket line.
class APP_EXPORT ItemConfiguratorState
{
public:
    // `initialLine`: the basket line being edited; its choice and quantity start the state
    // when it is a line of the same item.
    explicit ItemConfiguratorState(WalkInMenuItem item, std::optional<WalkInCartLine> initialLine = std::nullopt);

    const WalkInMenuItem &item() const { return m_item; }
    int quantity() const { return m_quantity; }
    // Held at 1 or more.
    void setQuantity(int quantity);
    QSet<QString> selectedIds(const QString &groupId) const { return m_selectedByGroup.value(groupId); }

    // A single-select group takes exactly the tapped option; a multi-select one drops a chosen
    // option or adds another while its maximum allows (a tap past it is ignored).
    void toggleOption(const WalkInOptionGroup &group, const WalkInOption &option);
    // Group by group, in option order.
    QList<WalkInOption> selectedOptions() const;
    qint64 unitPrice() const;
    // The first group's complaint ("Choose Size", "Choose 2 Toppings options", "Choose up to 3
    // Dips options"), or none when the choice is complete.
    std::optional<QString> validationMessage() const;
    // The line the sheet closes with, or none while the choice is incomplete.
    std::optional<WalkInCartLine> submit() const;

private:
    WalkInMenuItem m_item;
    QHash<QString, QSet<QString>> m_selectedByGroup;
    int m_quantity = 1;
};

// An order line carries one variation and the add-ons, so the counter offers a choice only
// where it is sent: in every add-on group and, for one option at most, in the item's first
// variation group. Later variation groups give none (the kitchen would never learn the choice,
// and the basket would price what the order does not carry); the sheet shows them without
// a choice. The group with the bounds the counter applies, or none for such a later group.
APP_EXPORT std::optional<WalkInOptionGroup> counterGroup(const WalkInMenuItem &item, const WalkInOptionGroup &group);
// The note a later variation group carries on the sheet.
APP_EXPORT QString counterUnsentGroupNote();

// The item id, "::" and the option ids sorted and joined with "|": equal keys are the same
// configuration.
APP_EXPORT QString lineKeyFor(const QString &itemId, const QList<WalkInOption> &options);
// The discounted price, the first replacing option's own price in its place (later ones only
// add their delta), every delta added; never below 0.
APP_EXPORT qint64 unitPriceFor(const WalkInMenuItem &item, const QList<WalkInOption> &options);
// "Size: Large", "Add-ons: Raita, Salad", and the names of options outside every group.
APP_EXPORT QStringList variationLabels(const WalkInCartLine &line);
// The API's order item: "itemId", "quantity", "variationId" (the first variation group's
// choice only, or null), "addOnModifierIds", "redemptionType" "REGULAR".
APP_EXPORT bj::object lineToOrderItem(const WalkInCartLine &line);

// ---- basket operations (each answers the new basket) ----
// A line of an existing key adds its quantity there; else it goes at the end.
APP_EXPORT QList<WalkInCartLine> addCartLine(QList<WalkInCartLine> lines, const WalkInCartLine &line);
// An edit that matches another line merges into it and drops the edited one; else it takes
// the edited line's place (or goes at the end when that is gone).
APP_EXPORT QList<WalkInCartLine> replaceCartLine(QList<WalkInCartLine> lines, const QString &oldKey,
                                                 const WalkInCartLine &line);
// The first line of `key` changes by `delta`; at 0 or less it goes.
APP_EXPORT QList<WalkInCartLine> changeLineQty(QList<WalkInCartLine> lines, const QString &key, int delta);
APP_EXPORT QList<WalkInCartLine> removeLine(QList<WalkInCartLine> lines, const QString &key);
APP_EXPORT qint64 cartQty(const QList<WalkInCartLine> &lines);
APP_EXPORT qint64 cartTotal(const QList<WalkInCartLine> &lines);
// Whether a line configured earlier still fits `current`, the catalog's item of its id (none
// when gone): orderable and, when the item carries option data, the same options, all of them
// in groups the counter sends, the same price and the counter's group bounds.
APP_EXPORT bool lineMatchesCatalog(const WalkInCartLine &line, const std::optional<WalkInMenuItem> &current);
// What the user is told about a line that no longer matches.
APP_EXPORT QString menuChangedMessage(const WalkInCartLine &line);

} // namespace walkin

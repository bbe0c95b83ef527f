/*
 * Keeps the draft lines of the stock movement, count and transfer dialogs and turns them into
 * request lines. Each draft pairs a balance, first drawn from the stock the caller supplies, with
 * the texts typed for it. Numbers stay text until requestLines() parses them, and a single
 * unreadable or out-of-range line makes the whole result none, so a partial write is never built.
 * The movement and count forms pass control to each other through chooseType(). The transfer form
 * settles in its constructor whether it can open at all, and its later choices keep every line
 * compatible with the destination.
 */
#include "screen_models/inventory/inventory_stock_forms.h"

#include "screen_models/inventory/inventory_ingredient_form.h"
#include "utils/inventory_brand_scope.h"
#include "utils/inventory_form_validation.h"

#include <QHash>

#include <cmath>

namespace {

// The one code on which both chooseType() methods turn: the movement form hands over when it gets
// it, the count form stays when it gets it.
const QString kStockFormsCount = QStringLiteral("STOCK_COUNT");

// The start of every request line, in the order the server receives it: ingredient, quantity
// (under `key`), unit.
bj::object stockFormsRequestLine(const InventoryStockBalance &balance, std::string_view key, double quantity)
{
    bj::object out;
    out["ingredientId"] = jstr(balance.ingredientId);
    out[key] = quantity;
    out["unit"] = jstr(balance.baseUnit);
    return out;
}

} // namespace

// Keeps stock order and leaves out ingredients that other lines already hold. `ownId` stays in
// even though it is among `chosenIds`, otherwise a line's picker would lack its own current value:
// with stock A, B, C, chosen A and B, and own A, the result is A, C.
QList<InventoryStockBalance> inventoryUnchosenBalances(const QList<InventoryStockBalance> &stock,
                                                       const QStringList &chosenIds, const QString &ownId)
{
    QList<InventoryStockBalance> choices;
    choices.reserve(stock.size());
    for (const InventoryStockBalance &balance : stock) {
        if (balance.ingredientId == ownId || !chosenIds.contains(balance.ingredientId))
            choices.append(balance);
    }
    return choices;
}

QString inventoryQuantityPrefill(double value)
{
    return InventoryIngredientForm::prefillNumber(value);
}

// Zero is a valid threshold; a text that does not read and a negative number both give none.
std::optional<double> readInventoryThreshold(const QString &text)
{
    const std::optional<double> value = readInventoryQuantity(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

InventoryStockForm::InventoryStockForm(InventoryStockSource stock, QString reason, QObject *parent)
    : QObject(parent), m_stock(std::move(stock)), m_reason(std::move(reason))
{
}

void InventoryStockForm::setReason(const QString &text)
{
    // An unchanged text emits nothing, so a view that writes the field back while handling
    // changed() does not loop.
    if (m_reason == text)
        return;
    m_reason = text;
    Q_EMIT changed();
}

// ---- movement -------------------------------------------------------------------------------

InventoryMovementForm::InventoryMovementForm(InventoryStockSource stock, const InventoryStockBalance &first,
                                             const QString &initialType, QObject *parent)
    : InventoryStockLines(std::move(stock), QString(), parent), m_type(inventoryMovementTypeInfo(initialType).type)
{
    m_lines.append(InventoryMovementDraft{first, QString(), QString()});
}

// Passes the texts on unparsed, with quantity and cost lists in the same line order. The flag
// beside the costs is true only for a receipt, the one type whose cost requestLines() sends.
bool InventoryMovementForm::canSave() const
{
    QStringList quantities;
    QStringList costs;
    for (const InventoryMovementDraft &line : m_lines) {
        quantities.append(line.quantityText);
        costs.append(line.costText);
    }
    return hasValidInventoryMovementFields(quantities, reason(),
                                           InventoryMovementCostCheck{costs, m_type == QLatin1String("RECEIPT")});
}

// Returns true only when the dialog must give way to the count form; a plain change of type
// returns false and is announced through changed(). On a hand-over the current type stays as it
// was.
bool InventoryMovementForm::chooseType(const QString &code)
{
    if (code.isEmpty())
        return false;
    if (code == kStockFormsCount) {
        m_handOver = true;
        return true;
    }
    // The stored type is the one the lookup returns, not the raw code, so the comparison below is
    // between two looked-up types.
    const QString type = inventoryMovementTypeInfo(code).type;
    if (type != m_type) {
        m_type = type;
        Q_EMIT changed();
    }
    return false;
}

void InventoryMovementForm::setQuantityText(int line, const QString &text)
{
    setLineText(line, &InventoryMovementDraft::quantityText, text);
}

void InventoryMovementForm::setCostText(int line, const QString &text)
{
    setLineText(line, &InventoryMovementDraft::costText, text);
}

std::optional<bj::array> InventoryMovementForm::requestLines() const
{
    const bool receipt = m_type == QLatin1String("RECEIPT");
    bj::array lines;
    for (const InventoryMovementDraft &line : m_lines) {
        const std::optional<double> quantity = readInventoryQuantity(line.quantityText);
        if (!quantity || *quantity <= 0)
            return std::nullopt;
        std::optional<double> costMinor;
        // Cost is read only for a receipt, so a text left over from an earlier type can neither
        // block nor enter the request. A blank cost leaves the key out, while a negative or
        // unreadable one rejects all lines.
        if (receipt && !line.costText.trimmed().isEmpty()) {
            costMinor = readInventoryMoneyMinor(line.costText, true);
            if (!costMinor || *costMinor < 0)
                return std::nullopt;
        }
        bj::object out = stockFormsRequestLine(line.balance, "quantity", *quantity);
        if (costMinor)
            out["unitCostMinor"] = *costMinor;
        // This is the version of the balance the line was drafted from, so it belongs to the same
        // reading of the stock as the rest of the line.
        out["expectedVersion"] = line.balance.version;
        lines.push_back(std::move(out));
    }
    return lines;
}

// ---- count ----------------------------------------------------------------------------------

InventoryCountForm::InventoryCountForm(InventoryStockSource stock, const InventoryStockBalance &first, QObject *parent)
    : InventoryStockLines(std::move(stock), defaultReason, parent)
{
    m_lines.append(drafted(first));
}

// A count starts from the recorded on-hand quantity, so an untouched line reports the stock as
// unchanged.
InventoryCountDraft InventoryCountForm::drafted(const InventoryStockBalance &balance) const
{
    return InventoryCountDraft{balance, inventoryQuantityPrefill(balance.onHandQuantity)};
}

// Drops the previous draft on purpose: a number counted for one balance must not be carried over
// to another.
InventoryCountDraft InventoryCountForm::retaken(const InventoryCountDraft &, const InventoryStockBalance &balance) const
{
    return drafted(balance);
}

// Mirror of the movement form's method: any code other than the count's is remembered for the form
// that takes over, and true is returned.
bool InventoryCountForm::chooseType(const QString &code)
{
    if (code.isEmpty() || code == kStockFormsCount)
        return false;
    m_handOverType = code;
    return true;
}

void InventoryCountForm::setCountedText(int line, const QString &text)
{
    setLineText(line, &InventoryCountDraft::countedText, text);
}

std::optional<bj::array> InventoryCountForm::requestLines() const
{
    bj::array lines;
    for (const InventoryCountDraft &line : m_lines) {
        const std::optional<double> counted = readInventoryQuantity(line.countedText);
        // Zero is accepted here, unlike in a movement, because an empty shelf is a valid count.
        if (!counted || *counted < 0)
            return std::nullopt;
        lines.push_back(stockFormsRequestLine(line.balance, "countedQuantity", *counted));
    }
    return lines;
}

// ---- transfer -------------------------------------------------------------------------------

struct InventoryTransferForm::Compatibility {
    // The brand of the first ingredient with each id.
    QHash<QString, std::optional<QString>> brandOf;

    // An ingredient missing from the map is refused outright. That differs from an ingredient
    // present without a brand, whose empty brand still goes to the scope comparison.
    bool operator()(const InventoryStockBalance &balance, const Branch &branch) const
    {
        const auto found = brandOf.constFind(balance.ingredientId);
        return found != brandOf.constEnd() && inventoryBrandScopesMatch(*found, branch.brandId());
    }
};

// Built afresh from the ingredient source on each call, so it reflects the current list. Callers
// that test many pairs hold one result instead of calling compatible() in a loop. Without an
// ingredient source the map is empty and nothing is compatible.
InventoryTransferForm::Compatibility InventoryTransferForm::compatibility() const
{
    Compatibility test;
    const QList<InventoryIngredient> ingredients = m_sources.ingredients ? m_sources.ingredients()
                                                                         : QList<InventoryIngredient>();
    test.brandOf.reserve(ingredients.size());
    for (const InventoryIngredient &ingredient : ingredients) {
        if (!test.brandOf.contains(ingredient.id))
            test.brandOf.insert(ingredient.id, ingredient.brandId);
    }
    return test;
}

InventoryTransferForm::InventoryTransferForm(Sources sources, const QList<Branch> &branches, QObject *parent)
    : InventoryStockLines(sources.stock, QString(), parent), m_sources(std::move(sources))
{
    // The branch the stock leaves from is never offered as a destination.
    for (const Branch &branch : branches) {
        if (branch.id() != m_sources.branchId)
            m_destinations.append(branch);
    }
    if (m_destinations.isEmpty()) {
        m_opening = Opening::noDestination;
        return;
    }
    const Compatibility test = compatibility();
    const QList<InventoryStockBalance> stock = m_stock();
    // Destinations form the outer loop, so branch order wins over stock order. With destinations
    // X, Y and stock A (fits only Y), B (fits X), the form opens on X with B.
    for (qsizetype d = 0; d < m_destinations.size(); ++d) {
        for (const InventoryStockBalance &balance : stock) {
            if (test(balance, m_destinations.at(d))) {
                m_destination = d;
                m_lines.append(InventoryMovementDraft{balance, QString(), QString()});
                m_opening = Opening::ready;
                return;
            }
        }
    }
    m_opening = Opening::noCompatiblePair;
}

bool InventoryTransferForm::compatible(const InventoryStockBalance &balance, const Branch &branch) const
{
    return compatibility()(balance, branch);
}

// Settings that are absent count as not allowing negative stock, the stricter reading.
bool InventoryTransferForm::allowNegativeStock() const
{
    const std::optional<InventoryBranchSettings> settings = m_sources.settings ? m_sources.settings() : std::nullopt;
    return settings && settings->allowNegativeStock;
}

// A branch is offered only if every current line fits it, so adding a line can shorten this list.
QList<Branch> InventoryTransferForm::destinationChoices() const
{
    const Compatibility test = compatibility();
    QList<Branch> choices;
    for (const Branch &branch : m_destinations) {
        const bool fits = std::all_of(m_lines.cbegin(), m_lines.cend(),
                                      [&](const InventoryMovementDraft &line) { return test(line.balance, branch); });
        if (fits)
            choices.append(branch);
    }
    return choices;
}

QList<InventoryStockBalance> InventoryTransferForm::choicesFor(int line) const
{
    // The line check guards the index used below, and the ready check guarantees that a
    // destination has been set.
    if (!hasLine(line) || m_opening != Opening::ready)
        return {};
    const Compatibility test = compatibility();
    const Branch &to = destination();
    QList<InventoryStockBalance> choices;
    for (const InventoryStockBalance &balance :
         inventoryUnchosenBalances(m_stock(), chosenIds(), m_lines.at(line).balance.ingredientId)) {
        if (test(balance, to))
            choices.append(balance);
    }
    return choices;
}

bool InventoryTransferForm::canAddLine() const
{
    return m_opening == Opening::ready && InventoryStockLines::canAddLine();
}

bool InventoryTransferForm::canSave() const
{
    if (m_opening != Opening::ready)
        return false;
    QList<double> available;
    QStringList quantities;
    for (const InventoryMovementDraft &line : m_lines) {
        available.append(line.balance.onHandQuantity);
        quantities.append(line.quantityText);
    }
    return hasValidInventoryTransferFields(allowNegativeStock(), available, quantities, reason());
}

void InventoryTransferForm::chooseDestination(const QString &branchId)
{
    // Before the form is ready there is no chosen pair to change.
    if (branchId.isEmpty() || m_opening != Opening::ready)
        return;
    // Only a destination every line's ingredient may travel to.
    const QList<Branch> offered = destinationChoices();
    const bool allowed = std::any_of(offered.cbegin(), offered.cend(),
                                     [&branchId](const Branch &branch) { return branch.id() == branchId; });
    if (!allowed)
        return;
    for (qsizetype d = 0; d < m_destinations.size(); ++d) {
        // Choosing the current destination again matches nothing here and emits nothing.
        if (m_destinations.at(d).id() == branchId && d != m_destination) {
            m_destination = d;
            Q_EMIT changed();
            return;
        }
    }
}

void InventoryTransferForm::addLine()
{
    if (!canAddLine())
        return;
    const Compatibility test = compatibility();
    // The new line must also fit the current destination, which keeps that destination among
    // destinationChoices().
    appendFirstUnchosen([this, &test](const InventoryStockBalance &balance) { return test(balance, destination()); });
}

void InventoryTransferForm::setQuantityText(int line, const QString &text)
{
    setLineText(line, &InventoryMovementDraft::quantityText, text);
}

// Checks against the settings in force at the time of the call. With 10 on hand, 10 passes, while
// 12 makes the result none unless negative stock is allowed.
std::optional<bj::array> InventoryTransferForm::requestLines() const
{
    const bool negativeAllowed = allowNegativeStock();
    bj::array lines;
    for (const InventoryMovementDraft &line : m_lines) {
        const std::optional<double> quantity = readInventoryQuantity(line.quantityText);
        if (!quantity || *quantity <= 0 || (!negativeAllowed && *quantity > line.balance.onHandQuantity))
            return std::nullopt;
        bj::object out = stockFormsRequestLine(line.balance, "quantity", *quantity);
        out["expectedVersion"] = line.balance.version;
        lines.push_back(std::move(out));
    }
    return lines;
}

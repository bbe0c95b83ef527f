#include "services/marketplace_item_details.h"

#include "models/marketplace_format_error.h"

#include <QHash>

#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype itemDetailsBatchSize = 4;

// Where one fulfillment lives inside the orders, what it asks for, and its lines while they are
// being merged.
struct ItemDetailsSlot {
    qsizetype order = 0;
    qsizetype brand = 0;
    qsizetype fulfillment = 0;
    QString requested;
    QString parentId;
    bj::value items;
};

bj::array &itemDetailsList(bj::value *value, std::string_view key)
{
    if (!value || !value->is_array())
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace value: \"") + QString::fromLatin1(key.data(), qsizetype(key.size()))
                                     + QStringLiteral("\" must be a list of objects."));
    for (const bj::value &element : value->get_array()) {
        if (!element.is_object())
            throw MarketplaceFormatError(QStringLiteral("Invalid marketplace value: \"")
                                         + QString::fromLatin1(key.data(), qsizetype(key.size()))
                                         + QStringLiteral("\" must be a list of objects."));
    }
    return value->get_array();
}

bj::array &itemDetailsArray(bj::object &map, std::string_view key)
{
    return itemDetailsList(map.if_contains(key), key);
}

// A branch line's id: its "orderItemId", else its "id"; none when absent, null or empty.
std::optional<QString> itemDetailsLineId(const bj::object &line)
{
    const bj::value *id = line.if_contains("orderItemId");
    if (!id || id->is_null())
        id = line.if_contains("id");
    if (!id || id->is_null())
        return std::nullopt;
    QString text = marketplacejson::textForm(id);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// The lines of one fulfillment (its "items" value, null when it has none) with the branch
// options merged in; yielded as they came when there are no lines, and then nothing is fetched.
QCoro::Task<bj::array> mergeFulfillmentItems(bj::value items, QString requested, QString parentId,
                                             MarketplaceBranchOrderLookup lookup)
{
    bj::array &lines = itemDetailsList(&items, "items");
    if (lines.empty())
        co_return std::move(lines);

    QCoro::Task<bj::object> fetching = lookup(requested);
    bj::object branchOrder = co_await std::move(fetching);

    const bj::value *branchId = branchOrder.if_contains("id");
    if (!branchId || branchId->is_null())
        branchId = branchOrder.if_contains("orderId");
    const bj::value *owner = branchOrder.if_contains("marketplaceOrderId");
    if (marketplacejson::textForm(branchId) != requested || (owner && !owner->is_null() && marketplacejson::textForm(owner) != parentId))
        throw MarketplaceFormatError(QStringLiteral("Branch order identity changed. Refresh the order."));

    QHash<QString, const bj::object *> branchLines;
    for (const bj::value &element : itemDetailsArray(branchOrder, "items")) {
        const bj::object &line = element.get_object();
        const std::optional<QString> id = itemDetailsLineId(line);
        if (!id || branchLines.contains(*id))
            throw MarketplaceFormatError(QStringLiteral("Order item details are missing their line IDs."));
        branchLines.insert(*id, &line);
    }

    // The lines are this task's own, so the options go straight onto them.
    for (bj::value &element : lines) {
        bj::object &line = element.get_object();
        const bj::object *branchLine = branchLines.value(marketplacejson::textForm(line.if_contains("orderItemId")));
        if (!branchLine)
            throw MarketplaceFormatError(QStringLiteral("Order item details changed. Refresh the order."));
        for (std::string_view key : marketplaceOptionKeys()) {
            if (const bj::value *value = branchLine->if_contains(key))
                line[key] = *value;
        }
    }
    co_return std::move(lines);
}

} // namespace

const QList<std::string_view> &marketplaceOptionKeys()
{
    static const QList<std::string_view> keys{
        "selections", "variation", "variations", "variationGroups", "selectedVariation",
        "selectedVariations", "variationName", "selectedVariationName", "variationOptionName", "selectedOptionName",
        "variantName", "sizeName", "addOns", "addons", "addOnGroups",
        "addonGroups", "selectedAddOns", "modifiers", "modifierOptions", "upgrades",
        "upgradeOptions", "upgradeGroups", "note", "notes", "instructions"};
    return keys;
}

QCoro::Task<QList<bj::object>> loadMarketplaceOrdersItemDetails(QList<bj::object> orders,
                                                                MarketplaceBranchOrderLookup lookup)
{
    // The work runs on this call's own list: one the caller still shares is copied here, before
    // anything is changed or fetched, so nothing the caller holds can change the work or be
    // changed by it. A list handed over with std::move is used as it is, without a copy.
    orders.detach();
    // Each fulfillment's lines are taken out of its order for the merge and put back merged.
    QList<ItemDetailsSlot> collected;
    for (qsizetype o = 0; o < orders.size(); ++o) {
        bj::object &order = orders[o];
        const QString parentId = marketplacejson::textForm(order.if_contains("id"));
        bj::array &brands = itemDetailsArray(order, "brands");
        for (qsizetype b = 0; b < qsizetype(brands.size()); ++b) {
            bj::array &fulfillments = itemDetailsArray(brands[b].get_object(), "fulfillments");
            for (qsizetype f = 0; f < qsizetype(fulfillments.size()); ++f) {
                bj::object &fulfillment = fulfillments[f].get_object();
                ItemDetailsSlot &slot = collected.emplace_back();
                slot.order = o;
                slot.brand = b;
                slot.fulfillment = f;
                slot.requested = marketplacejson::textForm(fulfillment.if_contains("orderId"));
                slot.parentId = parentId;
                if (bj::value *items = fulfillment.if_contains("items"))
                    slot.items = std::move(*items);
            }
        }
    }

    for (qsizetype start = 0; start < collected.size(); start += itemDetailsBatchSize) {
        const qsizetype end = std::min(start + itemDetailsBatchSize, collected.size());
        std::vector<QCoro::Task<bj::array>> running;
        for (qsizetype i = start; i < end; ++i) {
            ItemDetailsSlot &slot = collected[i];
            running.push_back(mergeFulfillmentItems(std::move(slot.items), slot.requested, slot.parentId, lookup));
        }
        std::exception_ptr failure;
        for (qsizetype i = start; i < end; ++i) {
            try {
                bj::array items = co_await std::move(running[std::size_t(i - start)]);
                const ItemDetailsSlot &slot = collected.at(i);
                bj::object &fulfillment = orders[slot.order]["brands"].get_array()[slot.brand].get_object()["fulfillments"].get_array()[slot.fulfillment].get_object();
                fulfillment["items"] = std::move(items);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    co_return std::move(orders);
}

QCoro::Task<bj::object> loadMarketplaceItemDetails(bj::object order, MarketplaceBranchOrderLookup lookup)
{
    // Appended rather than braced: an initializer list would copy the order.
    QList<bj::object> one;
    one.append(std::move(order));
    QCoro::Task<QList<bj::object>> merging = loadMarketplaceOrdersItemDetails(std::move(one), std::move(lookup));
    QList<bj::object> merged = co_await std::move(merging);
    co_return std::move(merged.first());
}

#include "services/marketplace_item_details.h"

#include "models/marketplace_format_error.h"

#include <QHash>

#include <exception>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype itemDetailsBatchSize = 4;

// Where one fulfillment copy lives inside the order copies, with its parent order's id.
struct ItemDetailsSlot {
    qsizetype order = 0;
    qsizetype brand = 0;
    qsizetype fulfillment = 0;
    bj::object copy;
    QString parentId;
};

bj::array &itemDetailsArray(bj::object &map, std::string_view key)
{
    bj::value *value = map.if_contains(key);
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

// The merged lines of one fulfillment; none when it has no lines (nothing is fetched).
QCoro::Task<std::optional<bj::array>> mergeFulfillmentItems(bj::object fulfillment, QString parentId,
                                                            MarketplaceBranchOrderLookup lookup)
{
    const bj::array lines = itemDetailsArray(fulfillment, "items");
    if (lines.empty())
        co_return std::nullopt;

    const QString requested = marketplacejson::textForm(fulfillment.if_contains("orderId"));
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

    bj::array merged;
    for (const bj::value &element : lines) {
        const bj::object &line = element.get_object();
        const bj::object *branchLine = branchLines.value(marketplacejson::textForm(line.if_contains("orderItemId")));
        if (!branchLine)
            throw MarketplaceFormatError(QStringLiteral("Order item details changed. Refresh the order."));
        bj::object copy = line;
        for (std::string_view key : marketplaceOptionKeys()) {
            if (const bj::value *value = branchLine->if_contains(key))
                copy[key] = *value;
        }
        merged.push_back(std::move(copy));
    }
    co_return std::optional<bj::array>(std::move(merged));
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
    // Every copy is made before the first request, so nothing the caller holds can change the
    // work once it has started.
    QList<bj::object> copies;
    QList<ItemDetailsSlot> collected;
    for (qsizetype o = 0; o < orders.size(); ++o) {
        bj::object order = orders.at(o);
        const QString parentId = marketplacejson::textForm(order.if_contains("id"));
        bj::array &brands = itemDetailsArray(order, "brands");
        for (qsizetype b = 0; b < qsizetype(brands.size()); ++b) {
            bj::array &fulfillments = itemDetailsArray(brands[b].get_object(), "fulfillments");
            for (qsizetype f = 0; f < qsizetype(fulfillments.size()); ++f)
                collected.append({o, b, f, fulfillments[f].get_object(), parentId});
        }
        copies.append(std::move(order));
    }

    for (qsizetype start = 0; start < collected.size(); start += itemDetailsBatchSize) {
        const qsizetype end = std::min(start + itemDetailsBatchSize, collected.size());
        std::vector<QCoro::Task<std::optional<bj::array>>> running;
        for (qsizetype i = start; i < end; ++i)
            running.push_back(mergeFulfillmentItems(collected.at(i).copy, collected.at(i).parentId, lookup));
        std::exception_ptr failure;
        for (qsizetype i = start; i < end; ++i) {
            try {
                std::optional<bj::array> items = co_await std::move(running[std::size_t(i - start)]);
                if (items) {
                    const ItemDetailsSlot &slot = collected.at(i);
                    bj::object &fulfillment = copies[slot.order]["brands"].get_array()[slot.brand].get_object()["fulfillments"].get_array()[slot.fulfillment].get_object();
                    fulfillment["items"] = std::move(*items);
                }
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    co_return QList<bj::object>(copies);
}

QCoro::Task<bj::object> loadMarketplaceItemDetails(bj::object order, MarketplaceBranchOrderLookup lookup)
{
    QList<bj::object> one{std::move(order)};
    QCoro::Task<QList<bj::object>> merging = loadMarketplaceOrdersItemDetails(std::move(one), std::move(lookup));
    const QList<bj::object> merged = co_await std::move(merging);
    co_return bj::object(merged.first());
}

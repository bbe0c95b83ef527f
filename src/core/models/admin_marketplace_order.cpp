/*
 * Turns the marketplace JSON into typed records and answers small questions about them. Reading
 * runs top down: a page or an acceptance reads orders, an order reads its brands, a brand its
 * fulfillments, a fulfillment its items, and each level from the order down to the fulfillment
 * also reads a bill. The nested lists go through one template, and any throw below abandons the
 * whole tree, so no half-filled record reaches a caller. The queries work on the finished records:
 * pending brands rest on each brand's pending count, and the next delivery step looks at the
 * statuses of all branch orders together.
 */
#include "models/admin_marketplace_order.h"

#include "models/marketing_format_error.h"
#include "utils/helper/local_time.h"

#include <algorithm>

namespace {

// A bill figure: the value's text form read as a decimal number, so "12.50" sent as text counts.
std::optional<double> marketplaceBillFigure(const bj::object &map, std::string_view key)
{
    const bj::value *value = map.if_contains(key);
    // A boolean is turned away here, so true or false can't pass for an amount.
    if (!value || value->is_null() || value->is_bool())
        return std::nullopt;
    // jsonread::number reads numbers and decimal texts, refusing "NaN", "Infinity" and
    // out-of-range literals.
    return jsonread::number(value);
}

// Absent, null, boolean and unreadable values all end in the same exception, with the caller's own
// message, so the message names the key but not the cause.
double marketplaceRequiredFigure(const bj::object &map, std::string_view key, const char *message)
{
    const std::optional<double> figure = marketplaceBillFigure(map, key);
    if (!figure)
        throw MarketplaceFormatError(QString::fromUtf8(message));
    return *figure;
}

// The customer history that decorates an order or a branch order. A history that cannot be read
// fails the order it came with, with the order reader's own error: callers of the marketplace
// readers handle that one error, never the engagement readers' own.
std::shared_ptr<const CustomerOrderInsights> marketplaceInsights(const bj::object &map)
{
    try {
        return CustomerOrderInsights::parse(map.if_contains("customerInsights"));
    } catch (const MarketingFormatError &e) {
        // Only the text is carried over; the type changes to the one the callers catch.
        throw MarketplaceFormatError(e.message());
    }
}

// Builds each entry with T::fromMap in array order. One entry that throws ends the loop and loses
// the list, so a short list is never mistaken for a complete one.
template<class T>
QList<T> marketplaceRecords(const bj::object &map, std::string_view key)
{
    QList<T> records;
    for (const bj::object *entry : marketplacejson::requireObjects(map, key))
        records.append(T::fromMap(*entry));
    return records;
}

} // namespace

MarketplaceMonitoringBill MarketplaceMonitoringBill::fromMap(const bj::object &map)
{
    MarketplaceMonitoringBill b;
    b.subtotal = marketplaceRequiredFigure(map, "subtotal", "Invalid subtotal in marketplace bill.");
    b.discount = marketplaceRequiredFigure(map, "discount", "Invalid discount in marketplace bill.");
    b.deliveryFee = marketplaceRequiredFigure(map, "deliveryFee", "Invalid deliveryFee in marketplace bill.");
    // The one lenient figure: an absent value gives 0, "15.5" gives 15.5. The figures are not
    // checked against each other; a total is kept as sent.
    b.deliveryDiscount = marketplaceBillFigure(map, "deliveryDiscount").value_or(0);
    b.total = marketplaceRequiredFigure(map, "total", "Invalid total in marketplace bill.");
    return b;
}

MarketplaceMonitoringItem MarketplaceMonitoringItem::fromMap(const bj::object &map)
{
    MarketplaceMonitoringItem item;
    item.selections = orderItemSelections(map);
    item.name = marketplacejson::textOr(map, "name", QStringLiteral("Item"));
    // These three go through requireNumber, not the bill's reader, so their failures don't carry
    // the bill messages.
    item.quantity = marketplacejson::requireNumber(map, "quantity");
    item.unitPrice = marketplacejson::requireNumber(map, "unitPrice");
    item.lineTotal = marketplacejson::requireNumber(map, "lineTotal");
    return item;
}

MarketplaceMonitoringFulfillment MarketplaceMonitoringFulfillment::fromMap(const bj::object &map)
{
    MarketplaceMonitoringFulfillment f;
    // Read first, so an unreadable history is reported ahead of a bad bill or item in the same
    // branch order.
    f.customerInsights = marketplaceInsights(map);
    f.orderId = marketplacejson::textForm(map.if_contains("orderId"));
    f.branchId = marketplacejson::textForm(map.if_contains("branchId"));
    f.branchName = marketplacejson::textOr(map, "branchName", QStringLiteral("Branch"));
    f.status = marketplacejson::textForm(map.if_contains("status"));
    f.orderNumber = marketplacejson::requireTruncatedInteger(map, "orderNumber");
    f.bill = MarketplaceMonitoringBill::fromMap(marketplacejson::requireObject(map, "bill"));
    f.items = marketplaceRecords<MarketplaceMonitoringItem>(map, "items");
    return f;
}

int MarketplaceMonitoringBrand::pendingFulfillmentCount() const
{
    int count = 0;
    for (const MarketplaceMonitoringFulfillment &f : fulfillments) {
        // The upper-casing makes "placed" count too. Blanks are not trimmed, so " PLACED" would
        // not.
        if (f.status.toUpper() == u"PLACED")
            ++count;
    }
    return count;
}

MarketplaceMonitoringBrand MarketplaceMonitoringBrand::fromMap(const bj::object &map)
{
    MarketplaceMonitoringBrand b;
    b.brandId = marketplacejson::textForm(map.if_contains("brandId"));
    b.brandName = marketplacejson::textOr(map, "brandName", QStringLiteral("Brand"));
    b.status = marketplacejson::textForm(map.if_contains("status"));
    b.bill = MarketplaceMonitoringBill::fromMap(marketplacejson::requireObject(map, "bill"));
    b.fulfillments = marketplaceRecords<MarketplaceMonitoringFulfillment>(map, "fulfillments");
    return b;
}

QList<MarketplaceMonitoringBrand> AdminMarketplaceOrder::pendingBrands() const
{
    QList<MarketplaceMonitoringBrand> pending;
    for (const MarketplaceMonitoringBrand &brand : brands) {
        // A brand with one pending fulfillment is copied whole, including its fulfillments that
        // are no longer pending.
        if (brand.pendingFulfillmentCount() > 0)
            pending.append(brand);
    }
    return pending;
}

QString AdminMarketplaceOrder::totalLabel() const
{
    return scope == u"TENANT" ? QStringLiteral("Order total") : QStringLiteral("Visible total");
}

std::optional<QString> AdminMarketplaceOrder::nextDeliveryAction() const
{
    // A partial view can't tell whether branch orders outside it are ready, so only the whole
    // order gets a step.
    if (scope != u"TENANT")
        return std::nullopt;
    QStringList live;
    for (const MarketplaceMonitoringBrand &brand : brands) {
        for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments) {
            const QString status = f.status.toUpper();
            if (status != u"CANCELLED" && status != u"REJECTED")
                live.append(status);
        }
    }
    // True for an empty list as well, which is why both tests below first ask for a status that
    // must be present.
    const auto only = [&live](std::initializer_list<QStringView> allowed) {
        return std::all_of(live.cbegin(), live.cend(), [&allowed](const QString &status) {
            return std::find(allowed.begin(), allowed.end(), QStringView(status)) != allowed.end();
        });
    };
    // READY with DELIVERED gives DISPATCH; READY with PLACED gives nothing, since PLACED is not in
    // the allowed set. A cancelled branch order was dropped above and can't hold the others back.
    if (live.contains(u"READY") && only({u"READY", u"DISPATCHED", u"DELIVERED"}))
        return QStringLiteral("DISPATCH");
    // DISPATCHED with DELIVERED ends here. A remaining READY fails this test, so the two steps
    // can't both apply; when everything is DELIVERED neither does.
    if (live.contains(u"DISPATCHED") && only({u"DISPATCHED", u"DELIVERED"}))
        return QStringLiteral("MARK_DELIVERED");
    return std::nullopt;
}

AdminMarketplaceOrder AdminMarketplaceOrder::fromMap(const bj::object &map)
{
    AdminMarketplaceOrder o;
    o.customerInsights = marketplaceInsights(map);
    o.id = marketplacejson::textForm(map.if_contains("id"));
    o.status = marketplacejson::textForm(map.if_contains("status"));
    o.scope = marketplacejson::textForm(map.if_contains("scope"));
    o.currency = marketplacejson::textOr(map, "currency", QStringLiteral("PKR"));
    // The time is mandatory: an order whose "createdAt" can't be parsed is refused, not given a
    // default time.
    const std::optional<QDateTime> created = LocalTime::parse(marketplacejson::textForm(map.if_contains("createdAt")));
    if (!created)
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace order time."));
    o.createdAt = *created;
    o.notes = marketplacejson::optionalText(map, "notes");
    o.customerAddressLine = marketplacejson::optionalText(map, "customerAddressLine");
    o.bill = MarketplaceMonitoringBill::fromMap(marketplacejson::requireObject(map, "bill"));
    o.brands = marketplaceRecords<MarketplaceMonitoringBrand>(map, "brands");
    // Scope is compared without changing case, so "tenant" is refused. The text "null" is refused
    // as an id just like an empty one.
    if ((o.scope != u"TENANT" && o.scope != u"ASSIGNED") || o.id.isEmpty() || o.id == u"null")
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace monitoring response."));
    return o;
}

AdminMarketplaceOrderPage AdminMarketplaceOrderPage::fromMap(const bj::object &map)
{
    AdminMarketplaceOrderPage page;
    page.orders = marketplaceRecords<AdminMarketplaceOrder>(map, "content");
    // The page number and size are read only to enforce that they are there and numeric; their
    // values are dropped.
    marketplacejson::requireTruncatedInteger(map, "number");
    marketplacejson::requireTruncatedInteger(map, "size");
    page.totalElements = marketplacejson::requireTruncatedInteger(map, "totalElements");
    page.totalPages = marketplacejson::requireTruncatedInteger(map, "totalPages");
    return page;
}

MarketplaceBrandAcceptance MarketplaceBrandAcceptance::fromMap(const bj::object &map)
{
    MarketplaceBrandAcceptance a;
    const bj::value *id = map.if_contains("marketplaceOrderId");
    // Stricter than the order's own id, which is read in its text form: here only a JSON string
    // will do.
    if (!id || !id->is_string())
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace value: \"marketplaceOrderId\" must be a text."));
    a.marketplaceOrderId = qstr(id->get_string());
    // Checked but not kept, like "alreadyAcceptedBrandIds" below: a malformed list fails the
    // answer even though the record has no field for it.
    marketplacejson::requireTexts(map, "brandIds");
    a.newlyAcceptedBrandIds = marketplacejson::requireTexts(map, "newlyAcceptedBrandIds");
    marketplacejson::requireTexts(map, "alreadyAcceptedBrandIds");
    a.updatedFulfillmentCount = marketplacejson::requireIntegerLiteral(map, "updatedFulfillmentCount");
    a.order = AdminMarketplaceOrder::fromMap(marketplacejson::requireObject(map, "order"));
    // Compared after the nested order has been read in full, so an error inside that order is
    // reported first. The match keeps callers from replacing one order with another's data.
    if (a.order.id != a.marketplaceOrderId || a.order.scope != u"TENANT")
        throw MarketplaceFormatError(QStringLiteral("Invalid marketplace acceptance response."));
    return a;
}

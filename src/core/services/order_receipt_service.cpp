/*
 * Flattens an order's JSON into a receipt record and lays that record out as the standard roll
 * receipt. fromOrder reads the fields through small helpers that accept several key spellings and
 * supply defaults, so the layout code works on plain values. standardReceipt turns the record into
 * a list of PDF elements, and buildDocument passes it to the thermal PDF builder as a layout
 * callback. buildOrderDocument sits on top: it first looks for a complete marketplace order and
 * falls back to the standard receipt when there is none.
 */
#include "services/order_receipt_service.h"

#include "services/marketplace_order_monitoring_service.h"
#include "services/marketplace_order_receipt_service.h"
#include "services/restaurant_info.h"
#include "services/thermal_receipt_pdf.h"
#include "utils/helper/checked_count.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/order_item_selections.h"

#include <QLocale>

#include <cmath>

namespace {

using Keys = std::initializer_list<std::string_view>;

// Static, so receiptMap can return a reference that stays valid when the order holds no such map.
const bj::object &receiptEmptyMap()
{
    static const bj::object empty;
    return empty;
}

// A missing key or a value that is not an object reads as an empty map, so lookups on the result
// simply find nothing. Otherwise the reference points into the order, which must outlive it.
const bj::object &receiptMap(const bj::object &order, std::string_view key)
{
    const bj::object *map = jsonread::asObject(order.if_contains(key));
    return map ? *map : receiptEmptyMap();
}

// The first key that is present and not null ("" stops the search).
const bj::value *receiptFirst(const bj::object &map, Keys keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        if (value && !value->is_null())
            return value;
    }
    return nullptr;
}

QString receiptTrimmed(const bj::value *value)
{
    return jsonread::text(value).trimmed();
}

// Integers unchanged, other numbers and decimal text truncated toward zero.
qint64 receiptAsInt(const bj::value *value, qint64 fallback = 0)
{
    if (!value)
        return fallback;
    if (value->is_int64())
        return value->get_int64();
    // Above the signed maximum the cast would turn the number negative, so the fallback is used
    // instead.
    if (value->is_uint64())
        return value->get_uint64() > quint64(std::numeric_limits<qint64>::max()) ? fallback : qint64(value->get_uint64());
    double number = 0;
    if (value->is_double()) {
        number = value->get_double();
    } else {
        const std::optional<double> parsed = NumberHelper::parseReal(jsonread::text(value));
        if (!parsed)
            return fallback;
        number = *parsed;
    }
    // The limit lies just below 2^63, about 9.22e18. Converting a double beyond the qint64 range,
    // an infinity or a NaN is undefined behaviour, so these take the fallback. Within the range
    // 3.7 becomes 3 and -3.7 becomes -3.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
        return fallback;
    return qint64(std::trunc(number));
}

// The order's own amount under the bill's key, else the order's.
qint64 receiptAmount(const bj::object &bill, const bj::object &order, std::string_view key)
{
    const bj::value *value = bill.if_contains(key);
    // Only a missing or null bill amount moves on to the order; a zero in the bill counts as an
    // answer.
    if (!value || value->is_null())
        value = order.if_contains(key);
    if (value && value->is_null())
        value = nullptr;
    return receiptAsInt(value);
}

QString receiptOrderType(const bj::object &order, const QString &address)
{
    return OrderReceiptService::normalizeOrderType(jsonread::text(receiptFirst(order, {"orderType", "fulfillmentType", "type"})),
                                                   !address.isEmpty());
}

OrderReceiptItem receiptItemFromMap(const bj::object &line)
{
    OrderReceiptItem item;
    // A missing quantity counts as 1, and values outside 1 to 9999 move to the nearer bound, so a
    // quantity of 0 prints as x1.
    item.quantity = std::clamp<qint64>(receiptAsInt(receiptFirst(line, {"qty", "quantity"}), 1), 1, 9999);
    item.unitPrice = receiptAsInt(receiptFirst(line, {"unitPrice", "price"}), 0);
    // Amounts are the server's: a product or sum past 64 bits is no amount at all, and the line
    // shows as one without it, never with a wrapped figure.
    item.lineTotal = receiptAsInt(receiptFirst(line, {"totalPrice", "lineTotal", "subtotal", "total"}),
                                  checked::multiply(item.quantity, item.unitPrice).value_or(0));
    item.discountPercent = std::clamp<qint64>(receiptAsInt(receiptFirst(line, {"discount", "discountPercent"}), 0), 0, 100);
    // When no base price is sent, the unit price stands in for it.
    const qint64 base = receiptAsInt(receiptFirst(line, {"basePrice", "originalPrice"}), item.unitPrice);
    // The unit price may carry add-ons on top of the discounted base: only the base's discount
    // is added back. The discounted base is taken per hundred, so no product overflows.
    item.fullUnitPrice = item.unitPrice;
    // Without a discount or a positive base there is nothing to add back, and the full price stays
    // equal to the unit price.
    if (item.discountPercent >= 1 && base >= 1) {
        const qint64 kept = 100 - item.discountPercent;
        // For a base of 1250 at 10% off, kept is 90 and the discounted base is 12 * 90 + 50 * 90 /
        // 100 = 1125. The difference of 125 goes back on, so a unit price of 1175, which includes
        // 50 of add-ons, gives a full price of 1300.
        const qint64 discountedBase = base / 100 * kept + base % 100 * kept / 100;
        item.fullUnitPrice = checked::add(item.unitPrice, base - discountedBase).value_or(item.unitPrice);
    }
    item.fullLineTotal = checked::multiply(item.quantity, item.fullUnitPrice).value_or(0);
    // Only a missing or null name becomes "Item" here. A name that trims to nothing stays empty,
    // and receiptItemRow puts the word in when it prints.
    const bj::value *name = receiptFirst(line, {"name", "title", "itemName", "menuItemName", "productName"});
    item.name = name ? receiptTrimmed(name) : QStringLiteral("Item");
    item.selections = formatOrderItemSelections(line);
    return item;
}

// --- the standard roll receipt ---

pdf::ElementPtr receiptItemRow(const OrderReceiptItem &item)
{
    QList<pdf::ElementPtr> lines;
    lines << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(item.name.isEmpty() ? QStringLiteral("Item") : item.name, 10.5)),
                       pdf::RowChild::fit(OrderReceiptService::text(QStringLiteral("x") + QString::number(item.quantity), 10.5))});
    // The spacer is added together with the text, so an item without selections leaves no gap.
    if (!item.selections.trimmed().isEmpty())
        lines << pdf::spacer(3) << OrderReceiptService::text(item.selections, 9);
    lines << pdf::spacer(4);
    lines << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(QStringLiteral("Unit: ") + OrderReceiptService::money(item.unitPrice), 9)),
                       pdf::RowChild::fit(OrderReceiptService::text(OrderReceiptService::money(item.lineTotal), 10.5))},
                      pdf::CrossAlign::center);
    // The struck-out row sets the full unit price and full line total against the charged figures
    // above it; an item without a discount has no such row.
    if (item.discountPercent > 0) {
        const QString mrp = QStringLiteral("MRP: ") + OrderReceiptService::money(item.fullUnitPrice)
            + QStringLiteral("  (-") + QString::number(item.discountPercent) + QStringLiteral("%)");
        lines << pdf::spacer(2)
              << pdf::row({pdf::RowChild::flex(pdf::text(mrp, OrderReceiptService::textStyle(9, true))),
                           pdf::RowChild::fit(pdf::text(OrderReceiptService::money(item.fullLineTotal), OrderReceiptService::textStyle(9, true)))},
                          pdf::CrossAlign::center);
    }
    return pdf::padded(pdf::column(lines), 6, 6);
}

} // namespace

OrderReceiptService &OrderReceiptService::instance()
{
    static OrderReceiptService service;
    return service;
}

QString OrderReceiptData::displayOrderNumber() const
{
    const QString number = orderNumber.trimmed();
    // fromOrder already copies the id when the number key is missing or null, so this fallback
    // covers a number that is present but blank.
    return number.isEmpty() ? id : number;
}

QString OrderReceiptData::orderTypeLabel() const
{
    if (orderType == u"DINE_IN")
        return QStringLiteral("Dine in");
    if (orderType == u"TAKEAWAY")
        return QStringLiteral("Pickup");
    if (orderType == u"DELIVERY")
        return QStringLiteral("Delivery");
    if (orderType.isEmpty())
        return QStringLiteral("--");
    // Other types become words: "ROOM_SERVICE" splits into ROOM and SERVICE and prints as "Room
    // Service". Only the tail of each word is lowered, which suffices because normalizeOrderType
    // has already put the text in upper case.
    QStringList words;
    for (const QString &part : orderType.split(QLatin1Char('_'), Qt::SkipEmptyParts))
        words << part.left(1) + part.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// Text fields prefer the order's own keys and then its nested maps, while amounts prefer the bill
// and then the order. Throughout, a key that is present but empty still ends the search, because
// receiptFirst skips only missing and null values.
OrderReceiptData OrderReceiptService::fromOrder(const bj::object &order, const QString &fallbackId)
{
    const bj::object &bill = receiptMap(order, "bill");
    const bj::object &address = receiptMap(order, "deliveryAddress");
    const bj::object &customer = receiptMap(order, "customer");
    const bj::object &branch = receiptMap(order, "branch");

    OrderReceiptData d;
    const bj::value *id = receiptFirst(order, {"id"});
    d.id = id ? receiptTrimmed(id) : fallbackId.trimmed();
    const bj::value *number = receiptFirst(order, {"orderNumber"});
    // Falls back to d.id, so the id has to be set first.
    d.orderNumber = number ? receiptTrimmed(number) : d.id;
    d.createdAt = LocalTime::parse(receiptFirst(order, {"createdAt", "placedAt"}));
    const bj::value *payment = receiptFirst(order, {"paymentMethod", "payment"});
    d.paymentLabel = paymentMethodLabel(payment ? jsonread::text(payment) : QString());
    d.restaurantName = RestaurantInfo::instance().restaurantName().trimmed();
    if (d.restaurantName.isEmpty())
        d.restaurantName = RestaurantInfo::defaultName;
    const bj::value *branchName = receiptFirst(order, {"branchName"});
    d.branchName = receiptTrimmed(branchName ? branchName : receiptFirst(branch, {"name"}));
    const bj::value *customerName = receiptFirst(order, {"customerName"});
    // The name is sought on the order, then in the customer map, and last on the delivery address.
    if (!customerName)
        customerName = receiptFirst(customer, {"name", "fullName"});
    if (!customerName)
        customerName = receiptFirst(address, {"name"});
    d.customerName = receiptTrimmed(customerName);
    const OrderContactDetails contact = OrderContactDetails::fromOrder(order);
    d.phone = contact.phone();
    d.address = contact.address();
    const bj::value *notes = receiptFirst(order, {"notes"});
    // Notes on the delivery address are tried before the order's customerNotes, so the address's
    // text prints when both are there.
    if (!notes)
        notes = receiptFirst(address, {"notes", "instructions"});
    if (!notes)
        notes = receiptFirst(order, {"customerNotes"});
    d.notes = receiptTrimmed(notes);
    // Runs after the contact details are read, because an order without a type counts as a
    // delivery only if d.address is filled.
    d.orderType = receiptOrderType(order, d.address);
    d.subtotal = receiptAmount(bill, order, "subtotal");
    d.deliveryFee = receiptAmount(bill, order, "deliveryFee");
    d.deliveryDiscount = receiptAmount(bill, order, "deliveryDiscount");
    d.discount = receiptAmount(bill, order, "discount");
    d.total = receiptAmount(bill, order, "total");
    d.billRows = parseBillSummaryRows(bill);
    if (const bj::array *items = jsonread::asArray(order.if_contains("items"))) {
        for (const bj::value &element : *items) {
            // Entries that are not objects are dropped. If none remain, the list stays empty and
            // the receipt prints "--" under Items.
            if (const bj::object *line = element.if_object())
                d.items.append(receiptItemFromMap(*line));
        }
    }
    return d;
}

bool OrderReceiptService::hasDetailedItems(const bj::object &order)
{
    const bj::array *items = jsonread::asArray(order.if_contains("items"));
    // This is the same object test fromOrder applies to each entry, so true here means that
    // fromOrder yields at least one item.
    return items && std::any_of(items->begin(), items->end(), [](const bj::value &v) { return v.is_object(); });
}

QString OrderReceiptService::paymentMethodLabel(const QString &raw)
{
    // The lowered copy is used for matching only: "Bank-Transfer" becomes "bank_transfer" and
    // shows as "Online Payment". Text that matches nothing is shown trimmed but in its own
    // spelling.
    QString key = raw.trimmed().toLower();
    key.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (key == u"cash")
        return QStringLiteral("Cash");
    if (key == u"cod")
        return QStringLiteral("Cash on Delivery");
    if (key == u"card")
        return QStringLiteral("Card");
    // "bank transfer" needs its own entry because only hyphens become underscores here;
    // normalizeOrderType converts blanks as well.
    if (key == u"online" || key == u"online_payment" || key == u"bank" || key == u"bank_payment"
        || key == u"bank_transfer" || key == u"bank transfer")
        return QStringLiteral("Online Payment");
    const QString shown = raw.trimmed();
    return shown.isEmpty() ? QStringLiteral("--") : shown;
}

QString OrderReceiptService::money(qint64 amount)
{
    // A fixed locale keeps the digits and comma grouping the same whatever the machine's regional
    // settings are.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Negating in unsigned arithmetic is defined for the lowest qint64 too, whose magnitude of
    // 2^63 does not fit in a qint64. For -50 it gives 50, and the sign is put back in front of the
    // currency.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString text = QStringLiteral("PKR ") + english.toString(magnitude);
    return amount < 0 ? QStringLiteral("-") + text : text;
}

QString OrderReceiptService::normalizeOrderType(const QString &type, bool hasAddress)
{
    // Case, hyphens and blanks are evened out before matching, so "Take-Away" becomes TAKE_AWAY
    // and then TAKEAWAY, and "home delivery" becomes HOME_DELIVERY and then DELIVERY.
    QString key = type.trimmed().toUpper();
    key.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (key == u"DINE_IN" || key == u"DINEIN")
        return QStringLiteral("DINE_IN");
    if (key == u"TAKEAWAY" || key == u"TAKE_AWAY" || key == u"PICKUP" || key == u"PICK_UP")
        return QStringLiteral("TAKEAWAY");
    if (key == u"DELIVERY" || key == u"HOME_DELIVERY" || key == u"HOMEDELIVERY")
        return QStringLiteral("DELIVERY");
    // The address decides only when no type was given; an unrecognised type is kept even if the
    // order has an address.
    if (key.isEmpty() && hasAddress)
        return QStringLiteral("DELIVERY");
    return key;
}

QString OrderReceiptService::formatDateTime(const std::optional<QDateTime> &value)
{
    return value ? LocalTime::format(*value, u"dd MMM yyyy, hh:mm a") : QStringLiteral("--");
}

pdf::TextStyle OrderReceiptService::textStyle(qreal size, bool strikeOut)
{
    pdf::TextStyle style;
    style.size = size;
    style.strikeOut = strikeOut;
    return style;
}

pdf::ElementPtr OrderReceiptService::text(const QString &text, qreal size, pdf::Align align)
{
    return pdf::text(text, textStyle(size), align);
}

pdf::ElementPtr OrderReceiptService::rule()
{
    return pdf::padded(pdf::filledBox(1.2), 8, 8);
}

pdf::ElementPtr OrderReceiptService::keyValue(const QString &label, const QString &value)
{
    return pdf::padded(pdf::row({pdf::RowChild::fixed(pdf::text(label, textStyle(9.5)), 62),
                                 pdf::RowChild::flex(pdf::text(value, textStyle(9.5)))}),
                       0, 3);
}

QString OrderReceiptService::billRowAmount(const BillSummaryRow &row)
{
    return row.isDeduction ? QStringLiteral("-") + money(row.amount) : money(row.amount);
}

// Elements are appended in print order. Each optional section brings its own rule and heading, so
// leaving one out leaves no stray line behind.
QList<pdf::ElementPtr> OrderReceiptService::standardReceipt(const OrderReceiptData &d)
{
    QList<pdf::ElementPtr> e;
    e << OrderReceiptService::text(QStringLiteral("ORDER RECEIPT"), 13, pdf::Align::center) << pdf::spacer(4)
      << OrderReceiptService::text(d.restaurantName, 10, pdf::Align::center) << OrderReceiptService::rule();
    if (d.showOrderNumber())
        e << OrderReceiptService::keyValue(QStringLiteral("Order #"), d.displayOrderNumber());
    e << OrderReceiptService::keyValue(QStringLiteral("Order type"), d.orderTypeLabel());
    e << OrderReceiptService::keyValue(QStringLiteral("Created"), formatDateTime(d.createdAt));
    e << OrderReceiptService::keyValue(QStringLiteral("Payment"), d.paymentLabel);
    if (!d.branchName.isEmpty())
        e << OrderReceiptService::keyValue(QStringLiteral("Branch"), d.branchName);
    // A dine-in order gets this section only when a customer name is known, and then without a
    // phone line, because showPhone is false for it.
    if (d.showCustomer()) {
        e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Customer"), 10.5) << pdf::spacer(6);
        if (!d.customerName.isEmpty())
            e << OrderReceiptService::keyValue(QStringLiteral("Name"), d.customerName);
        if (d.showPhone())
            e << OrderReceiptService::keyValue(QStringLiteral("Phone"), d.phone.isEmpty() ? QStringLiteral("--") : d.phone);
    }
    // Only dine-in and pickup skip the address. An unknown or empty type still prints the section,
    // with "--" when no address was found.
    if (d.showAddress()) {
        e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Address"), 10.5) << pdf::spacer(6)
          << OrderReceiptService::text(d.address.isEmpty() ? QStringLiteral("--") : d.address, 9.5);
    }
    if (!d.notes.isEmpty())
        e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Notes:"), 9.5) << pdf::spacer(3) << OrderReceiptService::text(d.notes, 9.5);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Items"), 10.5) << pdf::spacer(6);
    for (const OrderReceiptItem &item : d.items)
        e << receiptItemRow(item);
    if (d.items.isEmpty())
        e << OrderReceiptService::text(QStringLiteral("--"), 9.5);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Bill"), 10.5) << pdf::spacer(6);
    e << OrderReceiptService::keyValue(QStringLiteral("Subtotal"), money(d.subtotal));
    // "Free" needs both a zero fee and a delivery discount; a zero fee alone prints as "PKR 0".
    e << OrderReceiptService::keyValue(QStringLiteral("Delivery"), d.deliveryFee == 0 && d.deliveryDiscount > 0 ? QStringLiteral("Free") : money(d.deliveryFee));
    if (d.deliveryDiscount > 0)
        e << OrderReceiptService::keyValue(QStringLiteral("Delivery saved (included)"), money(d.deliveryDiscount));
    // Unlike the delivery saving, this row is printed even when the amount is zero.
    e << OrderReceiptService::keyValue(QStringLiteral("Discount"), money(d.discount));
    for (const BillSummaryRow &row : d.billRows)
        e << OrderReceiptService::keyValue(row.label, billRowAmount(row));
    // The total is the amount read by fromOrder, not a sum of the rows above, so a change to those
    // rows does not alter it.
    e << OrderReceiptService::rule()
      << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(QStringLiteral("TOTAL"), 12)),
                   pdf::RowChild::fit(OrderReceiptService::text(money(d.total), 12))},
                  pdf::CrossAlign::center);
    e << pdf::spacer(14) << OrderReceiptService::text(QStringLiteral("Thank you"), 10, pdf::Align::center);
    return e;
}

QCoro::Task<ReceiptPdfDocument> OrderReceiptService::buildDocument(OrderReceiptData data)
{
    // The callback holds its own copy of the data and so does not refer to this coroutine's
    // parameter.
    auto layout = [data] { return standardReceipt(data); };
    QCoro::Task<ReceiptPdfDocument> building = ThermalReceiptPdf::build(layout);
    co_return co_await std::move(building);
}

// The order and the fallback id are taken by value because they are used after the first
// suspension, when an object the caller owned might be gone.
QCoro::Task<ReceiptPdfDocument> OrderReceiptService::buildOrderDocument(bj::object order, QString fallbackId)
{
    QCoro::Task<std::optional<AdminMarketplaceOrder>> finding = MarketplaceOrderMonitoringService::instance().completeOrderForBranch(order);
    // An error from this lookup reaches the caller. Only an answer of no complete order leads to
    // the standard receipt.
    const std::optional<AdminMarketplaceOrder> marketplace = co_await std::move(finding);
    if (!marketplace) {
        QCoro::Task<ReceiptPdfDocument> standard = buildDocument(fromOrder(order, fallbackId));
        co_return co_await std::move(standard);
    }
    QCoro::Task<ReceiptPdfDocument> batch = MarketplaceOrderReceiptService::buildDocument(
        *marketplace, RestaurantInfo::instance().restaurantName(), order);
    co_return co_await std::move(batch);
}

#include "screen_models/order_details/order_details_receipt.h"

#include "screen_models/order_details/order_details_model.h"
#include "services/order_receipt_service.h"
#include "services/restaurant_info.h"
#include "services/thermal_receipt_pdf.h"
#include "utils/helper/local_time.h"
#include "utils/helper/number_helper.h"
#include "utils/order_item_selections.h"

#include <QFont>
#include <QLocale>
#include <QPainter>

namespace {

// A 9 pt square with a thin black border, an "X" inside when ticked.
class DetailsReceiptTickBox : public pdf::Element
{
public:
    explicit DetailsReceiptTickBox(bool ticked)
        : m_ticked(ticked) { }
    // The offered width is ignored because the box has one size. The 9 here has to agree with
    // naturalWidth(), the drawing in paint() and the fixed 9 pt column in detailsReceiptOption.
    qreal measure(qreal) override
    {
        m_width = 9;
        m_height = 9;
        return m_height;
    }
    qreal naturalWidth() const override { return 9; }
    void paint(QPainter &painter, QPointF topLeft) const override
    {
        // The painter belongs to the caller, so the pen, brush and font set below must not leak
        // into whatever is drawn next; restore() puts them back.
        painter.save();
        painter.setPen(QPen(Qt::black, 0.8));
        painter.setBrush(Qt::NoBrush);
        // The stroke straddles the rectangle's edge, so the inset is half the 0.8 pen: the
        // outline's outer edge runs from 0.4 - 0.4 = 0 to 8.6 + 0.4 = 9 and stays inside the
        // measured square.
        const QRectF box(topLeft + QPointF(0.4, 0.4), QSizeF(8.2, 8.2));
        painter.drawRect(box);
        if (m_ticked) {
            QFont font(pdf::receiptFontFamily());
            font.setBold(true);
            font.setPointSizeF(6);
            painter.setFont(font);
            // Centring in the full 9 by 9 square also centres the mark in the inset box, as both
            // have their middle at 4.5.
            painter.drawText(QRectF(topLeft, QSizeF(9, 9)), Qt::AlignCenter, QStringLiteral("X"));
        }
        painter.restore();
    }

private:
    bool m_ticked;
};

// Packs box, a 3 pt gap and caption into an inner row that is itself a fit child, so the outer row
// places the three as one unit.
pdf::RowChild detailsReceiptOption(const QString &caption, bool ticked)
{
    return pdf::RowChild::fit(pdf::row({pdf::RowChild::fixed(std::make_shared<DetailsReceiptTickBox>(ticked), 9),
                                        pdf::RowChild::fixed(pdf::spacer(0), 3),
                                        pdf::RowChild::fit(OrderReceiptService::text(caption, 8.4))},
                                       pdf::CrossAlign::center));
}

// Ticks at most one box, since one normalised text is compared with three different codes. A type
// that matches none of them leaves all three empty.
pdf::ElementPtr detailsReceiptOrderTypes(const QString &orderType)
{
    // receiptOrderType takes a pointer, so the value needs a named local that outlives the call.
    // The address flag is false because layout has already applied the address rule before passing
    // the type in.
    const bj::value typeValue = jval(orderType);
    const QString normalized = OrderDetailsReceipt::receiptOrderType(&typeValue, false);
    // The flex spacer at the end takes the leftover width, which keeps the three options together
    // at the left.
    return pdf::column({OrderReceiptService::text(QStringLiteral("Order type"), 9.5), pdf::spacer(5),
                        pdf::row({detailsReceiptOption(QStringLiteral("Dine in"), normalized == u"DINE_IN"),
                                  pdf::RowChild::fixed(pdf::spacer(0), 7),
                                  detailsReceiptOption(QStringLiteral("Home delivery"), normalized == u"DELIVERY"),
                                  pdf::RowChild::fixed(pdf::spacer(0), 7),
                                  detailsReceiptOption(QStringLiteral("Take away"), normalized == u"TAKEAWAY"),
                                  pdf::RowChild::flex(pdf::spacer(0))},
                                 pdf::CrossAlign::center)});
}

// Builds one item's block: name and quantity, then the selections if there are some, then unit
// price and line total, and for a discounted item an extra line with the undiscounted prices.
pdf::ElementPtr detailsReceiptItem(const bj::object &item)
{
    const QString name = jsonread::text(item.if_contains("name"));
    const qint64 qty = OrderDetailsModel::asInt(item.if_contains("qty"), 1);
    const qint64 unitPrice = OrderDetailsModel::asInt(item.if_contains("unitPrice"), 0);
    // A stored totalPrice wins over the computed product. With no stored total, qty 3 at a
    // unitPrice of 250 gives 750.
    const qint64 lineTotal = OrderDetailsModel::asInt(item.if_contains("totalPrice"), qty * unitPrice);
    const qint64 percent = OrderDetailsReceipt::discountPct(item);
    // The undiscounted total is always computed from the quantity, unlike lineTotal, which may
    // come from the order.
    const qint64 fullUnit = OrderDetailsReceipt::originalUnitPrice(item, unitPrice);
    const qint64 fullTotal = qty * fullUnit;
    const QString selections = formatOrderItemSelections(item);

    QList<pdf::ElementPtr> lines;
    lines << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(name.isEmpty() ? QStringLiteral("Item") : name, 10.5)),
                       pdf::RowChild::fit(OrderReceiptService::text(QStringLiteral("x") + QString::number(qty), 10.5))});
    // The gap is added together with the text, so an item without selections leaves no blank
    // space.
    if (!selections.trimmed().isEmpty())
        lines << pdf::spacer(3) << OrderReceiptService::text(selections, 9);
    lines << pdf::spacer(4)
          << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(QStringLiteral("Unit: ") + OrderDetailsReceipt::moneyPkr(unitPrice), 9)),
                       pdf::RowChild::fit(OrderReceiptService::text(OrderDetailsReceipt::moneyPkr(lineTotal), 10.5))},
                      pdf::CrossAlign::center);
    // For basePrice 1000, discount 20, unitPrice 850 and qty 2, this line shows a unit price of
    // 1050, "(-20%)" and a total of 2100.
    if (percent > 0) {
        const QString mrp = QStringLiteral("MRP: ") + OrderDetailsReceipt::moneyPkr(fullUnit) + QStringLiteral("  (-")
            + QString::number(percent) + QStringLiteral("%)");
        lines << pdf::spacer(2)
              << pdf::row({pdf::RowChild::flex(pdf::text(mrp, OrderReceiptService::textStyle(9, true))),
                           pdf::RowChild::fit(pdf::text(OrderDetailsReceipt::moneyPkr(fullTotal), OrderReceiptService::textStyle(9, true)))},
                          pdf::CrossAlign::center);
    }
    return pdf::padded(pdf::column(lines), 6, 6);
}

} // namespace

QString OrderDetailsReceipt::moneyPkr(qint64 amount)
{
    return OrderReceiptService::money(amount);
}

QString OrderDetailsReceipt::marketplaceMoney(const AdminMarketplaceOrder &order, double amount)
{
    // A fixed locale keeps the comma grouping and the decimal point the same on every device; the
    // trimming below looks for "." and would fail with a locale that writes a decimal comma.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString number = english.toString(amount, 'f', 2);
    // Trailing zeros go first and then a bare point: "1,250.50" becomes "1,250.5", and "1,200.00"
    // becomes "1,200." and then "1,200". The point stops the loop, so zeros of the whole part
    // survive.
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    // A tiny negative amount such as -0.001 rounds to "-0.00" and is trimmed to "-0", so the sign
    // is dropped here. This test only works after the trimming.
    if (number == u"-0")
        number = QStringLiteral("0");
    return order.currency + QLatin1Char(' ') + number;
}

bool OrderDetailsReceipt::isBankPaymentMethod(const QString &method)
{
    // Case and outer spaces don't matter, but inner separators do: " Bank_Transfer " matches,
    // "bank-transfer" does not.
    const QString key = method.trimmed().toLower();
    return key == u"bank" || key == u"bank_payment" || key == u"bank transfer" || key == u"bank_transfer"
        || key == u"online" || key == u"online_payment";
}

QString OrderDetailsReceipt::paymentMethodLabel(const QString &method)
{
    const QString key = method.trimmed().toLower();
    if (key == u"cash")
        return QStringLiteral("Cash");
    if (key == u"cod")
        return QStringLiteral("Cash on Delivery");
    if (key == u"card")
        return QStringLiteral("Card");
    if (isBankPaymentMethod(method))
        return QStringLiteral("Online Payment");
    // An unknown method is shown exactly as the order spells it, not in the lower-cased form used
    // for matching.
    return method.trimmed().isEmpty() ? QStringLiteral("--") : method;
}

QString OrderDetailsReceipt::receiptOrderType(const bj::value *value, bool hasAddress)
{
    return OrderReceiptService::normalizeOrderType(jsonread::text(value), hasAddress);
}

QString OrderDetailsReceipt::fmtDateTime(const std::optional<QDateTime> &value)
{
    return OrderReceiptService::formatDateTime(value);
}

// Clamping keeps the price arithmetic in range: 130 counts as 100 and -5 as 0, so the factor 100 -
// percent in originalUnitPrice never goes negative.
qint64 OrderDetailsReceipt::discountPct(const bj::object &item)
{
    return std::clamp<qint64>(OrderDetailsModel::asInt(item.if_contains("discount"), 0), 0, 100);
}

qint64 OrderDetailsReceipt::originalUnitPrice(const bj::object &item, qint64 unitPrice)
{
    const qint64 base = OrderDetailsModel::asInt(item.if_contains("basePrice"), 0);
    const qint64 percent = discountPct(item);
    // Without a discount or a positive base price there is nothing to put back, so the charged
    // price is also the original one.
    if (percent < 1 || base < 1)
        return unitPrice;
    // Removes the discounted base from the unit price and adds the full base. With base 1000, 20
    // percent and unit price 850, the discounted base is 800, the remaining 50 is kept, and the
    // result is 1050. The integer division drops fractions: 90 * 999 / 100 gives 899.
    return base + unitPrice - ((100 - percent) * base / 100);
}

// The row's sign comes from its isDeduction flag, so a deduction with amount 50 reads "-PKR 50".
QString OrderDetailsReceipt::billRowAmount(const BillSummaryRow &row)
{
    return row.isDeduction ? QStringLiteral("-") + moneyPkr(row.amount) : moneyPkr(row.amount);
}

QList<pdf::ElementPtr> OrderDetailsReceipt::layout(const bj::object &order, const QString &orderId,
                                                   const QString &heldBranchName, const QString &restaurantName)
{
    const QString payment = paymentMethodLabel(jsonread::text(order.if_contains("paymentMethod")));
    const std::optional<QDateTime> created = LocalTime::parse(order.if_contains("createdAt"));
    // Only a missing or null orderNumber falls back to the id; an empty text is printed as it is.
    const bj::value *numberValue = order.if_contains("orderNumber");
    const QString number = numberValue && !numberValue->is_null() ? jsonread::text(numberValue) : orderId;
    const bj::object *billMap = jsonread::asObject(order.if_contains("bill"));
    // An absent bill becomes an empty object, so the reads below fall back to 0 and the receipt
    // still prints its full bill section. The amounts are taken as stored; the total is not added
    // up again from the rows.
    const bj::object bill = billMap ? *billMap : bj::object();
    const qint64 subtotal = OrderDetailsModel::asInt(bill.if_contains("subtotal"), 0);
    const qint64 deliveryFee = OrderDetailsModel::asInt(bill.if_contains("deliveryFee"), 0);
    const qint64 deliveryDiscount = OrderDetailsModel::asInt(bill.if_contains("deliveryDiscount"), 0);
    const qint64 discount = OrderDetailsModel::asInt(bill.if_contains("discount"), 0);
    const qint64 total = OrderDetailsModel::asInt(bill.if_contains("total"), 0);
    const QList<BillSummaryRow> billRows = parseBillSummaryRows(bill);
    const bj::object *addressMap = jsonread::asObject(order.if_contains("deliveryAddress"));
    const bj::object address = addressMap ? *addressMap : bj::object();
    const QString phone = jsonread::text(address.if_contains("phone"));
    QString branch = jsonread::text(order.if_contains("branchName")).trimmed();
    if (branch.isEmpty())
        branch = heldBranchName.trimmed();
    const QString notes = jsonread::text(address.if_contains("notes"));
    // The pointer refers into the local address copy, which therefore has to live until the text
    // has been read. A null addressLine gives way to "address", an empty one does not.
    const bj::value *line = address.if_contains("addressLine");
    const QString addressText = jsonread::text(line && !line->is_null() ? line : address.if_contains("address"));
    const QString customer = jsonread::text(order.if_contains("customerName")).trimmed();
    const bj::value *typeValue = nullptr;
    // The order of the keys is their priority. The first one present and not null ends the search,
    // even if its text is empty; then the address decides in receiptOrderType.
    for (std::string_view key : {"orderType", "fulfillmentType", "type"}) {
        const bj::value *candidate = order.if_contains(key);
        if (candidate && !candidate->is_null()) {
            typeValue = candidate;
            break;
        }
    }
    const QString orderType = receiptOrderType(typeValue, !addressText.trimmed().isEmpty());
    const QString shownRestaurant = restaurantName.trimmed().isEmpty() ? QStringLiteral("Restaurant") : restaurantName;

    QList<pdf::ElementPtr> e;
    e << OrderReceiptService::text(QStringLiteral("ORDER RECEIPT"), 13, pdf::Align::center) << pdf::spacer(4)
      << OrderReceiptService::text(shownRestaurant, 10, pdf::Align::center) << OrderReceiptService::rule();
    e << OrderReceiptService::keyValue(QStringLiteral("Order #"), number);
    e << OrderReceiptService::keyValue(QStringLiteral("Created"), fmtDateTime(created));
    e << OrderReceiptService::keyValue(QStringLiteral("Payment"), payment);
    if (!branch.isEmpty())
        e << OrderReceiptService::keyValue(QStringLiteral("Branch"), branch);
    e << pdf::spacer(3) << detailsReceiptOrderTypes(orderType);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Customer"), 10.5) << pdf::spacer(6);
    if (!customer.isEmpty())
        e << OrderReceiptService::keyValue(QStringLiteral("Name"), customer);
    e << OrderReceiptService::keyValue(QStringLiteral("Phone"), phone.isEmpty() ? QStringLiteral("--") : phone);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Address"), 10.5) << pdf::spacer(6)
      << OrderReceiptService::text(addressText.isEmpty() ? QStringLiteral("--") : addressText, 9.5);
    if (!notes.trimmed().isEmpty())
        e << pdf::spacer(6) << OrderReceiptService::text(QStringLiteral("Notes:"), 9.5) << pdf::spacer(3) << OrderReceiptService::text(notes, 9.5);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Items"), 10.5) << pdf::spacer(6);
    // Tracks blocks actually added instead of the array's size, so an array holding only
    // non-object elements still gets the "--" line.
    bool anyItem = false;
    if (const bj::array *items = jsonread::asArray(order.if_contains("items"))) {
        for (const bj::value &element : *items) {
            if (const bj::object *item = element.if_object()) {
                e << detailsReceiptItem(*item);
                anyItem = true;
            }
        }
    }
    if (!anyItem)
        e << OrderReceiptService::text(QStringLiteral("--"), 9.5);
    e << OrderReceiptService::rule() << OrderReceiptService::text(QStringLiteral("Bill"), 10.5) << pdf::spacer(6);
    e << OrderReceiptService::keyValue(QStringLiteral("Subtotal"), moneyPkr(subtotal));
    // "Free" needs both a zero fee and a delivery discount. A zero fee with no discount is printed
    // as an amount, and a fee of 50 with a discount of 30 shows 50 here and the 30 on the next
    // line.
    e << OrderReceiptService::keyValue(QStringLiteral("Delivery"), deliveryFee == 0 && deliveryDiscount > 0 ? QStringLiteral("Free") : moneyPkr(deliveryFee));
    if (deliveryDiscount > 0)
        e << OrderReceiptService::keyValue(QStringLiteral("Delivery saved (included)"), moneyPkr(deliveryDiscount));
    e << OrderReceiptService::keyValue(QStringLiteral("Discount"), moneyPkr(discount));
    for (const BillSummaryRow &row : billRows)
        e << OrderReceiptService::keyValue(row.label, billRowAmount(row));
    e << OrderReceiptService::rule()
      << pdf::row({pdf::RowChild::flex(OrderReceiptService::text(QStringLiteral("TOTAL"), 12)),
                   pdf::RowChild::fit(OrderReceiptService::text(moneyPkr(total), 12))},
                  pdf::CrossAlign::center);
    e << pdf::spacer(14) << OrderReceiptService::text(QStringLiteral("Thank you"), 10, pdf::Align::center);
    return e;
}

// The order and both texts are taken by value because the coroutine can suspend, and references to
// the caller's objects might not outlast that.
QCoro::Task<ReceiptPdfDocument> OrderDetailsReceipt::buildReceiptPdf(bj::object order, QString orderId, QString heldBranchName)
{
    const QString restaurant = RestaurantInfo::instance().restaurantName();
    // The callback owns copies of everything layout needs, so it can run at whatever point the
    // builder calls it without reaching back into the page.
    std::function<QList<pdf::ElementPtr>()> builder = [order, orderId, heldBranchName, restaurant] {
        return layout(order, orderId, heldBranchName, restaurant);
    };
    QCoro::Task<ReceiptPdfDocument> building = ThermalReceiptPdf::build(std::move(builder));
    ReceiptPdfDocument document = co_await std::move(building);
    co_return document;
}

/*
 * Turns a marketplace order into a batch of receipts, one page per branch order. The order is
 * first checked against the branch order map it was opened from, then the customer's details are
 * gathered once into a context that every page shares. Each page carries a builder that keeps this
 * context and two positions, brand and branch order, and lays out its elements from top to bottom
 * when called. The amounts printed are those the order carries; nothing is summed or recalculated
 * here.
 */
#include "services/marketplace_order_receipt_service.h"

#include "services/thermal_receipt_pdf.h"
#include "utils/helper/local_time.h"

#include <QLocale>

#include <cmath>

namespace {

// What the pages of one batch have in common. It holds its own copy of the order, so a page
// builder needs nothing from the coroutine that made it.
struct MarketplaceReceiptContext {
    AdminMarketplaceOrder order;
    QString marketplaceName;
    QString customerName;
    QString phone;
    QString payment;
    QString address;
};

pdf::TextStyle marketplaceStyle(qreal size)
{
    pdf::TextStyle style;
    style.size = size;
    // The second family is there for characters the receipt font lacks.
    style.families = {pdf::receiptFontFamily(), pdf::fallbackFontFamily()};
    return style;
}

pdf::ElementPtr marketplaceText(const QString &text, qreal size, pdf::Align align = pdf::Align::left)
{
    return pdf::text(text, marketplaceStyle(size), align);
}

pdf::ElementPtr marketplaceDivider()
{
    // 16 high with a 1-thick line through the middle.
    return pdf::padded(pdf::filledBox(1), 7.5, 7.5);
}

pdf::ElementPtr marketplaceRow(const QString &label, const QString &value, qreal size = 10)
{
    return pdf::padded(pdf::row({pdf::RowChild::flex(marketplaceText(label, size)), pdf::RowChild::gap(8),
                                 pdf::RowChild::fit(marketplaceText(value, size))}),
                       3, 3);
}

// Up to two decimals without grouping: 1250 becomes "1,250.00", then "1250.00", then "1250", while
// 1.5 gives "1.5".
QString marketplaceQuantity(double quantity)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    QString text = english.toString(quantity, 'f', 2);
    text.remove(QLatin1Char(','));
    // Zeros are cut only behind a decimal point, and the loop halts at the point itself, so 100
    // goes from "100.00" to "100." to "100" and keeps its own zeros.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative quantity can round to zero and keep its sign; it is printed as plain 0.
    return text == u"-0" ? QStringLiteral("0") : text;
}

QString mapText(const bj::object &map, std::string_view key)
{
    return jsonread::text(map.if_contains(key)).trimmed();
}

// Lays out one branch order: headings, ids, customer, items, bill. Optional lines are left out
// together with their spacer or row, so a missing value leaves no gap. Customer, payment and
// marketplace details come from the context and are the same on every page, whereas items and bill
// belong to this branch order alone.
QList<pdf::ElementPtr> marketplacePage(const MarketplaceReceiptContext &c, const MarketplaceMonitoringBrand &brand,
                                       const MarketplaceMonitoringFulfillment &f)
{
    const QString &currency = c.order.currency;
    auto money = [&currency](double amount) { return MarketplaceOrderReceiptService::money(currency, amount); };
    const QString number = QString::number(f.orderNumber);
    QList<pdf::ElementPtr> e;
    e << marketplaceText(QStringLiteral("ORDER RECEIPT"), 13, pdf::Align::center) << pdf::spacer(4)
      << marketplaceText(brand.brandName, 12, pdf::Align::center) << pdf::spacer(4)
      << marketplaceText(f.branchName + QStringLiteral(" - #") + number, 10.5, pdf::Align::center);
    // The trimmed name only decides whether the line appears; the name is printed as it was given.
    if (!c.marketplaceName.trimmed().isEmpty())
        e << pdf::spacer(4)
          << marketplaceText(QStringLiteral("Marketplace: ") + c.marketplaceName, 9, pdf::Align::center);
    e << marketplaceDivider();
    e << marketplaceText(QStringLiteral("Marketplace order: ") + c.order.id, 9) << pdf::spacer(4)
      << marketplaceText(QStringLiteral("Branch order: ") + f.orderId, 9) << pdf::spacer(4)
      << marketplaceText(QStringLiteral("Created: ") + LocalTime::format(c.order.createdAt, u"dd MMM yyyy, hh:mm a"), 9);
    if (!c.payment.isEmpty())
        e << marketplaceRow(QStringLiteral("Payment"), c.payment.toUpper());
    e << marketplaceRow(QStringLiteral("Order type"), QStringLiteral("Home delivery"));
    e << marketplaceDivider() << marketplaceText(QStringLiteral("Customer"), 10.5);
    if (!c.customerName.isEmpty())
        e << marketplaceText(c.customerName, 9.5);
    if (!c.phone.isEmpty())
        e << marketplaceText(c.phone, 9.5);
    // Added without a check, unlike name and phone, so an empty address still takes its place in
    // the layout.
    e << pdf::spacer(6) << marketplaceText(c.address, 9.5);
    const QString notes = c.order.notes.value_or(QString()).trimmed();
    if (!notes.isEmpty())
        e << pdf::spacer(6) << marketplaceText(QStringLiteral("Notes: ") + notes, 9.5);
    e << marketplaceDivider();
    // Each item is one padded block: name and quantity, one line per selection, then unit price
    // and line total.
    for (const MarketplaceMonitoringItem &item : f.items) {
        QList<pdf::ElementPtr> lines;
        lines << marketplaceRow(item.name, QStringLiteral("x") + marketplaceQuantity(item.quantity), 10.5);
        for (const OrderItemSelection &s : item.selections)
            lines << pdf::padded(marketplaceText(s.title + QStringLiteral(": ") + s.values, 8.5), 0, 2);
        lines << marketplaceRow(QStringLiteral("Unit: ") + money(item.unitPrice), money(item.lineTotal), 9);
        e << pdf::padded(pdf::column(lines), 6, 6);
    }
    const MarketplaceMonitoringBill &bill = f.bill;
    // "Free" needs both a zero fee and a discount. A fee of 0 with a discount of 150 prints "Free"
    // and a saved row of 150; a fee of 0 without a discount prints an amount of 0.
    e << marketplaceDivider() << marketplaceText(QStringLiteral("Branch bill"), 10.5)
      << marketplaceRow(QStringLiteral("Subtotal"), money(bill.subtotal))
      << marketplaceRow(QStringLiteral("Delivery"), bill.deliveryFee == 0 && bill.deliveryDiscount > 0 ? QStringLiteral("Free") : money(bill.deliveryFee));
    // Shown for information: the label says the saving is already included, and the total below is
    // printed as the bill gives it.
    if (bill.deliveryDiscount > 0)
        e << marketplaceRow(QStringLiteral("Delivery saved (included)"), money(bill.deliveryDiscount));
    e << marketplaceRow(QStringLiteral("Discount"), money(bill.discount));
    e << marketplaceDivider() << marketplaceRow(QStringLiteral("TOTAL"), money(bill.total), 12) << pdf::spacer(14)
      << marketplaceText(QStringLiteral("Thank you"), 10, pdf::Align::center);
    return e;
}

} // namespace

QString MarketplaceOrderReceiptService::money(const QString &currency, double amount)
{
    // A fixed locale keeps the comma and point the same whatever the system language is, which the
    // suffix tests below rely on.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // "#,##0.##": rounded to two decimals half away from zero, trailing zeros dropped.
    const double rounded = std::round(amount * 100.0) / 100.0;
    QString text = english.toString(rounded, 'f', 2);
    // With two decimals there are three cases: 1250 gives "1,250.00" and loses three characters,
    // 99.5 gives "99.50" and loses one, 99.25 stays whole.
    if (text.endsWith(QStringLiteral(".00")))
        text.chop(3);
    else if (text.endsWith(QLatin1Char('0')) && text.contains(QLatin1Char('.')))
        text.chop(1);
    // An amount such as -0.001 rounds to negative zero; the sign is dropped.
    if (text == u"-0")
        text = QStringLiteral("0");
    return currency + QLatin1Char(' ') + text;
}

// Checks the order, collects the shared context, then queues one page per branch order. The
// arguments are taken by value because a coroutine may outlive its caller's variables; a failure
// reaches the caller when the task is awaited.
QCoro::Task<ReceiptPdfDocument> MarketplaceOrderReceiptService::buildDocument(AdminMarketplaceOrder order,
                                                                              QString marketplaceName,
                                                                              bj::object branchOrder)
{
    const QString branchOrderId = jsonread::text(branchOrder.if_contains("id"));
    bool holdsBranchOrder = false;
    for (const MarketplaceMonitoringBrand &brand : order.brands) {
        for (const MarketplaceMonitoringFulfillment &f : brand.fulfillments)
            holdsBranchOrder = holdsBranchOrder || f.orderId == branchOrderId;
    }
    // All three conditions must hold. The last one also means at least one branch order exists, so
    // the batch below is never empty.
    if (order.scope != u"TENANT" || order.id != jsonread::text(branchOrder.if_contains("marketplaceOrderId"))
        || !holdsBranchOrder)
        throw ReceiptFormatError("A complete marketplace order is required.");

    const bj::object *addressMap = jsonread::asObject(branchOrder.if_contains("deliveryAddress"));
    // Stands in for a missing address map. It must be a named local, since the reference below may
    // be bound to it.
    const bj::object empty;
    const bj::object &address = addressMap ? *addressMap : empty;
    auto context = std::make_shared<MarketplaceReceiptContext>();
    context->order = order;
    context->marketplaceName = marketplaceName;
    context->customerName = mapText(branchOrder, "customerName");
    context->phone = mapText(branchOrder, "customerPhone");
    // The phone on the branch order wins; the one in the delivery address is used only when the
    // first is blank.
    if (context->phone.isEmpty())
        context->phone = mapText(address, "phone");
    context->payment = mapText(branchOrder, "paymentMethod");
    // The first source present wins, even if its text is empty: the order's own address line, then
    // a non-null "addressLine", then "line1".
    if (order.customerAddressLine)
        context->address = *order.customerAddressLine;
    else if (const bj::value *line = address.if_contains("addressLine"); line && !line->is_null())
        context->address = jsonread::text(line);
    else
        context->address = jsonread::text(address.if_contains("line1"));

    QList<ThermalReceiptPage> pages;
    // Pages follow the order's own sequence: two brands with two and one branch orders give three
    // pages.
    for (qsizetype b = 0; b < order.brands.size(); ++b) {
        const MarketplaceMonitoringBrand &brand = order.brands[b];
        for (qsizetype i = 0; i < brand.fulfillments.size(); ++i) {
            const MarketplaceMonitoringFulfillment &f = brand.fulfillments[i];
            ThermalReceiptPage page;
            page.fileName = QStringLiteral("Receipt_") + f.orderId + QStringLiteral(".pdf");
            page.label = brand.brandName + QStringLiteral(" - ") + f.branchName + QStringLiteral(" #")
                + QString::number(f.orderNumber);
            // Captures the shared context and positions, not the references above, which point
            // into this coroutine's own order. The positions fit the context because its order is
            // an unchanged copy.
            page.build = [context, b, i] {
                const MarketplaceMonitoringBrand &own = context->order.brands[b];
                return marketplacePage(*context, own, own.fulfillments[i]);
            };
            pages.append(page);
        }
    }
    QCoro::Task<ReceiptPdfDocument> building = ThermalReceiptPdf::buildBatch(pages);
    co_return co_await std::move(building);
}

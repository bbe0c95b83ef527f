#pragma once

#include "app_export.h"
#include "models/receipt_pdf_document.h"
#include "platform/pdf_layout.h"
#include "utils/bill_summary_rows.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One line of a receipt; amounts in whole rupees.
struct APP_EXPORT OrderReceiptItem {
    QString name;
    qint64 quantity = 1;
    qint64 unitPrice = 0;
    qint64 lineTotal = 0;
    qint64 fullUnitPrice = 0; // before the item's discount
    qint64 fullLineTotal = 0;
    qint64 discountPercent = 0; // 0..100
    QString selections;         // "Title: values" lines
};

// An order flattened for receipts, every field defaulted; amounts in whole rupees.
struct APP_EXPORT OrderReceiptData {
    QString id;
    QString orderNumber;
    std::optional<QDateTime> createdAt;
    QString paymentLabel;
    QString orderType; // "DINE_IN", "TAKEAWAY", "DELIVERY", another normalised value or ""
    QString restaurantName;
    QString branchName;
    QString customerName;
    QString phone;
    QString address;
    QString notes;
    qint64 subtotal = 0;
    qint64 deliveryFee = 0;
    qint64 deliveryDiscount = 0;
    qint64 discount = 0;
    qint64 total = 0;
    QList<BillSummaryRow> billRows;
    QList<OrderReceiptItem> items;

    QString displayOrderNumber() const;
    bool showOrderNumber() const { return orderType != u"DINE_IN"; }
    bool showPhone() const { return showOrderNumber(); }
    bool showCustomer() const { return !customerName.isEmpty() || orderType != u"DINE_IN"; }
    bool showAddress() const { return orderType != u"DINE_IN" && orderType != u"TAKEAWAY"; }
    QString orderTypeLabel() const;
};

// Receipts of branch orders: the receipt record of an order map, the shared money and label
// rules, and the standard roll receipt.
class APP_EXPORT OrderReceiptService
{
public:
    static OrderReceiptService &instance();

    static OrderReceiptData fromOrder(const bj::object &order, const QString &fallbackId);
    // "items" is a list holding at least one map: the order can be printed line by line.
    static bool hasDetailedItems(const bj::object &order);
    static QString paymentMethodLabel(const QString &raw);
    // "PKR 1,250"; a negative amount "-PKR 50".
    static QString money(qint64 amount);
    // money of the row's amount, "-" in front for a deduction.
    static QString billRowAmount(const BillSummaryRow &row);

    // Rules and blocks every roll receipt of a branch order shares.
    // "DINE_IN", "TAKEAWAY", "DELIVERY", another upper-case text with "_" for "-" and blanks,
    // or "" (DELIVERY when empty and the order has an address).
    static QString normalizeOrderType(const QString &type, bool hasAddress);
    // "dd MMM yyyy, hh:mm a", "--" for none.
    static QString formatDateTime(const std::optional<QDateTime> &value);
    static pdf::TextStyle textStyle(qreal size, bool strikeOut = false);
    // A line in the receipt's style; the order details receipt prints with the same pieces.
    static pdf::ElementPtr text(const QString &text, qreal size, pdf::Align align = pdf::Align::left);
    static pdf::ElementPtr rule();
    // The label in a 62 pt column, the value wrapping beside it.
    static pdf::ElementPtr keyValue(const QString &label, const QString &value);

    // The standard roll receipt of one order.
    static QCoro::Task<ReceiptPdfDocument> buildDocument(OrderReceiptData data);
    // Its top-level elements (the receipt's own layout).
    static QList<pdf::ElementPtr> standardReceipt(const OrderReceiptData &data);
    // The receipts of an order as printed: one per branch order of its whole marketplace order
    // when it belongs to one the tenant sees whole, else the standard receipt.
    static QCoro::Task<ReceiptPdfDocument> buildOrderDocument(bj::object order, QString fallbackId);

private:
    OrderReceiptService() = default;
};

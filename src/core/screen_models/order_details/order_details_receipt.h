#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "models/receipt_pdf_document.h"
#include "platform/pdf_layout.h"
#include "utils/bill_summary_rows.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

// The order details page's own receipt of a branch order, read straight from the page's
// normalised order map, with the order type as three tick boxes; and the money, payment and
// price texts the page's cards share with it.
class APP_EXPORT OrderDetailsReceipt
{
public:
    // "PKR 1,250" ("-PKR 50" below zero).
    static QString moneyPkr(qint64 amount);
    // With a marketplace order attached: its currency code, a space and "#,##0.##".
    static QString marketplaceMoney(const AdminMarketplaceOrder &order, double amount);
    static QString paymentMethodLabel(const QString &method);
    static bool isBankPaymentMethod(const QString &method);
    // "DINE_IN", "TAKEAWAY", "DELIVERY", another upper-case text or "" (DELIVERY when empty
    // and the order has an address).
    static QString receiptOrderType(const bj::value *value, bool hasAddress);
    // "dd MMM yyyy, hh:mm a", "--" for none.
    static QString fmtDateTime(const std::optional<QDateTime> &value);
    static qint64 discountPct(const bj::object &item);
    // The undiscounted base price put back, keeping what the unit price holds beyond it.
    static qint64 originalUnitPrice(const bj::object &item, qint64 unitPrice);
    static QString billRowAmount(const BillSummaryRow &row);

    // The receipt's blocks, top to bottom. `heldBranchName` stands in when the map has none.
    static QList<pdf::ElementPtr> layout(const bj::object &order, const QString &orderId,
                                         const QString &heldBranchName, const QString &restaurantName);
    static QCoro::Task<ReceiptPdfDocument> buildReceiptPdf(bj::object order, QString orderId,
                                                           QString heldBranchName = {});
};

#pragma once

#include "app_export.h"
#include "models/admin_marketplace_order.h"
#include "models/receipt_pdf_document.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

// Receipts of a marketplace order: one roll receipt per branch order of every brand, each with
// its brand heading, its items and its branch bill.
class APP_EXPORT MarketplaceOrderReceiptService
{
public:
    // Fails with ReceiptFormatError "A complete marketplace order is required." unless the order
    // is the tenant's whole order, is the one the branch order names and holds that branch order.
    static QCoro::Task<ReceiptPdfDocument> buildDocument(AdminMarketplaceOrder order, QString marketplaceName,
                                                         bj::object branchOrder);

    // "PKR 1,250", "PKR 99.5": the order's currency and at most two decimals.
    static QString money(const QString &currency, double amount);
};

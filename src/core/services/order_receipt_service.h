#pragma once

#include "app_export.h"
#include "utils/json/json.h"

#include <QCoroTask>
#include <QString>

// What a receipt is built from: the order as printed and its id. The receipt layout itself is
// not part of this build yet.
struct APP_EXPORT OrderReceiptDocument {
    QString orderId;
    bj::object order;
};

// The receipt data a WhatsApp receipt is written from.
struct APP_EXPORT OrderReceiptData {
    QString orderId;
    bj::object order;
};

// Receipts of branch orders. So far it only gathers what a receipt needs; laying the receipt
// out for the roll printer comes with the receipts feature.
class APP_EXPORT OrderReceiptService
{
public:
    // "items" is a list holding at least one map: the order can be printed line by line.
    static bool hasDetailedItems(const bj::object &order);
    static QCoro::Task<OrderReceiptDocument> buildOrderDocument(bj::object order, QString orderId);
    static OrderReceiptData fromOrder(const bj::object &order, const QString &orderId);
};

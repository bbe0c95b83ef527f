#include "services/order_receipt_service.h"

bool OrderReceiptService::hasDetailedItems(const bj::object &order)
{
    const bj::value *items = order.if_contains("items");
    if (!items || !items->is_array())
        return false;
    for (const bj::value &item : items->get_array()) {
        if (item.is_object())
            return true;
    }
    return false;
}

QCoro::Task<OrderReceiptDocument> OrderReceiptService::buildOrderDocument(bj::object order, QString orderId)
{
    co_return OrderReceiptDocument{orderId, std::move(order)};
}

OrderReceiptData OrderReceiptService::fromOrder(const bj::object &order, const QString &orderId)
{
    return OrderReceiptData{orderId, order};
}

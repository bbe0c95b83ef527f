#include "screens/order_receipt_print_screen.h"

OrderReceiptPrintScreen::OrderReceiptPrintScreen(QString orderId, bj::object order, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Print Receipt"), parent), m_orderId(std::move(orderId)), m_order(std::move(order))
{
    setObjectName(QStringLiteral("order-receipt-print-screen"));
}

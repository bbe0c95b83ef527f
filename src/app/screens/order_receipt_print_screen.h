#pragma once

#include "app_export.h"
#include "utils/json/json.h"
#include "widgets/placeholder_screen.h"

// The receipt print page of one order. Not part of this build yet: the page frame with a notice.
class APP_EXPORT OrderReceiptPrintScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    OrderReceiptPrintScreen(QString orderId, bj::object order, QWidget *parent = nullptr);

    QString orderId() const { return m_orderId; }
    const bj::object &order() const { return m_order; }

private:
    QString m_orderId;
    bj::object m_order;
};

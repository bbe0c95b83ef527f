/*
 * Declares a screen built from an order id and that order's JSON, which hands its id and its model
 * to callers through plain getters.
 */
#pragma once

#include "app_export.h"
#include "screen_models/receipt_print/order_receipt_print_model.h"
#include "utils/json/json.h"
#include "widgets/adaptive_admin_scaffold.h"

#include <QPointer>

class QScrollArea;
class QVBoxLayout;

// The receipt of one order on screen, printed on the device's printers that are ticked.
class APP_EXPORT OrderReceiptPrintScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    OrderReceiptPrintScreen(QString orderId, bj::object order, QWidget *parent = nullptr);
    ~OrderReceiptPrintScreen() override;

    QString orderId() const { return m_orderId; }
    OrderReceiptPrintModel *model() const { return m_model; }

private:
    void render();
    QWidget *buildBody();
    QWidget *buildPrinterBar();
    void refresh();
    void openPrinterManagement();

    QString m_orderId;
    OrderReceiptPrintModel *m_model = nullptr;
    // A QPointer turns null when its widget is deleted, so test these two before use; m_scroll
    // stays a raw pointer.
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_content;
    QScrollArea *m_scroll = nullptr;
};

#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_order_actions.h"

#include <QPointer>
#include <QWidget>

// The board's questions and pages as the window shows them: dialogs on the in-window
// navigator, pages pushed with the application's transition.
class APP_EXPORT LiveOrdersWidgetUi : public LiveOrdersUi
{
public:
    // `context` finds the window and navigator (may be null: the root navigator).
    explicit LiveOrdersWidgetUi(QWidget *context = nullptr);

    QCoro::Task<std::optional<QString>> promptCancelReason() override;
    QCoro::Task<bool> confirmDeliveryProgress(bool dispatch, QString riderName) override;
    void openOrderDetails(QString orderId, std::optional<QString> marketplaceOrderId) override;
    void openReceiptPrint(QString orderId, bj::object order) override;

private:
    QPointer<QWidget> m_context;
};

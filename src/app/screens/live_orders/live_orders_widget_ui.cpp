/*
 * Answers the order actions' questions with dialogs, whose results the caller awaits, and opens
 * pages without making the caller wait, all placed through one guarded context widget.
 */
#include "screens/live_orders/live_orders_widget_ui.h"

#include "screens/live_orders/cancel_reason_dialog.h"
#include "screens/order_details_screen.h"
#include "screens/order_receipt_print_screen.h"
#include "widgets/app_nav.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "widgets/delivery_progress_confirmation_dialog.h"
#include "widgets/kit/kit_dialog.h"

LiveOrdersWidgetUi::LiveOrdersWidgetUi(QWidget *context)
    : m_context(context)
{
}

QCoro::Task<std::optional<QString>> LiveOrdersWidgetUi::promptCancelReason()
{
    // The context may have been destroyed since construction. The navigator is then null, and it
    // is not looked up from a dead widget.
    AppNavigator *navigator = m_context ? AppNavigator::of(m_context) : nullptr;
    auto ask = CancelReasonDialog::ask(navigator);
    // An empty optional is passed on as it is, so the caller can tell it from a reason that was
    // given.
    std::optional<QString> reason = co_await std::move(ask);
    co_return std::optional<QString>(reason);
}

QCoro::Task<bool> LiveOrdersWidgetUi::confirmDeliveryProgress(bool dispatch, QString riderName)
{
    QCoro::Task<bool> asking = kitRunDialog(new DeliveryProgressConfirmationDialog(dispatch, riderName, false), m_context);
    const bool accepted = co_await std::move(asking);
    co_return accepted;
}

void LiveOrdersWidgetUi::openOrderDetails(QString orderId, std::optional<QString> marketplaceOrderId)
{
    // The push runs detached because this method is not a coroutine: it returns at once and
    // reports nothing about the page.
    runDetached(AppNav::pushWithTransition(m_context, new OrderDetailsScreen(orderId, marketplaceOrderId)),
                "live orders: order details page");
}

void LiveOrdersWidgetUi::openReceiptPrint(QString orderId, bj::object order)
{
    // The order is moved into the page, which then has its own copy and does not depend on the
    // board's row.
    runDetached(AppNav::pushWithTransition(m_context, new OrderReceiptPrintScreen(orderId, std::move(order))),
                "live orders: receipt page");
}

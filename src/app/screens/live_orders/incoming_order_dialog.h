#pragma once

#include "app_export.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "navigation/app_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QScrollArea;

// "New Order": one waiting order's essentials with "Reject" and "Accept" (or "Review Payment"
// when it was paid online). It finishes with the chosen result text as value(): "ACCEPT",
// "REVIEW_PAYMENT" or "REJECT"; the close icon, like Escape, finishes it without one. A tap
// outside does not close it.
class APP_EXPORT IncomingOrderDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr int shownItems = 3;
    static constexpr int shownSelections = 5;

    explicit IncomingOrderDialog(IncomingOrderPromptView view, QWidget *parent = nullptr);

    const IncomingOrderPromptView &view() const { return m_view; }
    // The text on the primary button.
    QString primaryText() const;

    // Opens the dialog on `navigator` (the root one when null) and waits for the result text;
    // empty when it was closed or could not be shown.
    static QCoro::Task<QString> ask(IncomingOrderPromptView view, AppNavigator *navigator = nullptr);

    QSize sizeHint() const override;

private:
    void finishWith(const QString &result);
    int maxHeight() const;

    IncomingOrderPromptView m_view;
    QScrollArea *m_scroll = nullptr;
};

// The prompt's dialogs on the navigator of `context`'s window (the root navigator when null).
class APP_EXPORT IncomingPromptWidgetUi : public IncomingPromptUi
{
public:
    explicit IncomingPromptWidgetUi(QWidget *context = nullptr);

    QCoro::Task<QString> showIncomingOrder(IncomingOrderPromptView view) override;
    QCoro::Task<bool> reviewOnlinePayment(OnlinePaymentReviewRequest request) override;

private:
    AppNavigator *navigator() const;

    QPointer<QWidget> m_context;
};

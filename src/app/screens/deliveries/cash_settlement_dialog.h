#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "screen_models/deliveries/delivery_assignment.h"

#include <QPointer>

class AppElevatedButton;
class AppTextButton;
class CashSettlementModel;
class DeliverySkeleton;
class OnboardingNotice;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// "Settle rider cash": the rider's pending orders to tick, the amount received (a smaller one
// settles part of the balance) and a note. A tap outside never closes it, and nothing closes
// it while a settlement is being sent. It finishes Accepted after a recorded settlement and
// Rejected on "Cancel".
class APP_EXPORT CashSettlementDialog : public AppDialog
{
    Q_OBJECT
public:
    explicit CashSettlementDialog(DeliveryAssignmentPort::CashSettlementSheet sheet, QWidget *parent = nullptr);
    ~CashSettlementDialog() override;

    CashSettlementModel *model() const { return m_model; }
    QLineEdit *amountField() const { return m_amount; }
    QPlainTextEdit *noteField() const { return m_note; }

    // Shows the dialog over `context` and answers whether a settlement was recorded.
    static QCoro::Task<bool> present(QWidget *context, DeliveryAssignmentPort::CashSettlementSheet sheet);

public Q_SLOTS:
    void reject() override;

private:
    void refresh();
    void startSubmit();
    QCoro::Task<void> submit();

    CashSettlementModel *m_model;
    QWidget *m_orderList = nullptr;
    QVBoxLayout *m_orderLayout = nullptr;
    QWidget *m_form = nullptr;
    DeliverySkeleton *m_skeleton = nullptr;
    OnboardingNotice *m_empty = nullptr;
    QLabel *m_balance = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    OnboardingNotice *m_error = nullptr;
    AppTextButton *m_cancel = nullptr;
    AppTextButton *m_refresh = nullptr;
    AppElevatedButton *m_confirm = nullptr;
    QString m_listKey;
};

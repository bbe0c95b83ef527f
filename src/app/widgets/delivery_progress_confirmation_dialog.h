#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QString>

// Asks for a second confirmation before staff dispatch an order, or mark it delivered, past
// its rider job: a manual step can upset delivery tracking and cash reconciliation. Accepted
// only by the confirm button; Cancel, Escape and a click outside all reject.
class APP_EXPORT DeliveryProgressConfirmationDialog : public AppDialog
{
    Q_OBJECT
public:
    DeliveryProgressConfirmationDialog(bool isDispatch, QString riderName, bool wholeOrder,
                                       QWidget *parent = nullptr);

    bool isDispatch() const { return m_isDispatch; }
    QString riderName() const { return m_riderName; }
    bool isWholeOrder() const { return m_wholeOrder; }

    // The dialog's texts, apart from the widgets so that each case can be checked alone.
    static QString titleText(bool isDispatch, bool wholeOrder);
    static QString leadText(bool isDispatch, const QString &riderName, bool wholeOrder);
    static QString cautionText(bool isDispatch, bool wholeOrder);
    // Empty when the dialog shows no closing line.
    static QString closingText(bool isDispatch, bool wholeOrder);
    static QString confirmLabel(bool isDispatch);
    static QString confirmKey(bool wholeOrder);

private:
    bool m_isDispatch;
    QString m_riderName;
    bool m_wholeOrder;
};

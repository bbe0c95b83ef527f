#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"

#include <QString>

// Asks before an order with an assigned rider is dispatched (or marked delivered). Accepted
// when the user confirms.
class APP_EXPORT DeliveryProgressConfirmationDialog : public AppDialog
{
    Q_OBJECT
public:
    DeliveryProgressConfirmationDialog(bool isDispatch, QString riderName, bool wholeOrder,
                                       QWidget *parent = nullptr);

    bool isDispatch() const { return m_isDispatch; }
    QString riderName() const { return m_riderName; }
    bool isWholeOrder() const { return m_wholeOrder; }

private:
    bool m_isDispatch;
    QString m_riderName;
    bool m_wholeOrder;
};

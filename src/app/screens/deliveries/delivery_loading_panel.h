#pragma once

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/deliveries/delivery_management_model.h"

#include <QWidget>

class CashTab;
class DeliveryQueueTab;
class RidersTab;

// What the first-load panel shows the tab with.
struct APP_EXPORT DeliveryLoadingPanelInputs {
    DeliveryManagementModel::Tab tab = DeliveryManagementModel::Tab::queue;
    bool compact = false;
    QString queueView;
    QString queueRange;
    QString riderFilter;
    QString cashStatus;
    QString cashRange;
    QList<Branch> branches;
};

// While the deliveries screen's full load runs, the Queue, Riders and Cash tabs keep their
// shape: the real tab over fixed placeholder rows under an enabled skeleton, with actions that
// do nothing. The Overview draws its own placeholder, so the panel is empty for it.
class APP_EXPORT DeliveryLoadingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DeliveryLoadingPanel(const DeliveryLoadingPanelInputs &inputs, QWidget *parent = nullptr);

    DeliveryQueueTab *queueTab() const { return m_queue; }
    RidersTab *ridersTab() const { return m_riders; }
    CashTab *cashTab() const { return m_cash; }

private:
    DeliveryQueueTab *m_queue = nullptr;
    RidersTab *m_riders = nullptr;
    CashTab *m_cash = nullptr;
};

/*
 * Fills the panel once, in the constructor, with a placeholder of the tab named in the inputs. The
 * queue and cash tabs are given sample rows through setInputs and then wrapped in a skeleton,
 * while the riders tab comes already wrapped. The chosen view, period, status and filter are
 * passed on, so the placeholder matches the user's selection. At most one tab pointer is set, so a
 * caller must check an accessor for null.
 */
#include "screens/deliveries/delivery_loading_panel.h"

#include "screen_models/deliveries/delivery_loading_data.h"
#include "screens/deliveries/cash_tab.h"
#include "screens/deliveries/delivery_queue_tab.h"
#include "screens/deliveries/rider_fleet_tab.h"
#include "widgets/delivery_skeleton.h"

#include <QBoxLayout>

DeliveryLoadingPanel::DeliveryLoadingPanel(const DeliveryLoadingPanelInputs &inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("delivery-loading-panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const int placeholders = inputs.compact ? 3 : 4;
    using Tab = DeliveryManagementModel::Tab;
    switch (inputs.tab) {
    case Tab::overview:
        break;
    case Tab::queue: {
        m_queue = new DeliveryQueueTab;
        DeliveryQueueInputs queue;
        queue.view = inputs.queueView;
        queue.period = inputs.queueRange;
        for (int i = 0; i < placeholders; ++i)
            queue.rows.append(DeliveryLoadingData::order(inputs.queueView));
        queue.riderRows = {DeliveryLoadingData::rider()};
        queue.page = 0;
        queue.pageCount = 1;
        queue.total = 4;
        queue.compact = inputs.compact;
        m_queue->setInputs(std::move(queue));
        layout->addWidget(new DeliverySkeleton(m_queue, true));
        break;
    }
    case Tab::riders: {
        auto *riders = new RidersLoadingSkeleton(inputs.compact, inputs.riderFilter, inputs.branches);
        // The skeleton makes its own tab, so the pointer is fetched from it instead of being
        // created here.
        m_riders = riders->tab();
        layout->addWidget(riders);
        break;
    }
    case Tab::cash: {
        m_cash = new CashTab;
        CashTabInputs cash;
        for (int i = 0; i < placeholders; ++i)
            cash.rows.append(DeliveryLoadingData::cashCollection());
        cash.riderRows = {DeliveryLoadingData::rider()};
        cash.status = inputs.cashStatus;
        cash.period = inputs.cashRange;
        cash.page = 0;
        // One page is the case in which DeliveryCardTab::finishContent adds no pagination bar.
        cash.pageCount = 1;
        cash.total = 4;
        cash.compact = inputs.compact;
        m_cash->setInputs(std::move(cash));
        layout->addWidget(new DeliverySkeleton(m_cash, true));
        break;
    }
    }
}

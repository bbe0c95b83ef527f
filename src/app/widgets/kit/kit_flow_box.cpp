/*
 * Puts the items into a FlowLayout on a new widget that has no parent, so the caller must place or
 * delete it.
 */
#include "widgets/kit/kit_flow_box.h"

#include "widgets/kit/flow_layout.h"

#include <QWidget>

QWidget *kitFlowBox(const QList<QWidget *> &items, int hSpacing, int vSpacing)
{
    auto *holder = new QWidget;
    auto *flow = new FlowLayout(hSpacing, vSpacing, holder);
    for (QWidget *item : items)
        flow->addWidget(item);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    holder->setSizePolicy(policy);
    return holder;
}

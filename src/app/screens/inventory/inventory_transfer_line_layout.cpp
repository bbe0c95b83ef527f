/*
 * Stacks three given widgets in one column with uneven gaps, which is why the layout's own spacing
 * is 0 and each gap is added by hand.
 */
#include "screens/inventory/inventory_transfer_line_layout.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>

InventoryTransferLineLayout::InventoryTransferLineLayout(QWidget *header, QWidget *picker, QWidget *quantity,
                                                         QWidget *parent)
    : QWidget(parent)
{
    auto *layout = kitColumnLayout(this, 0);
    layout->addWidget(header);
    layout->addSpacing(12);
    layout->addWidget(picker);
    layout->addSpacing(10);
    layout->addWidget(quantity);
}

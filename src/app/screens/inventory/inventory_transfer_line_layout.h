#pragma once

#include "app_export.h"

#include <QWidget>

// A transfer line's parts stacked at the card's width: the header row, 12 below it the
// ingredient picker, 10 below that the quantity field.
class APP_EXPORT InventoryTransferLineLayout : public QWidget
{
    Q_OBJECT
public:
    InventoryTransferLineLayout(QWidget *header, QWidget *picker, QWidget *quantity, QWidget *parent = nullptr);
};

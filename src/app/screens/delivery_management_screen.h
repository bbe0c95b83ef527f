#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

// Not part of this build yet: shows the page frame with a notice.
class APP_EXPORT DeliveryManagementScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit DeliveryManagementScreen(QWidget *parent = nullptr);
};

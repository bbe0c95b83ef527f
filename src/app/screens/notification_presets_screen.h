#pragma once

#include "app_export.h"
#include "widgets/adaptive_admin_scaffold.h"

// "Notification presets": the tenant's saved notifications.
class APP_EXPORT NotificationPresetsScreen : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    explicit NotificationPresetsScreen(QWidget *parent = nullptr);
};

#pragma once

#include "app_export.h"
#include "widgets/placeholder_screen.h"

#include <QCoroTask>

// Not part of this build yet: the option-template manager's page frame with a notice.
class APP_EXPORT TemplateScreen : public PlaceholderScreen
{
    Q_OBJECT
public:
    explicit TemplateScreen(int initialTab = 0, QWidget *parent = nullptr);

    // Pushes the manager and waits until it closes.
    static QCoro::Task<void> open(QWidget *context, int initialTab = 0);
};

#pragma once

#include "app_export.h"
#include "platform/share_service.h"

// The desktop's save dialog behind SavePanel: a native window opened without a nested event
// loop, starting in the documents folder with the suggested name; the shell installs it.
class APP_EXPORT DialogSavePanel : public SavePanel
{
public:
    QCoro::Task<std::optional<QString>> choosePath(QString title, QString suggestedName) override;
};

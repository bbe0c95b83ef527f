#pragma once

#include "app_export.h"
#include "platform/file_picker.h"

// The desktop's file chooser behind FilePicker: a native dialog opened without a nested event
// loop; the shell installs it at start.
class APP_EXPORT DialogFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage() override;
};

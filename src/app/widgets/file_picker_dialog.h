#pragma once

#include "app_export.h"
#include "platform/file_picker.h"

class QFileDialog;

// The desktop's file chooser behind FilePicker: a native dialog opened without a nested event
// loop; the shell installs it at start.
class APP_EXPORT DialogFilePicker : public FilePicker
{
public:
    QCoro::Task<std::optional<PickedFile>> pickImage() override;
};

// Shows `dialog` application-modal without a nested event loop and deletes it afterwards: the
// first path chosen, or none when it closed otherwise. Both desktop file windows end this way.
APP_EXPORT QCoro::Task<std::optional<QString>> chosenFilePath(QFileDialog *dialog);

#pragma once

#include "engine/method_channel.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

inline const QString updateChannelName = QStringLiteral("com.korvelin.admin/updates");

// Asks the user where to save the installer. `done` runs exactly once, with the chosen
// path, or with nothing when the user cancelled or the panel went away.
class InstallerSavePanel
{
public:
    struct Request {
        QString title;
        QString message;
        QString proposedName;
        QString allowedExtension; // lower case, without the dot
    };
    using Done = std::function<void(const std::optional<QString> &chosenPath)>;

    virtual ~InstallerSavePanel();
    virtual void ask(QWidget *window, const Request &request, Done done) = 0;
};

// A window-modal file dialog on the main window. The toolkit's own dialog rather than
// the desktop's: a portal dialog would drop the explanatory message.
class FileDialogSavePanel : public InstallerSavePanel
{
public:
    void ask(QWidget *window, const Request &request, Done done) override;
};

// Opens the saved copy with the user's default application for its type.
class InstallerOpener
{
public:
    virtual ~InstallerOpener();
    virtual bool open(const QString &path) = 0;
};

class DesktopServicesOpener : public InstallerOpener
{
public:
    bool open(const QString &path) override;
};

struct InstallerServices {
    std::shared_ptr<InstallerSavePanel> savePanel; // FileDialogSavePanel when empty
    std::shared_ptr<InstallerOpener> opener;       // DesktopServicesOpener when empty
};

// Answers "openInstaller": checks the call, lets the user save a copy of the downloaded
// installer, marks the copy with its origin and opens it with the default application.
// The console never makes the copy executable and never runs it itself. `window` is
// held weakly.
MethodCallHandler updateInstallerCallHandler(QPointer<QWidget> window, InstallerServices services);

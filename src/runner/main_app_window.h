#pragma once

#include "engine/engine_view_controller.h"
#include "main.h"
#include "update_installer_channel.h"

#include <QMainWindow>

#include <memory>

class MethodChannel;

// The console's one window: hosts the application library through the engine view
// controller, keeps its content at least 1100 × 700, remembers its geometry between
// runs and answers the two runner channels. Closing it quits the program.
class MainAppWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int minimumContentWidth = 1100;
    static constexpr int minimumContentHeight = 700;

    // `entryPoint` is the application library's; tests host a root view of their own.
    explicit MainAppWindow(InstallerServices installerServices = {},
                           EngineViewController::EntryPoint entryPoint = &appMain,
                           QWidget *parent = nullptr);
    ~MainAppWindow() override;

    EngineViewController *engineViewController() const { return m_engineViewController; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    EngineViewController *m_engineViewController = nullptr;
    std::unique_ptr<MethodChannel> m_updateChannel;
    std::unique_ptr<MethodChannel> m_windowTitleChannel;
};

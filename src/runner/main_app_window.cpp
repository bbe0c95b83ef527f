/*
 * Builds the main window around an engine view and brings back the place it had when last closed.
 * The constructor restores the geometry, embeds the view controller, registers the plugins, and
 * then opens two method channels on the controller's messenger, so the controller has to exist
 * first. closeEvent stores the rectangle that savedGeometry reads at the next start.
 */
#include "main_app_window.h"
#include "platform/preference_keys.h"

#include "engine/method_channel.h"
#include "register_runner_plugins.h"
#include "window_title_channel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>

namespace {

const QString geometryKey = PreferenceKeys::windowGeometry.key();

struct SavedGeometry {
    QSize size;
    std::optional<QPoint> position;
};

// The content rectangle saved at the last close. A rectangle that lies on no screen
// (a monitor since unplugged) keeps its size and lets the window manager place it.
std::optional<SavedGeometry> savedGeometry()
{
    const QRect rect = QSettings().value(geometryKey).toRect();
    // With nothing saved yet the rectangle is null and therefore invalid, and the window keeps its
    // minimum size.
    if (!rect.isValid())
        return std::nullopt;
    const auto screens = QGuiApplication::screens();
    const bool onScreen = std::any_of(screens.begin(), screens.end(), [&rect](const QScreen *screen) {
        // Partial overlap is enough: a window at x 1800 on a screen 1920 wide keeps its position.
        return screen->geometry().intersects(rect);
    });
    return SavedGeometry{rect.size(), onScreen ? std::optional<QPoint>(rect.topLeft()) : std::nullopt};
}

} // namespace

MainAppWindow::MainAppWindow(InstallerServices installerServices,
                             EngineViewController::EntryPoint entryPoint, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainAppWindow"));
    setAttribute(Qt::WA_QuitOnClose);
    resize(minimumContentWidth, minimumContentHeight);
    if (const auto saved = savedGeometry()) {
        if (saved->position)
            setGeometry(QRect(*saved->position, saved->size));
        else
            resize(saved->size);
    }

    m_engineViewController = new EngineViewController(entryPoint, this);
    // Embedding the view and setting the minimum size can alter the geometry, so it is noted here
    // and put back afterwards.
    const QRect remembered = geometry();
    setCentralWidget(m_engineViewController);
    setWindowTitle(QStringLiteral("Korvelin Admin"));
    setMinimumSize(minimumContentWidth, minimumContentHeight);
    setGeometry(remembered);
    // Raises each side separately: a saved 800 × 900 opens as 1100 × 900.
    resize(std::max(minimumContentWidth, width()), std::max(minimumContentHeight, height()));

    registerRunnerPlugins(m_engineViewController->pluginRegistry());

    BinaryMessenger *messenger = m_engineViewController->messenger();
    // Becomes null once the window is destroyed, so a handler holding it can tell.
    const QPointer<QWidget> self(this);
    m_updateChannel = std::make_unique<MethodChannel>(updateChannelName, messenger);
    m_updateChannel->setMethodCallHandler(updateInstallerCallHandler(self, std::move(installerServices)));
    m_windowTitleChannel = std::make_unique<MethodChannel>(windowTitleChannelName, messenger);
    m_windowTitleChannel->setMethodCallHandler(windowTitleCallHandler(self));
}

// Defined here because the header only forward-declares MethodChannel, and unique_ptr needs the
// complete type to delete it.
MainAppWindow::~MainAppWindow() = default;

void MainAppWindow::closeEvent(QCloseEvent *event)
{
    // A maximized or full-screen window stores its normal rectangle, so the next start does not
    // open a plain window at screen size.
    QSettings().setValue(geometryKey, isMaximized() || isFullScreen() ? normalGeometry() : geometry());
    QMainWindow::closeEvent(event);
}

// A program that starts like the console and says "ready" on its standard output once its first
// screen can be used, then ends: the board benchmark times it from launch as a whole process.
// Built twice: with the console's own window (the sign-in form is ready when its button shows
// on an exposed window), and as a bare Qt window for comparison.

#ifdef START_PROBE_CONSOLE
#include "runner/main_app_window.h"

#include <QAbstractButton>
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
#ifdef START_PROBE_CONSOLE
    QApplication::setOrganizationName(QStringLiteral("Korvelin"));
    QApplication::setApplicationName(QStringLiteral("Korvelin Admin"));
    MainAppWindow window;
    const qint64 built = sinceMain.elapsed();
    window.show();
    const auto ready = [&window] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return false;
        const auto buttons = window.findChildren<QAbstractButton *>(QStringLiteral("admin-login-sign-in-button"));
        for (const QAbstractButton *button : buttons) {
            if (button->isVisible() && button->isEnabled())
                return true;
        }
        return false;
    };
#else
    QWidget window;
    window.resize(1280, 800);
    window.show();
    const auto ready = [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); };
#endif
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ready()) {
            // The frame that shows it.
            QCoreApplication::processEvents();
#ifdef START_PROBE_CONSOLE
            // Where the time after main() went, for whoever tunes the start-up.
            std::fprintf(stderr, "window built %lld ms, sign-in form shown %lld ms after main()\n",
                         static_cast<long long>(built), static_cast<long long>(sinceMain.elapsed()));
#endif
            std::printf("ready\n");
            std::fflush(stdout);
            return 0;
        }
    }
    return 1;
}

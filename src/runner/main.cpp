#include "main_app_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // The map's web engine, loaded only when a map is first shown, renders through a context
    // shared with the application's; the sharing has to be asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvelin"));
    QApplication::setApplicationName(QStringLiteral("Korvelin Admin"));
    QApplication::setQuitOnLastWindowClosed(true);

    MainAppWindow window;
    window.show();
    return app.exec();
}

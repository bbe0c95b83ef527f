#include "main_app_window.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvelin"));
    QApplication::setApplicationName(QStringLiteral("Korvelin Admin"));
    QApplication::setQuitOnLastWindowClosed(true);

    MainAppWindow window;
    window.show();
    return app.exec();
}

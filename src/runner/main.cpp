#include "main.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvelin Admin"));
    window.setCentralWidget(appMain(&window));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}

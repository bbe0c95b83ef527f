#include "test_registry.h"

#include <QApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <cstring>

namespace testing_support {
std::vector<RegisteredTest> &registeredTests()
{
    static std::vector<RegisteredTest> tests;
    return tests;
}
} // namespace testing_support

// Runs one registered class (`--class Name`) or all of them; the remaining
// arguments go to QTest unchanged (test function names, -v2, ...).
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The map's web engine, loaded only when a map is first shown, renders through a context
    // shared with the application's; the sharing has to be asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("korvelin-admin-tests"));
    app.setOrganizationName(QStringLiteral("Korvelin"));

    QString only;
    std::vector<char *> rest;
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }

    int failures = 0;
    bool ran = false;
    for (const auto &test : testing_support::registeredTests()) {
        if (!only.isEmpty() && only != QLatin1String(test.name))
            continue;
        ran = true;
        auto object = test.make();
        failures += QTest::qExec(object.get(), int(rest.size()), rest.data());
    }
    if (!ran) {
        std::fprintf(stderr, "No test class named %s\n", qPrintable(only));
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

// korvelin_demo_backend: a stand-in back end on 127.0.0.1 with seeded demo data, so the
// console can be tried on one machine. It never ships inside the console.

#include "demo_backend.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

bool readNumber(const QCommandLineParser &parser, const QCommandLineOption &option, int min, int max, int *out)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < min || value > max) {
        // Options carry their default as text, so a default passes through the same parse and
        // range check as a typed value. `out` is written only on success, and the message names
        // the option by its first name, as in "--port must be a number from 0 to 65535".
        std::fprintf(stderr, "korvelin_demo_backend: --%s must be a number from %d to %d\n",
                     qPrintable(option.names().constFirst()), min, max);
        return false;
    }
    *out = value;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvelin_demo_backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Demo back end for the Korvelin Admin console: seeded data in memory, on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one (printed at start)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Folder with the seed JSON files (default: the built-in set)."),
                                        QStringLiteral("folder"));
    const QCommandLineOption tokenOption(QStringLiteral("token-lifetime"),
                                         QStringLiteral("Seconds an access token stays valid."),
                                         QStringLiteral("seconds"), QStringLiteral("900"));
    const QCommandLineOption newOrderOption(QStringLiteral("new-order-interval"),
                                            QStringLiteral("Seconds between new \"PLACED\" orders; 0 turns them off."),
                                            QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption menuItemsOption(QStringLiteral("menu-items"),
                                             QStringLiteral("Extra generated menu items in 40 categories (a large menu)."),
                                             QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption tilesOption(
        QStringLiteral("map-tiles"),
        QStringLiteral("Tile address template of the map page, such as https://tiles.example/{z}/{x}/{y}.png "
                       "(default: none; markers and routes on a plain background)."),
        QStringLiteral("URL"));
    parser.addOptions({portOption, seedOption, tokenOption, newOrderOption, menuItemsOption, tilesOption});
    // `process` handles --help and unknown options itself: it prints and ends the program, so the
    // lines below run only with a command line that parsed.
    parser.process(app);

    int port = 0;
    DemoBackend::Options options;
    options.seedDirectory = parser.value(seedOption);
    options.mapTilesUrl = parser.value(tilesOption);
    // The checks stop at the first bad number, so one message is printed per run. Exit code 2
    // means a bad argument; 1 is kept for a seed or port that fails. The token lifetime may reach
    // 7 * 24 * 3600 = 604800 seconds.
    if (!readNumber(parser, portOption, 0, 65535, &port)
        || !readNumber(parser, tokenOption, 1, 7 * 24 * 3600, &options.accessTokenLifetimeSeconds)
        || !readNumber(parser, newOrderOption, 0, 24 * 3600, &options.newOrderIntervalSeconds)
        || !readNumber(parser, menuItemsOption, 0, 100000, &options.menuItems))
        return 2;

    DemoBackend backend(options);
    QString error;
    // The seed is loaded before the port opens, so no request can arrive while the data is still
    // missing.
    if (!backend.loadSeed(&error)) {
        std::fprintf(stderr, "korvelin_demo_backend: cannot load the seed: %s\n", qPrintable(error));
        return 1;
    }
    // `readNumber` has already held the port to 0..65535, so the cast to quint16 loses nothing.
    if (!backend.listen(quint16(port))) {
        std::fprintf(stderr, "korvelin_demo_backend: cannot listen on 127.0.0.1:%d (is another one running?)\n", port);
        return 1;
    }
    // The banner has to wait for `listen`, because with port 0 the system picks the number only
    // then. The flush matters when stdout is a pipe: output is buffered there, and `exec` keeps
    // running, so a script waiting for the banner would otherwise see nothing.
    std::fputs(backend.banner().toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

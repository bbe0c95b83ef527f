// The live orders board at speed and at rest, each figure printed beside its target.
//
// In this process: the first display of 200 orders once their listing has arrived, a fresh
// listing of 200 orders (the 30 s poll of an open stage at its page size) with none, 10 and all
// of them changed (a changed order has a new total), and a scroll through all cards. Listings
// are handed to the board as its stream delivers them, so the loopback round trip is not part
// of those figures.
//
// As whole processes: the resident memory of a board with 200 orders against the same board
// with none, and the CPU a board uses while it only polls (this program started again in
// another mode; the fake clock follows the wall clock, so its 30 s and 45 s timers run as in
// use), beside a bare Qt window; and the start-up of the console to a usable sign-in form
// (board_start_probe_console, the console's own window) against board_start_probe_bare, both
// measured in the same run.
//
// BOARD_BENCH_IDLE_SECONDS sets the idle window (default 60), BOARD_BENCH_STARTS the number of
// start-ups per program (default 7).

#include "bench_support.h"
#include "board_fixture.h"

#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders_screen.h"
#include "theme/app_motion.h"
#include "theme/app_theme.h"
#include "theme/form_factor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kOrders = 200;

bj::array boardListing(int n, int changed, int round)
{
    bj::array rows;
    for (int i = 1; i <= n; ++i) {
        const int total = 1850 + (i <= changed ? round : 0);
        rows.push_back(obj(orderJson(QStringLiteral("o%1").arg(i), QStringLiteral("PLACED"),
                                     "\"orderNumber\":\"" + QByteArray::number(1000 + i) + "\",\"total\":"
                                         + QByteArray::number(total)
                                         + ",\"paymentMethod\":\"cash\","
                                           "\"createdAt\":\"2026-12-16T07:40:00Z\",\"customerAddressLine\":\"House 12, "
                                           "Street 4, Lahore\","
                                           "\"items\":[{\"name\":\"Chicken Karahi\",\"quantity\":2,\"unitPrice\":650,"
                                           "\"selections\":{\"Spice Level\":\"Hot\"}},{\"name\":\"Naan\",\"quantity\":4,"
                                           "\"unitPrice\":60},{\"name\":\"Raita\"}]")));
    }
    return rows;
}

QList<bj::object> asRows(const bj::array &array)
{
    QList<bj::object> rows;
    for (const bj::value &v : array)
        rows.append(v.get_object());
    return rows;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A figure beside its target, for a person and (as its BENCH line) for scripts/bench.
void line(const char *name, const char *what, double value, const char *unit, double target, const char *extra = "",
          BenchGoal goal = BenchGoal::below)
{
    const bool met = goal == BenchGoal::below ? value < target : goal == BenchGoal::atMost ? value <= target
                                                                                           : value >= target;
    std::printf("%-58s %9.2f %-5s %s %-7g %s %s\n", what, value, unit,
                goal == BenchGoal::below ? "target <" : goal == BenchGoal::atMost ? "target <="
                                                                                  : "target >=",
                target,
                met ? "met " : "MISSED", extra);
    benchLine(name, value, unit, target, goal);
}

void prepareProcess()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
}

void prepareBoardApp()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStandardPaths::setTestModeEnabled(true);
    AppMotion::setAnimationsEnabled(false);
    FormFactorRules::setForced(FormFactor::desktop);
    // The console's own look, style sheet included, as every screen of it runs under.
    applyAppTheme(buildAppTheme());
}

int cardBuilds(const LiveOrdersScreen &screen)
{
    int n = 0;
    for (LiveOrderCard *card : screen.grid()->cards())
        n += card->buildCount();
    return n;
}

// ---- in this process -----------------------------------------------------------------------

// `profileChanged` >= 0: only refreshes with that many changed orders, many times (for a profiler).
int runSpeed(int profileChanged = -1)
{
    prepareBoardApp();
    const int rounds = profileChanged >= 0 ? 200 : 15;
    BoardFixture f;
    f.setStage("NEW", QByteArray(writeJson(bj::value(boardListing(kOrders, 0, 0)))));
    LiveOrdersScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    QElapsedTimer first;
    first.start();
    // On screen: the cards in view have been painted.
    qint64 shownAt = -1;
    struct FirstPaints : QObject {
        QSet<const QObject *> painted;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<LiveOrderCard *>(watched))
                painted.insert(watched);
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    auto *view = screen.findChild<QScrollArea *>(QStringLiteral("live-orders-scroll"));
    const auto inViewPainted = [&] {
        const QList<LiveOrderCard *> cards = screen.grid()->cards();
        if (cards.isEmpty() || !view)
            return false;
        const QRect shown(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        for (LiveOrderCard *card : cards) {
            if (QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersects(shown) && !paints.painted.contains(card))
                return false;
        }
        return true;
    };
    if (!benchUntil([&] {
            if (shownAt < 0 && inViewPainted())
                shownAt = first.elapsed();
            return screen.grid()->cards().size() == kOrders;
        },
                    30000)) {
        std::fprintf(stderr, "the board never showed %d cards\n", kOrders);
        return 1;
    }
    qApp->removeEventFilter(&paints);
    if (profileChanged < 0) {
        const QByteArray all = "(all " + QByteArray::number(kOrders) + " cards built at "
            + QByteArray::number(first.elapsed()) + " ms)";
        line("board_first_listing_on_screen_ms", "first listing on screen from the window's opening (ms)", double(shownAt),
             "ms", 300, all.constData());
    }

    // First display once the listing is there: the same board after a stage with no rows.
    if (profileChanged < 0) {
        QList<double> times;
        OrderListStream *stream = screen.board()->ordersStream();
        for (int round = 0; round < 5; ++round) {
            Q_EMIT stream->ordersReceived({});
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QList<bj::object> rows = asRows(boardListing(kOrders, 0, 0));
            QElapsedTimer t;
            t.start();
            Q_EMIT stream->ordersReceived(rows);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            times.append(t.nsecsElapsed() / 1e6);
            // The cards below the first screenful follow in later turns; all are there before
            // the next figure.
            if (!QTest::qWaitFor([&] { return screen.grid()->pendingCards() == 0; }, 30000))
                return 1;
        }
        line("board_cards_in_view_after_listing_ms", "cards in view shown after the listing arrived (ms)", median(times),
             "ms", 100);
    }

    OrderListStream *stream = screen.board()->ordersStream();
    const QList<int> changes = profileChanged >= 0 ? QList<int>{profileChanged} : QList<int>{0, 10, kOrders};
    for (const int changed : changes) {
        QList<double> times;
        for (int round = 1; round <= rounds; ++round) {
            const QList<bj::object> rows = asRows(boardListing(kOrders, changed, round));
            QElapsedTimer t;
            t.start();
            Q_EMIT stream->ordersReceived(rows);
            // Layout and paint of what changed, as the next frame does it.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            times.append(t.nsecsElapsed() / 1e6);
        }
        const QByteArray what = "refresh of 200 orders, " + QByteArray::number(changed) + " changed (median ms)";
        const QByteArray name = "board_refresh_" + QByteArray::number(changed) + "_changed_ms";
        const QByteArray extra = "(min " + QByteArray::number(*std::min_element(times.begin(), times.end()), 'f', 2)
            + ", max " + QByteArray::number(*std::max_element(times.begin(), times.end()), 'f', 2) + ")";
        line(name.constData(), what.constData(), median(times), "ms", changed == 0 ? 5 : changed == 10 ? 16
                                                                                                       : 60,
             extra.constData());
    }

    // A scroll from the top to the end and back, 120 px a frame, each frame painted.
    auto *scroll = screen.findChild<QScrollArea *>(QStringLiteral("live-orders-scroll"));
    if (scroll && profileChanged < 0) {
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        const int buildsBefore = cardBuilds(screen);
        const int cardsBefore = int(screen.grid()->findChildren<LiveOrderCard *>().size());
        QList<double> frames;
        auto frame = [&](int value) {
            QElapsedTimer t;
            t.start();
            bar->setValue(value);
            // The whole view painted each frame, the dearest case of a scroll.
            scroll->viewport()->repaint();
            QCoreApplication::processEvents();
            frames.append(t.nsecsElapsed() / 1e6);
        };
        for (int v = 0; v <= bar->maximum(); v += 120)
            frame(v);
        for (int v = bar->maximum(); v >= 0; v -= 120)
            frame(v);
        const int built = cardBuilds(screen) - buildsBefore
            + std::max(0, int(screen.grid()->findChildren<LiveOrderCard *>().size()) - cardsBefore);
        const QByteArray extra = "(" + QByteArray::number(frames.size()) + " frames, max "
            + QByteArray::number(*std::max_element(frames.begin(), frames.end()), 'f', 2) + " ms)";
        line("board_scroll_frame_ms", "scroll through 200 cards, one frame (median ms)", median(frames), "ms", 16.7,
             extra.constData());
        line("board_cards_built_during_scroll", "cards built during the scroll", built, "count", 0, "", BenchGoal::atMost);
    }
    return 0;
}

// ---- child processes -----------------------------------------------------------------------

// A board with `orders` orders that stays open; the fake clock follows the wall clock.
int runRestingBoard(int orders)
{
    prepareBoardApp();
    BoardFixture f;
    f.setStage("NEW", QByteArray(writeJson(bj::value(boardListing(orders, 0, 0)))));
    LiveOrdersScreen screen;
    screen.resize(1600, 1000);
    screen.show();
    const bool shown = QTest::qWaitFor(
        [&] {
            return orders == 0 ? !screen.contentState().waiting : screen.grid()->cards().size() == orders;
        },
        30000);
    if (!shown)
        return 1;
    QTest::qWait(1500);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&f] { f.clock.advance(std::chrono::seconds(1)); });
    tick.start(1000);
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int runBareWindow()
{
    QWidget window;
    window.resize(1600, 1000);
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- measuring children --------------------------------------------------------------------

struct ProcessUse {
    double cpuSeconds = 0;
    qint64 switches = 0;
    double rssMb = 0;
};

ProcessUse processUse(qint64 pid)
{
    ProcessUse use;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
        if (fields.size() > 13)
            use.cpuSeconds = (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &row : status.readAll().split('\n')) {
            if (row.startsWith("VmRSS:"))
                use.rssMb = row.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    if (status.isOpen()) {
        status.seek(0);
        for (const QByteArray &row : status.readAll().split('\n')) {
            if (row.startsWith("voluntary_ctxt_switches:") || row.startsWith("nonvoluntary_ctxt_switches:"))
                use.switches += row.mid(row.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return use;
}

struct Child {
    std::unique_ptr<QProcess> process;
    ProcessUse start;
};

std::unique_ptr<QProcess> startChild(const QStringList &args, const QString &home, const QString &program = {},
                                     const QString &display = {})
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, args);
    return p;
}

bool waitReady(QProcess &p, int ms)
{
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < ms) {
        if (!p.waitForReadyRead(std::max<qint64>(1, ms - t.elapsed())))
            return false;
        out += p.readAllStandardOutput();
        if (out.contains("ready\n"))
            return true;
    }
    return false;
}

void stopChild(QProcess &p)
{
    p.kill();
    p.waitForFinished(5000);
}

int runAtRest(const QString &home)
{
    bool ok = true;
    const int seconds = qEnvironmentVariableIsSet("BOARD_BENCH_IDLE_SECONDS")
        ? qEnvironmentVariableIntValue("BOARD_BENCH_IDLE_SECONDS")
        : 60;
    const QList<std::pair<QStringList, QString>> modes = {
        {{QStringLiteral("--resting-board"), QString::number(kOrders)}, QStringLiteral("board with 200 orders")},
        {{QStringLiteral("--resting-board"), QStringLiteral("0")}, QStringLiteral("empty board")},
        {{QStringLiteral("--bare-window")}, QStringLiteral("bare Qt window")}};
    std::vector<Child> children;
    for (const auto &[args, name] : modes) {
        Child c;
        c.process = startChild(args, home);
        if (!waitReady(*c.process, 60000)) {
            std::fprintf(stderr, "%s never came up\n", qPrintable(name));
            ok = false;
        }
        children.push_back(std::move(c));
    }
    if (!ok) {
        for (Child &c : children)
            stopChild(*c.process);
        return 1;
    }
    // Side by side, so all three see the same machine.
    for (Child &c : children)
        c.start = processUse(c.process->processId());
    QTest::qWait(seconds * 1000);
    QList<ProcessUse> ends;
    for (Child &c : children)
        ends.append(processUse(c.process->processId()));
    for (Child &c : children)
        stopChild(*c.process);

    std::printf("at rest over %d s (whole processes, side by side):\n", seconds);
    for (size_t i = 0; i < children.size(); ++i) {
        const double cpu = ends.at(qsizetype(i)).cpuSeconds - children.at(i).start.cpuSeconds;
        const double switches = double(ends.at(qsizetype(i)).switches - children.at(i).start.switches) / seconds;
        std::printf("  %-24s CPU %.2f s = %.2f %% of one core, %.1f context switches/s (main thread), resident %.1f MB\n",
                    qPrintable(modes.at(qsizetype(i)).second), cpu, 100.0 * cpu / seconds, switches, ends.at(qsizetype(i)).rssMb);
    }
    const double boardCpu = 100.0 * (ends.at(0).cpuSeconds - children.at(0).start.cpuSeconds) / seconds;
    line("board_idle_cpu_percent", "idle board with 200 orders (% of one core)", boardCpu, "%", 0.5);
    line("board_cards_memory_mb", "memory of 200 cards above the empty board (MB)", ends.at(0).rssMb - ends.at(1).rssMb,
         "MB", 40);
    return 0;
}

// A user waits for the sign-in form on a screen: with Xvfb at hand both programs start on a
// private X display of their own, as on a desk; without one they start offscreen, where the bare
// window skips the platform's whole set-up and the ratio reads higher.
struct PrivateDisplay {
    std::unique_ptr<QProcess> server;
    QString name;
    ~PrivateDisplay()
    {
        if (server) {
            server->terminate();
            if (!server->waitForFinished(3000)) {
                server->kill();
                server->waitForFinished(3000);
            }
        }
    }
};

std::unique_ptr<PrivateDisplay> startPrivateDisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return nullptr;
    auto display = std::make_unique<PrivateDisplay>();
    display->server = std::make_unique<QProcess>();
    display->server->setProcessChannelMode(QProcess::SeparateChannels);
    display->server->setStandardErrorFile(QProcess::nullDevice());
    // -displayfd: the server picks a free display and writes its number once it accepts clients.
    display->server->start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1440x960x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains('\n') && t.elapsed() < 10000) {
        if (!display->server->waitForReadyRead(int(std::max<qint64>(1, 10000 - t.elapsed()))))
            break;
        out += display->server->readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok)
        return nullptr;
    display->name = QStringLiteral(":") + QString::number(number);
    return display;
}

// Median start-up of each program, started in turn so both see the same machine.
bool timeStartUps(const QString &home, const QString &display, int runs, double *console, double *bare)
{
    QList<double> consoleTimes;
    QList<double> bareTimes;
    for (int i = 0; i < runs; ++i) {
        for (const bool isConsole : {true, false}) {
            QTemporaryDir fresh(home + QStringLiteral("/start-XXXXXX"));
            QElapsedTimer t;
            t.start();
            const QString probe = QCoreApplication::applicationDirPath()
                + (isConsole ? QStringLiteral("/board_start_probe_console") : QStringLiteral("/board_start_probe_bare"));
            std::unique_ptr<QProcess> p = startChild({}, fresh.path(), probe, display);
            if (!waitReady(*p, 30000)) {
                std::fprintf(stderr, "%s start never became ready\n", isConsole ? "console" : "bare window");
                stopChild(*p);
                return false;
            }
            (isConsole ? consoleTimes : bareTimes).append(t.nsecsElapsed() / 1e6);
            stopChild(*p);
        }
    }
    *console = median(consoleTimes);
    *bare = median(bareTimes);
    return true;
}

int runStartUps(const QString &home)
{
    const int runs = qEnvironmentVariableIsSet("BOARD_BENCH_STARTS") ? qEnvironmentVariableIntValue("BOARD_BENCH_STARTS")
                                                                     : 7;
    double offscreenConsole = 0;
    double offscreenBare = 0;
    if (!timeStartUps(home, {}, runs, &offscreenConsole, &offscreenBare))
        return 1;
    std::printf("(offscreen: console %.1f ms, bare Qt window %.1f ms, %.2fx; %d starts each)\n", offscreenConsole,
                offscreenBare, offscreenConsole / std::max(0.001, offscreenBare), runs);

    const std::unique_ptr<PrivateDisplay> display = startPrivateDisplay();
    double console = offscreenConsole;
    double bare = offscreenBare;
    if (display && !timeStartUps(home, display->name, runs, &console, &bare))
        return 1;
    const QByteArray where = display ? QByteArrayLiteral("on a private X display") : QByteArrayLiteral("offscreen, no Xvfb");
    const QByteArray extra = "(" + where + "; bare Qt window in the same run: " + QByteArray::number(bare, 'f', 1)
        + " ms; " + QByteArray::number(runs) + " starts each)";
    std::printf("(start-up to a usable sign-in form %s, median: %.1f ms)\n", where.constData(), console);
    line("board_startup_vs_bare_window", "start-up to a usable sign-in form, times a bare Qt window",
         console / std::max(0.001, bare), "x", 2, extra.constData(), BenchGoal::atMost);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        const QString mode = args.at(1);
        if (mode == QStringLiteral("--resting-board") && args.size() > 2)
            return runRestingBoard(args.at(2).toInt());
        if (mode == QStringLiteral("--bare-window"))
            return runBareWindow();
        if (mode == QStringLiteral("--profile-refresh") && args.size() > 2)
            return runSpeed(args.at(2).toInt());
        if (mode != QStringLiteral("--speed") && mode != QStringLiteral("--rest") && mode != QStringLiteral("--start")) {
            std::fprintf(stderr, "usage: %s [--speed | --rest | --start]\n", argv[0]);
            return 2;
        }
    }
    const QString only = args.size() > 1 ? args.at(1) : QString();
    QTemporaryDir home;
    int rc = 0;
    if (only.isEmpty() || only == QStringLiteral("--speed"))
        rc |= runSpeed();
    if (only.isEmpty() || only == QStringLiteral("--start"))
        rc |= runStartUps(home.path());
    if (only.isEmpty() || only == QStringLiteral("--rest"))
        rc |= runAtRest(home.path());
    return rc;
}

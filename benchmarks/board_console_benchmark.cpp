// The live orders board inside the whole console, as a branch manager meets it at a branch with
// 200 orders in "Preparing": the program's own window over the demo back end (its own process),
// signed in, the dashboard below and the board opened from the drawer over it.
//
// Figures:
//   - opening the "Preparing" tab of 200 orders: from the listing's answer to the cards the
//     window shows being painted; the longest the event loop left input waiting until every
//     card was built; the CPU the console spent from the press until every card was built;
//   - the board at rest: the console's CPU (its own process, the back end not included), the
//     main thread's wake-ups and the ticks of Qt's animation timer among them (nothing animates
//     at rest), and what it asked the back end in that time, request by request, with the
//     dashboard's summary, which must not run while the board covers the dashboard.
//
// BOARD_CONSOLE_IDLE_SECONDS sets the rest window (default 60); BOARD_CONSOLE_WHY=1 also lists
// what woke the console at rest, the animations alive, the placeholders and every long wait of
// input. Run pinned to one core:
//   taskset -c 3 build/benchmarks/board_console_benchmark

#include "bench_support.h"
#include "journey.h"

#include "navigation/app_navigator.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "screens/live_orders/live_order_card.h"
#include "screens/live_orders/live_order_stage_chip.h"
#include "screens/live_orders/live_orders_grid.h"
#include "screens/live_orders_screen.h"
#include "widgets/app_skeleton.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace boardconsole {

constexpr int kOrders = 200;

void bench(const char *name, double figure, const char *unit, double target, const char *note = "",
           BenchGoal goal = BenchGoal::below)
{
    const bool met = goal == BenchGoal::below ? figure < target : figure <= target;
    std::printf("%-46s %9.2f %-3s %s %-7g %s %s\n", name, figure, unit, goal == BenchGoal::below ? "target <" : "target <=",
                target, met ? "met " : "MISSED", note);
    benchLine(name, figure, unit, target, goal);
}

double processCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Voluntary and involuntary context switches of the main thread: each is a wake-up.
qint64 mainThreadSwitches()
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(getpid()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 switches = 0;
    for (const QByteArray &row : status.readAll().split('\n')) {
        if (row.startsWith("voluntary_ctxt_switches:") || row.startsWith("nonvoluntary_ctxt_switches:"))
            switches += row.mid(row.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

// Waits in the event loop itself: QTest::qWait polls every 10 ms, which would be the only thing
// waking an idle console.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The built-in seed with 200 orders in "Preparing" added at Gulberg, the manager's first branch.
bool writeSeed(const QString &folder)
{
    const QDir source(QStringLiteral(KORVELIN_DEMO_SEED_DIR));
    for (const QString &name : source.entryList(QDir::Files)) {
        if (!QFile::copy(source.filePath(name), folder + u'/' + name))
            return false;
    }
    QFile orders(folder + QStringLiteral("/orders.json"));
    if (!orders.open(QIODevice::ReadOnly))
        return false;
    bj::value parsed = bj::parse(orders.readAll().toStdString());
    orders.close();
    bj::array &list = parsed.as_array();
    for (int i = 1; i <= kOrders; ++i) {
        bj::object order;
        order["id"] = QStringLiteral("9c4a5b6d-7e8f-4b92-9dae-7%1").arg(i, 11, 10, QLatin1Char('0')).toStdString();
        order["orderNumber"] = QStringLiteral("KP-%1").arg(2000 + i).toStdString();
        order["branchId"] = kDemoGulberg.toStdString();
        order["status"] = "PREPARING";
        order["orderType"] = i % 3 ? "DELIVERY" : "PICKUP";
        order["paymentMethod"] = i % 2 ? "CASH" : "CARD";
        order["customerName"] = QStringLiteral("Customer %1").arg(i).toStdString();
        order["customerPhone"] = QStringLiteral("+92 321 5%1").arg(i, 6, 10, QLatin1Char('0')).toStdString();
        if (i % 3)
            order["deliveryAddress"] = QStringLiteral("House %1, Street 4, Gulberg III, Lahore").arg(i).toStdString();
        bj::array items;
        items.push_back(bj::object{{"title", "Chicken Karahi"}, {"quantity", 1 + i % 3}, {"unitPrice", 1450}});
        items.push_back(bj::object{{"title", "Garlic Naan"}, {"quantity", 2}, {"unitPrice", 120}});
        if (i % 4 == 0)
            items.push_back(bj::object{{"title", "Mango Lassi"}, {"quantity", 1}, {"unitPrice", 300}});
        order["items"] = std::move(items);
        order["minutesAgo"] = 5 + i % 50;
        list.push_back(std::move(order));
    }
    if (!orders.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    orders.write(QByteArray::fromStdString(bj::serialize(parsed)));
    return true;
}

// Notes when each card was first painted and how many paint events the board's widgets took.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *board)
        : m_board(board)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    QHash<const QObject *, qint64> firstPaint;
    int paints = 0;
    // When the event being delivered to the application started (its first filter call).
    qint64 lastEventStart = 0;
    // Ticks of Qt's animation timer, which runs only while something animates.
    int animationTicks = 0;
    // With BOARD_CONSOLE_WHY: which objects' events woke the console, by class.
    QMap<QString, int> woken;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (clock.isValid())
            lastEventStart = clock.nsecsElapsed();
        if (event->type() == QEvent::Timer && qstrcmp(watched->metaObject()->className(), "QDefaultAnimationDriver") == 0)
            ++animationTicks;
        static const bool why = qEnvironmentVariableIsSet("BOARD_CONSOLE_WHY");
        if (why && (event->type() == QEvent::Timer || event->type() == QEvent::MetaCall || event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest || event->type() == QEvent::LayoutRequest)) {
            QString name = QString::fromLatin1(watched->metaObject()->className()) + u' ' + watched->objectName() + u' '
                + QString::number(int(event->type()));
            if (watched->parent())
                name += QStringLiteral(" in ") + QString::fromLatin1(watched->parent()->metaObject()->className());
            woken[name] += 1;
        }
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (m_board && (widget == m_board || m_board->isAncestorOf(widget)))
            ++paints;
        if (qobject_cast<LiveOrderCard *>(watched) && !firstPaint.contains(watched))
            firstPaint.insert(watched, clock.isValid() ? clock.nsecsElapsed() : 0);
        return false;
    }

private:
    QPointer<QWidget> m_board;
};

// With BOARD_CONSOLE_WHY: how often the animation driver ticked over two idle seconds.
void reportTicks(const char *when)
{
    if (!qEnvironmentVariableIsSet("BOARD_CONSOLE_WHY"))
        return;
    QList<QObject *> roots;
    for (QWidget *top : QApplication::topLevelWidgets())
        roots << top;
    roots << qApp;
    for (QObject *root : roots) {
        for (QAbstractAnimation *a : root->findChildren<QAbstractAnimation *>()) {
            QStringList chain;
            for (QObject *o = a; o && chain.size() < 6; o = o->parent())
                chain << QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName();
            std::printf("  animation state %d duration %d loops %d: %s\n", int(a->state()), a->duration(), a->loopCount(),
                        qPrintable(chain.join(QStringLiteral(" < "))));
        }
    }
    PaintWatch watch(nullptr);
    idleFor(2000);
    int ticks = 0;
    for (auto it = watch.woken.cbegin(); it != watch.woken.cend(); ++it) {
        if (it.key().startsWith(u"QDefaultAnimationDriver"))
            ticks += it.value();
    }
    std::printf("animation driver ticks over 2 s %s: %d\n", when, ticks);
}

class BoardConsoleBenchmark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_seed.isValid());
        QVERIFY(writeSeed(m_seed.path()));
        QVERIFY(m_j.start(QStringLiteral("board-console"), QSize(1600, 1000), {QStringLiteral("--seed"), m_seed.path()}));
        // Driven without the journeys' look at each page: what the pages show is theirs to check.
        JOURNEY_STEP(waitForTopPage(QStringLiteral("admin-login-screen")));
        reportTicks("on the sign-in form");
        JOURNEY_STEP(m_j.type(QStringLiteral("admin-login-user-id-field"), QStringLiteral("manager")));
        JOURNEY_STEP(m_j.type(QStringLiteral("admin-login-password-field"), QStringLiteral("demo-manager")));
        JOURNEY_STEP(m_j.click(QStringLiteral("admin-login-sign-in-button")));
        JOURNEY_STEP(waitForTopPage(QStringLiteral("dashboard-screen")));
        reportTicks("on the dashboard");
        JOURNEY_STEP(m_j.click(QStringLiteral("drawer-item-liveOrders")));
        JOURNEY_STEP(waitForTopPage(QStringLiteral("live-orders-screen")));
        m_screen = m_j.shown<LiveOrdersScreen>(QStringLiteral("live-orders-screen"));
        QVERIFY(m_screen);
        QTRY_VERIFY_WITH_TIMEOUT(!m_screen->contentState().waiting, Journey::wait);
        JOURNEY_STEP(m_j.closePrompts());
        idleFor(2000);
        reportTicks("on the board");
    }

    void openPreparing()
    {
        LiveOrdersBoardModel *board = m_screen->board();
        auto *chip = m_j.shown<LiveOrderStageChip>(QStringLiteral("live-orders-stage-preparing"));
        QVERIFY(chip);
        auto *scroll = m_screen->findChild<QScrollArea *>(QStringLiteral("live-orders-scroll"));
        QVERIFY(scroll);

        PaintWatch watch(m_screen);
        QElapsedTimer &clock = watch.clock;
        qint64 answeredAt = -1;
        // Connected after the page's own handler: this runs once the page has taken the rows in.
        qint64 takenAt = -1;
        const QMetaObject::Connection answered = connect(board, &LiveOrdersBoardModel::stageRowsChanged, this, [&] {
            if (answeredAt < 0 && board->stageRows().size() >= kOrders) {
                answeredAt = watch.lastEventStart;
                takenAt = clock.nsecsElapsed();
            }
        });
        // How long input would have waited: the gaps between turns of a fast timer.
        qint64 lastTurn = 0;
        qint64 longestWait = 0;
        qint64 builtAt = -1;
        double cpuBuilt = 0;
        QList<std::pair<qint64, qint64>> waits;
        QEventLoop loop;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        connect(&probe, &QTimer::timeout, this, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (answeredAt >= 0 && builtAt < 0) {
                longestWait = std::max(longestWait, now - lastTurn);
                if (now - lastTurn > 20'000'000)
                    waits.append({lastTurn - answeredAt, now - lastTurn});
            }
            lastTurn = now;
            if (answeredAt >= 0 && builtAt < 0 && m_screen->grid()->pendingCards() == 0
                && m_screen->grid()->cards().size() >= kOrders) {
                builtAt = now;
                cpuBuilt = processCpuSeconds();
                loop.quit();
            }
        });

        const double cpuBefore = processCpuSeconds();
        clock.start();
        lastTurn = 0;
        probe.start();
        QTest::mouseClick(chip, Qt::LeftButton);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY2(builtAt >= 0, "the stage never showed all its cards");
        probe.stop();
        disconnect(answered);
        const double cpu = cpuBuilt - cpuBefore;
        idleFor(500);
        reportTicks("after opening Preparing");

        const QRect view(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
        qint64 visiblePainted = -1;
        int visible = 0;
        for (LiveOrderCard *card : m_screen->grid()->cards()) {
            const QRect at(card->mapToGlobal(QPoint(0, 0)), card->size());
            if (!card->isVisible() || !at.intersects(view))
                continue;
            ++visible;
            visiblePainted = std::max(visiblePainted, watch.firstPaint.value(card, std::numeric_limits<qint64>::max()));
        }
        QVERIFY(visible > 0);
        const QByteArray note = "(" + QByteArray::number(visible) + " cards in view; answer "
            + QByteArray::number((answeredAt) / 1e6, 'f', 1) + " ms after the press, taken in "
            + QByteArray::number((takenAt - answeredAt) / 1e6, 'f', 1) + " ms, all "
            + QByteArray::number(kOrders) + " built " + QByteArray::number((builtAt - answeredAt) / 1e6, 'f', 1)
            + " ms after it)";
        bench("board_console_preparing_visible_ms", (visiblePainted - answeredAt) / 1e6, "ms", 100, note.constData());
        bench("board_console_preparing_input_wait_ms", longestWait / 1e6, "ms", 50);
        if (qEnvironmentVariableIsSet("BOARD_CONSOLE_WHY")) {
            for (const auto &[at, length] : waits)
                std::printf("  input waited %.1f ms from %.1f ms after the answer\n", length / 1e6, at / 1e6);
        }
        std::printf("CPU of the console from the press until every card was built: %.0f ms\n", cpu * 1000);
    }

    void rest()
    {
        const int seconds = qEnvironmentVariableIsSet("BOARD_CONSOLE_IDLE_SECONDS")
            ? qEnvironmentVariableIntValue("BOARD_CONSOLE_IDLE_SECONDS")
            : 60;
        idleFor(3000);
        m_j.clearRequests();
        PaintWatch watch(m_screen);
        const double cpuBefore = processCpuSeconds();
        const qint64 switchesBefore = mainThreadSwitches();
        idleFor(seconds * 1000);
        const double cpu = processCpuSeconds() - cpuBefore;
        const qint64 switches = mainThreadSwitches() - switchesBefore;
        const int paints = watch.paints;

        QMap<QString, int> asked;
        int summaries = 0;
        for (const bj::object &entry : m_j.requests()) {
            const QString path = Journey::textAt(entry, "path");
            QString what = Journey::textAt(entry, "method") + u' ' + path;
            const QString query = Journey::textAt(entry, "query");
            for (const QString &part : query.split(u'&')) {
                if (part.startsWith(u"bucket=") || part.startsWith(u"size=") || part.startsWith(u"branchId="))
                    what += u' ' + part;
            }
            asked[what] += 1;
            if (path.endsWith(u"/dashboard/summary"))
                ++summaries;
        }
        std::printf("requests of the console at rest over %d s:\n", seconds);
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            std::printf("  %3d  %s\n", it.value(), qPrintable(it.key()));
        std::printf("paint events of the board at rest: %d\n", paints);
        if (qEnvironmentVariableIsSet("BOARD_CONSOLE_WHY")) {
            QMap<QString, int> skeletons;
            for (QWidget *w : QApplication::allWidgets()) {
                if (!w->inherits("AppSkeleton"))
                    continue;
                auto *sk = static_cast<AppSkeleton *>(w);
                QStringList chain{QStringLiteral("visible=%1 running=%2 window=%3").arg(w->isVisible()).arg(sk->drivingAnimation() && sk->drivingAnimation()->isRunning()).arg(w->window() ? QString::fromLatin1(w->window()->metaObject()->className()) : QString())};
                for (QObject *o = w->parent(); o && chain.size() < 4; o = o->parent())
                    chain << QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName();
                skeletons[chain.join(QStringLiteral(" < "))] += 1;
            }
            for (auto it = skeletons.cbegin(); it != skeletons.cend(); ++it)
                std::printf("  shown skeleton %4d in %s\n", it.value(), qPrintable(it.key()));
            for (QWidget *top : QApplication::topLevelWidgets()) {
                for (AppShimmerAnimation *a : top->findChildren<AppShimmerAnimation *>()) {
                    if (!a->isRunning())
                        continue;
                    QStringList chain;
                    for (QObject *o = a; o; o = o->parent())
                        chain << QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName()
                                + (o->isWidgetType() ? (static_cast<QWidget *>(o)->isVisible() ? QStringLiteral("(shown)") : QStringLiteral("(hidden)")) : QString());
                    std::printf("  running shimmer: %s\n", qPrintable(chain.join(QStringLiteral(" < "))));
                }
                for (QAbstractAnimation *a : top->findChildren<QAbstractAnimation *>()) {
                    if (a->state() != QAbstractAnimation::Running)
                        continue;
                    QStringList chain;
                    for (QObject *o = a; o; o = o->parent())
                        chain << QString::fromLatin1(o->metaObject()->className()) + u':' + o->objectName()
                                + (o->isWidgetType() ? (static_cast<QWidget *>(o)->isVisible() ? QStringLiteral("(shown)") : QStringLiteral("(hidden)")) : QString());
                    std::printf("  running animation: %s\n", qPrintable(chain.join(QStringLiteral(" < "))));
                }
            }
        }
        for (auto it = watch.woken.cbegin(); it != watch.woken.cend(); ++it)
            std::printf("  woken %5d  %s\n", it.value(), qPrintable(it.key()));
        bench("board_console_idle_cpu_percent", 100.0 * cpu / seconds, "%", 0.5);
        std::printf("main thread wake-ups at rest: %.2f a second\n", double(switches) / seconds);
        // Nothing animates on a board at rest: a tick of Qt's animation timer is a wake-up
        // without work.
        bench("board_console_idle_animation_ticks", watch.animationTicks, "count", 0, "", BenchGoal::atMost);
        bench("board_console_covered_dashboard_summaries", summaries, "count", 0, "", BenchGoal::atMost);
    }

    void cleanupTestCase() { m_j.stop(); }

private:
    void waitForTopPage(const QString &pageName)
    {
        const auto onTop = [&] {
            const AppNavigator *navigator = rootNavigatorKey().currentState();
            const AppRoute *route = navigator ? navigator->currentPageRoute() : nullptr;
            QWidget *top = route ? route->widget() : nullptr;
            QWidget *page = m_j.shown(pageName);
            return top && page && (top == page || top->isAncestorOf(page)) && !m_j.transitionRunning();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(onTop(), qPrintable(pageName), Journey::wait);
    }

    QTemporaryDir m_seed;
    Journey m_j;
    QPointer<LiveOrdersScreen> m_screen;
};

} // namespace boardconsole

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Karachi");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    QApplication app(argc, argv);
    boardconsole::BoardConsoleBenchmark benchmark;
    return QTest::qExec(&benchmark, argc, argv);
}

#include "board_console_benchmark.moc"

/*
 * Checks the clock and timer abstraction twice: on a fake clock, where time moves when a test
 * advances it, and on the real one, where tests wait on the event loop. The fake-clock tests
 * install a new clock for each function, start timers or sleeps, advance past their due times and
 * compare what fired and when. The real-clock tests install nothing and cover long intervals,
 * sleeping and early firing.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/clock.h"
#include "platform/fake_clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The defaulted comparison lets whole lists be checked with one QCOMPARE, for order as well as
// times.
struct Fired {
    QString name;
    qint64 at;
    bool operator==(const Fired &) const = default;
};

// Writes through `log` after the wait, so the list must outlive the sleep.
QCoro::Task<void> sleepThenLog(std::chrono::milliseconds d, QList<Fired> *log)
{
    co_await Clock::instance().sleep(d);
    log->append({QStringLiteral("sleep"), Clock::instance().monotonicMs()});
}

} // namespace

namespace QTest {
// Makes a failed comparison print entries such as "sleep@210". QTest releases the text with
// delete[], which is why qstrdup allocates it.
template<>
char *toString(const Fired &f)
{
    return qstrdup(QStringLiteral("%1@%2").arg(f.name).arg(f.at).toUtf8().constData());
}
} // namespace QTest

class FakeClockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_clock = std::make_unique<FakeClock>();
        Clock::setInstance(m_clock.get());
    }
    void cleanup()
    {
        // The global pointer is cleared first so that it never refers to a destroyed clock.
        Clock::setInstance(nullptr);
        m_clock.reset();
    }

    void advanceFiresDueTimersInTimeOrder();
    void stoppedDestroyedAndUnreachedTimersStayQuiet();
    void setNowMovesWallTimeOnly();
    void singleShotFollowsItsContext();

private:
    std::unique_ptr<FakeClock> m_clock;
};

void FakeClockTest::advanceFiresDueTimersInTimeOrder()
{
    QObject owner;
    QList<Fired> log;
    const auto startWall = m_clock->now();
    auto logger = [&](const QString &name) {
        // The name is copied because the returned callback runs long after logger's argument is
        // gone.
        return [&log, name, this, startWall] {
            log.append({name, m_clock->monotonicMs()});
            // Wall time moves with the timers, not in one jump at the end.
            QCOMPARE(m_clock->now() - startWall, std::chrono::milliseconds{m_clock->monotonicMs()});
        };
    };

    AppTimer *periodic = m_clock->createTimer(&owner);
    connect(periodic, &AppTimer::timeout, &owner, logger(QStringLiteral("every100")));
    periodic->start(100ms);

    AppTimer *late = m_clock->createTimer(&owner);
    late->setSingleShot(true);
    connect(late, &AppTimer::timeout, &owner, logger(QStringLiteral("once250")));
    late->start(250ms);

    // A timer started by another timer's timeout still fires within the same advance.
    AppTimer *chained = m_clock->createTimer(&owner);
    chained->setSingleShot(true);
    connect(chained, &AppTimer::timeout, &owner, logger(QStringLiteral("chained")));
    AppTimer *starter = m_clock->createTimer(&owner);
    starter->setSingleShot(true);
    // Fires at 120 and starts a 30 ms timer, which is due at 150 and so still inside the running
    // advance.
    connect(starter, &AppTimer::timeout, &owner, [&, chained] {
        logger(QStringLiteral("starter"))();
        chained->start(30ms);
    });
    starter->start(120ms);

    auto sleeper = sleepThenLog(210ms, &log);
    // The four are periodic, late, starter and the sleep. The chained timer exists but has not
    // been started, so it does not count.
    QCOMPARE(m_clock->pendingTimerCount(), 4);
    QCOMPARE(m_clock->msUntilNextTimer(), 100);

    m_clock->advance(99ms);
    QVERIFY(log.isEmpty());
    m_clock->advance(231ms); // to 330

    // Each entry carries the timer's own due time, not 330, so the clock must stop at every due
    // time on the way.
    const QList<Fired> expected = {
        {QStringLiteral("every100"), 100},
        {QStringLiteral("starter"), 120},
        {QStringLiteral("chained"), 150},
        {QStringLiteral("every100"), 200},
        {QStringLiteral("sleep"), 210},
        {QStringLiteral("once250"), 250},
        {QStringLiteral("every100"), 300},
    };
    QCOMPARE(log, expected);
    QVERIFY(sleeper.isReady());
    QCOMPARE(m_clock->monotonicMs(), 330);
    QCOMPARE(m_clock->pendingTimerCount(), 1); // only the periodic one
    // The periodic timer last fired at 300 and is next due at 400, which is 70 ms after 330.
    QCOMPARE(m_clock->msUntilNextTimer(), 70);
}

void FakeClockTest::stoppedDestroyedAndUnreachedTimersStayQuiet()
{
    int fired = 0;
    auto *stopped = m_clock->createTimer(nullptr);
    auto *destroyed = m_clock->createTimer(nullptr);
    auto *far = m_clock->createTimer(nullptr);
    for (AppTimer *t : {stopped, destroyed, far}) {
        // The timer is also the connection's context, so deleting it drops its callback.
        connect(t, &AppTimer::timeout, t, [&] { ++fired; });
        t->setSingleShot(true);
    }
    stopped->start(10ms);
    destroyed->start(10ms);
    far->start(1000ms);
    stopped->stop();
    delete destroyed;
    // Stopping and deleting both take a timer off the pending list at once, which leaves just
    // `far`.
    QCOMPARE(m_clock->pendingTimerCount(), 1);

    // One millisecond short of the due time, then exactly on it: a timer fires when its time is
    // reached, not after it.
    m_clock->advance(999ms);
    QCOMPARE(fired, 0);
    QVERIFY(far->isActive());
    m_clock->advance(1ms);
    QCOMPARE(fired, 1);
    QVERIFY(!far->isActive());
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    // Created without a parent, so they are deleted by hand, while the clock still exists.
    delete stopped;
    delete far;
}

void FakeClockTest::setNowMovesWallTimeOnly()
{
    int fired = 0;
    std::unique_ptr<AppTimer> timer(m_clock->createTimer(nullptr));
    connect(timer.get(), &AppTimer::timeout, timer.get(), [&] { ++fired; });
    timer->start(1000ms);

    const QDateTime later = QDateTime(QDate(2030, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // Jumps the wall clock without making the 1000 ms timer due, since timers follow monotonic
    // time.
    m_clock->setNow(later);
    QCOMPARE(m_clock->nowDateTime(), later);
    QCOMPARE(m_clock->monotonicMs(), 0);
    QCOMPARE(fired, 0);

    // The timer repeats: it fires at 1000 and is next due at 2000, so 1500 ms gives exactly one
    // call.
    m_clock->advance(1500ms);
    QCOMPARE(fired, 1);
    QCOMPARE(m_clock->nowDateTime(), later.addMSecs(1500));
}

void FakeClockTest::singleShotFollowsItsContext()
{
    QStringList calls;
    auto context = std::make_unique<QObject>();
    singleShot(50ms, context.get(), [&] { calls << QStringLiteral("gone"); });
    singleShot(50ms, nullptr, [&] { calls << QStringLiteral("unbound"); });
    QObject kept;
    singleShot(60ms, &kept, [&] { calls << QStringLiteral("kept"); });

    // The context dies before 50 ms, so its callback is dropped. A null context means there is
    // nothing to follow, and that callback still runs.
    context.reset();
    m_clock->advance(100ms);
    QCOMPARE(calls, (QStringList{QStringLiteral("unbound"), QStringLiteral("kept")}));
    m_clock->advance(100ms);
    QCOMPARE(calls.size(), 2);
}

// The running program's timers: QTimer takes int milliseconds, so a longer interval
// must neither fire at once nor be refused.
class RealTimerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void intervalsBeyondIntRangeWait();
    void sleepResumesOnRealTime();
    void timersNeverFireEarly();
};

void RealTimerTest::intervalsBeyondIntRangeWait()
{
    std::unique_ptr<AppTimer> timer(Clock::instance().createTimer(nullptr));
    int fired = 0;
    connect(timer.get(), &AppTimer::timeout, timer.get(), [&] { ++fired; });
    timer->setSingleShot(true);
    // 40 days are 3,456,000,000 ms, above the int maximum of 2,147,483,647.
    timer->start(std::chrono::hours{24 * 40});
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), std::chrono::milliseconds{std::chrono::hours{24 * 40}});
    // Keeps the event loop running, so an overflowed interval that fires at once would be noticed.
    QTest::qWait(100);
    QCOMPARE(fired, 0);
    QVERIFY(timer->isActive());
}

void RealTimerTest::sleepResumesOnRealTime()
{
    const qint64 before = Clock::instance().monotonicMs();
    runTask(Clock::instance().sleep(30ms));
    // Leaves one millisecond of slack for the measurement.
    QVERIFY(Clock::instance().monotonicMs() - before >= 29);
}

// Qt lets a coarse timer fire up to 5 % early: a 45 s limit could end near 43 s.
void RealTimerTest::timersNeverFireEarly()
{
    std::unique_ptr<AppTimer> timer(Clock::instance().createTimer(nullptr));
    const QList<QTimer *> qtTimers = timer->findChildren<QTimer *>();
    // Without this check an empty list would skip the loop and pass having tested nothing.
    QVERIFY(!qtTimers.isEmpty());
    for (QTimer *qtTimer : qtTimers)
        QCOMPARE(qtTimer->timerType(), Qt::PreciseTimer);

    QElapsedTimer elapsed;
    int fired = 0;
    qint64 firstAt = 0;
    connect(timer.get(), &AppTimer::timeout, timer.get(), [&] {
        if (++fired == 1)
            firstAt = elapsed.elapsed();
    });
    timer->setSingleShot(true);
    // Measuring begins before the timer starts, so the elapsed time cannot come out shorter than
    // the timer's real wait.
    elapsed.start();
    timer->start(140ms);
    QTRY_COMPARE(fired, 1);
    // Firing 5 % early would show as about 133 ms here.
    QVERIFY2(firstAt >= 140, qPrintable(QString::number(firstAt)));
}

KORVELIN_TEST(FakeClockTest)
KORVELIN_TEST(RealTimerTest)
#include "clock_test.moc"

/*
 * Exercises the coroutine helpers for shared runs, time limits, serial writes, detached tasks and
 * failure collection against a fake clock, so outcomes can be checked to the exact millisecond. A
 * test starts its coroutines, which run at once up to their first wait, and then moves time with
 * advance(), which resumes them inside that call. Outcomes land in shared records that the test
 * reads afterwards, because the coroutines may outlive the statement that started them. The
 * current clock and the error recorder are process-wide, so the clock must be installed before a
 * coroutine starts and removed after the test.
 */
#include "support/coro_test.h"
#include "support/test_registry.h"

#include "platform/clock.h"
#include "platform/error_recorder.h"
#include "platform/fake_clock.h"
#include "utils/async/detached.h"
#include "utils/async/first_failure.h"
#include "utils/async/serial_queue.h"
#include "utils/async/shared_result.h"
#include "utils/async/with_timeout.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Its own type, with the label as what(), so a test can tell by text which operation or run
// failed.
struct OpFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Waits on the fake clock, then returns `value` or throws OpFailed(value).
QCoro::Task<QString> operation(std::chrono::milliseconds delay, QString value, bool fail)
{
    // With a zero delay nothing suspends, so the task is already finished when the call returns.
    // The "already finished" and "fails at once" rows depend on this.
    if (delay > 0ms)
        co_await Clock::instance().sleep(delay);
    // Thrown inside a coroutine, so the exception is kept in the task and comes out where the task
    // is awaited, not at the call.
    if (fail)
        throw OpFailed(value.toStdString());
    co_return value;
}

// What a caller ended up with, and when (monotonic ms) it got it.
struct Seen {
    QString value;
    QString error;
    // Compared by address only. The handler that caught the object has ended by the time a test
    // looks here, so it must not be dereferenced.
    const std::exception *errorObject = nullptr;
    // Starts at -1 because 0 is a real result: a task that is finished at once settles at
    // monotonic time 0.
    qint64 at = -1;
    bool done = false;
};

// Callers drop the returned task and the coroutine carries on by itself. The task and the record
// are therefore taken by value: they live in the coroutine frame until it ends.
template<class T>
QCoro::Task<void> observe(QCoro::Task<T> task, std::shared_ptr<Seen> seen)
{
    try {
        // A void task has no value to store, so "ok" marks its success and keeps it apart from a
        // record that was never filled.
        if constexpr (std::is_void_v<T>) {
            co_await task;
            seen->value = QStringLiteral("ok");
        } else {
            seen->value = co_await task;
        }
    } catch (const std::exception &e) {
        seen->error = QString::fromUtf8(e.what());
        seen->errorObject = &e;
    }
    // Reached after success and failure alike, so `at` is the moment this caller was resumed,
    // which may differ from when the operation ended.
    seen->at = Clock::instance().monotonicMs();
    seen->done = true;
}

// Holds the clock handling common to the test classes below. Each of them calls it from its own
// init and cleanup slots, which QTest runs around every test function and data row.
class FakeClockFixture : public QObject
{
    Q_OBJECT
protected:
    void installClock()
    {
        m_clock = std::make_unique<FakeClock>();
        Clock::setInstance(m_clock.get());
        // The recorder outlives a single test, and some tests count its entries, so leftovers must
        // go first.
        ErrorRecorder::instance().clear();
    }
    void removeClock()
    {
        // Uninstall before destroying, or the global clock pointer would dangle between the two
        // steps.
        Clock::setInstance(nullptr);
        m_clock.reset();
    }
    std::unique_ptr<FakeClock> m_clock;
};

} // namespace

class SharedResultTest : public FakeClockFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { installClock(); }
    void cleanup() { removeClock(); }

    void concurrentCallersShareOneRun_data();
    void concurrentCallersShareOneRun();
    void voidOperationFailureReachesEveryCallerThenStartsFresh();
    void waitersSeeTheSlotClearedAndOutliveTheOwner();
};

// Both rows go through the same body, so sharing is checked for a returned value and for a thrown
// exception.
void SharedResultTest::concurrentCallersShareOneRun_data()
{
    QTest::addColumn<bool>("fail");
    QTest::newRow("value") << false;
    QTest::newRow("failure") << true;
}

void SharedResultTest::concurrentCallersShareOneRun()
{
    QFETCH(bool, fail);
    SharedResult<QString> shared;
    int starts = 0;
    // The label carries the run number: the first run yields "v1", the second "v2". A caller's
    // result thus shows which run served it.
    auto start = [&starts, fail] {
        ++starts;
        return operation(100ms, QStringLiteral("v%1").arg(starts), fail);
    };

    QList<std::shared_ptr<Seen>> seen;
    for (int i = 0; i < 10; ++i) {
        seen << std::make_shared<Seen>();
        observe(shared.run(start), seen.last());
    }
    // A caller that drops its task must not disturb the others.
    {
        // Destroyed at the closing brace while the run is still waiting, before time has moved at
        // all.
        auto dropped = shared.run(start);
    }
    QCOMPARE(starts, 1);
    QVERIFY(shared.isRunning());

    m_clock->advance(100ms);
    // The run ends inside advance(), so the slot is already free when advance() returns.
    QVERIFY(!shared.isRunning());
    for (const auto &s : std::as_const(seen)) {
        QVERIFY(s->done);
        if (fail) {
            QCOMPARE(s->error, QStringLiteral("v1"));
            // The same exception object, not ten look-alikes.
            QCOMPARE(s->errorObject, seen.first()->errorObject);
        } else {
            QCOMPARE(s->value, QStringLiteral("v1"));
        }
    }

    // Neither a value nor a failure is kept for later callers: once the run has settled, the next
    // call starts run 2 and gets "v2".
    auto after = std::make_shared<Seen>();
    observe(shared.run(start), after);
    m_clock->advance(100ms);
    QCOMPARE(starts, 2);
    QCOMPARE(fail ? after->error : after->value, QStringLiteral("v2"));
}

void SharedResultTest::voidOperationFailureReachesEveryCallerThenStartsFresh()
{
    SharedResult<void> shared;
    int starts = 0;
    bool fail = true;
    // The flag is copied before the wait, so a run's outcome is fixed when it starts. After the
    // wait the body reads only that copy, which sits in the coroutine frame, and not the lambda's
    // captures.
    auto start = [&]() -> QCoro::Task<void> {
        ++starts;
        const bool failThis = fail;
        co_await Clock::instance().sleep(10ms);
        if (failThis)
            throw OpFailed("refresh failed");
    };
    // A start that throws before returning its task fails the flight the same way.
    SharedResult<void> throwsAtOnce;
    auto syncSeen = std::make_shared<Seen>();
    // This lambda contains no co_ keyword, so it is a plain function: the exception leaves the
    // call itself and there is no task to hold it.
    observe(throwsAtOnce.run([]() -> QCoro::Task<void> { throw OpFailed("at once"); }), syncSeen);
    QVERIFY(syncSeen->done);
    QCOMPARE(syncSeen->error, QStringLiteral("at once"));
    QVERIFY(!throwsAtOnce.isRunning());

    auto a = std::make_shared<Seen>(), b = std::make_shared<Seen>();
    observe(shared.run(start), a);
    observe(shared.run(start), b);
    m_clock->advance(10ms);
    QCOMPARE(a->error, QStringLiteral("refresh failed"));
    QCOMPARE(b->error, QStringLiteral("refresh failed"));

    fail = false;
    auto c = std::make_shared<Seen>();
    observe(shared.run(start), c);
    m_clock->advance(10ms);
    // One run served both a and b, the other served c. A third would mean that a and b had not
    // shared theirs.
    QCOMPARE(starts, 2);
    QCOMPARE(c->value, QStringLiteral("ok"));
}

namespace {
// Uses `shared` again after its first wait, so the owner must live until the first run has
// settled. It is not touched after the second run is started.
QCoro::Task<void> runAgainFromContinuation(SharedResult<QString> *shared, int *starts,
                                           std::shared_ptr<Seen> second)
{
    auto start = [starts] { return operation(10ms, QStringLiteral("run%1").arg(++*starts), false); };
    co_await shared->run(start);
    // Resumed by the first flight: it must already be out of the slot.
    observe(shared->run(start), second);
}
} // namespace

void SharedResultTest::waitersSeeTheSlotClearedAndOutliveTheOwner()
{
    auto shared = std::make_unique<SharedResult<QString>>();
    int starts = 0;
    auto second = std::make_shared<Seen>();
    runAgainFromContinuation(shared.get(), &starts, second);
    // Both things happen in this one advance: run 1 settles at 10 ms, and its continuation starts
    // run 2, which is due at 20 ms.
    m_clock->advance(10ms);
    QCOMPARE(starts, 2);
    QVERIFY(shared->isRunning());

    // The owner goes away mid-flight: its waiters still get the value.
    shared.reset();
    // Reaches 20 ms, when run 2 ends although its SharedResult is already destroyed.
    m_clock->advance(10ms);
    QVERIFY(second->done);
    QCOMPARE(second->value, QStringLiteral("run2"));
}

class WithTimeoutTest : public FakeClockFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { installClock(); }
    void cleanup() { removeClock(); }

    void outcomeAndTiming_data();
    void outcomeAndTiming();
    void voidOperation();
};

// The expected settling time is the smaller of opMs and limitMs, and each row expects either a
// value or an error, with the other left empty.
void WithTimeoutTest::outcomeAndTiming_data()
{
    QTest::addColumn<int>("opMs");
    QTest::addColumn<bool>("opFails");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("settledAt");

    QTest::newRow("value in time") << 50 << false << 100 << "done"
                                   << "" << 50;
    QTest::newRow("already finished") << 0 << false << 100 << "done"
                                      << "" << 0;
    QTest::newRow("failure in time") << 50 << true << 100 << ""
                                     << "done" << 50;
    // The operation would end at 200 ms but the limit is 100 ms, so the caller gets the timeout at
    // 100, worded with the label passed to withTimeout.
    QTest::newRow("late value dropped") << 200 << false << 100 << ""
                                        << "Loading orders timed out" << 100;
    QTest::newRow("late failure swallowed") << 200 << true << 100 << ""
                                            << "Loading orders timed out" << 100;
}

void WithTimeoutTest::outcomeAndTiming()
{
    QFETCH(int, opMs);
    QFETCH(bool, opFails);
    QFETCH(int, limitMs);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(int, settledAt);

    auto seen = std::make_shared<Seen>();
    // The operation starts while the arguments are evaluated, so its delay and the limit both
    // count from time 0.
    observe(withTimeout(operation(std::chrono::milliseconds{opMs}, QStringLiteral("done"), opFails),
                        std::chrono::milliseconds{limitMs}, QStringLiteral("Loading orders")),
            seen);
    // Stops one millisecond short first, which catches settling too early as well as too late. For
    // 50 that is 49, then 50. A row expecting 0 must be done without any advance.
    if (settledAt > 0) {
        m_clock->advance(std::chrono::milliseconds{settledAt - 1});
        QVERIFY(!seen->done);
        m_clock->advance(1ms);
    }
    QVERIFY(seen->done);
    QCOMPARE(seen->at, settledAt);
    QCOMPARE(seen->value, value);
    QCOMPARE(seen->error, error);
    // The limit's timer is gone at once; only a late operation may still be waiting.
    QCOMPARE(m_clock->pendingTimerCount(), opMs > settledAt ? 1 : 0);

    // Past the operation's end too: the loser's outcome must go nowhere.
    m_clock->advance(500ms);
    QCOMPARE(seen->value, value);
    QCOMPARE(seen->error, error);
    QCOMPARE(m_clock->pendingTimerCount(), 0);
    // A late failure is not reported through the recorder either, so the caller's timeout stays
    // the single trace of it.
    QVERIFY(ErrorRecorder::instance().entries().isEmpty());
}

void WithTimeoutTest::voidOperation()
{
    auto slow = []() -> QCoro::Task<void> { co_await Clock::instance().sleep(30ms); };
    try {
        // The limit of 20 ms ends before the 30 ms operation. Time is moved and readiness checked
        // before runTask, which then only has to deliver the outcome.
        auto task = withTimeout(slow(), 20ms);
        m_clock->advance(20ms);
        QVERIFY(task.isReady());
        runTask(std::move(task));
        QFAIL("expected a TimeoutError");
    } catch (const TimeoutError &e) {
        QVERIFY(QByteArray(e.what()).contains("timed out"));
        QCOMPARE(e.limit(), 20ms);
    }
    // The clock stands at 20 here, so this operation is due at 50 and its limit at 60. Advancing
    // by 30 reaches the first but not the second.
    auto task = withTimeout(slow(), 40ms);
    m_clock->advance(30ms);
    QVERIFY(task.isReady());
    runTask(std::move(task));
}

class SerialWriteQueueTest : public FakeClockFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { installClock(); }
    void cleanup() { removeClock(); }

    void failingMiddleStepKeepsOrderAndOutcomes();
};

namespace {
// A read-modify-write with a wait between the read and the write: interleaved runs would
// lose appends.
QCoro::Task<void> appendSlowly(QStringList *store, QStringList *trace, QString item, int ms, bool fail)
{
    trace->append(QStringLiteral("start ") + item);
    // The copy is taken before the wait and written back after it, so a second run in between
    // would have its append overwritten.
    QStringList copy = *store;
    co_await Clock::instance().sleep(std::chrono::milliseconds(ms));
    trace->append(QStringLiteral("end ") + item);
    // Fails after the "end" trace but before the write, so a failed step shows up in the trace and
    // leaves the store as it was.
    if (fail)
        throw OpFailed("write " + item.toStdString());
    copy.append(item);
    *store = copy;
}
} // namespace

void SerialWriteQueueTest::failingMiddleStepKeepsOrderAndOutcomes()
{
    SerialWriteQueue queue;
    QStringList store, trace;
    // The delays shrink on purpose: steps run side by side would finish in the order d, c, b, a,
    // so the expected order can come only from queueing.
    const QList<std::tuple<QString, int, bool>> steps = {
        {QStringLiteral("a"), 30, false},
        {QStringLiteral("b"), 10, true},
        {QStringLiteral("c"), 5, false},
        {QStringLiteral("d"), 0, false},
    };
    QList<std::shared_ptr<Seen>> seen;
    for (const auto &[item, ms, fail] : steps) {
        seen << std::make_shared<Seen>();
        // A step may be called long after its loop iteration, so it owns copies of item, ms and
        // fail. The store and trace are captured by reference and must outlive the queued work.
        observe(queue.enqueue([&, item = item, ms = ms, fail = fail] {
            return appendSlowly(&store, &trace, item, ms, fail);
        }),
                seen.last());
    }
    QCOMPARE(trace, QStringList{QStringLiteral("start a")});
    // The running step counts as pending too: a has started and b, c and d are waiting.
    QCOMPARE(queue.pendingCount(), 4);

    m_clock->advance(100ms);
    QCOMPARE(trace, (QStringList{"start a", "end a", "start b", "end b", "start c", "end c", "start d", "end d"}));
    // Only b is missing. Its failure goes to its own caller and does not stop c and d.
    QCOMPARE(store, (QStringList{"a", "c", "d"}));
    QCOMPARE(seen[0]->value, QStringLiteral("ok"));
    QCOMPARE(seen[1]->error, QStringLiteral("write b"));
    // Steps run back to back: a ends at 30, b at 30 + 10 = 40, and c at 40 + 5 = 45.
    QCOMPARE(seen[1]->at, 40);
    QCOMPARE(seen[2]->value, QStringLiteral("ok"));
    QCOMPARE(seen[2]->at, 45);
    QCOMPARE(seen[3]->value, QStringLiteral("ok"));
    QCOMPARE(queue.pendingCount(), 0);

    // Idle again: the next step starts at once.
    auto next = std::make_shared<Seen>();
    observe(queue.enqueue([&] { return appendSlowly(&store, &trace, QStringLiteral("e"), 0, false); }), next);
    // appendSlowly awaits its sleep even for 0 ms, so a zero advance lets whatever is due now run
    // without moving time.
    m_clock->advance(0ms);
    QVERIFY(next->done);
    QCOMPARE(store.last(), QStringLiteral("e"));
}

class RunDetachedTest : public FakeClockFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { installClock(); }
    void cleanup() { removeClock(); }

    void failuresAreRecordedNotThrown_data();
    void failuresAreRecordedNotThrown();
    void recorderKeepsOnlyTheLatestEntries();
};

// withValue chooses between handing over a task with a result and one without, since runDetached
// has to accept both.
void RunDetachedTest::failuresAreRecordedNotThrown_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<bool>("withValue");

    QTest::newRow("fails at once") << 0 << true << false;
    QTest::newRow("fails later") << 20 << true << false;
    QTest::newRow("value task fails later") << 20 << true << true;
    QTest::newRow("succeeds") << 20 << false << false;
}

void RunDetachedTest::failuresAreRecordedNotThrown()
{
    QFETCH(int, delayMs);
    QFETCH(bool, fail);
    QFETCH(bool, withValue);

    auto task = operation(std::chrono::milliseconds{delayMs}, QStringLiteral("sync lost"), fail);
    if (withValue) {
        runDetached(std::move(task), "menu sync");
    } else {
        // Wraps the task to discard its value. The lambda captures nothing and takes the task as a
        // parameter, so the coroutine stays valid after asVoid goes out of scope while it is
        // waiting.
        auto asVoid = [](QCoro::Task<QString> t) -> QCoro::Task<void> { co_await t; };
        runDetached(asVoid(std::move(task)), "menu sync");
    }
    // Well past the longest delay of 20 ms, so an empty recorder in the "succeeds" row means
    // success and not a task still waiting.
    m_clock->advance(50ms);

    const auto entries = ErrorRecorder::instance().entries();
    if (!fail) {
        QVERIFY(entries.isEmpty());
        return;
    }
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].context, QStringLiteral("menu sync"));
    QCOMPARE(entries[0].message, QStringLiteral("sync lost"));
}

void RunDetachedTest::recorderKeepsOnlyTheLatestEntries()
{
    // Contexts 0 to capacity + 9 plus "odd" make capacity + 11 entries. The oldest 11, contexts 0
    // to 10, are pushed out, which leaves "11" first.
    for (int i = 0; i < ErrorRecorder::capacity + 10; ++i)
        ErrorRecorder::instance().record(QString::number(i), std::make_exception_ptr(OpFailed("x")));
    // An int is not a std::exception and has no what(), so the recorder must use a fixed text.
    ErrorRecorder::instance().record(QStringLiteral("odd"), std::make_exception_ptr(42));

    const auto entries = ErrorRecorder::instance().entries();
    QCOMPARE(entries.size(), ErrorRecorder::capacity);
    QCOMPARE(entries.first().context, QStringLiteral("11"));
    QCOMPARE(entries.last().context, QStringLiteral("odd"));
    QCOMPARE(entries.last().message, QStringLiteral("unknown exception"));
}

// ---- FirstFailure -----------------------------------------------------------------------

namespace {

struct GroupSeen {
    // A marker value: it must survive both failing reads, showing that a failed task does not
    // write to its target.
    QString kept = QStringLiteral("untouched");
    QString value;
    QString intoFailure;
    QString settleFailure;
    bool done = false;
};

// An exception_ptr can be read only by rethrowing it. The pointer must not be null, and an
// exception not derived from std::exception passes through to the caller.
QString whatOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// Two groups started together, in which the failure later in await order comes first in time.
QCoro::Task<void> awaitGroups(std::shared_ptr<GroupSeen> seen)
{
    // All three reads start here and wait side by side, so the group takes 30 ms, the longest
    // delay, and not the sum of 60.
    QCoro::Task<QString> slowFailure = operation(30ms, QStringLiteral("first in order"), true);
    QCoro::Task<QString> quickFailure = operation(10ms, QStringLiteral("first in time"), true);
    QCoro::Task<QString> success = operation(20ms, QStringLiteral("value"), false);
    FirstFailure reads;
    co_await reads.into(std::move(slowFailure), seen->kept);
    // This task already failed at 10 ms, while the first was being awaited until 30. The first
    // failure kept is therefore the one awaited first.
    co_await reads.into(std::move(quickFailure), seen->kept);
    co_await reads.into(std::move(success), seen->value);
    seen->intoFailure = whatOf(reads.first());

    // The writes start at 30 ms. The third fails at 31 and the second at 45, yet the second is
    // reported because it comes earlier in the vector.
    std::vector<QCoro::Task<QString>> writes;
    writes.push_back(operation(5ms, QStringLiteral("ok"), false));
    writes.push_back(operation(15ms, QStringLiteral("second write"), true));
    writes.push_back(operation(1ms, QStringLiteral("third write"), true));
    FirstFailure written;
    co_await written.settleAll(writes);
    seen->settleFailure = whatOf(written.first());
    seen->done = true;
}

} // namespace

class FirstFailureTest : public FakeClockFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init() { installClock(); }
    void cleanup() { removeClock(); }

    void firstInAwaitOrderWinsAndEveryTaskIsAwaited();
};

void FirstFailureTest::firstInAwaitOrderWinsAndEveryTaskIsAwaited()
{
    auto seen = std::make_shared<GroupSeen>();
    awaitGroups(seen);
    m_clock->advance(40ms);
    // At 40 ms a write has already failed but another is still waiting until 45, so settleAll must
    // not have returned yet.
    QVERIFY(!seen->done);
    m_clock->advance(20ms);
    QVERIFY(seen->done);
    QCOMPARE(seen->kept, QStringLiteral("untouched"));
    QCOMPARE(seen->value, QStringLiteral("value"));
    QCOMPARE(seen->intoFailure, QStringLiteral("first in order"));
    QCOMPARE(seen->settleFailure, QStringLiteral("second write"));
}

// The Q_OBJECT classes are defined in a .cpp, so moc's output has to be included here, after their
// definitions.
KORVELIN_TEST(SharedResultTest)
KORVELIN_TEST(WithTimeoutTest)
KORVELIN_TEST(SerialWriteQueueTest)
KORVELIN_TEST(RunDetachedTest)
KORVELIN_TEST(FirstFailureTest)
#include "async_blocks_test.moc"

/*
 * Supplies wall time, monotonic time and timers through one process-wide clock that can be
 * replaced. sleep() and singleShot() both get their timers from the virtual createTimer(), so a
 * replacement clock governs waits as well as readings. The real timer wraps a QTimer and cuts
 * intervals too long for it into chunks that run towards a fixed deadline.
 */
#include "platform/clock.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <coroutine>

using namespace std::chrono;

AppTimer::~AppTimer() = default;

namespace {

// QTimer takes int milliseconds (about 24.8 days). Longer intervals run as a chain of
// shorter ones towards a monotonic deadline, so a long countdown neither overflows nor
// fires early.
class QtAppTimer final : public AppTimer
{
public:
    explicit QtAppTimer(QObject *parent)
        : AppTimer(parent)
    {
        // A coarse timer may fire up to 5 % early, which would cut every stated limit short.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(false);
        connect(&m_timer, &QTimer::timeout, this, [this] { onQtTimeout(); });
    }

    void start(milliseconds interval) override
    {
        m_interval = std::max(interval, milliseconds{0});
        // 30 days is 2,592,000,000 ms, above INT_MAX (2,147,483,647), so it runs as one chunk of
        // INT_MAX and a second of about 444,516,353 ms.
        m_long = m_interval.count() > INT_MAX;
        if (!m_long) {
            m_timer.setSingleShot(m_singleShot);
            m_timer.start(m_interval);
            return;
        }
        m_deadline = steadyMs() + m_interval.count();
        armChunk();
    }

    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

    void setSingleShot(bool singleShot) override
    {
        m_singleShot = singleShot;
        // In long mode the inner timer has to stay single-shot because each chunk is armed by
        // hand; onQtTimeout() reads the flag at the deadline instead.
        if (!m_long)
            m_timer.setSingleShot(singleShot);
    }

    bool isSingleShot() const override { return m_singleShot; }
    milliseconds interval() const override { return m_interval; }

private:
    static qint64 steadyMs()
    {
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void armChunk()
    {
        // A deadline that has already passed gives zero, never a negative interval.
        const qint64 remaining = std::max<qint64>(m_deadline - steadyMs(), 0);
        m_timer.setSingleShot(true);
        m_timer.start(milliseconds{std::min<qint64>(remaining, INT_MAX)});
    }

    void onQtTimeout()
    {
        if (m_long) {
            // The end of a chunk before the deadline is not a timeout for listeners; only the next
            // chunk is armed.
            if (m_deadline > steadyMs()) {
                armChunk();
                return;
            }
            if (!m_singleShot) {
                // Counted from the old deadline, not from now, so late wake-ups do not add up over
                // the rounds.
                m_deadline += m_interval.count();
                armChunk();
            }
        }
        // The next round is armed before this signal, so a slot that calls stop() or start() has
        // the last word.
        Q_EMIT timeout();
    }

    QTimer m_timer{this};
    milliseconds m_interval{0};
    qint64 m_deadline = 0;
    bool m_singleShot = false;
    bool m_long = false;
};

// Resumes the awaiting coroutine on the timer's (single) timeout.
class TimeoutAwaiter
{
public:
    TimeoutAwaiter(AppTimer *timer, milliseconds d)
        : m_timer(timer), m_delay(d) { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Connected before the timer starts, and for one emission only: resuming the same handle a
        // second time would be undefined behaviour.
        QObject::connect(
            m_timer, &AppTimer::timeout, m_timer, [waiter] { waiter.resume(); },
            Qt::SingleShotConnection);
        m_timer->start(m_delay);
    }
    void await_resume() const noexcept { }

private:
    AppTimer *m_timer;
    milliseconds m_delay;
};

std::atomic<Clock *> installedClock{nullptr};

} // namespace

Clock::~Clock()
{
    // A clock going away must not stay installed behind the caller's back.
    Clock *self = this;
    // Clears the slot only if it still holds this clock, so one installed later stays. A failed
    // exchange overwrites its first argument, hence the local copy.
    installedClock.compare_exchange_strong(self, nullptr);
}

system_clock::time_point Clock::now() const
{
    return time_point_cast<microseconds>(system_clock::now());
}

QDateTime Clock::nowDateTime() const
{
    const auto ms = duration_cast<milliseconds>(now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

qint64 Clock::monotonicMs() const
{
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

AppTimer *Clock::createTimer(QObject *parent)
{
    return new QtAppTimer(parent);
}

QCoro::Task<void> Clock::sleep(milliseconds d)
{
    // Without a parent the timer belongs to this coroutine, which has to dispose of it after the
    // wait.
    AppTimer *timer = createTimer(nullptr);
    timer->setSingleShot(true);
    co_await TimeoutAwaiter(timer, d);
    // Resumed from inside the timer's own timeout emission.
    timer->deleteLater();
}

Clock &Clock::instance()
{
    if (Clock *installed = installedClock.load())
        return *installed;
    static Clock real;
    return real;
}

void Clock::setInstance(Clock *clock)
{
    installedClock.store(clock);
}

void singleShot(milliseconds d, QObject *context, std::function<void()> fn)
{
    // As a child of the context the timer dies with it, and the pending call goes too.
    AppTimer *timer = Clock::instance().createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &AppTimer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(d);
}

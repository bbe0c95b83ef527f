/*
 * Simulates time for timers: nothing fires until advance() is called. Each timer registers itself
 * with its clock and stores its own due time and start sequence, which advance() compares to
 * choose the next one to fire. Wall time and monotonic time move together in advance(), while
 * setNow() changes wall time alone. Clock and timers may be destroyed in either order, because
 * each side detaches from the other.
 */
#include "platform/fake_clock.h"

#include <QTimeZone>

#include <algorithm>
#include <limits>

using namespace std::chrono;

class FakeTimer final : public AppTimer
{
public:
    FakeTimer(FakeClock *clock, QObject *parent)
        : AppTimer(parent), m_clock(clock)
    {
        m_clock->registerTimer(this);
    }

    ~FakeTimer() override
    {
        if (m_clock)
            m_clock->unregisterTimer(this);
    }

    void start(milliseconds interval) override
    {
        // A negative interval counts as zero, so a due time never lies before the moment of the
        // start.
        m_interval = std::max(interval, milliseconds{0});
        if (!m_clock)
            return; // the clock is gone: this timer can never fire
        m_active = true;
        m_due = m_clock->m_monotonicMs + m_interval.count();
        // A restart takes a new number too, which puts this timer behind others already waiting
        // for the same due time.
        m_sequence = m_clock->nextSequence();
    }

    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    bool isSingleShot() const override { return m_singleShot; }
    milliseconds interval() const override { return m_interval; }

    // Called by the clock when due: re-arms or deactivates first, as QTimer does, so the
    // timeout handler sees the same state it would in the running program.
    void fire()
    {
        if (m_singleShot) {
            m_active = false;
        } else {
            // A zero interval would otherwise fire forever within one advance().
            m_due += std::max<qint64>(m_interval.count(), 1);
            m_sequence = m_clock->nextSequence();
        }
        // Emitted last, with no member touched afterwards, so the handler may stop, restart or
        // delete this timer.
        Q_EMIT timeout();
    }

    FakeClock *m_clock;
    milliseconds m_interval{0};
    qint64 m_due = 0;
    quint64 m_sequence = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

namespace {
system_clock::time_point defaultStart()
{
    // 2024-01-01T00:00:00Z
    return system_clock::time_point{seconds{1704067200}};
}
} // namespace

FakeClock::FakeClock()
    : FakeClock(defaultStart()) { }

FakeClock::FakeClock(system_clock::time_point start)
    : m_wall(time_point_cast<microseconds>(start))
{
}

FakeClock::~FakeClock()
{
    // Timers belong to their QObject parent or creator and may outlive the clock; a null m_clock
    // keeps their destructor and start() from using it.
    for (FakeTimer *timer : std::as_const(m_timers)) {
        timer->m_clock = nullptr;
        timer->m_active = false;
    }
}

system_clock::time_point FakeClock::now() const
{
    return m_wall;
}

qint64 FakeClock::monotonicMs() const
{
    return m_monotonicMs;
}

AppTimer *FakeClock::createTimer(QObject *parent)
{
    return new FakeTimer(this, parent);
}

void FakeClock::setNow(system_clock::time_point t)
{
    m_wall = time_point_cast<microseconds>(t);
}

void FakeClock::setNow(const QDateTime &t)
{
    setNow(system_clock::time_point{milliseconds{t.toMSecsSinceEpoch()}});
}

void FakeClock::advance(milliseconds d)
{
    // A negative step counts as zero. advance(0) moves no time but still fires timers that are
    // already due, such as one started with a zero interval.
    const qint64 target = m_monotonicMs + std::max<qint64>(d.count(), 0);
    auto moveTo = [this](qint64 monotonic) {
        // Never moves backwards: a timeout handler may itself call advance() and carry the clock
        // past this call's target.
        if (monotonic <= m_monotonicMs)
            return;
        m_wall += milliseconds{monotonic - m_monotonicMs};
        m_monotonicMs = monotonic;
    };
    for (;;) {
        // Timers come and go while others fire, so look for the earliest one afresh each
        // time instead of iterating a snapshot.
        FakeTimer *next = nullptr;
        // With a repeating 100 ms timer and a single-shot of 150 ms, advance(250) fires at 100,
        // 150 and 200, then ends at 250 with the repeating timer due at 300.
        for (FakeTimer *timer : std::as_const(m_timers)) {
            if (!timer->m_active || timer->m_due > target)
                continue;
            if (!next || timer->m_due < next->m_due
                || (timer->m_due == next->m_due && timer->m_sequence < next->m_sequence)) {
                next = timer;
            }
        }
        if (!next)
            break;
        // Time moves before the timer fires, so a timer started in the handler counts from this
        // due time and can still fire within the same advance().
        moveTo(next->m_due);
        next->fire();
    }
    moveTo(target);
}

int FakeClock::pendingTimerCount() const
{
    return int(std::count_if(m_timers.cbegin(), m_timers.cend(),
                             [](const FakeTimer *t) { return t->m_active; }));
}

qint64 FakeClock::msUntilNextTimer() const
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (const FakeTimer *timer : m_timers) {
        if (timer->m_active)
            best = std::min(best, timer->m_due);
    }
    // The maximum value stands for "no active timer" and becomes -1; a timer that is due already
    // gives 0.
    return best == std::numeric_limits<qint64>::max() ? -1 : std::max<qint64>(best - m_monotonicMs, 0);
}

void FakeClock::registerTimer(FakeTimer *timer)
{
    m_timers.append(timer);
}

void FakeClock::unregisterTimer(FakeTimer *timer)
{
    m_timers.removeOne(timer);
}

#pragma once

#include "app_export.h"
#include "platform/clock.h"

#include <QList>
#include <QPointer>

class FakeTimer;

// A clock that moves only when told to. Timers created from it fire inside advance(),
// earliest first (ties in the order they were started), with now() and monotonicMs()
// set to each timer's due time while its timeout runs. Install with Clock::setInstance.
class APP_EXPORT FakeClock : public Clock
{
public:
    // Starts at 2024-01-01T00:00:00Z, monotonic time 0.
    FakeClock();
    explicit FakeClock(std::chrono::system_clock::time_point start);
    ~FakeClock() override;

    std::chrono::system_clock::time_point now() const override;
    qint64 monotonicMs() const override;
    AppTimer *createTimer(QObject *parent) override;

    // Sets wall time only (a clock change): monotonic time and timers are unaffected.
    void setNow(std::chrono::system_clock::time_point t);
    void setNow(const QDateTime &t);
    // Moves both clocks forward by `d`, firing every timer that falls due on the way,
    // including repeating timers several times and timers started by other timers.
    void advance(std::chrono::milliseconds d);
    // Timers currently running (started and not yet fired/stopped).
    int pendingTimerCount() const;
    // Milliseconds until the earliest running timer is due, or -1 when none is.
    qint64 msUntilNextTimer() const;

private:
    friend class FakeTimer;
    void registerTimer(FakeTimer *timer);
    void unregisterTimer(FakeTimer *timer);
    quint64 nextSequence() { return ++m_sequence; }

    std::chrono::system_clock::time_point m_wall;
    qint64 m_monotonicMs = 0;
    quint64 m_sequence = 0;
    QList<FakeTimer *> m_timers;
};

#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

// A timer whose time source is the current Clock: QTimer in the running program, a
// hand-driven fake in tests. Create timers through Clock::createTimer, never `new QTimer`,
// for anything a test must be able to fast-forward (time limits, polls, countdowns).
class APP_EXPORT AppTimer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppTimer() override;

    // (Re)starts with the given interval; a running timer restarts from now.
    // Negative intervals count as zero.
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual bool isSingleShot() const = 0;
    virtual std::chrono::milliseconds interval() const = 0;

Q_SIGNALS:
    void timeout();
};

// Wall time, monotonic time and timers. The base class is the real clock;
// FakeClock (fake_clock.h) replaces it in tests via setInstance.
class APP_EXPORT Clock
{
public:
    Clock() = default;
    virtual ~Clock();
    Q_DISABLE_COPY_MOVE(Clock)

    // UTC wall time, microsecond precision.
    virtual std::chrono::system_clock::time_point now() const;
    // The same instant as a UTC QDateTime (millisecond precision).
    QDateTime nowDateTime() const;
    // Milliseconds on a clock that never jumps; only differences are meaningful.
    virtual qint64 monotonicMs() const;
    // A stopped, repeating timer owned by `parent` (may be null: caller owns it).
    virtual AppTimer *createTimer(QObject *parent);

    // Resumes after `d` on this clock's timers.
    QCoro::Task<void> sleep(std::chrono::milliseconds d);

    static Clock &instance();
    // Installs a replacement (not owned); nullptr restores the real clock.
    static void setInstance(Clock *clock);
};

// Calls `fn` once after `d` on Clock::instance(), unless `context` is destroyed first.
// A null context means the call is bound to nothing and always happens.
APP_EXPORT void singleShot(std::chrono::milliseconds d, QObject *context, std::function<void()> fn);

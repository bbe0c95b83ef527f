#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

// Every figure that has a target is also printed as one line that scripts/bench reads:
//
//   BENCH <name> <figure> <unit> <goal> <limit>
//
// <name> is one word naming the figure in snake_case (the table shows the benchmark beside it);
// <figure> and <limit> are plain numbers; <unit> is one word ("ms", "MB", "%", "count", ...).
// <goal> says how the figure meets its limit: "target" (smaller is better, met below the limit),
// "atmost" (met at or below it) or "atleast" (larger is better, met at or above it).
//
// Where a figure had no target of its own, it takes the one of its kind: a page's first display
// (its reads over loopback included) 300 ms, a sheet or dialog opening 100 ms, an input's answer
// (keystroke, switch, drop, relayout) one frame, 16 ms, and a single turn that input may wait
// behind 50 ms.
enum class BenchGoal { below,
                       atMost,
                       atLeast };

inline void benchLine(const char *name, double figure, const char *unit, double limit, BenchGoal goal = BenchGoal::below)
{
    const char *word = goal == BenchGoal::below ? "target" : goal == BenchGoal::atMost ? "atmost"
                                                                                       : "atleast";
    std::printf("BENCH %s %.3f %s %s %g\n", name, figure, unit, word, limit);
    std::fflush(stdout);
}

// Runs events until `done` holds, blocking for the next event: QTest::qWaitFor naps 10 ms after
// every turn, which would count as the console's time, and a timed processEvents() spins, taking
// the core from the threads that do the work.
template<class Done>
bool benchUntil(Done done, int timeoutMs = 20000)
{
    QElapsedTimer guard;
    guard.start();
    // Wakes the wait now and then, so that the time limit holds when nothing else happens.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (guard.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

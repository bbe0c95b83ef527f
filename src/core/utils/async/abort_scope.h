#pragma once

#include "app_export.h"

#include <functional>
#include <memory>
#include <vector>

// The work one time limit guards, as a list of ways to stop it: an exchange registers how to
// abort its network reply in the scope that is current while it starts, and the limit calls
// abort() when it gives up, so nothing keeps reading for a caller that has gone.
// Single-threaded (the thread that owns the event loop).
class APP_EXPORT AbortScope
{
public:
    // Runs `stop` at abort(); at once when the scope was already aborted.
    void add(std::function<void()> stop);
    void abort();
    bool isAborted() const { return m_aborted; }

    // The scope new work registers in; null when none is entered.
    static std::shared_ptr<AbortScope> current();

    // Makes `scope` current until the end of the block, then restores the one before.
    class APP_EXPORT Enter
    {
    public:
        explicit Enter(std::shared_ptr<AbortScope> scope);
        ~Enter();
        Enter(const Enter &) = delete;
        Enter &operator=(const Enter &) = delete;

    private:
        std::shared_ptr<AbortScope> m_previous;
    };

    // Hand-over from a starting task to the limit set on it in the same statement: the task
    // offers its scope as it starts, the limit takes it. Taking clears it.
    static void offer(std::shared_ptr<AbortScope> scope);
    static std::shared_ptr<AbortScope> takeOffered();

private:
    std::vector<std::function<void()>> m_stops;
    bool m_aborted = false;
};

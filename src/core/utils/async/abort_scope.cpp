/*
 * Keeps stop callbacks that abort() runs at most once, plus two separate thread-local slots, one
 * for the current scope and one for an offered scope. Enter swaps the current slot and puts the
 * old value back, so nested Enter objects must end in reverse order of creation.
 */
#include "utils/async/abort_scope.h"

#include <utility>

namespace {

std::shared_ptr<AbortScope> &currentSlot()
{
    thread_local std::shared_ptr<AbortScope> scope;
    return scope;
}

std::shared_ptr<AbortScope> &offeredSlot()
{
    thread_local std::shared_ptr<AbortScope> scope;
    return scope;
}

} // namespace

void AbortScope::add(std::function<void()> stop)
{
    if (m_aborted) {
        stop();
        return;
    }
    m_stops.push_back(std::move(stop));
}

void AbortScope::abort()
{
    if (m_aborted)
        return;
    // Set before the stops run, so a stop that calls abort() again returns at once and one that
    // calls add() has its callback run immediately.
    m_aborted = true;
    // A stop may start other work; it runs on a list of its own.
    const std::vector<std::function<void()>> stops = std::move(m_stops);
    m_stops.clear();
    for (const auto &stop : stops)
        stop();
}

std::shared_ptr<AbortScope> AbortScope::current()
{
    return currentSlot();
}

AbortScope::Enter::Enter(std::shared_ptr<AbortScope> scope)
    : m_previous(std::exchange(currentSlot(), std::move(scope)))
{
}

AbortScope::Enter::~Enter()
{
    currentSlot() = std::move(m_previous);
}

void AbortScope::offer(std::shared_ptr<AbortScope> scope)
{
    offeredSlot() = std::move(scope);
}

std::shared_ptr<AbortScope> AbortScope::takeOffered()
{
    return std::exchange(offeredSlot(), nullptr);
}

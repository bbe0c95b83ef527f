/*
 * Folds two inputs, Qt's application state and the window's minimised flag, into one state and
 * signals its changes. The inputs are stored apart and update() combines them after each report,
 * so they may arrive in any order, and setState() drops a repeat.
 */
#include "platform/app_lifecycle.h"

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle lifecycle;
    return lifecycle;
}

void AppLifecycle::setState(State state)
{
    if (state == m_state)
        return;
    const State previous = m_state;
    m_state = state;
    // The new state is already stored, so a slot that reads state() sees it; stateChanged goes out
    // before resumed.
    Q_EMIT stateChanged(state, previous);
    if (previous == State::paused && state != State::paused)
        Q_EMIT resumed();
}

void AppLifecycle::applyApplicationState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        m_applicationState = State::resumed;
        break;
    case Qt::ApplicationInactive:
        m_applicationState = State::inactive;
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        m_applicationState = State::paused;
        break;
    }
    update();
}

void AppLifecycle::setMinimised(bool minimised)
{
    m_minimised = minimised;
    update();
}

void AppLifecycle::update()
{
    // Minimised outranks Qt's report, which stays stored: Active while minimised gives paused, and
    // restoring the window gives resumed.
    if (m_minimised)
        setState(State::paused);
    else if (m_applicationState != State::unknown)
        setState(m_applicationState);
    else if (m_state == State::paused)
        setState(State::resumed); // restored from minimised before Qt said anything
}

void AppLifecycle::resetForTesting()
{
    m_state = State::unknown;
    m_applicationState = State::unknown;
    m_minimised = false;
}

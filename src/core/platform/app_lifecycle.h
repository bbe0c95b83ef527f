#pragma once

#include "app_export.h"

#include <QObject>

#include <Qt>

// Whether the console is in front of the user. Qt reports Inactive for a mere loss of focus on
// X11 and Wayland, so inactive still counts as foreground; Hidden, Suspended and a minimised
// window are paused. The shell feeds it from QGuiApplication and its window; tests set the state.
class APP_EXPORT AppLifecycle : public QObject
{
    Q_OBJECT
public:
    enum class State { unknown,
                       resumed,
                       inactive,
                       paused };
    Q_ENUM(State)

    static AppLifecycle &instance();

    State state() const { return m_state; }
    // Nothing reported yet, resumed or inactive.
    bool isForeground() const { return m_state != State::paused; }

    // Sets the state; a different one is announced (and a return from paused is a resume).
    void setState(State state);
    // The shell's inputs: the application's state and whether its window is minimised.
    void applyApplicationState(Qt::ApplicationState state);
    void setMinimised(bool minimised);

    // Back to unknown, not minimised, without announcing anything.
    void resetForTesting();

Q_SIGNALS:
    void stateChanged(AppLifecycle::State state, AppLifecycle::State previous);
    // Back in the foreground after being paused; the first activation is not a resume.
    void resumed();

private:
    AppLifecycle() = default;
    void update();

    State m_state = State::unknown;
    State m_applicationState = State::unknown;
    bool m_minimised = false;
};

#pragma once

// Kit: the "queue a redraw on the next turn, once" flag-and-timer block that pages repeated
// around their rebuild.

#include "app_export.h"

#include <functional>

class QObject;

// Runs `run` once on the next turn of the event loop however often it is asked before then:
// the click or signal that asks may still be running inside the widgets `run` replaces. Owned
// by `owner` (a member of it): nothing runs once the owner is gone.
class APP_EXPORT KitNextTurn
{
public:
    KitNextTurn(QObject *owner, std::function<void()> run);
    KitNextTurn(const KitNextTurn &) = delete;
    KitNextTurn &operator=(const KitNextTurn &) = delete;

    void request();
    bool pending() const { return m_pending; }

private:
    QObject *m_owner;
    std::function<void()> m_run;
    bool m_pending = false;
};

/*
 * Merges requests through a flag cleared before the callback, so a request made inside it queues
 * another turn.
 */
#include "widgets/kit/kit_next_turn.h"

#include <QTimer>

KitNextTurn::KitNextTurn(QObject *owner, std::function<void()> run)
    : m_owner(owner), m_run(std::move(run))
{
}

void KitNextTurn::request()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, m_owner, [this] {
        m_pending = false;
        m_run();
    });
}

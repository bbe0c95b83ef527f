/*
 * Creates the page's refresh timer and, on stop(), cuts the held connections and halts the timer
 * if it still exists.
 */
#include "screen_models/page_polling.h"

#include "platform/clock.h"

#include <QObject>

AppTimer *PagePolling::createTimer(QObject *owner)
{
    m_timer = Clock::instance().createTimer(owner);
    return m_timer;
}

void PagePolling::stop()
{
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        QObject::disconnect(c);
    m_connections.clear();
    if (m_timer)
        m_timer->stop();
}

#pragma once

#include "app_export.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

class AppTimer;
class QObject;

// What a polling page listens to (its refresh timer and the app events that reload it) is
// let go of in one call when the page closes, so no late tick or event starts a load for a
// page that is gone.
class APP_EXPORT PagePolling
{
public:
    // A stopped, repeating timer owned by `owner` that stop() will halt.
    AppTimer *createTimer(QObject *owner);
    // Keeps `connection` until stop() cuts it.
    void hold(const QMetaObject::Connection &connection) { m_connections << connection; }
    // Cuts every held connection and stops the timer; calling it again does nothing more.
    void stop();

private:
    QList<QMetaObject::Connection> m_connections;
    QPointer<AppTimer> m_timer;
};

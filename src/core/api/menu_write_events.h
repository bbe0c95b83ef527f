#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QObject>

#include <utility>

// Raised once a menu write through the REST client has succeeded. The client tells nobody in
// particular; the menu catalog's refresh service listens and turns it into its change signal.
class APP_EXPORT MenuWriteEvents : public QObject
{
    Q_OBJECT
public:
    static MenuWriteEvents &instance();

    void written() { Q_EMIT menuWritten(); }

Q_SIGNALS:
    void menuWritten();

private:
    MenuWriteEvents() = default;
};

// The one shape of a menu write in the handlers: the write's own answer, raised as written
// only once it has succeeded (a failure announces nothing).
template<typename T>
QCoro::Task<T> announcedMenuWrite(QCoro::Task<T> write)
{
    T result = co_await std::move(write);
    MenuWriteEvents::instance().written();
    co_return result;
}

inline QCoro::Task<void> announcedMenuWrite(QCoro::Task<void> write)
{
    co_await std::move(write);
    MenuWriteEvents::instance().written();
}

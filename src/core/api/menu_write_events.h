#pragma once

#include "app_export.h"

#include <QObject>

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

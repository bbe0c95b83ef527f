#pragma once

#include "app_export.h"

#include <QObject>
#include <QString>

// How code below the widgets asks for a page to be shown (a desktop notification's click
// opening the live orders): the root navigator answers by pushing the named route and
// bringing its window to the front. Nothing happens while no root navigator is attached.
class APP_EXPORT PageRequests : public QObject
{
    Q_OBJECT
public:
    static PageRequests &instance();

    void open(const QString &routeName) { Q_EMIT openRequested(routeName); }

Q_SIGNALS:
    void openRequested(const QString &routeName);

private:
    PageRequests() = default;
};

#pragma once

#include "app_export.h"

#include <QVariant>

class AppRoute;
class QWidget;

// Kit: the page leaving its own route, which pages wrote out as "pop it when it is on top,
// else take it out from below".

// Takes `route` off its navigator with `result`, on top or not.
APP_EXPORT void kitLeaveRoute(AppRoute *route, const QVariant &result);

// The same for the route `page` stands on, once: `closed` is set by the first call, and nothing
// happens later, nor when the page is on no route or its route is already going. True when it
// left.
APP_EXPORT bool kitLeaveOwnRoute(QWidget *page, bool &closed, const QVariant &result);

/*
 * Pops a route that is current and removes one that is not, handing over the result either way.
 */
#include "widgets/kit/kit_leave_route.h"

#include "navigation/app_navigator.h"

void kitLeaveRoute(AppRoute *route, const QVariant &result)
{
    AppNavigator *navigator = route->navigator();
    if (route->isCurrent())
        navigator->pop(result);
    else
        navigator->removeRoute(route, result);
}

bool kitLeaveOwnRoute(QWidget *page, bool &closed, const QVariant &result)
{
    AppRoute *route = AppRoute::of(page);
    if (closed || !route || route->isFinished())
        return false;
    // Set before leaving, so a call made during the exit returns false.
    closed = true;
    kitLeaveRoute(route, result);
    return true;
}

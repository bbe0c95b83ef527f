#pragma once

#include "app_export.h"
#include "models/drawer_dest.h"

#include <QCoroTask>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// How pages move between the console's top-level destinations, push detail pages and sign
// out. One process-wide guard keeps a second navigation from starting within 500 ms of the
// last accepted one, so a double click or two quick taps on different pages open one page.
class APP_EXPORT AppNav
{
public:
    static constexpr std::chrono::milliseconds guardWindow{500};

    // Drawer tap: ignored while the guard is busy; the current destination only closes the
    // slide-in drawer; a refused destination shows the no-access message; any other opens its
    // route above the navigator's bottom page, replacing everything else.
    static void onDrawerSelect(QWidget *context, DrawerDest chosen, DrawerDest current);

    // Pushes `page` on the navigator of `context` with the page transition and yields the value
    // it is popped with; nothing when the guard ignored the push (the page is then deleted).
    static QCoro::Task<std::optional<QVariant>> pushWithTransition(QWidget *context, QWidget *page);

    // Signs out from a page and shows the login screen as the only page.
    static QCoro::Task<void> handleLogout(QWidget *context);

    // Runs `action` unless the guard is busy; answers whether it ran. Accepting an action drops
    // the keyboard focus and (re)starts the 500 ms after which the guard is free again. An
    // action that throws frees the guard at once and passes the error on.
    static bool guarded(const std::function<void()> &action);
    static bool isBusy();

    // Closes the slide-in drawer of the nearest page frame when it is open.
    static void closeDrawerIfOpen(QWidget *context);

    // "You don't have access to <identifier>."
    static QString noAccessMessage(DrawerDest dest);

    static void resetForTesting();
};

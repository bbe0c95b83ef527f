#include "screens/dispatch_screen.h"

DispatchScreen::DispatchScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Dispatch"), DrawerDest::dispatch, parent)
{
    setObjectName(QStringLiteral("dispatch-screen"));
}

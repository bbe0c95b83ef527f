#include "screens/dispatch_screen.h"

DispatchScreen::DispatchScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("Dispatch"), parent)
{
    setObjectName(QStringLiteral("dispatch-screen"));
}

#include "main.h"

#include "app/tolvane_admin_app.h"

#include <QtGlobal>

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The library prints nothing: debug and informational lines are dropped; warnings and
// worse still reach the previous handler.
void quietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

QWidget *appMain(QWidget *parent)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        g_previousHandler = qInstallMessageHandler(quietMessageHandler);
    }
    return new TolvaneAdminApp(parent);
}

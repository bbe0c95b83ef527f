#include "main.h"

#include "app/tolvane_admin_app.h"
#include "platform/diagnostic_log.h"
#include "widgets/qt_print_backend.h"

#include <QtGlobal>

namespace {
QtMessageHandler g_previousHandler = nullptr;

// The console prints nothing: debug, informational and warning lines are dropped (a debug
// build keeps its warnings, for the developer); critical and fatal ones still reach the
// previous handler. The diagnostic log keeps warnings and worse either way.
void quietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    DiagnosticLog::instance().write(type, context.category, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
#ifdef QT_NO_DEBUG
    if (type == QtWarningMsg)
        return;
#endif
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

QWidget *appMain(QWidget *parent)
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        DiagnosticLog::instance().open(DiagnosticLog::defaultFolder());
        g_previousHandler = qInstallMessageHandler(quietMessageHandler);
        static QtPrintBackend printing;
        PrintBackend::setInstance(&printing);
    }
    return new TolvaneAdminApp(parent);
}

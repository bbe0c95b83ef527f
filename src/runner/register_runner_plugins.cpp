#include "register_runner_plugins.h"

#include "engine/plugin_registry.h"

#include <QString>

void registerRunnerPlugins(PluginRegistry &registry)
{
    // The library's own platform layers attach their adapters to these registrars as
    // they arrive; device information and cloud app attestation are never called by
    // the library, crash reporting and push messaging stay inactive on the desktop.
    static const char16_t *const plugins[] = {
        u"AudioPlayback",
        u"ConnectivityStatus",
        u"DeviceInformation",
        u"FilePicker",
        u"CloudAppAttestation",
        u"CloudCore",
        u"CrashReporting",
        u"PushMessaging",
        u"WebView",
        u"DesktopNotifications",
        u"AppVersionInfo",
        u"DirectoryLookup",
        u"Printing",
        u"PreferencesStore",
        u"SqliteDatabase",
        u"UrlLauncher",
    };
    for (const char16_t *name : plugins)
        registry.registrarForPlugin(QString::fromUtf16(name));
}

/*
 * Creates registrars on demand, one for each plug-in name, and keeps them in the order of first
 * request; all get the registry's messenger.
 */
#include "plugin_registry.h"

#include "binary_messenger.h"

PluginRegistrar::PluginRegistrar(QString pluginName, BinaryMessenger *messenger)
    : m_pluginName(std::move(pluginName)), m_messenger(messenger)
{
}

PluginRegistry::PluginRegistry(BinaryMessenger *messenger)
    : m_messenger(messenger) { }

PluginRegistry::~PluginRegistry() = default;

PluginRegistrar *PluginRegistry::registrarForPlugin(const QString &pluginName)
{
    for (const auto &registrar : m_registrars) {
        if (registrar->pluginName() == pluginName)
            return registrar.get();
    }
    // Held by unique_ptr so that registrar pointers handed out earlier stay valid when the vector
    // grows. The registry owns them, so they end with it.
    m_registrars.push_back(std::make_unique<PluginRegistrar>(pluginName, m_messenger));
    return m_registrars.back().get();
}

QStringList PluginRegistry::registeredPlugins() const
{
    QStringList names;
    for (const auto &registrar : m_registrars)
        names << registrar->pluginName();
    return names;
}

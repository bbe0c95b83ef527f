#pragma once

#include "binary_messenger.h"
#include "engine_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// What one plug-in gets to attach itself to the engine: its name and the messenger on
// which it opens its channels.
class KORVELIN_ENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(QString pluginName, BinaryMessenger *messenger);

    const QString &pluginName() const { return m_pluginName; }
    BinaryMessenger *messenger() const { return m_messenger; }

private:
    QString m_pluginName;
    QPointer<BinaryMessenger> m_messenger;
};

// Hands out one registrar per plug-in name and remembers the order in which plug-ins
// first asked for one; asking again for a known name returns the same registrar.
class KORVELIN_ENGINE_EXPORT PluginRegistry
{
public:
    explicit PluginRegistry(BinaryMessenger *messenger);
    ~PluginRegistry();
    PluginRegistry(const PluginRegistry &) = delete;
    PluginRegistry &operator=(const PluginRegistry &) = delete;

    PluginRegistrar *registrarForPlugin(const QString &pluginName);
    QStringList registeredPlugins() const;

private:
    QPointer<BinaryMessenger> m_messenger;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

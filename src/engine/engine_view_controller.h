#pragma once

#include "engine_export.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class BinaryMessenger;
class PluginRegistry;

// Hosts the application library: owns the messenger and the plug-in registry, makes
// the messenger the running engine's (Engine::messenger()) and then runs the library's
// entry point, whose root view fills this widget.
class KORVELIN_ENGINE_EXPORT EngineViewController : public QWidget
{
    Q_OBJECT
public:
    using EntryPoint = QWidget *(*)(QWidget *parent);

    explicit EngineViewController(EntryPoint entryPoint, QWidget *parent = nullptr);
    ~EngineViewController() override;

    BinaryMessenger *messenger() const { return m_messenger; }
    PluginRegistry &pluginRegistry() const { return *m_registry; }
    QWidget *rootView() const { return m_rootView; }

private:
    BinaryMessenger *m_messenger;
    std::unique_ptr<PluginRegistry> m_registry;
    QPointer<QWidget> m_rootView;
};

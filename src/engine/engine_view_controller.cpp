/*
 * Sets up the engine inside a widget: the messenger and registry are created first, the messenger
 * is published, and then the entry point builds the root view that fills the layout. The
 * destructor withdraws the messenger.
 */
#include "engine_view_controller.h"

#include "binary_messenger.h"
#include "engine.h"
#include "plugin_registry.h"

#include <QVBoxLayout>

EngineViewController::EngineViewController(EntryPoint entryPoint, QWidget *parent)
    : QWidget(parent),
      m_messenger(new BinaryMessenger(this)),
      m_registry(std::make_unique<PluginRegistry>(m_messenger))
{
    setObjectName(QStringLiteral("engineViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The library may open channels while it builds its root view.
    Engine::setMessenger(m_messenger);
    if (entryPoint) {
        m_rootView = entryPoint(this);
        if (m_rootView)
            layout->addWidget(m_rootView);
    }
}

EngineViewController::~EngineViewController()
{
    // Another messenger may have been installed since, and clearing that one would cut off its
    // users.
    if (Engine::messenger() == m_messenger)
        Engine::setMessenger(nullptr);
}

/*
 * Keeps one process-wide pointer to the current messenger, which Engine's functions read and
 * replace.
 */
#include "engine.h"

#include "binary_messenger.h"

#include <QPointer>

namespace {
QPointer<BinaryMessenger> &currentMessenger()
{
    // QPointer turns null when the messenger is destroyed, so readers do not get a dangling
    // pointer.
    static QPointer<BinaryMessenger> messenger;
    return messenger;
}
} // namespace

BinaryMessenger *Engine::messenger()
{
    return currentMessenger();
}

void Engine::setMessenger(BinaryMessenger *messenger)
{
    currentMessenger() = messenger;
}

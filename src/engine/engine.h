#pragma once

#include "engine_export.h"

class BinaryMessenger;

// The application library reaches the runner only through channels on the running
// engine's messenger; this is how it finds that messenger without knowing the runner.
namespace Engine {

// The messenger of the engine that is running, or nullptr before one started and
// after it stopped.
KORVELIN_ENGINE_EXPORT BinaryMessenger *messenger();

// Set by EngineViewController; tests of library code install their own messenger.
KORVELIN_ENGINE_EXPORT void setMessenger(BinaryMessenger *messenger);

} // namespace Engine

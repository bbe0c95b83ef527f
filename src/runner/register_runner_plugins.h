#pragma once

class PluginRegistry;

// Registers the platform layers the application library talks to, in their fixed
// order; the order is part of the contract with the library.
void registerRunnerPlugins(PluginRegistry &registry);

#pragma once

#include "engine/engine.h"

namespace veyra::host {

// Registers the eleven native plugins with the engine, in a fixed order: file dialogs,
// geolocation, audio playback, permission queries, audio recording, screen information, tray,
// URL launching, video playback, web view, window management. Each implementation is parented to
// the engine's view and lives as long as it does.
void registerPlugins(engine::Engine &engine);

} // namespace veyra::host

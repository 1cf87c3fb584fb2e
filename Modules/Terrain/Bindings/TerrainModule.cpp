// The terrain module's registration. The classes register through their own class records and the
// terrain manager is made and taken back by the terrain library's wiring row; the module adds the
// script calls and frees its class cache at clean-up.
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

DEFINE_ENGINE_MODULE(Terrain, RegisterTerrainInternalCalls, nullptr, FreeTerrainScriptingClasses)

// The tilemap module's registration. Its classes register through their own records; the script
// calls of tilemaps join the internal-call stage with their bindings.
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterTilemapInternalCalls() {}
void StartTilemapModule() {}
void ShutdownTilemapModule() {}
} // namespace

DEFINE_ENGINE_MODULE(Tilemap, RegisterTilemapInternalCalls, StartTilemapModule, ShutdownTilemapModule)

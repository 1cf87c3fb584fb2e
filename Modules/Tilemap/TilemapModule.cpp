// The tilemap module's registration. Its classes register through their own records; the script
// calls of tilemaps are registered at the internal-call stage, and after engine initialisation the
// tile calls go to the scripts through the scripting runtime.
#include "Modules/Tilemap/Scripting/TileScriptHostMono.h"
#include "Modules/Tilemap/Scripting/TilemapBindings.h"
#include "Modules/Tilemap/Scripting/TilemapScriptingClasses.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Runtime/Core/Modules/EngineModules.h"

namespace
{
void RegisterTilemapInternalCalls() { RegisterTilemapBindings(); }
void StartTilemapModule() { SetTileScriptHost(&GetMonoTileScriptHost()); }
void ShutdownTilemapModule()
{
    SetTileScriptHost(nullptr);
    ClearTilemapScriptingClasses();
}
} // namespace

DEFINE_ENGINE_MODULE(Tilemap, RegisterTilemapInternalCalls, StartTilemapModule, ShutdownTilemapModule)

#pragma once
// What the GI inputs ask of terrains, which live in the terrain module above this library: asked
// through the module's interface, or of the interface's own answers (no object is a terrain, no
// material, no mesh) while the module does not run.
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"

inline const TerrainModuleInterface& GetGITerrainQueries()
{
    return ModuleOrNullObject(GetTerrainInterface());
}

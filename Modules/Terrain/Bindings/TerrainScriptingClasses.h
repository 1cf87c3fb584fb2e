#pragma once
// The terrain module's managed classes and the conversions of the texture layer prototypes
// between their managed class objects and the splat database's records.
#include "Modules/Terrain/Data/DetailDatabase.h"
#include "Modules/Terrain/Data/SplatDatabase.h"
#include "Modules/Terrain/Data/TreeDatabase.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

enum TerrainScriptingClassIndex : int32_t
{
    kTerrainClassDetailPrototype,
    kTerrainClassSplatPrototype,
    kTerrainClassTerrain,
    kTerrainClassTreeInstance,
    kTerrainClassTreePrototype,
    kTerrainClassCount,
};

ScriptingClassPtr GetTerrainScriptingClass(TerrainScriptingClassIndex index);

ScriptingArrayPtr SplatPrototypesToScript(const dynamic_array<SplatPrototype>& prototypes);
// A null array or element raises NullReferenceException before anything is converted, so the
// caller's prototypes stay as they were.
void SplatPrototypesFromScript(ScriptingArrayPtr values, dynamic_array<SplatPrototype>& out);

// Tree prototypes: {prefab, bend factor}; the same null checks as the texture layers.
ScriptingArrayPtr TreePrototypesToScript(const dynamic_array<TreePrototype>& prototypes);
void TreePrototypesFromScript(ScriptingArrayPtr values, dynamic_array<TreePrototype>& out);

// Detail prototypes: the stored fields only; the geometry is made again when they are refreshed.
ScriptingArrayPtr DetailPrototypesToScript(const dynamic_array<DetailPrototype>& prototypes);
void DetailPrototypesFromScript(ScriptingArrayPtr values, dynamic_array<DetailPrototype>& out);

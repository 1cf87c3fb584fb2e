#pragma once
// The managed classes the tilemap module calls into, looked up once per scripting domain: built on
// first use, rebuilt after every domain load and freed before every unload, so that no handle
// outlives its domain. The shared ITilemap object lives here too, held through a strong GC handle
// that goes with the domain. Main thread only.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

extern const char kTilemapModuleAssembly[];

// Byte offsets of a managed value type's fields inside its data (object header left out).
struct ScriptTileDataLayout
{
    int32_t sprite, color, transform, gameObject, flags, colliderType;
};

struct ScriptTileAnimationDataLayout
{
    int32_t animatedSprites, animationSpeed, animationStartTime;
};

struct TilemapScriptingClasses
{
    ScriptingClassPtr iTilemap;
    ScriptingClassPtr tile;
    ScriptingClassPtr tileAnimationData;
    ScriptingClassPtr tileBase;
    ScriptingClassPtr tileData;
    // Every class and field the calls need was found; otherwise they answer as for a tile that
    // overrides nothing.
    bool complete;
    ScriptingFieldPtr iTilemapTarget;
    ScriptTileDataLayout tileDataLayout;
    ScriptTileAnimationDataLayout animationLayout;
    ScriptingGCHandle iTilemapHandle;
};

TilemapScriptingClasses& GetTilemapScriptingClasses();
// Frees the cache (releasing the ITilemap handle); the next use builds it again.
void ClearTilemapScriptingClasses();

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

// The four tile methods of one tile class, looked up on first use (none found: null).
enum TileScriptMethod : int32_t
{
    kTileScriptRefreshTile = 0,
    kTileScriptGetTileData = 1,
    kTileScriptStartUp = 2,
    kTileScriptGetTileAnimationData = 3,
    kTileScriptMethodCount = 4,
};

struct TileClassMethods
{
    ScriptingClassPtr klass;
    ScriptingMethodPtr methods[kTileScriptMethodCount];
    uint32_t lookedUp;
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
    // The methods of the tile classes met last, reused in turn: a lookup by name on every call
    // would cost more than the call.
    static const int kTileClassSlots = 8;
    TileClassMethods tileClasses[kTileClassSlots];
    int nextTileClassSlot;
};

// The method of the tile class (searched up to, not including, TileBase except for RefreshTile).
ScriptingMethodPtr FindTileScriptMethod(ScriptingClassPtr tileClass, TileScriptMethod method);

TilemapScriptingClasses& GetTilemapScriptingClasses();
// Frees the cache (releasing the ITilemap handle); the next use builds it again.
void ClearTilemapScriptingClasses();

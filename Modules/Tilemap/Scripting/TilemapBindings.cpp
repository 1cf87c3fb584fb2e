// The script calls of tilemaps: each finds the tilemap behind the managed object (a null or
// destroyed one raises the script's NullReferenceException), converts cells, tile assets, colours
// and matrices into the engine's forms, calls the store, the component or editing, and converts
// the result back. The two array setters copy their arrays first and raise only after releasing
// the copies, since a raise unwinds past native frames without running their destructors.
#include "Modules/Tilemap/Scripting/TilemapBindings.h"

#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Internal/TilemapInternal.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// BoundSelf raises when there is no live tilemap, and that raise skips native destructors, so Map
// must run before a function creates any local that owns memory.
Tilemap& Map(ScriptingObjectPtr self) { return BoundSelf<Tilemap>(self); }

// Id 0 stands for no asset both ways: null becomes 0 here, and Wrap turns 0 back into null.
InstanceID AssetID(ScriptingObjectPtr asset) { return asset != nullptr ? GetInstanceIDFromScriptingObject(asset) : 0; }

ScriptingObjectPtr Wrap(InstanceID id) { return id != 0 ? InstanceIDToScriptingObject(id) : nullptr; }

// The entries a script counts as used tiles: counted, naming an object that exists.
template<class Visit>
int32_t VisitUsedTiles(const Tilemap& tilemap, Visit visit)
{
    // Example: of three entries with reference counts 2, 0 and 1, where the third names a
    // destroyed asset, only the first is visited and the result is 1.
    int32_t count = 0;
    for (const auto& entry : tilemap.GetTileAssetArray())
    {
        if (entry.m_RefCount == 0 || !tilemapinternal::Resolves(entry.m_Data.id))
            continue;
        // The visitor is asked before the count grows, so an entry it refuses ends the walk and is
        // not counted.
        if (!visit(entry.m_Data.id))
            break;
        ++count;
    }
    return count;
}

// The tile assets of a managed array as ids; false (with the mismatch error) for a length that
// is no count.
bool CopyAssetIDs(ScriptingArrayPtr assets, dynamic_array<InstanceID>& ids)
{
    // The error text is left to the callers, which word it for their own case. A length of 0
    // succeeds with an empty list.
    const int32_t length = GetScriptingArrayLength(assets);
    if (length < 0)
        return false;
    ids.resize_uninitialized(size_t(length));
    for (int32_t i = 0; i < length; ++i)
        ids[i] = AssetID(GetScriptingArrayObjectElement(assets, i));
    return true;
}

ScriptingObjectPtr Tilemap_get_layoutGrid(ScriptingObjectPtr self) { return Wrap(Map(self).GetLayoutGrid()); }
// Struct values cross the script boundary by pointer, scalars and objects by value. If Map raises,
// nothing has been written to *out.
void Tilemap_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out) { *out = Map(self).GetLocalBounds(); }
float Tilemap_get_animationFrameRate(ScriptingObjectPtr self) { return Map(self).GetAnimationFrameRate(); }
void Tilemap_set_animationFrameRate(ScriptingObjectPtr self, float value) { Map(self).SetAnimationFrameRate(value); }
void Tilemap_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out) { *out = Map(self).GetColor(); }
void Tilemap_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value) { Map(self).SetColor(*value); }
void Tilemap_INTERNAL_get_origin(ScriptingObjectPtr self, Vector3Int* out) { *out = Map(self).GetOrigin(); }
void Tilemap_INTERNAL_set_origin(ScriptingObjectPtr self, const Vector3Int* value) { Map(self).SetOrigin(*value); }
void Tilemap_INTERNAL_get_size(ScriptingObjectPtr self, Vector3Int* out) { *out = Map(self).GetSize(); }
void Tilemap_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3Int* value) { Map(self).SetSize(*value); }
void Tilemap_INTERNAL_get_tileAnchor(ScriptingObjectPtr self, Vector3f* out) { *out = Map(self).GetTileAnchor(); }
void Tilemap_INTERNAL_set_tileAnchor(ScriptingObjectPtr self, const Vector3f* value) { Map(self).SetTileAnchor(*value); }
int32_t Tilemap_get_orientation(ScriptingObjectPtr self) { return Map(self).GetOrientation(); }
// This layer passes numbers on as they come, so any range rule has to live in the component's
// setter.
void Tilemap_set_orientation(ScriptingObjectPtr self, int32_t value) { Map(self).SetOrientation(value); }
void Tilemap_INTERNAL_get_orientationMatrix(ScriptingObjectPtr self, Matrix4x4f* out) { *out = Map(self).GetOrientationMatrix(); }
void Tilemap_INTERNAL_set_orientationMatrix(ScriptingObjectPtr self, const Matrix4x4f* value) { Map(self).SetOrientationMatrix(*value); }
ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetTileAsset(ScriptingObjectPtr self, const Vector3Int* cell) { return Wrap(Map(self).GetTileAsset(*cell)); }
void Tilemap_INTERNAL_CALL_SetTileAsset(ScriptingObjectPtr self, const Vector3Int* cell, ScriptingObjectPtr asset) { Map(self).SetTileAsset(*cell, AssetID(asset)); }

void Tilemap_SetTileAssets(ScriptingObjectPtr self, ScriptingArrayPtr cells, ScriptingArrayPtr assets)
{
    // Declared outside the inner block so that it outlives the two arrays: their destructors run
    // at the block's closing brace, before RaisePending can unwind.
    PendingScriptingException pending;
    {
        const int32_t cellCount = GetScriptingArrayLength(cells);
        const int32_t assetCount = GetScriptingArrayLength(assets);
        // The second test is needed because two arrays without a usable length can agree, as -1
        // and -1 do. Past this point CopyAssetIDs cannot fail, so its answer is dropped below.
        if (cellCount != assetCount || cellCount < 0)
        {
            // A mismatch is logged and not raised, and it is found before self is looked at, so 3
            // positions with 2 tiles on a destroyed tilemap give only this message.
            ErrorString("Number of positions and number of tiles do not match.");
            return;
        }
        dynamic_array<Vector3Int> positions(kMemTempAlloc);
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        positions.resize_uninitialized(size_t(cellCount));
        // Elements are read as raw memory with a stride of sizeof(Vector3Int), so the managed
        // struct must have the same layout as the engine's.
        for (int32_t i = 0; i < cellCount; ++i)
            positions[i] = *static_cast<const Vector3Int*>(GetScriptingArrayElementPtr(cells, i, int32_t(sizeof(Vector3Int))));
        (void)CopyAssetIDs(assets, ids);
        // Unlike Map, this records a missing tilemap in pending and gives null, which lets the
        // arrays be freed first.
        if (Tilemap* tilemap = ResolveReceiverAs<Tilemap>(self, pending))
            tilemap->SetTileAssets(positions.data(), positions.size(), ids.data(), ids.size());
    }
    // Reached on success too, where nothing is pending. It stays the last statement, since code
    // after a raise would not run.
    RaisePending(pending);
}

void Tilemap_INTERNAL_CALL_SetTileAssetsBlock(ScriptingObjectPtr self, const Vector3Int* start, const Vector3Int* size, ScriptingArrayPtr assets)
{
    PendingScriptingException pending;
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        // Only an array without a usable length stops here. The id count is not compared with the
        // block: 5 ids for a 2 by 3 by 1 block go on to SetTileAssetsBlock, which receives
        // ids.size() along with the size.
        if (!CopyAssetIDs(assets, ids))
        {
            ErrorString("Number of tiles passed in does not match block dimensions.");
            return;
        }
        if (Tilemap* tilemap = ResolveReceiverAs<Tilemap>(self, pending))
            tilemap->SetTileAssetsBlock(*start, *size, ids.data(), ids.size());
    }
    RaisePending(pending);
}

ScriptingArrayPtr Tilemap_INTERNAL_CALL_GetTileAssetsBlock(ScriptingObjectPtr self, const Vector3Int* start, const Vector3Int* size)
{
    // Map is evaluated before ids exists, so a raise for a missing tilemap leaves no array behind.
    const dynamic_array<InstanceID> ids = Map(self).GetTileAssetsBlock(*start, *size);
    ScriptingArrayPtr result = CreateScriptingArray(GetScriptingClassForType(Object::GetTypeStatic()), int32_t(sizeof(void*)), int32_t(ids.size()));
    // A failed creation skips the loop and returns null. Otherwise element i stands for ids[i],
    // and a cell without an asset (id 0) becomes null.
    for (size_t i = 0; result != nullptr && i < ids.size(); ++i)
        SetScriptingArrayObjectElement(result, int32_t(i), Wrap(ids[i]));
    return result;
}

// Asks whether the asset still exists and not just whether the cell has an id, so a cell naming a
// destroyed asset has no tile, in line with VisitUsedTiles.
bool Tilemap_INTERNAL_CALL_HasTile(ScriptingObjectPtr self, const Vector3Int* cell) { return tilemapinternal::Resolves(Map(self).GetTileAsset(*cell)); }
void Tilemap_INTERNAL_CALL_RefreshTile(ScriptingObjectPtr self, const Vector3Int* cell) { Map(self).RefreshTile(*cell); }
void Tilemap_RefreshAllTiles(ScriptingObjectPtr self) { Map(self).RefreshAllTiles(); }
void Tilemap_INTERNAL_CALL_SwapTileAsset(ScriptingObjectPtr self, ScriptingObjectPtr oldAsset, ScriptingObjectPtr newAsset)
{
    Map(self).SwapTileAsset(AssetID(oldAsset), AssetID(newAsset));
}
bool Tilemap_INTERNAL_CALL_ContainsTileAsset(ScriptingObjectPtr self, ScriptingObjectPtr asset) { return Map(self).ContainsTileAsset(AssetID(asset)); }
int32_t Tilemap_GetUsedTilesCount(ScriptingObjectPtr self)
{
    // A visitor that never refuses makes the walk count all used tiles; a script can size the
    // array for GetUsedTilesNonAlloc by it.
    return VisitUsedTiles(Map(self), [](InstanceID) { return true; });
}

int32_t Tilemap_GetUsedTilesNonAlloc(ScriptingObjectPtr self, ScriptingArrayPtr tiles)
{
    Tilemap& tilemap = Map(self);
    const int32_t capacity = GetScriptingArrayLength(tiles);
    int32_t stored = 0;
    return VisitUsedTiles(tilemap, [&](InstanceID id) {
        // With 5 used tiles and room for 3, the fourth visit finds stored at 3 and stops the walk:
        // 3 elements are written and 3 returned. Elements beyond the returned count keep what the
        // script had in them.
        if (stored >= capacity)
            return false;
        SetScriptingArrayObjectElement(tiles, stored++, Wrap(id));
        return true;
    });
}

ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetSprite(ScriptingObjectPtr self, const Vector3Int* cell) { return Wrap(Map(self).GetSprite(*cell)); }
void Tilemap_INTERNAL_CALL_GetTransformMatrix(ScriptingObjectPtr self, const Vector3Int* cell, Matrix4x4f* out) { *out = Map(self).GetTransformMatrix(*cell); }
void Tilemap_INTERNAL_CALL_SetTransformMatrix(ScriptingObjectPtr self, const Vector3Int* cell, const Matrix4x4f* value) { Map(self).SetTransformMatrix(*cell, *value); }
void Tilemap_INTERNAL_CALL_GetTileColor(ScriptingObjectPtr self, const Vector3Int* cell, ColorRGBAf* out) { *out = Map(self).GetTileColor(*cell); }
void Tilemap_INTERNAL_CALL_SetTileColor(ScriptingObjectPtr self, const Vector3Int* cell, const ColorRGBAf* value) { Map(self).SetTileColor(*cell, *value); }
// The script's flags are a signed int and the engine's unsigned; the casts here and in the three
// calls below keep all 32 bits, so -1 arrives as 0xFFFFFFFF.
int32_t Tilemap_INTERNAL_CALL_GetTileFlags(ScriptingObjectPtr self, const Vector3Int* cell) { return int32_t(Map(self).GetTileFlags(*cell)); }
void Tilemap_INTERNAL_CALL_SetTileFlags(ScriptingObjectPtr self, const Vector3Int* cell, int32_t flags) { Map(self).SetTileFlags(*cell, uint32_t(flags)); }
void Tilemap_INTERNAL_CALL_AddTileFlags(ScriptingObjectPtr self, const Vector3Int* cell, int32_t flags) { Map(self).AddTileFlags(*cell, uint32_t(flags)); }
void Tilemap_INTERNAL_CALL_RemoveTileFlags(ScriptingObjectPtr self, const Vector3Int* cell, int32_t flags) { Map(self).RemoveTileFlags(*cell, uint32_t(flags)); }
ScriptingObjectPtr Tilemap_INTERNAL_CALL_GetInstantiatedObject(ScriptingObjectPtr self, const Vector3Int* cell) { return Wrap(Map(self).GetInstantiatedObject(*cell)); }
void Tilemap_INTERNAL_CALL_SetColliderType(ScriptingObjectPtr self, const Vector3Int* cell, int32_t type) { Map(self).SetColliderType(*cell, type); }
int32_t Tilemap_INTERNAL_CALL_GetColliderType(ScriptingObjectPtr self, const Vector3Int* cell) { return Map(self).GetColliderType(*cell); }
void Tilemap_INTERNAL_CALL_FloodFill(ScriptingObjectPtr self, const Vector3Int* cell, ScriptingObjectPtr asset) { Map(self).FloodFill(*cell, AssetID(asset)); }
void Tilemap_INTERNAL_CALL_BoxFill(ScriptingObjectPtr self, const Vector3Int* cell, ScriptingObjectPtr asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    // The box is given in x and y only, so a z can come only from the cell. The corners are handed
    // over in the order given, without swapping a start that lies beyond its end.
    Map(self).BoxFill(*cell, AssetID(asset), startX, startY, endX, endY);
}
void Tilemap_INTERNAL_CALL_ClearAllTiles(ScriptingObjectPtr self) { Map(self).ClearAllTiles(); }
void Tilemap_INTERNAL_CALL_ResizeBounds(ScriptingObjectPtr self) { Map(self).ResizeBounds(); }
void Tilemap_INTERNAL_CALL_CompressBounds(ScriptingObjectPtr self) { Map(self).CompressBounds(); }

TilemapRenderer& Renderer(ScriptingObjectPtr self) { return BoundSelf<TilemapRenderer>(self); }

void TilemapRenderer_INTERNAL_get_chunkSize(ScriptingObjectPtr self, Vector3Int* out) { *out = Renderer(self).GetChunkSize(); }
// SetChunkSize stores x and y below 1 as 1, so a script that sets x to 0 reads back 1.
void TilemapRenderer_INTERNAL_set_chunkSize(ScriptingObjectPtr self, const Vector3Int* value) { Renderer(self).SetChunkSize(*value); }
// The limits are stored as the script gives them: a negative count reads back as a large one.
int32_t TilemapRenderer_get_maxChunkCount(ScriptingObjectPtr self) { return int32_t(Renderer(self).GetMaxChunkCount()); }
// A script's -1 is held as 4294967295, which is what native code reads, and the getter's cast
// gives the script -1 again.
void TilemapRenderer_set_maxChunkCount(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetMaxChunkCount(uint32_t(value)); }
int32_t TilemapRenderer_get_maxFrameAge(ScriptingObjectPtr self) { return int32_t(Renderer(self).GetMaxFrameAge()); }
void TilemapRenderer_set_maxFrameAge(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetMaxFrameAge(uint32_t(value)); }
int32_t TilemapRenderer_get_sortOrder(ScriptingObjectPtr self) { return Renderer(self).GetSortOrder(); }
void TilemapRenderer_set_sortOrder(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetSortOrder(value); }
int32_t TilemapRenderer_get_maskInteraction(ScriptingObjectPtr self) { return Renderer(self).GetMaskInteraction(); }
// A value outside 0 to 2 reads back as set, although the renderer draws it as 0.
void TilemapRenderer_set_maskInteraction(ScriptingObjectPtr self, int32_t value) { Renderer(self).SetMaskInteraction(value); }

// Builds the script-side name and the function's name from one token: RefreshAllTiles pairs the
// managed method of that name with Tilemap_RefreshAllTiles, so renaming either side alone breaks
// the binding. The cast drops the signature, so the compiler does not notice parameters that
// differ from the managed declaration.
#define TILEMAP_CALL(name) {"TovanEngine.Tilemaps.Tilemap::" #name, reinterpret_cast<const void*>(Tilemap_##name)}
#define RENDERER_CALL(name) {"TovanEngine.Tilemaps.TilemapRenderer::" #name, reinterpret_cast<const void*>(TilemapRenderer_##name)}
// The closing null pair marks the end, since the table is handed on as a bare pointer without a
// length; new entries go before it. A function without an entry here is not bound to a script name
// by this table.
const InternalCallEntry kTilemapCalls[] = {
    TILEMAP_CALL(get_layoutGrid),
    TILEMAP_CALL(INTERNAL_get_localBounds),
    TILEMAP_CALL(get_animationFrameRate),
    TILEMAP_CALL(set_animationFrameRate),
    TILEMAP_CALL(INTERNAL_get_color),
    TILEMAP_CALL(INTERNAL_set_color),
    TILEMAP_CALL(INTERNAL_get_origin),
    TILEMAP_CALL(INTERNAL_set_origin),
    TILEMAP_CALL(INTERNAL_get_size),
    TILEMAP_CALL(INTERNAL_set_size),
    TILEMAP_CALL(INTERNAL_get_tileAnchor),
    TILEMAP_CALL(INTERNAL_set_tileAnchor),
    TILEMAP_CALL(get_orientation),
    TILEMAP_CALL(set_orientation),
    TILEMAP_CALL(INTERNAL_get_orientationMatrix),
    TILEMAP_CALL(INTERNAL_set_orientationMatrix),
    TILEMAP_CALL(INTERNAL_CALL_GetTileAsset),
    TILEMAP_CALL(INTERNAL_CALL_SetTileAsset),
    TILEMAP_CALL(SetTileAssets),
    TILEMAP_CALL(INTERNAL_CALL_SetTileAssetsBlock),
    TILEMAP_CALL(INTERNAL_CALL_GetTileAssetsBlock),
    TILEMAP_CALL(INTERNAL_CALL_HasTile),
    TILEMAP_CALL(INTERNAL_CALL_RefreshTile),
    TILEMAP_CALL(RefreshAllTiles),
    TILEMAP_CALL(INTERNAL_CALL_SwapTileAsset),
    TILEMAP_CALL(INTERNAL_CALL_ContainsTileAsset),
    TILEMAP_CALL(GetUsedTilesCount),
    TILEMAP_CALL(GetUsedTilesNonAlloc),
    TILEMAP_CALL(INTERNAL_CALL_GetSprite),
    TILEMAP_CALL(INTERNAL_CALL_GetTransformMatrix),
    TILEMAP_CALL(INTERNAL_CALL_SetTransformMatrix),
    TILEMAP_CALL(INTERNAL_CALL_GetTileColor),
    TILEMAP_CALL(INTERNAL_CALL_SetTileColor),
    TILEMAP_CALL(INTERNAL_CALL_GetTileFlags),
    TILEMAP_CALL(INTERNAL_CALL_SetTileFlags),
    TILEMAP_CALL(INTERNAL_CALL_AddTileFlags),
    TILEMAP_CALL(INTERNAL_CALL_RemoveTileFlags),
    TILEMAP_CALL(INTERNAL_CALL_GetInstantiatedObject),
    TILEMAP_CALL(INTERNAL_CALL_SetColliderType),
    TILEMAP_CALL(INTERNAL_CALL_GetColliderType),
    TILEMAP_CALL(INTERNAL_CALL_FloodFill),
    TILEMAP_CALL(INTERNAL_CALL_BoxFill),
    TILEMAP_CALL(INTERNAL_CALL_ClearAllTiles),
    TILEMAP_CALL(INTERNAL_CALL_ResizeBounds),
    TILEMAP_CALL(INTERNAL_CALL_CompressBounds),
    RENDERER_CALL(INTERNAL_get_chunkSize),
    RENDERER_CALL(INTERNAL_set_chunkSize),
    RENDERER_CALL(get_maxChunkCount),
    RENDERER_CALL(set_maxChunkCount),
    RENDERER_CALL(get_maxFrameAge),
    RENDERER_CALL(set_maxFrameAge),
    RENDERER_CALL(get_sortOrder),
    RENDERER_CALL(set_sortOrder),
    RENDERER_CALL(get_maskInteraction),
    RENDERER_CALL(set_maskInteraction),
    {nullptr, nullptr},
};
#undef RENDERER_CALL
#undef TILEMAP_CALL
} // namespace

void RegisterTilemapBindings() { RegisterInternalCallBlock(kTilemapCalls); }
// The same table for callers that walk it themselves; they have to stop at the null pair.
const InternalCallEntry* GetTilemapBindingTable() { return kTilemapCalls; }

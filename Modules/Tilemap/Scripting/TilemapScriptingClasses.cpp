/*
 * Looks up the managed classes, fields and methods that calls into tile scripts depend on, and
 * keeps them in one heap block behind a static pointer. The getter builds the block on first use
 * and hands the build and clear functions to the scripting domain's callbacks. Method lookups
 * share the block, through a small ring of tile classes filled one method at a time. Clearing or
 * rebuilding frees the block, so no reference to it may be kept across either.
 */
#include "Modules/Tilemap/Scripting/TilemapScriptingClasses.h"

#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingReflection.h"

const char kTilemapModuleAssembly[] = "TovanEngine.TilemapModule.dll";

namespace
{
const char kTilemapNamespace[] = "TovanEngine.Tilemaps";
TilemapScriptingClasses* s_TilemapScriptingClasses = nullptr;

// A value type's field offset counts the object header of its boxed form; its data starts after it.
int32_t ValueFieldOffset(ScriptingClassPtr klass, const char* name, bool& found)
{
    // found is only cleared here, never set, so one flag can run through a series of lookups and
    // stays false after the first miss. With a 16-byte header, a field reported at 24 would give
    // 8.
    ScriptingFieldPtr field = klass != nullptr ? FindScriptingField(klass, name) : nullptr;
    if (field == nullptr)
    {
        found = false;
        // 0 is also the offset of a field at the very start of the data, so the result counts only
        // while found is still true.
        return 0;
    }
    return GetScriptingFieldOffset(field) - int32_t(kScriptingObjectHeaderSize);
}

void BuildTilemapScriptingClasses()
{
    ClearTilemapScriptingClasses();
    void* block = TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(TilemapScriptingClasses), 16);
    // The empty braces zero the plain members, so the slots start with no class and no lookedUp
    // bits, and the ring starts at slot 0.
    TilemapScriptingClasses* classes = new (block) TilemapScriptingClasses{};
    s_TilemapScriptingClasses = classes;
    classes->iTilemap = GetScriptingClass(kTilemapModuleAssembly, kTilemapNamespace, "ITilemap");
    classes->tile = GetScriptingClass(kTilemapModuleAssembly, kTilemapNamespace, "Tile");
    classes->tileAnimationData = GetScriptingClass(kTilemapModuleAssembly, kTilemapNamespace, "TileAnimationData");
    classes->tileBase = GetScriptingClass(kTilemapModuleAssembly, kTilemapNamespace, "TileBase");
    classes->tileData = GetScriptingClass(kTilemapModuleAssembly, kTilemapNamespace, "TileData");
    // tile is not part of this test, so complete can be true while tile is null.
    bool found = classes->iTilemap != nullptr && classes->tileAnimationData != nullptr && classes->tileBase != nullptr && classes->tileData != nullptr;
    classes->iTilemapTarget = classes->iTilemap != nullptr ? FindScriptingField(classes->iTilemap, "m_Tilemap") : nullptr;
    found = found && classes->iTilemapTarget != nullptr;
    ScriptTileDataLayout& data = classes->tileDataLayout;
    data.sprite = ValueFieldOffset(classes->tileData, "sprite", found);
    data.color = ValueFieldOffset(classes->tileData, "color", found);
    data.transform = ValueFieldOffset(classes->tileData, "transform", found);
    data.gameObject = ValueFieldOffset(classes->tileData, "gameObject", found);
    data.flags = ValueFieldOffset(classes->tileData, "flags", found);
    data.colliderType = ValueFieldOffset(classes->tileData, "colliderType", found);
    ScriptTileAnimationDataLayout& animation = classes->animationLayout;
    animation.animatedSprites = ValueFieldOffset(classes->tileAnimationData, "animatedSprites", found);
    animation.animationSpeed = ValueFieldOffset(classes->tileAnimationData, "animationSpeed", found);
    animation.animationStartTime = ValueFieldOffset(classes->tileAnimationData, "animationStartTime", found);
    classes->complete = found;
    if (!found)
        ErrorString("The tilemap module's script classes are incomplete in TovanEngine.TilemapModule.dll: tile scripts are not called.");
}
} // namespace

TilemapScriptingClasses& GetTilemapScriptingClasses()
{
    if (s_TilemapScriptingClasses == nullptr)
    {
        BuildTilemapScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildTilemapScriptingClasses, ClearTilemapScriptingClasses);
    }
    return *s_TilemapScriptingClasses;
}

void ClearTilemapScriptingClasses()
{
    if (s_TilemapScriptingClasses == nullptr)
        return;
    s_TilemapScriptingClasses->iTilemapHandle.Release();
    // Placement new made the object, so its destructor is run by hand before the memory is given
    // back.
    s_TilemapScriptingClasses->~TilemapScriptingClasses();
    TOVAN_FREE(kMemScriptManager, s_TilemapScriptingClasses);
    s_TilemapScriptingClasses = nullptr;
}

ScriptingMethodPtr FindTileScriptMethod(ScriptingClassPtr tileClass, TileScriptMethod method)
{
    // Indexed by TileScriptMethod, so the order must match the enum.
    static const char* const kNames[kTileScriptMethodCount] = {"RefreshTile", "GetTileData", "StartUp", "GetTileAnimationData"};
    TilemapScriptingClasses& classes = GetTilemapScriptingClasses();
    TileClassMethods* entry = nullptr;
    for (TileClassMethods& slot : classes.tileClasses)
        if (slot.klass == tileClass)
            entry = &slot;
    if (entry == nullptr)
    {
        // Slots are replaced in order of arrival, not of last use: the ninth distinct class
        // overwrites slot 0, and the class that was there is looked up anew if it returns.
        entry = &classes.tileClasses[classes.nextTileClassSlot];
        classes.nextTileClassSlot = (classes.nextTileClassSlot + 1) % TilemapScriptingClasses::kTileClassSlots;
        *entry = TileClassMethods{tileClass, {}, 0};
    }
    const uint32_t bit = 1u << method;
    // Null is a valid remembered answer, so the bit and not the pointer tells whether the lookup
    // was done. GetTileAnimationData is 3, so its bit is 8.
    if ((entry->lookedUp & bit) == 0)
    {
        // RefreshTile is TileBase's own when not overridden; the others count only as overrides.
        ScriptingClassPtr stop = method == kTileScriptRefreshTile ? nullptr : classes.tileBase;
        entry->methods[method] = FindScriptingMethodInHierarchy(kNames[method], tileClass, stop);
        entry->lookedUp |= bit;
    }
    return entry->methods[method];
}

/*
 * Carries the tilemap's four tile-script calls into managed code. Each call first resolves the
 * asset's instance id to a managed object and the method its class has for that call; without both
 * it answers false and runs nothing. The invocation then passes the cell, one ITilemap object
 * shared by all calls and repointed each time, and for the two data calls a byte record whose
 * fields are found by runtime offsets. Results are copied to the engine's structs only after the
 * script returned without an exception, so a false answer leaves the caller's data as it was.
 */
#include "Modules/Tilemap/Scripting/TileScriptHostMono.h"

#include <cstring>
#include "Modules/Tilemap/Scripting/TilemapScriptingClasses.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Larger than any layout of the two records; the runtime writes into it through the reference.
const size_t kRecordBytes = 256;

// Both pointers are set once FindTarget answers true; after false the instance may be set without
// a method, so the target must not be used.
struct TileScriptTarget
{
    ScriptingObjectPtr instance = nullptr;
    ScriptingMethodPtr method = nullptr;
};

// The asset's managed object and method, when the asset is a script object that has one.
bool FindTarget(InstanceID asset, TileScriptMethod method, TileScriptTarget& target)
{
    if (asset == 0)
        return false;
    Object* object = DereferenceInstanceID(asset);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return false;
    target.instance = static_cast<MonoBehaviour*>(object)->GetInstance();
    if (target.instance == nullptr)
        return false;
    TilemapScriptingClasses& classes = GetTilemapScriptingClasses();
    // The data calls read their record offsets from these same classes after a true answer, so an
    // incomplete set has to stop the call here.
    if (!classes.complete)
        return false;
    target.method = FindTileScriptMethod(GetScriptingObjectClass(target.instance), method);
    return target.method != nullptr;
}

// The shared ITilemap, made on first need and pointed at the tilemap for this call; null when its
// class cannot make one.
ScriptingObjectPtr PointedITilemap(Tilemap& tilemap)
{
    TilemapScriptingClasses& classes = GetTilemapScriptingClasses();
    ScriptingObjectPtr shared = static_cast<ScriptingObjectPtr>(classes.iTilemapHandle.GetTarget());
    if (shared == nullptr)
    {
        ScriptingMethodPtr create = FindScriptingMethodInHierarchy("CreateInstance", classes.iTilemap, nullptr);
        if (create == nullptr)
            return nullptr;
        ScriptingInvocation invocation(create);
        shared = invocation.Invoke();
        if (shared == nullptr)
            return nullptr;
        // A handle still held here has lost its object, so it is released before the new one is
        // taken; the strong handle then keeps the object alive between calls.
        classes.iTilemapHandle.Release();
        classes.iTilemapHandle.AcquireStrong(shared);
    }
    // The runtime stores a reference field's value as given (the object itself), through its
    // write barrier.
    SetScriptingFieldValue(shared, classes.iTilemapTarget, GetScriptingWrapper(&tilemap));
    return shared;
}

// Runs the call; an exception is logged by the runtime, then again against the asset.
bool Run(TileScriptTarget& target, InstanceID asset, const Vector3Int& cell, Tilemap& tilemap, void* extra, bool extraIsObject, const char* failure,
    bool* result)
{
    ScriptingInvocation invocation(target.method);
    invocation.target = target.instance;
    invocation.logExceptions = true;
    // AddStruct takes an address, so this local stays in scope through the invocation and keeps
    // the caller's const cell out of the script's reach.
    Vector3Int position = cell;
    invocation.Arguments().AddStruct(&position);
    invocation.Arguments().AddObject(PointedITilemap(tilemap));
    // StartUp's game object is added even when null, so its method still gets three arguments; a
    // null extra that is no object, as from RefreshTile, leaves two.
    if (extraIsObject)
        invocation.Arguments().AddObject(static_cast<ScriptingObjectPtr>(extra));
    else if (extra != nullptr)
        invocation.Arguments().AddStruct(extra);
    ScriptingExceptionPtr exception = nullptr;
    const bool answer = invocation.InvokeBool(&exception);
    if (exception != nullptr)
    {
        // *result keeps its initial value on this path, so callers have to test the return value
        // first.
        LogScriptingException(exception, asset, failure, true);
        return false;
    }
    if (result != nullptr)
        *result = answer;
    return true;
}

// The offset must be the layout's for a field of type T, and the field must end inside the
// record's 256 bytes; nothing checks it here.
template<class T>
T& At(uint8_t* record, int32_t offset) { return *reinterpret_cast<T*>(record + offset); }

class MonoTileScriptHost final : public ITileScriptHost
{
public:
    bool RefreshTile(const Vector3Int& cell, InstanceID asset, Tilemap& tilemap) override
    {
        TileScriptTarget target;
        return FindTarget(asset, kTileScriptRefreshTile, target) && Run(target, asset, cell, tilemap, nullptr, false, "Error running RefreshTile for previous Tile", nullptr);
    }

    bool GetTileData(const Vector3Int& cell, InstanceID asset, Tilemap& tilemap, TileAssetData& out) override
    {
        TileScriptTarget target;
        if (!FindTarget(asset, kTileScriptGetTileData, target))
            return false;
        const ScriptTileDataLayout& layout = GetTilemapScriptingClasses().tileDataLayout;
        // Fields the script leaves alone are read back too, so zeroed bytes make its references
        // null and its numbers 0; colour and transform get other defaults, white and identity.
        alignas(16) uint8_t record[kRecordBytes] = {};
        At<ColorRGBAf>(record, layout.color) = ColorRGBAf(1, 1, 1, 1);
        At<Matrix4x4f>(record, layout.transform).SetIdentity();
        if (!Run(target, asset, cell, tilemap, record, false, "Error running GetTileData for new Tile", nullptr))
            return false;
        // Object references leave the record as instance ids, so the output holds no managed
        // pointer that the collector would have to know of.
        out.sprite = GetInstanceIDFromScriptingObject(At<ScriptingObjectPtr>(record, layout.sprite));
        out.color = At<ColorRGBAf>(record, layout.color);
        out.transform = At<Matrix4x4f>(record, layout.transform);
        out.gameObject = GetInstanceIDFromScriptingObject(At<ScriptingObjectPtr>(record, layout.gameObject));
        out.flags = uint32_t(At<int32_t>(record, layout.flags));
        out.colliderType = At<int32_t>(record, layout.colliderType);
        return true;
    }

    bool StartUp(const Vector3Int& cell, InstanceID asset, Tilemap& tilemap, GameObject* instantiated) override
    {
        TileScriptTarget target;
        if (!FindTarget(asset, kTileScriptStartUp, target))
            return false;
        ScriptingObjectPtr go = instantiated != nullptr ? GetScriptingWrapper(instantiated) : nullptr;
        return Run(target, asset, cell, tilemap, go, true, "Error running StartUp for Tile.", nullptr);
    }

    bool GetTileAnimationData(const Vector3Int& cell, InstanceID asset, Tilemap& tilemap, TileAnimationData& out) override
    {
        TileScriptTarget target;
        if (!FindTarget(asset, kTileScriptGetTileAnimationData, target))
            return false;
        const ScriptTileAnimationDataLayout& layout = GetTilemapScriptingClasses().animationLayout;
        alignas(16) uint8_t record[kRecordBytes] = {};
        At<float>(record, layout.animationSpeed) = 1.0f;
        bool animates = false;
        if (!Run(target, asset, cell, tilemap, record, false, "Error running GetTileAnimationData for new Tile", &animates) || !animates)
            return false;
        ScriptingArrayPtr sprites = At<ScriptingArrayPtr>(record, layout.animatedSprites);
        out.m_AnimatedSprites.clear_dealloc();
        // A length of 0 or below gives an empty list and still a true answer; without the clamp,
        // -1 would turn into a huge size_t.
        const int32_t count = GetScriptingArrayLength(sprites);
        out.m_AnimatedSprites.resize_initialized(size_t(count > 0 ? count : 0));
        for (int32_t i = 0; i < count; ++i)
            out.m_AnimatedSprites[i].id = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(sprites, i));
        out.m_AnimationSpeed = At<float>(record, layout.animationSpeed);
        out.m_AnimationTimeOffset = At<float>(record, layout.animationStartTime);
        return true;
    }
};

// Holds no data of its own, so one instance serves all tilemaps.
MonoTileScriptHost s_MonoHost;
} // namespace

ITileScriptHost& GetMonoTileScriptHost() { return s_MonoHost; }

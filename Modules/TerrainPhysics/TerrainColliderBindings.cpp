// Script entries of terrain colliders. Each resolves the managed collider first: a null or
// destroyed one raises NullReferenceException and does nothing else.
#include "Modules/TerrainPhysics/TerrainColliderBindings.h"

#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
TerrainCollider& Self(ScriptingObjectPtr self)
{
    Object* object = self ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<TerrainCollider>())
        RaiseNullException();
    return static_cast<TerrainCollider&>(*object);
}

ScriptingObjectPtr TerrainCollider_get_terrainData(ScriptingObjectPtr self)
{
    TerrainData* data = Self(self).GetTerrainData();
    return data != nullptr ? GetScriptingWrapper(data) : nullptr;
}

void TerrainCollider_set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The argument is read first: an object without a native side stores none.
    const InstanceID id = value ? GetInstanceIDFromScriptingObject(value) : kInstanceIDNone;
    Self(self).SetTerrainData(id);
}

#define TERRAIN_COLLIDER_CALL(name, function) {"TovanEngine.TerrainCollider::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kTerrainColliderCalls[] = {
    TERRAIN_COLLIDER_CALL("get_terrainData", TerrainCollider_get_terrainData),
    TERRAIN_COLLIDER_CALL("set_terrainData", TerrainCollider_set_terrainData),
    {nullptr, nullptr},
};
#undef TERRAIN_COLLIDER_CALL
} // namespace

const InternalCallEntry* GetTerrainColliderInternalCalls() { return kTerrainColliderCalls; }

void RegisterTerrainColliderInternalCalls() { RegisterInternalCallBlock(kTerrainColliderCalls); }

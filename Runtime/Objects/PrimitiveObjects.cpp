/*
 * Makes a primitive from one row of a fixed table: the row names the game object, its collider
 * class and its mesh, and two hooks plus the physics module then fill in the components. The hook
 * table is the shared state, and both slots must be set before the first CreatePrimitive, which
 * otherwise logs an error and makes nothing. The mesh goes in before the collider is set up,
 * because box and mesh colliders are fitted to it.
 */
#include "Runtime/Objects/PrimitiveObjects.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TypeManager.h"

namespace
{
struct PrimitiveKind
{
    const char* name;
    const char* collider;
    const char* mesh;
};

// Indexed by the kind's number, so the rows must keep the order of PrimitiveType: kind 3 is the
// cube.
const PrimitiveKind kKinds[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"},
    {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},
    {"Quad", "MeshCollider", "Quad.fbx"},
};

// The mesh filter and the renderer are the renderer library's, which fills both slots at start.
PrimitiveHooks s_Hooks = {};
const HookSlotName kPrimitiveHooksSlots[] = {
    HOOK_SLOT(PrimitiveHooks, setBuiltinMesh),
    HOOK_SLOT(PrimitiveHooks, setDefaultMaterial),
};
RegisterHookTable s_PrimitiveHooksRegistration("PrimitiveHooks", s_Hooks, kPrimitiveHooksSlots);

// Null when no type has that name or the object lacks such a component; the caller then skips that
// step.
Component* FindByName(GameObject& go, const char* className)
{
    const RTTI* type = FindTypeByName(className);
    return type != nullptr ? go.QueryComponentByType(type) : nullptr;
}
}

PrimitiveHooks& GetPrimitiveHooks()
{
    return s_Hooks;
}

GameObject* CreatePrimitive(int32_t kind)
{
    // The casts fold both bounds into one test: -1 becomes 4294967295, which is above 5.
    if (uint32_t(kind) > uint32_t(kPrimitiveQuad))
        return nullptr;
    // Without the renderer library's slots the object would lack its mesh and material.
    if (s_Hooks.setBuiltinMesh == nullptr || s_Hooks.setDefaultMaterial == nullptr)
    {
        ErrorString("CreatePrimitive: the renderer library has not set the primitive hooks; no primitive is made.");
        return nullptr;
    }
    const PrimitiveKind& k = kKinds[kind];
    GameObject* go = CreateGameObject(k.name, "MeshFilter", k.collider, "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;
    Component* filter = FindByName(*go, "MeshFilter");
    if (filter != nullptr)
        s_Hooks.setBuiltinMesh(*filter, k.mesh);
    if (Component* collider = FindByName(*go, k.collider))
    {
        // Both kinds use a capsule collider, which gets its height here instead of being fitted to
        // the mesh; a sphere's collider stays as it was created.
        if (kind == kPrimitiveCapsule || kind == kPrimitiveCylinder)
        {
            GetPhysicsModule().SetCapsuleHeight(*collider, 2.0f);
        }
        else if (kind != kPrimitiveSphere)
            // Fits the collider to the mesh just given.
            ResetAndAwakeFromLoad(*collider);
    }
    Component* renderer = FindByName(*go, "MeshRenderer");
    if (renderer != nullptr)
        s_Hooks.setDefaultMaterial(*renderer);
    return go;
}

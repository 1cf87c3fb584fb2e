#pragma once
// The primitive game objects scripts create (sphere, capsule, cylinder, cube, plane, quad): a
// named game object with a mesh filter, a fitting collider and a mesh renderer. Meshes and
// materials live above this layer and reach it through the hooks below, which the renderer
// library installs; colliders are set up through the physics module interface. Main thread only.
#include <cstdint>

class Component;
class GameObject;

enum PrimitiveType : int32_t
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};

struct PrimitiveHooks
{
    // Gives the built-in mesh of that name to the mesh filter.
    void (*setBuiltinMesh)(Component& meshFilter, const char* meshName) = nullptr;
    // Stores the default material as the renderer's material 0.
    void (*setDefaultMaterial)(Component& meshRenderer) = nullptr;
};
PrimitiveHooks& GetPrimitiveHooks();

// Null for a kind outside 0-5.
GameObject* CreatePrimitive(int32_t kind);

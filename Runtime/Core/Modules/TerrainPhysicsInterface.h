#pragma once
// What the terrain module asks of the terrain-physics module through GetTerrainPhysicsModule. The
// base answers while that module is absent: terrains are then made without a collider. Main
// thread only.
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class GameObject;
class Object;

class TerrainPhysicsInterface
{
public:
    virtual ~TerrainPhysicsInterface() = default;
    // Adds a terrain collider to the game object, bound to terrainData when one is given.
    virtual void AddTerrainCollider(GameObject& go, Object* terrainData) { (void)go, (void)terrainData; }
};

// The terrain-physics module's interface, or the base class's answers while it is absent.
inline TerrainPhysicsInterface& GetTerrainPhysicsModule()
{
    return ModuleOrNullObject(GetTerrainPhysicsInterface());
}

#pragma once
// What the terrain module asks of the terrain-physics module through GetTerrainPhysicsInterface
// (null while that module is absent: terrains are then made without a collider). Main thread only.

class GameObject;
class Object;

class TerrainPhysicsInterface
{
public:
    virtual ~TerrainPhysicsInterface() = default;
    // Adds a terrain collider to the game object, bound to terrainData when one is given.
    virtual void AddTerrainCollider(GameObject& go, Object* terrainData) = 0;
};

#pragma once
// The module-wide kit objects: created once by PhysicsManager::InitializeClass, released by
// PhysicsManager::CleanupClass; the scene may be made anew in between after a scene unload.
#include <cstdint>

namespace pk
{
class Foundation;
class Cooking;
class Physics;
class Scene;
class Material;
struct FilterData;
}

// Null while they do not exist.
pk::Physics* GetPhysicsSDK();
pk::Scene* GetPhysicsScene();
// Every mesh is cooked with it; a cooking changes its settings only for its own duration.
pk::Cooking* GetPhysicsCooking();
// The first material of the physics object.
pk::Material* GetDefaultPhysXMaterial();
bool IsPhysicsInitialized();

// The kit's visual debugger is not supported: connecting does nothing and nothing is connected.
void ConnectVisualDebugger();
bool IsVisualDebuggerConnected();

void InitializePhysics();
void CleanupPhysics();
void CreatePhysicsScene(bool adaptiveForce, bool pcm);
void DestroyPhysicsScene();
// After a scene unload destroyed its objects: an empty scene is made anew, so that settings read
// since (the contact manifold mode among them) take effect.
void PhysicsRecreateSceneAfterUnload();

// The scene's pair filter: layers, switched-off collisions, trigger and continuous-detection
// pair flags.
uint16_t PhysicsFilterShader(uint32_t attributes0, pk::FilterData data0, uint32_t attributes1, pk::FilterData data1,
                             uint16_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);

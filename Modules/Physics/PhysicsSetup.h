#pragma once
// The module-wide kit objects: created once by PhysicsManager::InitializeClass, released by
// PhysicsManager::CleanupClass; the scene may be made anew in between after a scene unload.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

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
// Test seam: the next kit creation fails at its physics object, after the foundation was made.
void FailNextPhysicsObjectCreationForTesting();

// A physics kit's connection to its visual debugger. This kit offers none.
class PhysicsDebuggerConnections
{
public:
    virtual bool IsConnected() = 0;
    virtual void ConnectToFile(const char* path, uint32_t flags) = 0;
    virtual void ConnectToHost(const char* host, int32_t port, uint32_t timeoutMilliseconds, uint32_t flags) = 0;

protected:
    ~PhysicsDebuggerConnections() = default;
};

const int32_t kPhysicsDebuggerPort = 5425;
const uint32_t kPhysicsDebuggerTimeoutMilliseconds = 10;
const uint32_t kPhysicsDebuggerConnectionFlags = 7;

// Where the debugger is looked for: "127.0.0.1" from start-up to exit.
const core::string& GetPhysicsDebuggerAddress();
// Each new scene's step: unless connected already, without connections, or without a human at
// the controls (batch mode, automated and test runs), an address "file:<path>" writes the stream
// to the file, any other is a host reached on the debugger port.
void ConnectPhysicsDebugger(const core::string& address, PhysicsDebuggerConnections* connections);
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

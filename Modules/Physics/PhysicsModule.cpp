// The module's registration: its three lifecycle callbacks, the module interface object and the
// player-loop stage functions that PhysicsManager's class initialisation stores.
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Player/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Player/Settings/TimeManager.h"

namespace
{
// Mesh shapes come with mesh cooking; until then no mesh yields a shape.
class PhysicsModuleInterfaceImpl : public PhysicsModuleInterface
{
public:
    void* CreateSharedMeshShape(Mesh&, MeshShapeKind) override { return nullptr; }
    void ReleaseMeshShapeKind0(void*) override {}
    void ReleaseMeshShapeKind1(void*) override {}
};

void PhysicsRegisterInternalCalls() {}

void PhysicsInstallModuleInterface()
{
    SetPhysicsInterface(TOVAN_NEW(PhysicsModuleInterfaceImpl, kMemPhysics)());
}

void PhysicsRemoveModuleInterface()
{
    PhysicsModuleInterface* module = GetPhysicsInterface();
    SetPhysicsInterface(nullptr);
    TOVAN_DELETE(module, kMemPhysics);
}
} // namespace

// Interpolated bodies land with the rigid body; until then there is nothing to put back.
void PhysicsPreFixedLoopUpdate() {}

void PhysicsFixedUpdate()
{
    // A world that does not play only keeps its transforms in step, which comes with the
    // transform change systems; nothing is simulated.
    if (!IsWorldPlayingThisFrame())
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager && manager->GetAutoSimulation())
        manager->Simulate(GetTimeManager().GetFixedDeltaTime());
}

void PhysicsPostFixedLoopUpdate() {}

DEFINE_ENGINE_MODULE(Physics, PhysicsRegisterInternalCalls, PhysicsInstallModuleInterface, PhysicsRemoveModuleInterface)

// The vehicles module's registration: the wheel collider's script calls, and the interface the
// physics module calls, installed after engine initialisation and taken back at clean-up.
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Modules/Vehicles/WheelColliderBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
void CreateVehiclesInterface()
{
    VehiclesInterfaceImpl* vehicles = TOVAN_NEW_ALIGNED(VehiclesInterfaceImpl, kMemPhysics, 16)();
    SetVehiclesInterface(vehicles);
    // The physics module may have set up its kit and scene before the interface existed: the
    // vehicle side of both catches up here.
    if (GetPhysicsSDK())
        vehicles->InitVehicleSDK();
    if (GetPhysicsScene())
        vehicles->CreateVehicleSceneData();
}

void DestroyVehiclesInterface()
{
    VehiclesInterface* installed = GetVehiclesInterface();
    if (!installed)
        return;
    VehiclesInterfaceImpl* vehicles = static_cast<VehiclesInterfaceImpl*>(installed);
    if (vehicles->HasSceneData())
        vehicles->ReleaseVehicleSceneData();
    if (vehicles->IsSDKInitialised())
        vehicles->CloseVehicleSDK();
    SetVehiclesInterface(nullptr);
    TOVAN_DELETE(vehicles, kMemPhysics);
}
} // namespace

void InstallVehiclesInterfaceForTests() { CreateVehiclesInterface(); }
void RemoveVehiclesInterfaceForTests() { DestroyVehiclesInterface(); }

DEFINE_ENGINE_MODULE(Vehicles, RegisterWheelColliderInternalCalls, CreateVehiclesInterface, DestroyVehiclesInterface)

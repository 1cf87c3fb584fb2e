// The cloth module's registration: the cloth's script calls, and the service object with the two
// player-loop slots, installed after engine initialisation and taken back at clean-up.
#include "Modules/Cloth/ClothBindings.h"
#include "Modules/Cloth/ClothSimulation.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
void CreateClothInterface()
{
    SetClothInterface(TOVAN_NEW_ALIGNED(ClothModuleInterface, kMemPhysics, 16)());
    InstallClothPlayerLoop();
}

void DestroyClothInterface()
{
    ClearClothPlayerLoop();
    SyncClothJob();
    ReleaseClothScene();
    ClothInterface* installed = GetClothInterface();
    SetClothInterface(nullptr);
    if (installed != nullptr)
        TOVAN_DELETE(static_cast<ClothModuleInterface*>(installed), kMemPhysics);
}
} // namespace

void InstallClothInterfaceForTests() { CreateClothInterface(); }
void RemoveClothInterfaceForTests() { DestroyClothInterface(); }

DEFINE_ENGINE_MODULE(Cloth, RegisterClothInternalCalls, CreateClothInterface, DestroyClothInterface)

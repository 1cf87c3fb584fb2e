// The terrain-physics module's registration: the terrain collider's script calls, and the interface the terrain module calls when it makes
// a terrain game object, installed after engine initialisation and taken back at clean-up.
#include "Modules/TerrainPhysics/TerrainPhysicsModule.h"

#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Modules/TerrainPhysics/TerrainColliderBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainPhysicsInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace
{
class TerrainPhysicsInterfaceImpl final : public TerrainPhysicsInterface
{
public:
    void AddTerrainCollider(GameObject& go, Object* terrainData) override
    {
        Component* added = AddComponentByName(go, "TerrainCollider", nullptr);
        if (added == nullptr || terrainData == nullptr || !added->Is<TerrainCollider>())
            return;
        static_cast<TerrainCollider*>(added)->SetTerrainData(terrainData->GetInstanceID());
    }
};
} // namespace

void CreateTerrainPhysicsInterface()
{
    SetTerrainPhysicsInterface(TOVAN_NEW_ALIGNED(TerrainPhysicsInterfaceImpl, kMemTerrainPhysics, 16)());
}

void DestroyTerrainPhysicsInterface()
{
    TerrainPhysicsInterface* installed = GetTerrainPhysicsInterface();
    if (installed == nullptr)
        return;
    SetTerrainPhysicsInterface(nullptr);
    TOVAN_DELETE(installed, kMemTerrainPhysics);
}

DEFINE_ENGINE_MODULE(TerrainPhysics, RegisterTerrainColliderInternalCalls, CreateTerrainPhysicsInterface, DestroyTerrainPhysicsInterface)

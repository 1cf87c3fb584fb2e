// The navigation module's registration. Its classes register through their own class records and
// the navmesh manager is made by the scene navigation settings' class set-up; the module adds its
// script call blocks to the internal-call stage, in their fixed order, and fills the navigation
// stages of the player loop at its start.
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace Tovan
{
void RegisterAIInternalCalls()
{
    RegisterNavMeshDataBindings();
    RegisterNavMeshPathBindings();
    RegisterNavMeshAgentBindings();
    RegisterNavMeshObstacleBindings();
    RegisterOffMeshLinkBindings();
    RegisterNavMeshBuilderBindings();
}

void StartAIModule()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kNavMeshAgentsUpdateSlot, PlayerLoopNavMeshAgentsUpdate, "AI");
    (void)INSTALL_PLAYER_LOOP_SLOT(kNavMeshCarvingUpdateSlot, NavMeshCarvingUpdate, "AI");
}

void ShutdownAIModule()
{
    ClearPlayerLoopSlot(kNavMeshAgentsUpdateSlot);
    ClearPlayerLoopSlot(kNavMeshCarvingUpdateSlot);
}
} // namespace Tovan

DEFINE_ENGINE_MODULE(AI, Tovan::RegisterAIInternalCalls, Tovan::StartAIModule, Tovan::ShutdownAIModule)

// The navigation module's registration. Its classes register through their own class records and
// the navmesh manager is made by the scene navigation settings' class set-up; the module adds its
// script call blocks to the internal-call stage, in their fixed order.
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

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
} // namespace Tovan

DEFINE_ENGINE_MODULE(AI, Tovan::RegisterAIInternalCalls, nullptr, nullptr)

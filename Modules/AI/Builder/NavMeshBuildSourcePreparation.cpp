// Turning build sources into the prepared records the build's jobs read.
#include "Modules/AI/Builder/NavMeshBuildSource.h"
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/Builder/RecastTileVoxelizer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/IdMap.h"

namespace Tovan
{
void PrepareBuildSources(NavMeshBuildState& state, const NavMeshBuildSource* sources, int count, const Vector3f& /*dataPosition*/,
    const Quaternionf& /*dataRotation*/, const AABB& /*localBounds*/)
{
    InstallRecastAllocationHooks();
    for (int i = 0; i < count; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        PreparedBuildSource prepared = {};
        prepared.transform = source.transform;
        prepared.area = uint8_t(source.area);
        prepared.shape = uint8_t(source.shape);
        prepared.size = source.size;
        if (source.shape == kBuildSourceMesh)
        {
            Object* object = source.geometryId != 0 ? DereferenceInstanceID(source.geometryId) : nullptr;
            if (object == nullptr || !object->Is<Mesh>())
            {
                ErrorStringFormat("RuntimeNavMeshBuilder. Source Mesh missing at index: %i", i);
                continue;
            }
            Mesh& mesh = *static_cast<Mesh*>(object);
            if (!mesh.IsReadable())
            {
                ErrorStringFormat("RuntimeNavMeshBuilder: Source mesh %s is skipped because it does not allow read access", mesh.GetName());
                continue;
            }
            prepared.meshBounds = mesh.GetBounds();
            prepared.meshData = mesh.AcquireSharedMeshData();
        }
        else if (source.shape == kBuildSourceTerrain)
        {
            // The terrain module does not cut terrains into navmesh chunks yet: nothing to build.
            continue;
        }
        state.sources.push_back(prepared);
    }
}
} // namespace Tovan

// Turning build sources into the prepared records the build's jobs read.
#include "Modules/AI/Builder/NavMeshBuildSource.h"
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/Builder/RecastTileVoxelizer.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/IdMap.h"

namespace Tovan
{
namespace
{
// What the chunk callback needs, passed through its user data pointer. It points at locals of
// PrepareBuildSources, so it is usable only during the GetNavMeshChunks call.
struct ChunkTarget
{
    NavMeshBuildState* state;
    const PreparedBuildSource* source;
    Vector3f terrainPosition;
};

// A terrain chunk becomes a mesh record of the terrain's source.
void AppendTerrainChunk(const TerrainNavMeshChunk& chunk, void* userData)
{
    const ChunkTarget& target = *static_cast<const ChunkTarget*>(userData);
    // The copy brings the terrain source's transform and area to every chunk.
    PreparedBuildSource prepared = *target.source;
    prepared.shape = kBuildSourceMesh;
    // Subtracting the terrain's position takes the centre into mesh space: a terrain at x 100 with
    // a chunk centred at x 150 gives 50. The extent does not change under a translation.
    prepared.meshBounds = AABB(Vector3f(chunk.center[0], chunk.center[1], chunk.center[2]) - target.terrainPosition,
                               Vector3f(chunk.extent[0], chunk.extent[1], chunk.extent[2]));
    // No reference is acquired here, yet the record's reference is released with the prepared
    // sources, so the chunk's mesh must arrive with one to hand over.
    prepared.meshData = chunk.mesh;
    target.state->sources.push_back(prepared);
}
}

void PrepareBuildSources(NavMeshBuildState& state, const NavMeshBuildSource* sources, int count, const Vector3f& dataPosition,
    const Quaternionf& dataRotation, const AABB& localBounds)
{
    InstallRecastAllocationHooks();
    for (int i = 0; i < count; ++i)
    {
        const NavMeshBuildSource& source = sources[i];
        // Polygons carry areas 0 to 31 (one flag bit each): a source outside them would build
        // another area's polygons.
        if (source.area < 0 || source.area >= kNavMeshMaxAreas)
        {
            ErrorStringFormat("RuntimeNavMeshBuilder. Source area %i out of range (0 to 31) at index: %i", source.area, i);
            continue;
        }
        // Zeroed, so a primitive keeps a null meshData and planning fills in its bounds.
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
            // Acquired after the last check that can skip the source, so no skipped mesh leaves a
            // reference behind.
            prepared.meshData = mesh.AcquireSharedMeshData();
        }
        else if (source.shape == kBuildSourceTerrain)
        {
            TerrainModuleInterface* terrains = GetTerrainInterface();
            Object* data = source.geometryId != 0 ? DereferenceInstanceID(source.geometryId) : nullptr;
            if (terrains == nullptr || data == nullptr)
                continue;
            Matrix4x4f pose;
            pose.SetTR(dataPosition, dataRotation);
            // The chunk query takes a world-axis box, so a rotated build volume is replaced by the
            // box around its corners. Turned 45 degrees about y, half sizes of 1 on x and z grow
            // to about 1.41, so chunks slightly outside the volume can be included.
            const AABB world = TransformAABBCorners(localBounds, pose);
            // The fourth column of the matrix holds the translation.
            const ChunkTarget target = {&state, &prepared, Vector3f(source.transform.Get(0, 3), source.transform.Get(1, 3), source.transform.Get(2, 3))};
            const float position[3] = {target.terrainPosition.x, target.terrainPosition.y, target.terrainPosition.z};
            const float center[3] = {world.m_Center.x, world.m_Center.y, world.m_Center.z};
            const float extent[3] = {world.m_Extent.x, world.m_Extent.y, world.m_Extent.z};
            terrains->GetNavMeshChunks(data, position, center, extent, &AppendTerrainChunk, const_cast<ChunkTarget*>(&target));
            // The terrain record itself is never added, only its chunks; a terrain without chunks
            // in range adds nothing.
            continue;
        }
        state.sources.push_back(prepared);
    }
}
} // namespace Tovan

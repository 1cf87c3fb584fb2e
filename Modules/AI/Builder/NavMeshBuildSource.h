#pragma once
// What a runtime navmesh build is made of: the source records scripts hand in or the scene
// collection finds (meshes, terrains, primitives and modifier volumes with their transform and
// area), the markups that exclude objects or override their area along the Transform hierarchy,
// and the prepared form of the sources that the build's worker jobs read.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"

class Transform;
struct SharedMeshData;

namespace Tovan
{
struct NavMeshBuildState;

enum NavMeshBuildSourceShape : int32_t
{
    kBuildSourceMesh = 0,
    kBuildSourceTerrain = 1,
    kBuildSourceBox = 2,
    kBuildSourceSphere = 3,
    kBuildSourceCapsule = 4,
    kBuildSourceModifierBox = 5,
};

// Exchanged with scripts as an array: the layout is fixed.
struct NavMeshBuildSource
{
    Matrix4x4f transform;  // source to world
    Vector3f size;         // full size of a primitive or modifier box
    int32_t shape;         // NavMeshBuildSourceShape
    int32_t area;
    int32_t geometryId;    // instance id of the Mesh (mesh) or TerrainData (terrain); 0 otherwise
    int32_t componentId;   // the renderer, collider or terrain it came from
};
static_assert(sizeof(NavMeshBuildSource) == 92, "the script record");

struct NavMeshBuildMarkup
{
    int32_t overrideArea;     // non-zero: area applies to root and its descendants
    int32_t area;
    int32_t ignoreFromBuild;  // non-zero: root and its descendants give no sources
    int32_t root;             // Transform instance id
};
static_assert(sizeof(NavMeshBuildMarkup) == 16, "the script record");

// A source the build's jobs can read without touching scene objects: the mesh data is held by a
// counted reference, released with the prepared sources.
struct PreparedBuildSource
{
    MinMaxAABB bounds;       // in the data's local space, filled by planning
    Matrix4x4f transform;    // world after preparation, the data's local space after planning
    uint8_t area;
    uint8_t shape;           // never kBuildSourceTerrain: terrains are prepared as meshes
    AABB meshBounds;         // mesh-space bounds of the mesh or terrain chunk
    SharedMeshData* meshData;  // meshes only
    Vector3f size;
};

// Markup answers by Transform, walking up to the nearest marked ancestor; every Transform on the
// walk remembers the answer, so later lookups below it stop early.
class MarkupLookup
{
public:
    MarkupLookup(const NavMeshBuildMarkup* markups, int count, int32_t defaultArea);
    bool IsIgnored(const Transform* transform);
    int32_t GetArea(const Transform* transform);

private:
    template<class Value>
    struct Entry
    {
        int32_t id;
        Value value;
    };
    template<class Value>
    static bool Lookup(dynamic_array<Entry<Value>>& map, const Transform* transform, Value& out);
    template<class Value>
    static void Set(dynamic_array<Entry<Value>>& map, int32_t id, Value value);

    int32_t m_DefaultArea;
    dynamic_array<Entry<uint8_t>> m_Ignored;
    dynamic_array<Entry<int32_t>> m_Areas;
};

enum NavMeshCollectGeometry : int32_t
{
    kCollectRenderMeshes = 0,
    kCollectPhysicsColliders = 1,
};

struct CollectBuildSourcesArgs
{
    int32_t includedLayerMask;
    AABB includedBounds;
    const Transform* root;  // null: the whole scene
    bool useBounds;
    int32_t geometry;       // NavMeshCollectGeometry
    int32_t defaultArea;
    const NavMeshBuildMarkup* markups;
    int32_t markupCount;
};

// Main thread. Empties out first; false only when colliders are asked for and no physics module
// is present.
bool CollectBuildSources(const CollectBuildSourcesArgs& args, dynamic_array<NavMeshBuildSource>& out);

// Main thread. Appends the usable sources to the state (missing or unreadable meshes are logged
// and skipped; terrains become their mesh chunks inside the requested local bounds).
void PrepareBuildSources(NavMeshBuildState& state, const NavMeshBuildSource* sources, int count, const Vector3f& dataPosition,
    const Quaternionf& dataRotation, const AABB& localBounds);

// The vertex positions of a prepared mesh source's data as stored (float triples), or null with
// count 0 when it holds none.
const uint8_t* GetMeshPositions(const SharedMeshData& data, uint32_t& count, uint32_t& stride);
} // namespace Tovan

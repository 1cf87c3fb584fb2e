#pragma once
// The tables that let mesh emission pick points on a mesh quickly: its triangles sorted by area,
// largest first, and a coarse cumulative-area lookup into them; plus the small helpers the mesh
// placement shares (byte colours, skinning of one point).
//
// Mesh data is outside input: a triangle naming a vertex at or above the vertex count is dropped
// when the table is built, a bone index at or above the bone count is skipped, and every walk
// over the table is bounded by its size, whatever lookup it starts from.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/MeshUserNode.h"

struct MeshTriangle
{
    float area;
    uint16_t corners[3];
    uint16_t subMeshOrdinal;
};
static_assert(sizeof(MeshTriangle) == 12, "area, three corners and the ordinal");

struct MeshAreaLookupEntry
{
    float areaBefore;
    int32_t triangle;
};

enum MeshPlacementMode : int32_t
{
    kPlacementVertex = 0,
    kPlacementEdge = 1,
    kPlacementTriangle = 2,
};

// The lookup has at most this many entries.
constexpr size_t kMeshAreaLookupSize = 50;

// Positions: three floats at `positions` + v × `stride`, for v below `vertexCount`.
struct MeshPositionSource
{
    const uint8_t* positions;
    size_t stride;
    uint32_t vertexCount;
};

// Appends one record per triangle of the 16-bit triangle list `indices` (`triangleCount`
// triangles) whose corners all lie below the vertex count; returns the sum of their areas.
float ComputeTriangleAreas(dynamic_array<MeshTriangle>& out, const MeshPositionSource& source, const uint16_t* indices, size_t triangleCount,
                           uint16_t subMeshOrdinal);

// Largest area first; the order among equal areas is left free.
void SortTrianglesByArea(dynamic_array<MeshTriangle>& triangles);

// min(triangle count, 50) entries; entry j starts at the first triangle whose running sum passes
// j × total / N. Empty for no triangles.
void BuildMeshAreaLookup(const dynamic_array<MeshTriangle>& triangles, float totalArea, dynamic_array<MeshAreaLookupEntry>& lookup);

// The triangle that `r` in [0, 1] picks in proportion to area. The lookup may be stale or empty
// (built for other tables): its entries are only starting hints, clamped to the table.
int32_t PickTriangleByArea(const MeshTriangle* triangles, size_t triangleCount, const MeshAreaLookupEntry* lookup, size_t lookupCount, float totalArea,
                           float r);

// v limited to [0, 1]; NaN gives 0.
inline float ClampToUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Four floats to bytes r, g, b, a: each clamped to [0, 1], times 255, plus 0.5, truncated.
uint32_t ColorToRGBA32(const float rgba[4]);

// Two bytes times each other as the rounded x × y / 255.
inline uint8_t MultiplyColorBytes(uint8_t a, uint8_t b)
{
    const uint32_t x = uint32_t(a) * b + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}

// The colours of three corners mixed by their weights: each weight becomes a byte (× 255,
// truncated), scales every channel as MultiplyColorBytes does, and the three add up to at most 255.
uint32_t BlendMeshColors(const uint32_t corners[3], const float weights[3]);

// One vertex's bone influences: `count` (1, 2 or 4) indices with their weights.
struct MeshBoneInfluence
{
    int32_t count;
    const float* weights;    // null for one bone (weight 1)
    const int32_t* indices;
};

// position = M × (p, 1), normal = M's 3×3 part × n, with M the weighted sum of the bone matrices
// (column-major 4×4). Influences whose index lies outside [0, boneCount) are skipped.
void SkinMeshPoint(const float* boneMatrices, int32_t boneCount, const MeshBoneInfluence& influence, float position[3], float normal[3]);

class Mesh;
struct AABB;

// The running sums that the walk of PickTriangleByArea meets, kept so that a pick can search them
// instead of walking: `prefix[k]` is the sum of the areas up to and including triangle k, added
// in table order (the walk forward from any lookup entry meets exactly these values), and
// `backward` holds, per lookup entry b from `backwardStart[b]`, the sums that the walk backward
// from entry b meets down to the previous entry's start.
struct MeshAreaSearch
{
    dynamic_array<float> prefix;
    dynamic_array<float> backward;
    dynamic_array<uint32_t> backwardStart;

    void Build(const dynamic_array<MeshTriangle>& triangles, const dynamic_array<MeshAreaLookupEntry>& lookup);
    void Clear();
    // Built for these tables (a lookup of other tables is never searched).
    bool Matches(size_t triangleCount, size_t lookupCount) const
    {
        return prefix.size() == triangleCount && backwardStart.size() == lookupCount + 1;
    }
};

// Everything emission needs to pick points on one mesh.
struct ShapeMeshTables
{
    dynamic_array<MeshTriangle> meshTriangles;
    dynamic_array<MeshAreaLookupEntry> meshAreaLookup;
    MeshAreaSearch search;
    // One colour (bytes r, g, b, a) per selected sub-mesh, white until a renderer's materials say otherwise.
    dynamic_array<uint32_t> subMeshColors;
    float meshTotalArea = 0.0f;

    void Clear();
};

// The triangle that PickTriangleByArea picks for `r`, found by binary searches over the tables'
// running sums when they belong to these tables, else by the walk itself.
int32_t PickMeshTriangle(const ShapeMeshTables& tables, float r);

// The material index a mesh of `subMeshCount` sub-meshes can use: negative → 0, past the end → the last.
int32_t ClampMeshMaterialIndex(int32_t index, uint32_t subMeshCount);

// The bounds of a mesh source: its first sub-mesh's box, or the mesh's whole box when it has no
// sub-mesh.
AABB MeshSourceBounds(const Mesh& mesh);

// Rebuilds the tables from every sub-mesh, or only from `materialIndex` when `useMaterialIndex`.
// The lookup is built whatever the placement mode, so a later switch of mode finds it current.
// False, with the tables emptied, when the mesh cannot be sampled: a selected sub-mesh without
// index data or not made of triangles (list or strip), index data running past the index buffer,
// or positions that are not at least three floats.
[[nodiscard]] bool BuildMeshSamplingTables(const Mesh& mesh, bool useMaterialIndex, int32_t materialIndex, ShapeMeshTables& out);

struct SharedMeshData;
struct SkinningInfo;

// The shape module's run-time mesh state: the tables, the mesh's shared data and a skinned
// renderer's pose while held, and the link into the mesh's user list. It belongs to one module:
// copies are refused. Emptied on the main thread by the owner's clean-up; the destructor lets go
// of anything still held and leaves the list of an owner destroyed without its clean-up.
struct ShapeMeshCache
{
    ShapeMeshTables tables;
    SharedMeshData* cachedMeshData = nullptr;
    SkinningInfo* skinningData = nullptr;
    MeshUserNode meshUserNode;

    ShapeMeshCache() = default;
    ShapeMeshCache(const ShapeMeshCache&) = delete;
    ShapeMeshCache& operator=(const ShapeMeshCache&) = delete;
    ~ShapeMeshCache();
    // Drops the shared data and the pose.
    void Release();
};

// Where one vertex attribute lives: vertex v's at `address` + v × `stride`; a stride of 0 reads
// the one value at `address` for every vertex.
struct MeshVertexHandle
{
    const uint8_t* address;
    uint32_t stride;
};

// Four picked vertices read, and deformed by `skin` when given: lane k is corner corners[k] of
// triangle triangles[k]. A corner at or above `vertexCount` (data changed under the tables) reads
// position and normal 0 and white. `floatColors` reads four floats per colour, else one 32-bit
// colour (red and blue exchanged when `swapped`).
struct MeshVertexSource
{
    MeshVertexHandle position, normal, color;
    bool floatColors;
    bool swapped;
    uint32_t vertexCount;
    const SkinningInfo* skin;
};
void FetchMeshVertices(const MeshVertexSource& source, const MeshTriangle* triangles, const int32_t triangleIndices[4], const int32_t corners[4],
                       float positions[12], float normals[12], uint32_t colors[4]);

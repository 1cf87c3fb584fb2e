#pragma once
// Combining several meshes, each placed by its own matrix, into one mesh with 16-bit indices:
// the script call that fills an existing mesh and the two halves of static batching (one call
// lays out the vertices of many instances, the other gives the combined mesh one sub-mesh per
// sub-mesh instance). Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as mesh; each channel it has replaces mesh's.
    Mesh* additionalVertexStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    // First vertex of the instance in an already combined buffer (read only when asked for).
    int32_t vertexOffset = 0;
};

// 16-bit indices address this many vertices; a larger combination is refused.
const uint64_t kMaxCombinedVertices = 65536;

// Fills target from the instances: checks them (null, the target itself, bad sub-mesh, not
// readable, empty, unusable), combines the vertices, then builds one sub-mesh for all or one per
// instance, recalculates bounds and applies device formats. A refusal leaves target unchanged.
void CombineMeshes(Mesh& target, const CombineInstance* instances, size_t count, bool mergeSubMeshes, bool useMatrices);

// Replaces the target's vertices (and skin) with those of the usable instances and names it.
// False, with one error naming the target and nothing changed, when they add up to more vertices
// than 16-bit indices address.
[[nodiscard]] bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target, bool useMatrices);

// Replaces the target's sub-meshes: one for all instances, or one per record (a record that is
// not usable leaves its sub-mesh empty). With record offsets each record's vertexOffset is its
// base vertex; otherwise the instances' vertices are taken to follow one another.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useRecordOffsets);

// The records the batching script calls pass: little-endian fixed-size elements holding mesh
// instance ids, resolved (and loaded on demand) as object references.
const size_t kScriptCombineInstanceSize = 104;
const size_t kMeshInstanceSize = 108;
const size_t kSubMeshInstanceSize = 80;
void ReadScriptCombineInstance(const uint8_t* element, bool hasLightmapData, CombineInstance& out);
void ReadMeshInstance(const uint8_t* element, CombineInstance& out);
void ReadSubMeshInstance(const uint8_t* element, CombineInstance& out);

// First half of static batching: a new mesh holding the transformed vertices of the records.
Mesh* InternalCombineVertices(const uint8_t* meshInstances, size_t count, const char* meshName);
// Second half: one sub-mesh per record, each record's vertexOffset as its base vertex; the mesh
// then keeps its indices and stops being readable.
void InternalCombineIndices(const uint8_t* subMeshInstances, size_t count, Mesh& combinedMesh);

#include "Runtime/Graphics/Mesh/MeshOptimization.h"
#include <algorithm>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/VertexCacheOrder.h"
#include "Runtime/Graphics/Mesh/VertexConversion.h"

namespace
{
const uint32_t kNoVertex = 0xFFFFFFFFu;

bool HasTriangles(const Mesh& mesh, uint32_t subMesh)
{
    const int32_t topology = mesh.GetSubMesh(subMesh).topology;
    return topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip || topology == kMeshTopologyQuads;
}

void ReorderTriangles(Mesh& mesh, bool pessimize)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    dynamic_array<uint32_t, 16> triangles(kMemTempAlloc);
    dynamic_array<uint32_t> ordered(kMemTempAlloc);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        // Lines and points have no triangles: storing them as an empty triangle list would lose
        // them.
        if (!HasTriangles(mesh, s))
            continue;
        mesh.GetTriangles(triangles, s);
        ordered.resize_uninitialized(triangles.size());
        OrderTrianglesForVertexCache(triangles.data(), uint32_t(triangles.size() / 3), vertexCount, pessimize, ordered.data());
        (void)mesh.SetIndices(ordered.data(), uint32_t(ordered.size()), s, kMeshTopologyTriangles, true);
    }
}

struct VertexRenumbering
{
    dynamic_array<uint32_t> oldToNew;
    dynamic_array<uint32_t> newToOld;
    uint32_t count = 0;

    // Only the first `count` entries of newToOld are ever read, so it is left unfilled; it has one
    // spare entry for the in-place renumbering, which writes a candidate before it knows whether
    // the vertex is new.
    explicit VertexRenumbering(uint32_t vertexCount)
        : oldToNew(size_t(vertexCount) + 1, kNoVertex, kMemDynamicArray)
        , newToOld(kMemDynamicArray)
    {
        newToOld.resize_uninitialized(size_t(vertexCount) + 1);
    }

    void Renumber(dynamic_array<uint32_t, 16>& indices)
    {
        for (uint32_t& index : indices)
        {
            if (oldToNew[index] == kNoVertex)
            {
                oldToNew[index] = count;
                newToOld[count++] = index;
            }
            index = oldToNew[index];
        }
    }
};

// A stored triangle list is what the triangle extraction gives back, so it is renumbered where it
// lies: the same numbers, without the widening copy, the checks and the store.
bool IsStoredTriangleList(const Mesh& mesh, uint32_t subMesh)
{
    const SubMesh& entry = mesh.GetSubMesh(subMesh);
    const SharedMeshData& data = mesh.GetSharedMeshData();
    return entry.topology == kMeshTopologyTriangles && entry.indexCount % 3 == 0 &&
           uint64_t(entry.firstByte) + 2ull * entry.indexCount <= data.m_IndexBuffer.size();
}

// Renumbers and stores every sub-mesh of the chosen kind (triangle-bearing or not), noting which
// ones use every vertex of their range.
void RenumberSubMeshes(Mesh& mesh, VertexRenumbering& numbering, bool triangleSubMeshes, dynamic_array<uint8_t>& usesWholeRange)
{
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    bool renumberedInPlace = false;
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        if (HasTriangles(mesh, s) != triangleSubMeshes)
            continue;
        if (triangleSubMeshes && IsStoredTriangleList(mesh, s))
        {
            usesWholeRange[s] = mesh.RenumberTriangleListByFirstUse(s, numbering.oldToNew.data(), numbering.newToOld.data(), numbering.count) ? 1 : 0;
            renumberedInPlace = true;
            continue;
        }
        const int32_t topology = triangleSubMeshes ? int32_t(kMeshTopologyTriangles) : mesh.GetSubMesh(s).topology;
        if (triangleSubMeshes)
            mesh.GetTriangles(indices, s);
        else
            mesh.GetIndices(indices, s);
        numbering.Renumber(indices);
        // Bounds now would read the old vertices through the new numbers; they are computed once
        // the vertices have moved.
        (void)mesh.SetIndices(indices.data(), uint32_t(indices.size()), s, topology, false);
    }
    // What storing the lists would have flagged.
    if (renumberedInPlace)
        mesh.MarkCollisionDataChanged();
}

// Drops the entries of vanished vertices from every frame, keeping each frame's entries sorted
// and the frames packed one after another.
void RemapBlendShapeVertices(BlendShapeData& shapes, const dynamic_array<uint32_t>& oldToNew)
{
    // The table's last entry stands for indices past the vertices, never for a vertex.
    const size_t vertexCount = oldToNew.size() - 1;
    for (BlendShapeVertex& entry : shapes.vertices)
        entry.index = entry.index < vertexCount ? oldToNew[entry.index] : kNoVertex;
    for (MeshBlendShape& frame : shapes.shapes)
    {
        if (frame.vertexCount == 0)
            continue;
        BlendShapeVertex* first = shapes.vertices.begin() + frame.firstVertex;
        BlendShapeVertex* last = first + frame.vertexCount;
        std::sort(first, last, [](const BlendShapeVertex& a, const BlendShapeVertex& b) { return a.index < b.index; });
        BlendShapeVertex* kept = last;
        while (kept != first && (kept - 1)->index == kNoVertex)
            --kept;
        const uint32_t removed = uint32_t(last - kept);
        if (removed == 0)
            continue;
        shapes.vertices.erase(kept, last);
        const uint32_t start = frame.firstVertex;
        frame.vertexCount -= removed;
        for (MeshBlendShape& other : shapes.shapes)
        {
            if (other.firstVertex > start)
                other.firstVertex -= removed;
        }
    }
}
}

void OptimizeTriangleOrder(Mesh& mesh)
{
    ReorderTriangles(mesh, false);
}

void PessimizeTriangleOrder(Mesh& mesh)
{
    ReorderTriangles(mesh, true);
}

void ReorderVerticesByFirstUse(Mesh& mesh)
{
    mesh.UnshareMeshDataIfNeeded();
    VertexRenumbering numbering(mesh.GetVertexCount());
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    dynamic_array<uint8_t> usesWholeRange(subMeshCount, 0, kMemTempAlloc);
    RenumberSubMeshes(mesh, numbering, true, usesWholeRange);
    RenumberSubMeshes(mesh, numbering, false, usesWholeRange);
    mesh.RemapVertices(numbering.newToOld.data(), numbering.count);
    RemapBlendShapeVertices(mesh.GetWritableBlendShapeData(), numbering.oldToNew);
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        if (usesWholeRange[s])
            mesh.RecalculateSubMeshBoundsOverVertexRange(s);
        else
            mesh.RecalculateSubMeshBounds(s);
    }
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
}

namespace
{
// Renumbers indices in order of first use. Whether a vertex is new follows the data, not a pattern
// a branch predictor could learn, so both outcomes are computed: the candidate entry of newToOld
// is written every time and kept only when `next` moves past it (newToOld has one spare entry for
// the last write). Stored indices lie below the vertex count; one that does not is taken as the
// vertex just past the end, which the vertex remapping then reports instead of anything reading
// past a table. The lowest number used matters only when older numbers exist (TrackLowest).
template<bool TrackLowest>
void RenumberByFirstUse(uint16_t* indices, uint32_t count, uint32_t vertexCount, uint32_t* oldToNew, uint32_t* newToOld, uint32_t& next,
                        uint32_t& lowest, uint32_t& highest)
{
    uint32_t n = next;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t old = indices[i] < vertexCount ? indices[i] : vertexCount;
        const uint32_t known = oldToNew[old];
        const bool fresh = known == kNoVertex;
        newToOld[n] = old;
        const uint32_t mapped = fresh ? n : known;
        oldToNew[old] = mapped;
        n += fresh ? 1 : 0;
        indices[i] = uint16_t(mapped);
        if constexpr (TrackLowest)
        {
            lowest = mapped < lowest ? mapped : lowest;
            highest = mapped > highest ? mapped : highest;
        }
    }
    // Numbers are handed out in increasing order: without older ones the highest is the last.
    if constexpr (!TrackLowest)
        highest = n - 1;
    next = n;
}
}

bool Mesh::RenumberTriangleListByFirstUse(uint32_t subMeshIndex, uint32_t* oldToNew, uint32_t* newToOld, uint32_t& next)
{
    UnshareMeshDataIfNeeded();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[subMeshIndex];
    uint16_t* indices = reinterpret_cast<uint16_t*>(m_SharedData->m_IndexBuffer.data() + subMesh.firstByte);
    const uint32_t first = next;
    const uint32_t count = subMesh.indexCount;
    uint32_t lowest = first, highest = 0;
    if (first == 0)
        RenumberByFirstUse<false>(indices, count, GetVertexCount(), oldToNew, newToOld, next, lowest, highest);
    else
        RenumberByFirstUse<true>(indices, count, GetVertexCount(), oldToNew, newToOld, next, lowest, highest);
    subMesh.firstVertex = count != 0 ? lowest : 0;
    subMesh.vertexCount = count != 0 ? highest - lowest + 1 : 0;
    // Its own new vertices are first .. next - 1, all used; it uses no other when none lies lower.
    return count == 0 || lowest == first;
}

void Mesh::RemapVertices(const uint32_t* newToOld, uint32_t newCount)
{
    UnshareMeshDataIfNeeded();
    SharedMeshData& data = *m_SharedData;
    RemapVertexDataChannels(newToOld, newCount, data.m_VertexData);
    if (data.m_Skin.empty())
        return;
    dynamic_array<BoneWeights4, 16> skin(kMemDynamicArray);
    skin.resize_uninitialized(newCount);
    for (uint32_t k = 0; k < newCount; ++k)
        skin[k] = newToOld[k] < data.m_Skin.size() ? data.m_Skin[newToOld[k]] : BoneWeights4();
    data.m_Skin.swap(skin);
    ClearSkinCaches();
}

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

    explicit VertexRenumbering(uint32_t vertexCount)
        : oldToNew(vertexCount, kNoVertex, kMemDynamicArray)
        , newToOld(vertexCount, kNoVertex, kMemDynamicArray)
    {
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

// Renumbers and stores every sub-mesh of the chosen kind (triangle-bearing or not).
void RenumberSubMeshes(Mesh& mesh, VertexRenumbering& numbering, bool triangleSubMeshes)
{
    dynamic_array<uint32_t, 16> indices(kMemTempAlloc);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        if (HasTriangles(mesh, s) != triangleSubMeshes)
            continue;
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
}

// Drops the entries of vanished vertices from every frame, keeping each frame's entries sorted
// and the frames packed one after another.
void RemapBlendShapeVertices(BlendShapeData& shapes, const dynamic_array<uint32_t>& oldToNew)
{
    for (BlendShapeVertex& entry : shapes.vertices)
        entry.index = entry.index < oldToNew.size() ? oldToNew[entry.index] : kNoVertex;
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
    RenumberSubMeshes(mesh, numbering, true);
    RenumberSubMeshes(mesh, numbering, false);
    mesh.RemapVertices(numbering.newToOld.data(), numbering.count);
    RemapBlendShapeVertices(mesh.GetWritableBlendShapeData(), numbering.oldToNew);
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
        mesh.RecalculateSubMeshBounds(s);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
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

#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace
{
void RecordEnd(MeshParticleBatches& batches, uint32_t particle, uint32_t vertices, uint32_t indices)
{
    const uint16_t b = batches.batchCount++;
    batches.particleEnd[b] = particle;
    batches.vertexEnd[b] = vertices;
    batches.indexEnd[b] = indices;
}

bool IndicesBelow(const uint16_t* indices, uint32_t count, uint32_t vertexCount)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}
} // namespace

int PickParticleMesh(uint32_t seed, int meshCount)
{
    if (meshCount <= 1)
        return meshCount == 1 ? 0 : -1;
    const float r = ParticleRandom01(seed, kMeshParticleSeedOffset);
    const float n = float(meshCount);
    for (int l = 0; l < meshCount; ++l)
        if (float(l) / n <= r && r <= float(l + 1) / n)
            return l;
    return -1;
}

bool WalkMeshParticleBatches(const uint32_t* seeds, size_t count, MeshParticleBatches& batches)
{
    batches.batchCount = 0;
    // 64-bit totals: eight batches of 65534 vertices plus one oversized mesh cannot wrap.
    uint64_t t = 0, u = 0, t0 = 0;
    const int meshCount = batches.meshCount;
    for (size_t p = 0; p < count; ++p)
    {
        const int mesh = meshCount == 1 ? 0 : PickParticleMesh(seeds[p], meshCount);
        if (mesh < 0)
            continue;
        const uint64_t v = batches.meshes[mesh].vertexCount;
        const uint64_t i = uint64_t(batches.meshes[mesh].indexCount);
        if (t + v > t0 + kMeshParticleBatchVertexLimit)
        {
            RecordEnd(batches, uint32_t(p), uint32_t(t), uint32_t(u));
            if (batches.batchCount == kMaxMeshParticleBatches)
                return false;
            t0 = t;
        }
        t += v;
        u += i;
    }
    RecordEnd(batches, uint32_t(count), uint32_t(t), uint32_t(u));
    return true;
}

void FinishMeshParticleBatches(const uint32_t* seeds, size_t count, MeshParticleBatches& batches)
{
    if (WalkMeshParticleBatches(seeds, count, batches))
        return;
    const uint64_t requested = uint64_t(count) * (batches.meshCount > 0 ? batches.meshes[0].vertexCount : 0u);
    WarningStringFormat("Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)", size_t(requested),
                        int(kMaxMeshParticleBatches * (kMeshParticleBatchVertexLimit + 1)));
}

void ConvertStripToTriangles(const uint16_t* strip, uint32_t count, dynamic_array<uint16_t>& triangles)
{
    triangles.clear();
    if (count < 3)
        return;
    uint32_t kept = 0;
    for (uint32_t k = 0; k + 2 < count; ++k)
        if (strip[k] != strip[k + 1] && strip[k] != strip[k + 2] && strip[k + 1] != strip[k + 2])
            ++kept;
    triangles.resize_uninitialized(3 * kept);
    uint32_t out = 0;
    for (uint32_t k = 0; k + 2 < count; ++k)
    {
        const uint16_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
        if (a == b || a == c || b == c)
            continue;
        triangles[out++] = a;
        triangles[out++] = (k & 1) ? c : b;
        triangles[out++] = (k & 1) ? b : c;
    }
}

ParticleMeshIndexStatus GetParticleMeshIndices(const SharedMeshData& data, uint32_t subMesh, dynamic_array<uint16_t>& triangleList,
                                               const uint16_t*& indices, uint32_t& indexCount)
{
    indices = nullptr;
    indexCount = 0;
    triangleList.clear();
    if (subMesh >= data.m_SubMeshes.size())
        return kParticleMeshIndicesBadTopology;
    const SubMesh& sub = data.m_SubMeshes[subMesh];
    if (sub.topology != kMeshTopologyTriangles && sub.topology != kMeshTopologyTriangleStrip)
        return kParticleMeshIndicesBadTopology;
    // The sub-mesh's range must lie inside the buffer before a single index is read.
    const uint64_t available = data.GetIndexCount();
    const uint64_t first = sub.firstByte / 2;
    if (first > available || sub.indexCount > available - first)
        return kParticleMeshIndicesOutOfRange;
    const uint16_t* source = data.GetIndices() + first;
    if (sub.topology == kMeshTopologyTriangleStrip)
    {
        ConvertStripToTriangles(source, sub.indexCount, triangleList);
        source = triangleList.data();
        indexCount = uint32_t(triangleList.size());
    }
    else
        indexCount = sub.indexCount - sub.indexCount % 3;
    if (!IndicesBelow(source, indexCount, data.m_VertexData.GetVertexCount()))
    {
        indexCount = 0;
        triangleList.clear();
        return kParticleMeshIndicesOutOfRange;
    }
    indices = source;
    return kParticleMeshIndicesOk;
}

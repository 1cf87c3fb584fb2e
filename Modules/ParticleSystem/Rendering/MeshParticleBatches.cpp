#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include <cstring>

namespace
{
void RecordEnd(MeshParticleBatches& batches, uint32_t particle, uint32_t vertices, uint32_t indices)
{
    const uint16_t b = batches.batchCount++;
    batches.particleEnd[b] = particle;
    batches.vertexEnd[b] = vertices;
    batches.indexEnd[b] = indices;
}

// Particles whose mesh choices are made together before the running totals take them.
constexpr size_t kWalkBlock = 256;

// Mesh l is the first with l/n <= r <= (l+1)/n for the particle's random value r, which is the
// number of inner bounds k/n that r exceeds: no branch per particle, and one formula for the
// batching and for the geometry. r is a 23-bit word times a constant and grows with the word, so
// r > k/n holds exactly when the word exceeds the largest word whose value is not above k/n: the
// choice compares words and never converts them.
class MeshChoice
{
public:
    explicit MeshChoice(int meshCount)
    {
        for (int k = 0; k < 3; ++k)
            m_Limits[k] = k + 1 < meshCount ? LargestWordNotAbove(float(k + 1) / float(meshCount)) : int32_t(kWordMask);
    }
    struct Votes
    {
        uint32_t a, b, c;
    };
    Votes Vote(uint32_t seed) const
    {
        // Both sides hold 23 bits: a signed compare, which the vector units have, is exact.
        const int32_t word = int32_t(ParticleRandomWord(seed, kMeshParticleSeedOffset) & kWordMask);
        return Votes{uint32_t(word > m_Limits[0]), uint32_t(word > m_Limits[1]), uint32_t(word > m_Limits[2])};
    }
    int Pick(uint32_t seed) const
    {
        const Votes votes = Vote(seed);
        return int(votes.a + votes.b + votes.c);
    }

private:
    static constexpr uint32_t kWordMask = 0x7FFFFFu;
    static int32_t LargestWordNotAbove(float bound)
    {
        uint32_t lo = 0, hi = kWordMask; // the value of lo is never above the bound (0 <= bound)
        while (lo < hi)
        {
            const uint32_t mid = lo + (hi - lo + 1) / 2;
            if (RandomWordToUnit(mid) <= bound)
                lo = mid;
            else
                hi = mid - 1;
        }
        return int32_t(lo);
    }

    int32_t m_Limits[3];
};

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
    MeshChoice choice(meshCount);
    return choice.Pick(seed);
}

bool WalkMeshParticleBatches(const uint32_t* seeds, size_t count, MeshParticleBatches& batches)
{
    batches.batchCount = 0;
    const int meshCount = batches.meshCount;
    uint32_t vertexCounts[kMaxParticleMeshes] = {};
    uint32_t indexCounts[kMaxParticleMeshes] = {};
    for (int m = 0; m < meshCount && m < kMaxParticleMeshes; ++m)
    {
        vertexCounts[m] = batches.meshes[m].vertexCount;
        indexCounts[m] = uint32_t(batches.meshes[m].indexCount);
    }
    const MeshChoice choice(meshCount > 1 ? meshCount : 1);
    // 64-bit totals: eight batches of 65534 vertices plus one oversized mesh cannot wrap.
    uint64_t t = 0, u = 0, t0 = 0;
    for (size_t start = 0; start < count && meshCount > 0; start += kWalkBlock)
    {
        const size_t n = count - start < kWalkBlock ? count - start : kWalkBlock;
        // The choices first, in a loop without a carried value, counting how many particles
        // take each mesh; a block whose copies all fit the open batch needs no walk of its own,
        // and the rare block that ends a batch makes its choices again one by one.
        uint32_t above[3] = {0, 0, 0};
        for (size_t k = 0; k < n; ++k)
        {
            const MeshChoice::Votes votes = choice.Vote(seeds[start + k]);
            above[0] += votes.a;
            above[1] += votes.b;
            above[2] += votes.c;
        }
        const uint64_t perMesh[kMaxParticleMeshes] = {n - above[0], above[0] - above[1], above[1] - above[2], above[2]};
        uint64_t blockVertices = 0, blockIndices = 0;
        for (int m = 0; m < kMaxParticleMeshes; ++m)
        {
            blockVertices += perMesh[m] * vertexCounts[m];
            blockIndices += perMesh[m] * indexCounts[m];
        }
        if (t + blockVertices <= t0 + kMeshParticleBatchVertexLimit)
        {
            t += blockVertices;
            u += blockIndices;
            continue;
        }
        for (size_t k = 0; k < n; ++k)
        {
            const int mesh = choice.Pick(seeds[start + k]);
            const uint64_t v = vertexCounts[mesh];
            if (t + v > t0 + kMeshParticleBatchVertexLimit)
            {
                RecordEnd(batches, uint32_t(start + k), uint32_t(t), uint32_t(u));
                if (batches.batchCount == kMaxMeshParticleBatches)
                    return false;
                t0 = t;
            }
            t += v;
            u += indexCounts[mesh];
        }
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

// Mesh particles split into batches that fit 16-bit indices, the choice of mesh by seed, and the
// index data a mesh may give them.
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Testing/LogCapture.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Builds batch records by hand, fills in per-mesh vertex and index counts, and checks how a walk
// over particle seeds closes batches. Each seed picks a mesh, that mesh's counts are added to
// running totals, and a batch ends at the particle whose vertices would pass the limit. The stored
// ends are running totals over the whole system, not sizes of single batches. One test repeats the
// walk with a plain loop and compares every end. Another goes through real shared mesh data to
// check which topologies and indices are accepted, and how strips become triangles.
MeshParticleBatches OneMesh(uint32_t vertices, int32_t indices)
{
    MeshParticleBatches batches;
    // Zeroing the whole record clears the mesh table and the batch count, so a test sets just the
    // fields it needs.
    std::memset(&batches, 0, sizeof(batches));
    batches.meshCount = 1;
    batches.meshes[0].vertexCount = vertices;
    batches.meshes[0].indexCount = indices;
    return batches;
}

// Shared data of `vertexCount` positions (no bytes) and one sub-mesh over `indices`.
struct MeshDataFixture
{
    // The index buffer is sized in bytes, hence two per 16-bit index. Old sub-meshes are cleared
    // first so that the new one is sub-mesh 0, the one the test asks for.
    MeshDataFixture(uint32_t vertexCount, std::vector<uint16_t> indices, int32_t topology)
    {
        data = CreateSharedMeshData(kMemTempAlloc);
        const StreamMasks streams = {kChannelMaskVertex, 0, 0, 0};
        data->m_VertexData.UpdateLayout(vertexCount, kChannelMaskVertex, 0, streams, GetDefaultChannelFormats());
        data->m_IndexBuffer.resize_uninitialized(indices.size() * 2);
        std::memcpy(data->m_IndexBuffer.data(), indices.data(), indices.size() * 2);
        SubMesh sub;
        sub.indexCount = uint32_t(indices.size());
        sub.topology = topology;
        data->m_SubMeshes.clear();
        data->m_SubMeshes.push_back(sub);
    }
    // The fixture owns the data it created and releases it here, so pointers into the mesh must
    // not outlive the fixture.
    ~MeshDataFixture() { ReleaseSharedMeshData(data); }
    SharedMeshData* data;
};
} // namespace

// With 1000 vertices per particle, 65 particles reach 65000 and a 66th would need 66000, more than
// 16-bit indices can address. The first batch therefore ends at particle 65 with 65 * 300 = 19500
// indices, and the second takes the remaining 35.
TEST(MeshParticleBatches, BatchesStayWithinSixteenBitIndices)
{
    std::vector<uint32_t> seeds(100, 7u);
    MeshParticleBatches batches = OneMesh(1000, 300);
    EXPECT_TRUE(WalkMeshParticleBatches(seeds.data(), seeds.size(), batches));
    ASSERT_EQ(batches.batchCount, 2);
    EXPECT_EQ(batches.particleEnd[0], 65u);
    EXPECT_EQ(batches.vertexEnd[0], 65000u);
    EXPECT_EQ(batches.indexEnd[0], 19500u);
    EXPECT_EQ(batches.particleEnd[1], 100u);
    // Ends keep counting across batches: this is 100 * 1000, not the 35000 vertices of the second
    // batch alone.
    EXPECT_EQ(batches.vertexEnd[1], 100000u);
    EXPECT_EQ(batches.indexEnd[1], 30000u);
}

// One 65535-vertex mesh is already over the batch limit, so the first batch closes empty at
// particle 0. Each later batch then holds a single particle, which puts the eighth end at particle
// 7 and leaves particles 7, 8 and 9 undrawn.
TEST(MeshParticleBatches, AHugeMeshStopsAtEightBatchesWithAWarning)
{
    std::vector<uint32_t> seeds(10, 7u);
    MeshParticleBatches batches = OneMesh(65535, 3);
    LogCapture log;
    FinishMeshParticleBatches(seeds.data(), seeds.size(), batches);
    ASSERT_EQ(batches.batchCount, 8);
    EXPECT_EQ(batches.particleEnd[0], 0u);
    EXPECT_EQ(batches.vertexEnd[0], 0u);
    EXPECT_EQ(batches.indexEnd[0], 0u);
    EXPECT_EQ(batches.particleEnd[7], 7u);
    // The message gives the wanted total, 10 * 65535 = 655350, against 8 * 65535 = 524280.
    EXPECT_TRUE(log.Contains("Mesh particle system has too many vertices - some particles will be ignored (655350 exceeds limit of 524280)")) << log.All();
}

// The zeroed record has a mesh count of 0, so particles add no vertices and a single batch still
// has to cover the five of them.
TEST(MeshParticleBatches, NoMeshGivesOneEmptyBatchOverAllParticles)
{
    std::vector<uint32_t> seeds(5, 1u);
    MeshParticleBatches batches;
    std::memset(&batches, 0, sizeof(batches));
    EXPECT_TRUE(WalkMeshParticleBatches(seeds.data(), seeds.size(), batches));
    ASSERT_EQ(batches.batchCount, 1);
    EXPECT_EQ(batches.particleEnd[0], 5u);
    EXPECT_EQ(batches.vertexEnd[0], 0u);
}

TEST(MeshParticleBatches, MeshChoiceFollowsTheSeedAndCoversEveryMesh)
{
    int seen[4] = {};
    for (uint32_t seed = 0; seed < 400; ++seed)
    {
        // Multiplying by a large odd constant with 32-bit wraparound spreads the small loop values
        // over the whole seed range and keeps them distinct.
        const int mesh = PickParticleMesh(seed * 2654435761u, 4);
        ASSERT_GE(mesh, 0);
        ASSERT_LT(mesh, 4);
        EXPECT_EQ(PickParticleMesh(seed * 2654435761u, 4), mesh) << "the same seed picks the same mesh";
        ++seen[mesh];
    }
    for (int count : seen)
        EXPECT_GT(count, 0);
    EXPECT_EQ(PickParticleMesh(123u, 1), 0);
    // With no meshes there is no valid index to return, so callers must check for -1 before using
    // the result.
    EXPECT_EQ(PickParticleMesh(123u, 0), -1);
}

TEST(MeshParticleBatches, IndexDataAMeshMayGive)
{
    struct Case
    {
        const char* label;
        uint32_t vertexCount;
        std::vector<uint16_t> indices;
        int32_t topology;
        ParticleMeshIndexStatus status;
        std::vector<uint16_t> triangles;
    };
    // The strip case shows both strip rules. Window 0 1 2 is kept, window 1 2 3 is odd and has its
    // last two indices swapped to 1 3 2 to keep the winding, and windows 2 3 3 and 3 3 4 repeat an
    // index and are dropped.
    const Case cases[] = {
        {"triangles", 4, {0, 1, 2, 0, 2, 3}, kMeshTopologyTriangles, kParticleMeshIndicesOk, {0, 1, 2, 0, 2, 3}},
        {"a partial triangle is dropped", 4, {0, 1, 2, 3}, kMeshTopologyTriangles, kParticleMeshIndicesOk, {0, 1, 2}},
        {"strip with degenerates", 5, {0, 1, 2, 3, 3, 4}, kMeshTopologyTriangleStrip, kParticleMeshIndicesOk, {0, 1, 2, 1, 3, 2}},
        {"lines", 4, {0, 1, 2, 3}, kMeshTopologyLines, kParticleMeshIndicesBadTopology, {}},
        {"points", 4, {0, 1, 2}, kMeshTopologyPoints, kParticleMeshIndicesBadTopology, {}},
        {"index at the vertex count", 3, {0, 1, 3}, kMeshTopologyTriangles, kParticleMeshIndicesOutOfRange, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MeshDataFixture mesh(c.vertexCount, c.indices, c.topology);
        dynamic_array<uint16_t> converted;
        const uint16_t* indices = nullptr;
        // The start value 99 shows that rejected meshes get a count of 0 written, since their
        // expected list is empty.
        uint32_t count = 99;
        EXPECT_EQ(GetParticleMeshIndices(*mesh.data, 0, converted, indices, count), c.status);
        ASSERT_EQ(count, c.triangles.size());
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(indices[i], c.triangles[i]) << i;
    }
}

TEST(MeshParticleBatches, WalkAgreesWithAParticleByParticleWalk)
{
    // The walk takes whole blocks of particles at once when they fit the open batch; the ends must
    // be those of the plain rule applied to each particle in turn.
    struct Case
    {
        const char* label;
        size_t particles;
        std::vector<uint32_t> vertices;
    };
    // The first case needs at most 5000 * 6 = 30000 vertices and stays in one batch. The last
    // needs at least 20000 * 200 = 4000000, far beyond eight batches, so it covers the unfinished
    // walk.
    const Case cases[] = {
        {"small meshes, blocks fit", 5000, {3, 4, 5, 6}},
        {"two meshes, ends inside blocks", 3000, {40, 170}},
        {"one mesh", 2500, {100}},
        {"three meshes, eight ends", 20000, {200, 300, 400}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<uint32_t> seeds(c.particles);
        uint32_t state = 99u;
        for (uint32_t& seed : seeds)
            seed = state = state * 1664525u + 1013904223u;
        MeshParticleBatches batches;
        std::memset(&batches, 0, sizeof(batches));
        batches.meshCount = uint16_t(c.vertices.size());
        for (size_t m = 0; m < c.vertices.size(); ++m)
        {
            batches.meshes[m].vertexCount = c.vertices[m];
            // Index counts are twice the vertex counts, so an index end mistaken for a vertex end
            // would show.
            batches.meshes[m].indexCount = int32_t(2 * c.vertices[m]);
        }
        const bool finished = WalkMeshParticleBatches(seeds.data(), seeds.size(), batches);

        std::vector<uint32_t> ends;
        // t and u are the running vertex and index totals, and t0 is the vertex total at which the
        // open batch began.
        uint64_t t = 0, u = 0, t0 = 0;
        bool plainFinished = true;
        for (size_t p = 0; p < seeds.size() && plainFinished; ++p)
        {
            const int mesh = PickParticleMesh(seeds[p], int(c.vertices.size()));
            const uint64_t v = c.vertices[size_t(mesh)];
            // The particle that does not fit closes the batch before itself and is then counted
            // into the next one.
            if (t + v > t0 + kMeshParticleBatchVertexLimit)
            {
                ends.insert(ends.end(), {uint32_t(p), uint32_t(t), uint32_t(u)});
                // Each end takes three entries, so the eighth brings the size to 24 and stops the
                // loop.
                plainFinished = ends.size() < 3u * kMaxMeshParticleBatches;
                t0 = t;
            }
            t += v;
            u += 2 * v;
        }
        // The last open batch is closed here. After eight ends there is no batch left to close, so
        // nothing is added.
        if (plainFinished)
            ends.insert(ends.end(), {uint32_t(seeds.size()), uint32_t(t), uint32_t(u)});
        EXPECT_EQ(finished, plainFinished);
        ASSERT_EQ(size_t(batches.batchCount) * 3, ends.size());
        for (uint16_t b = 0; b < batches.batchCount; ++b)
        {
            EXPECT_EQ(batches.particleEnd[b], ends[3 * b]) << b;
            EXPECT_EQ(batches.vertexEnd[b], ends[3 * b + 1]) << b;
            EXPECT_EQ(batches.indexEnd[b], ends[3 * b + 2]) << b;
        }
    }
}

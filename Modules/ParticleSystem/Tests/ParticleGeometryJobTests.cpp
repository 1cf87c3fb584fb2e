// One particle geometry job: the shared quad indices, the per-particle arrays it allocates, the
// mesh copies it writes batch by batch, and the references it drops (the last holder destroys
// the module set and the buffer).
#include "Modules/ParticleSystem/Rendering/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobRecords.h"
#include "Modules/ParticleSystem/Rendering/ParticleQuads.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Destinations are filled with this byte before a job runs, so a changed byte past the end, or
// anywhere in a buffer that should stay unwritten, reveals a write.
constexpr uint8_t kCanary = 0xA5;

TEST(ParticleGeometryJob, QuadIndicesCoverWholeQuadsOnly)
{
    // Each quad has four vertices and two triangles that share its first and third corner; the
    // second quad is the first plus 4.
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    // 12 is exactly two quads, while 13 and 17 leave 1 and 5 indices over; a third quad would need
    // 18.
    for (uint32_t count : {12u, 13u, 17u})
    {
        SCOPED_TRACE(count);
        // The extra element guards the end, so even a count of 12 has one index to check after the
        // pattern.
        std::vector<uint16_t> indices(count + 1, 0xA5A5);
        WriteQuadIndexPattern(indices.data(), count);
        EXPECT_EQ(0, std::memcmp(indices.data(), expected, sizeof(expected)));
        for (uint32_t i = 12; i < count + 1; ++i)
            EXPECT_EQ(indices[i], 0xA5A5) << "an incomplete quad gets no indices";
    }
}

TEST(ParticleGeometryJob, RenderArraysTakeOneBlockSizedByGroupsOfFour)
{
    struct Case
    {
        const char* label;
        size_t count;
        bool frames, sorted;
        size_t bytes;
    };
    // Five particles count as 8. The base block takes 8 bytes for each, 64 in all; frames add 8 x
    // 4 = 32 and the sort order 8 x 8 = 64, so both together come to 160.
    const Case cases[] = {
        {"5 particles, colours only", 5, false, false, 64},
        {"with frames", 5, true, false, 96},
        {"sorted", 5, false, true, 128},
        {"both", 8, true, true, 160},
        {"no particles", 0, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ParticleRenderArrays arrays;
        // No particles is a success with no bytes and null arrays, so a caller cannot take a null
        // array for a failed allocation.
        ASSERT_TRUE(AllocateParticleRenderArrays(c.count, c.frames, c.sorted, arrays));
        EXPECT_EQ(arrays.bytes, c.bytes);
        EXPECT_EQ(arrays.arrays.colors != nullptr, c.count > 0);
        EXPECT_EQ(arrays.arrays.frames != nullptr, c.count > 0 && c.frames);
        EXPECT_EQ(arrays.arrays.sortOrder != nullptr, c.count > 0 && c.sorted);
        FreeParticleRenderArrays(arrays);
    }
}

// A batch of one system's job, its block and its destination, built as the scheduling builds it.
struct OneJob
{
    ParticleJobBlock* block = AllocateParticleJobData(1, sizeof(ParticleGeometryJobData), alignof(ParticleGeometryJobData));
    ParticleSystemSharedData system = CreateParticleSystemSharedData();
    std::vector<uint8_t> vertices;

    explicit OneJob(size_t count, const ParticleRendererSettings& settings = ParticleRendererSettings())
    {
        ResetParticles(*system.particles, count);
        ParticleGeometryJobData& record = Record();
        // The record is cleared before anything is filled in, so whatever is not set below, such
        // as the meshes of a mesh-mode job, reads as zero.
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        ParticleGeometryCamera camera;
        // Moves the particles at the origin 10 units in front of the camera, where view depth is
        // negative.
        camera.worldToView.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
        PrepareGeometryJob(camera, ParticleGeometrySystem(), settings, record.params);
        record.shared = system;
        // Copying the shared data into the record takes no hold by itself. This adds the job's
        // own, so there are two: the one in `system` and the one that Execute drops.
        RetainParticleSystemSharedData(record.shared);
        const uint32_t quads = uint32_t(RoundUpParticleCount(count, 4));
        // Five particles round up to 8 quads, which take 8 x 4 x 36 = 1152 bytes; the last 16 are
        // guard bytes the job must not reach.
        vertices.assign(size_t(quads) * 4 * 36 + 16, kCanary);
        block->requests[0] = ParticleGeometryOutput{vertices.data(), nullptr, 4 * quads, 0, 36};
    }
    ~OneJob()
    {
        // Some tests have already released `system` when this runs, so the release has to accept
        // data whose hold is gone. The block goes last because the record lives in it.
        ReleaseParticleSystemSharedData(system);
        FreeParticleJobData(block);
    }
    ParticleGeometryJobData& Record() { return GeometryRecordsOf(block)[0]; }
    bool Untouched() const
    {
        for (uint8_t b : vertices)
            if (b != kCanary)
                return false;
        return true;
    }
};

TEST(ParticleGeometryJob, WritesQuadsAndDropsItsHold)
{
    OneJob job(5);
    ParticleGeometryJob::Execute(job.block->requests, 0);
    EXPECT_FALSE(job.Untouched());
    EXPECT_EQ(job.vertices[32 * 36], kCanary) << "eight quads of 36-byte vertices, nothing after";
    EXPECT_EQ(job.Record().shared.particles, nullptr);
    // The result is true only when the last hold goes, so this must come after Execute; before it,
    // the job's hold would make it false.
    EXPECT_TRUE(ReleaseParticleSystemSharedData(job.system)) << "the system's hold is the last one again";
}

TEST(ParticleGeometryJob, MeshModeWithoutMeshesWritesNothingButDropsItsHold)
{
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderModeMesh;
    // The zeroed record lists no meshes, so there is nothing to copy. The job must still reach its
    // release on this path, or the particles would never be freed.
    OneJob job(5, settings);
    ParticleGeometryJob::Execute(job.block->requests, 0);
    EXPECT_TRUE(job.Untouched());
    EXPECT_TRUE(ReleaseParticleSystemSharedData(job.system));
}

TEST(ParticleGeometryJob, TheLastHolderDestroysModulesAndBuffer)
{
    OneJob job(5);
    // The component went away while the job was pending: the job holds the only reference.
    EXPECT_FALSE(ReleaseParticleSystemSharedData(job.system));
    // Only the job's hold is left, so Execute itself destroys the modules and the buffer. The null
    // pointers in the record are what shows it afterwards.
    ParticleGeometryJob::Execute(job.block->requests, 0);
    EXPECT_EQ(job.Record().shared.particles, nullptr);
    EXPECT_EQ(job.Record().shared.modules, nullptr);
}

// ---- Mesh particles ----------------------------------------------------------------------------

// Particles at the origin of size 1 copying meshes in world alignment; vertices of position and
// colour (16 bytes) into destinations sized by the renderer's batch walk, with canaries after.
class MeshParticles : public ::testing::Test
{
protected:
    void SetUp() override { m_Meshes = std::make_unique<meshtest::MeshTest>(); }
    void TearDown() override
    {
        // The entries' holds on mesh data are dropped before the meshes are destroyed, and the
        // graphics fixture goes last, the reverse of how they were made.
        ClearMeshes();
        for (Mesh* mesh : m_Made)
            meshtest::DestroyMesh(mesh);
        m_Meshes.reset();
    }

    void ClearMeshes()
    {
        // Only the holds are dropped here. The meshes stay in m_Made until TearDown, so a test can
        // clear and add again between cases.
        for (MeshParticleEntry& e : entries)
            ReleaseSharedMeshData(e.meshData);
        entries.clear();
    }
    // A mesh of `vertexCount` vertices at (x, 0, 0) for x = its index, one triangle (0, 1, 2).
    void AddMesh(uint32_t vertexCount, const ColorRGBA32* colors = nullptr)
    {
        Mesh* mesh = meshtest::NewMesh();
        m_Made.push_back(mesh);
        std::vector<Vector3f> positions(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
            positions[v] = Vector3f(float(v), 0.0f, 0.0f);
        mesh->SetVertices(positions.data(), vertexCount);
        if (colors != nullptr)
        {
            std::vector<ColorRGBA32> all(vertexCount, *colors);
            mesh->SetColors32(all.data(), vertexCount);
        }
        const uint16_t triangle[3] = {0, 1, 2};
        // A failed ASSERT leaves only this helper, not the test, and then no entry is added.
        ASSERT_TRUE(mesh->SetIndices16(triangle, 3, 0, kMeshTopologyTriangles));
        // Takes a hold that ClearMeshes gives back. The entry keeps an index pointer obtained from
        // this data, so the hold has to last as long as the entry.
        SharedMeshData* data = mesh->AcquireSharedMeshData();
        entries.push_back(MeshParticleEntry{3, data->GetIndices(), data, vertexCount});
    }

    uint32_t Generate(size_t count)
    {
        ResetParticles(particles, count);
        // The hook runs after the reset, which would otherwise overwrite its changes, and before
        // the batches are worked out.
        if (prepare)
            prepare(particles);
        std::memset(&batches, 0, sizeof(batches));
        batches.meshCount = uint16_t(entries.size());
        for (size_t m = 0; m < entries.size(); ++m)
            batches.meshes[m] = entries[m];
        FinishMeshParticleBatches(particles.RandomSeeds(), particles.GetCount(), batches);
        // The batch ends are running totals, so the last batch's ends are the sizes of the whole
        // destination. This needs at least one batch, hence a mesh and a particle.
        const uint32_t vertexCount = batches.vertexEnd[batches.batchCount - 1];
        const uint32_t indexCount = batches.indexEnd[batches.batchCount - 1];
        vertices.assign(size_t(vertexCount) * 16 + 16, kCanary);
        indices.assign(indexCount + 8, 0xA5A5);

        settings.renderMode = kParticleRenderModeMesh;
        settings.renderAlignment = kParticleRenderAlignmentWorld;
        // Position takes 12 bytes and colour 4, which makes the stride of 16. Settings are changed
        // field by field, so a pivot set by the test before the call is kept.
        settings.vertexStreams = StreamListOf({kVertexStreamPosition, kVertexStreamColor});
        settings.vertexStride = 16;
        ParticleGeometryCamera camera;
        PrepareGeometryJob(camera, ParticleGeometrySystem(), settings, params);
        colors.assign(RoundUpParticleCount(count, 4), ColorRGBA32(200, 100, 50, 255));
        // The arrays start afresh on each call with just the colours filled in, rounded up to a
        // group of four like the particles.
        arrays = ParticleGeometryJobArrays();
        arrays.colors = colors.data();
        const ParticleTextureSheetInfo sheet;
        const MeshParticleInputs in{&batches, &params, &sheet, &particles, &arrays, 0, false};
        // The result counts the particles copied, which is less than `count` when the batches run
        // out.
        const uint32_t written = GenerateMeshParticles(in, MeshParticleDestination{vertices.data(), vertexCount, indices.data(), indexCount, 16});
        EXPECT_EQ(vertices[size_t(vertexCount) * 16], kCanary);
        EXPECT_EQ(indices[indexCount], 0xA5A5);
        return written;
    }
    Vector3f Position(uint32_t vertex) const
    {
        Vector3f p;
        // The buffer is plain bytes, so values are copied out rather than read through a cast
        // pointer.
        std::memcpy(&p, vertices.data() + size_t(vertex) * 16, 12);
        return p;
    }
    ColorRGBA32 Color(uint32_t vertex) const
    {
        ColorRGBA32 c;
        std::memcpy(&c, vertices.data() + size_t(vertex) * 16 + 12, 4);
        return c;
    }

    std::vector<MeshParticleEntry> entries;
    ParticleSystemParticles particles;
    // A plain function pointer, so the lambdas given to it cannot capture anything.
    void (*prepare)(ParticleSystemParticles&) = nullptr;
    MeshParticleBatches batches;
    ParticleRendererSettings settings;
    ParticleGeometryJobParams params;
    std::vector<ColorRGBA32> colors;
    ParticleGeometryJobArrays arrays;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;

private:
    std::unique_ptr<meshtest::MeshTest> m_Meshes;
    std::vector<Mesh*> m_Made;
};

TEST_F(MeshParticles, ABatchRestartsTheBaseAtTheWalksEnd)
{
    // Indices have 16 bits, so a batch holds 109 copies of 600 vertices, 65400 in all; one more
    // would reach 66000. The other 11 particles go to the second batch.
    AddMesh(600);
    EXPECT_EQ(Generate(120), 120u);
    ASSERT_EQ(batches.batchCount, 2);
    EXPECT_EQ(batches.particleEnd[0], 109u);
    EXPECT_EQ(batches.vertexEnd[0], 65400u);
    EXPECT_EQ(indices[108 * 3], 108 * 600) << "the last copy of the first batch";
    EXPECT_EQ(indices[109 * 3], 0) << "the second batch starts again at 0";
    EXPECT_EQ(indices[109 * 3 + 2], 2);
    EXPECT_EQ(Position(65400), Vector3f(0, 0, 0)) << "particle 109's first vertex follows the first batch";
}

TEST_F(MeshParticles, LargeMeshesDrawOneCopyPerBatchAndEightInAll)
{
    // Two copies would need 80000 vertices, too many for 16-bit indices, so each batch holds one.
    // With a limit of eight batches the ninth particle is left out and a message is logged.
    AddMesh(40000);
    LogCapture log;
    EXPECT_EQ(Generate(9), 8u);
    EXPECT_TRUE(log.Contains("some particles will be ignored"));
    EXPECT_EQ(batches.batchCount, 8);
    // Each copy has three indices, so 3 x b is the first of batch b, and every batch counts from 0
    // again.
    for (uint32_t b = 0; b < 8; ++b)
        EXPECT_EQ(indices[3 * b], 0) << "batch " << b;
}

TEST_F(MeshParticles, ExpiredParticlesCollapseButKeepTheirVertices)
{
    AddMesh(4);
    prepare = [](ParticleSystemParticles& p) {
        p.Channel(kParticleAge)[1] = 100.0f;
        p.Channel(kParticlePositionX)[1] = 5.0f;
    };
    EXPECT_EQ(Generate(2), 2u);
    // Vertices 4 to 7 are the second copy. All of them land on the particle's position, so its
    // triangle has no area and draws nothing.
    for (uint32_t v = 4; v < 8; ++v)
        EXPECT_EQ(Position(v), Vector3f(5, 0, 0));
    EXPECT_EQ(Position(3), Vector3f(3, 0, 0)) << "the live particle keeps its size";
    // The expired copy still has its own vertices and indices, so the ranges worked out before the
    // copying stay right for the particles after it.
    EXPECT_EQ(indices[3], 4);
}

TEST_F(MeshParticles, VertexColourIsTheMeshColourTimesTheParticles)
{
    const ColorRGBA32 half(128, 128, 128, 255);
    struct Case
    {
        const char* label;
        const ColorRGBA32* meshColor;
        ColorRGBA32 expected;
    };
    // The channels multiply as fractions of 255: 200 x 128 / 255 is about 100.4, stored as 100. A
    // mesh without colours has to count as white, or its particles would turn black.
    const Case cases[] = {
        {"a mesh without colours tints nothing", nullptr, ColorRGBA32(200, 100, 50, 255)},
        {"a grey mesh halves", &half, ColorRGBA32(100, 50, 25, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Without this the second case would hold two meshes, and the particle could take the one
        // left from the first.
        ClearMeshes();
        AddMesh(3, c.meshColor);
        Generate(1);
        const ColorRGBA32 got = Color(0);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
}

TEST_F(MeshParticles, PivotMovesTheMeshAlongTheParticlesAxesBeforeScaling)
{
    AddMesh(3);
    settings.pivot = Vector3f(0.0f, 0.0f, 1.0f);
    // Only the X size is set, yet y is scaled too in the results below, so here one size serves
    // all the axes.
    prepare = [](ParticleSystemParticles& p) { p.Channel(kParticleStartSizeX)[0] = 2.0f; };
    Generate(1);
    // P = (0, -1 x 2, 0), then scaled by the size 2.
    EXPECT_EQ(Position(0), Vector3f(0, -4, 0));
    // Vertex 1 starts at (1, 0, 0): the pivot moves it to (1, -2, 0) and the size doubles that to
    // (2, -4, 0). Scaling before the pivot would give y = -2.
    EXPECT_EQ(Position(1), Vector3f(2, -4, 0));
}
} // namespace

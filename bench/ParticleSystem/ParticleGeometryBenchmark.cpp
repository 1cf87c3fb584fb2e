// A pass of 10 billboard systems of 10,000 particles each through ScheduleParticleGeometryJobs
// (synchronisation, sizing, the chunk request, the jobs writing quads into the chunk and the
// shared index block) at one and two workers, against memcpy of the same vertex bytes (144 per
// particle); and 10,000 mesh particles copying a 24-vertex cube (28-byte vertices) against memcpy
// of their vertex bytes. The chunk comes from one persistent buffer in CPU memory, reused every
// frame as a mapped device buffer would be.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleGeometry.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJobParams.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryScheduling.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kSystems = 10;
constexpr size_t kPerSystem = 10000;
// 10 systems of 10,000 particles at 144 bytes make 14,400,000 bytes; with four vertices to a quad
// that is 36 bytes per vertex.
constexpr size_t kBillboardBytes = kSystems * kPerSystem * 144;
constexpr size_t kMeshParticles = 10000;
constexpr uint32_t kCubeVertices = 24;
constexpr uint32_t kMeshStride = 28;
// 10,000 cubes of 24 vertices at 28 bytes make 6,720,000 bytes.
constexpr size_t kMeshBytes = kMeshParticles * kCubeVertices * kMeshStride;

// Sizes the buffer and fills it with pseudo-random particles from a fixed seed, so different runs
// work on the same data.
void Fill(ParticleSystemParticles& p, size_t count)
{
    p.Reserve(count);
    p.Resize(count);
    uint32_t state = 0x9E3779B9u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1; a float
        // holds 24 bits exactly, so nothing rounds up to 1.
        return float(state >> 8) * (1.0f / 16777216.0f);
    };
    // Runs to the end of the last group of four, so code that reads four particles at a time finds
    // valid values there. 10,000 is already a multiple of four; a count of 10,001 would fill
    // 10,004 slots.
    for (size_t i = 0; i < RoundUpParticleCount(count, 4); ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Adding c to the X channel relies on X, Y and Z being consecutive in the enum.
            // Positions fall between -10 and 10 on each axis.
            p.Channel(ParticleChannel(kParticlePositionX + c))[i] = next() * 20.0f - 10.0f;
            p.Channel(ParticleChannel(kParticleVelocityX + c))[i] = next() * 2.0f - 1.0f;
            p.Channel(ParticleChannel(kParticleAnimatedVelocityX + c))[i] = 0.0f;
        }
        p.Channel(kParticleRotationZ)[i] = next() * 6.0f;
        p.Channel(kParticleStartSizeX)[i] = 0.1f + next();
        // Stays under 99, so below the age of 100 past which the removal benchmark counts a
        // particle as expired.
        p.Channel(kParticleAge)[i] = next() * 99.0f;
        p.Channel(kParticleInverseStartLifetime)[i] = 0.5f;
        p.RandomSeeds()[i] = state;
        p.Colors()[i] = ColorRGBA32(255, 128, 64, 255);
    }
}

// The dynamic buffer of a device that maps one persistent buffer: chunks reuse the same memory
// every frame, as a mapped GPU buffer would, instead of fresh pages.
class PersistentCpuVBO : public DynamicVBO
{
public:
    // The arrays grow but do not shrink, so after the largest request later frames write to the
    // same memory. Growing can move them and invalidate pointers handed out before, so an earlier
    // chunk must be finished with before the next is requested.
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override
    {
        const size_t vertexBytes = size_t(stride) * maxVertices;
        // The extra 64 bytes leave room to move the start up to a 64-byte boundary.
        if (m_Vertices.size() < vertexBytes + 64)
            m_Vertices.resize(vertexBytes + 64);
        if (m_Indices.size() < maxIndices + 8)
            m_Indices.resize(maxIndices + 8);
        InitChunkHandle(chunk);
        // Rounds the address up to a multiple of 64. An address that is 16 past a boundary moves
        // by 48; an aligned one gives 64 % 64 = 0 and stays.
        chunk.vertices = m_Vertices.data() + (64 - reinterpret_cast<uintptr_t>(m_Vertices.data()) % 64) % 64;
        chunk.indices = m_Indices.data();
        chunk.vertexStride = stride;
        chunk.renderMode = mode;
        m_InUse = true;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override
    {
        // The counts actually written replace nothing in the arrays: the memory stays allocated
        // for the next chunk.
        chunk.vertexCount = vertexCount;
        chunk.indexCount = indexCount;
        m_InUse = false;
    }
    // Drawing does nothing, so the figures contain geometry generation and no rendering.
    void DrawChunk(const DynamicVBOChunk&, uint32_t, uint32_t, void*) override {}
    bool IsChunkInUse() const override { return m_InUse; }

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    bool m_InUse = false;
};

struct World
{
    meshtest::MeshTest meshes;
    std::vector<ParticleSystemRenderer*> renderers;
    Mesh* cube = nullptr;
    ParticleGeometryCamera camera;

    World()
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // The device's current dynamic buffer goes first, so that the next one is made by the
        // function installed below.
        meshes.device.DeleteDynamicVBO();
        meshes.device.answers.CreateDynamicVBO = []() -> DynamicVBO* { return new PersistentCpuVBO(); };
        // Moves the particles to view depths of 40 to 60 along negative z, inside the far plane of
        // 100.
        camera.worldToView.SetTranslate(Vector3f(0.0f, 0.0f, -50.0f));
        camera.farPlane = 100.0f;
        camera.viewSize = 100.0f;
        for (int i = 0; i < kSystems; ++i)
        {
            GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
            Fill(*go->QueryComponent<ParticleSystem>()->GetParticles(), kPerSystem);
            // The renderer is not in the creation list above; this counts on it having come with
            // the ParticleSystem component.
            renderers.push_back(go->QueryComponent<ParticleSystemRenderer>());
        }
        // A cube: four vertices and two triangles per face.
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int f = 0; f < 6; ++f)
        {
            // f / 2 picks the axis and f % 2 the side: face 3 is axis 1, negative, with its centre
            // at (0, -0.5, 0).
            const Vector3f n = axes[f / 2] * (f % 2 ? -0.5f : 0.5f);
            // The other two axes in cyclic order, as half edges of the face. For face 3 these are
            // axis 2 and axis 0.
            const Vector3f u = axes[(f / 2 + 1) % 3] * 0.5f, v = axes[(f / 2 + 2) % 3] * 0.5f;
            // Faces share no vertices, because a corner needs a different normal on each of its
            // three faces; that makes 24 vertices instead of 8.
            const uint16_t base = uint16_t(positions.size());
            for (const Vector3f& corner : {n - u - v, n + u - v, n + u + v, n - u + v})
            {
                positions.push_back(corner);
                // n is half a unit long, so doubling it gives a unit normal.
                normals.push_back(n * 2.0f);
            }
            // Face 1 starts at vertex 4 and adds 4, 5, 6 and 4, 6, 7. Six faces make the 36
            // indices that BM_MeshParticles names.
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + k));
        }
        cube = meshtest::NewMesh("Cube");
        cube->SetVertices(positions.data(), uint32_t(positions.size()));
        cube->SetNormals(normals.data(), uint32_t(normals.size()));
        (void)cube->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles);
    }
};

World& TheWorld()
{
    // Built on first use and not deleted, so its engine objects are not torn down among the static
    // destructors at exit.
    static World* world = new World();
    return *world;
}

void UseWorkers(int workers)
{
    // The worker count is fixed at creation, so changing it means replacing the job system. No job
    // may be running at this point; the billboard loop waits for its jobs in each iteration.
    if (JobSystemExists())
        DestroyJobSystem();
    CreateJobSystem(workers);
}

void BM_ScheduleBillboards(benchmark::State& state)
{
    World& world = TheWorld();
    UseWorkers(int(state.range(0)));
    GfxDevice& device = world.meshes.device;
    for (auto _ : state)
    {
        ScheduleParticleGeometryJobs(device, world.renderers.data(), uint32_t(world.renderers.size()), world.camera);
        // The jobs write into the chunk that the next iteration reuses, so they must finish before
        // the frame is closed and the next is scheduled.
        GetParticleSystemManagerPtr()->WaitForRenderJobs();
        device.EndGeometryJobFrame();
        // Empties the test device's record of calls, which would otherwise pile up over the
        // iterations.
        world.meshes.device.ClearCalls();
    }
    // The reporter compares bandwidths, so this must be the same byte count that the matching
    // memcpy run copies.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBillboardBytes));
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    // Static, so repeated entries can reuse the allocations. The two assigns also touch the pages
    // before the timed loop.
    static std::vector<uint8_t> source, destination;
    source.assign(bytes, 1);
    destination.assign(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_MeshParticles(benchmark::State& state)
{
    World& world = TheWorld();
    ParticleSystemParticles particles;
    Fill(particles, kMeshParticles);
    // This reference is held until after the loop, because the batches keep the mesh data and its
    // index pointer.
    SharedMeshData* data = world.cube->AcquireSharedMeshData();
    MeshParticleBatches batches = {};
    batches.meshCount = 1;
    batches.meshes[0] = MeshParticleEntry{36, data->GetIndices(), data, kCubeVertices};
    // Completes the batch table, including the running vertex and index ends that size the output
    // below.
    FinishMeshParticleBatches(particles.RandomSeeds(), particles.GetCount(), batches);
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderModeMesh;
    // The streams have to add up to the stride: 12 bytes of position, 12 of normal and 4 of colour
    // make 28.
    const uint8_t streams[3] = {kVertexStreamPosition, kVertexStreamNormal, kVertexStreamColor};
    SetVertexStreamList(settings.vertexStreams, streams, 3);
    settings.vertexStride = kMeshStride;
    ParticleGeometryJobParams params;
    PrepareGeometryJob(world.camera, ParticleGeometrySystem(), settings, params);
    std::vector<ColorRGBA32> colors(RoundUpParticleCount(kMeshParticles, 4), ColorRGBA32(255, 255, 255, 255));
    ParticleGeometryJobArrays arrays;
    arrays.colors = colors.data();
    const ParticleTextureSheetInfo sheet;
    // The end of the last batch is the total. One cube for each particle comes to 240,000 vertices
    // and 360,000 indices.
    const uint32_t vertices = batches.vertexEnd[batches.batchCount - 1];
    const uint32_t indexCount = batches.indexEnd[batches.batchCount - 1];
    std::vector<uint8_t> out(size_t(vertices) * kMeshStride);
    std::vector<uint16_t> indices(indexCount);
    // Holds pointers to the locals above, which therefore have to outlive the loop and stay
    // unchanged during it.
    const MeshParticleInputs in{&batches, &params, &sheet, &particles, &arrays, 0, false};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GenerateMeshParticles(in, MeshParticleDestination{out.data(), vertices, indices.data(), indexCount, kMeshStride}));
        benchmark::ClobberMemory();
    }
    ReleaseSharedMeshData(data);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMeshBytes));
}
} // namespace

// Real time is measured because much of the work runs on worker threads, which the main thread's
// CPU time would miss. It also appends "/real_time" to the names that main looks up.
BENCHMARK(BM_ScheduleBillboards)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshParticles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(int64_t(kBillboardBytes))->Arg(int64_t(kMeshBytes))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library puts the argument into the name, so the byte count picks the right copy:
    // BM_Memcpy/14400000 here and BM_Memcpy/6720000 for the meshes.
    const std::string billboardCopy = "BM_Memcpy/" + std::to_string(kBillboardBytes);
    reporter.Bandwidth("BM_ScheduleBillboards/1/real_time", billboardCopy, FractionGoal::AtLeast(0.25));
    reporter.Bandwidth("BM_ScheduleBillboards/2/real_time", billboardCopy, FractionGoal::None("two workers: reported"));
    reporter.Bandwidth("BM_MeshParticles", "BM_Memcpy/" + std::to_string(kMeshBytes), FractionGoal::None("mesh copies: reported"));
    benchmark::Shutdown();
    return 0;
}

// Mesh tools against meshoptimizer (a benchmark reference only; the engine never links it): the
// cache-ordered triangle order, the first-use vertex renumbering and welding, and combining 1000
// cubes against copying the bytes of the result.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <cstring>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include "Runtime/Graphics/Mesh/MeshOptimization.h"
#include "Runtime/Graphics/Mesh/VertexCacheOrder.h"
#include "Runtime/Graphics/Mesh/VertexWelding.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Eight floats, 32 bytes with no padding. That matters for the weld reference, which compares
// vertices byte by byte: padding could make equal vertices look different.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A grid of 224 x 224 quads (100,352 triangles) with its triangles shuffled by a fixed generator.
struct GridFixture
{
    uint32_t vertexCount = 0;
    std::vector<uint32_t> indices;
    std::vector<Vertex> vertices;

    GridFixture()
    {
        // 224 quads need 225 vertices along each side, so the grid has 50,625 vertices, still
        // within 16-bit index range.
        const uint32_t side = 224, columns = side + 1;
        vertexCount = columns * columns;
        for (uint32_t y = 0; y < columns; ++y)
            for (uint32_t x = 0; x < columns; ++x)
                vertices.push_back({{float(x), float(y), 0}, {0, 0, 1}, {x / float(side), y / float(side)}});
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                const uint32_t v = y * columns + x;
                // Quad 0 becomes the triangles 0, 1, 225 and 1, 226, 225.
                indices.insert(indices.end(), {v, v + 1, v + columns, v + 1, v + columns + 1, v + columns});
            }
        // A fixed start value makes the shuffle the same on every run, which keeps timings and
        // cache figures comparable.
        uint32_t state = 12345;
        // Fisher-Yates over triangles, from the last one down. The partner is drawn from 0 to t
        // inclusive, so a triangle may stay where it is.
        for (size_t t = indices.size() / 3 - 1; t > 0; --t)
        {
            state = state * 1664525u + 1013904223u;
            // The lowest 8 bits are dropped because the low bits of such a generator repeat with
            // short periods.
            const size_t other = (state >> 8) % (t + 1);
            // All three corners move together in their order, so each triangle keeps its vertices
            // and its winding.
            for (int corner = 0; corner < 3; ++corner)
                std::swap(indices[3 * t + corner], indices[3 * other + corner]);
        }
    }
};

GridFixture& Grid()
{
    static GridFixture s_Grid;
    return s_Grid;
}

// Sets up what creating a mesh needs, once per process. The benchmarks that build meshes call it
// first, and later calls return at once instead of creating the caps again.
void EnsureEngine()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    testclasses::EnsureObjectModel();
    CreateGraphicsCapsInstance();
    for (uint32_t& dimensions : GetGraphicsCaps().vertexFormatSupport)
        dimensions = 15;
    s_Ready = true;
}

void BM_OptimizeTriangleOrder(benchmark::State& state)
{
    GridFixture& g = Grid();
    // The result goes to a separate buffer, so every iteration starts from the same shuffled list.
    std::vector<uint32_t> out(g.indices.size());
    for (auto _ : state)
    {
        OrderTrianglesForVertexCache(g.indices.data(), uint32_t(g.indices.size() / 3), g.vertexCount, false, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_MeshoptOptimizeVertexCache(benchmark::State& state)
{
    GridFixture& g = Grid();
    std::vector<uint32_t> out(g.indices.size());
    for (auto _ : state)
    {
        meshopt_optimizeVertexCache(out.data(), g.indices.data(), g.indices.size(), g.vertexCount);
        benchmark::DoNotOptimize(out.data());
    }
}

// A mesh with the grid's positions, normals and uvs and its (16-bit addressable) triangles.
Mesh* NewGridMesh()
{
    // The grid's interleaved vertices are split into one array per attribute, because the mesh
    // setters take them separately.
    GridFixture& g = Grid();
    Mesh* mesh = NewObject<Mesh>();
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    for (const Vertex& v : g.vertices)
    {
        positions.push_back(Vector3f(v.position[0], v.position[1], v.position[2]));
        normals.push_back(Vector3f(v.normal[0], v.normal[1], v.normal[2]));
        uvs.push_back(Vector2f(v.uv[0], v.uv[1]));
    }
    mesh->SetVertices(positions.data(), g.vertexCount);
    mesh->SetNormals(normals.data(), g.vertexCount);
    mesh->SetUVs(0, uvs.data(), g.vertexCount);
    (void)mesh->SetIndices(g.indices.data(), uint32_t(g.indices.size()), 0, kMeshTopologyTriangles, false);
    return mesh;
}

void BM_ReorderVerticesByFirstUse(benchmark::State& state)
{
    EnsureEngine();
    for (auto _ : state)
    {
        // Reordering changes the mesh itself, and a second pass would find it already in first-use
        // order. Each iteration therefore gets a new mesh, with its creation and destruction kept
        // off the clock.
        state.PauseTiming();
        Mesh* mesh = NewGridMesh();
        state.ResumeTiming();
        ReorderVerticesByFirstUse(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetData());
        state.PauseTiming();
        DestroySingleObject(mesh);
        state.ResumeTiming();
    }
}

void BM_MeshoptOptimizeVertexFetch(benchmark::State& state)
{
    GridFixture& g = Grid();
    std::vector<uint32_t> indices(g.indices.size());
    std::vector<Vertex> vertices(g.vertices.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        // The call below rewrites the indices in place, so the original order is restored off the
        // clock. The vertices need no such step, as they are read from the fixture and written
        // elsewhere.
        indices = g.indices;
        state.ResumeTiming();
        meshopt_optimizeVertexFetch(vertices.data(), indices.data(), indices.size(), g.vertices.data(), g.vertices.size(), sizeof(Vertex));
        benchmark::DoNotOptimize(vertices.data());
    }
}

// 100,000 vertices, 30% of them repeating an earlier one.
struct WeldFixture
{
    std::vector<Vertex> vertices;
    WeldFixture()
    {
        uint32_t state = 777;
        for (uint32_t i = 0; i < 100000; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Remainders 0, 1 and 2 out of ten make a repeat, about 30%. The test on i comes first
            // because there is nothing to repeat at the start and the modulo below would divide by
            // zero.
            if (i > 0 && (state >> 8) % 10 < 3)
            {
                // The index is below i, so it always names a vertex already stored, which may
                // itself be a repeat.
                vertices.push_back(vertices[(state >> 4) % i]);
                continue;
            }
            const float f = float(i);
            // z is half the running number and exact in a float, so two fresh vertices lie at
            // least 0.5 apart, far beyond the weld tolerance of 1e-6. Only the deliberate copies
            // can match.
            vertices.push_back({{f * 0.37f, f * 0.011f, f * 0.5f}, {0, 1, 0}, {f * 0.001f, 0.5f}});
        }
    }
};

WeldFixture& Weld()
{
    static WeldFixture s_Weld;
    return s_Weld;
}

void BM_WeldVertices(benchmark::State& state)
{
    WeldFixture& w = Weld();
    // Three views into the same interleaved array: each starts at its own member and steps by the
    // full vertex size. They point into the fixture, whose vector does not change after
    // construction.
    dynamic_array<WeldChannel> channels;
    channels.push_back({kWeldFloat, 3, w.vertices.data(), sizeof(Vertex), 1e-6f});
    channels.push_back({kWeldFloat, 3, &w.vertices[0].normal, sizeof(Vertex), 1e-6f});
    channels.push_back({kWeldFloat, 2, &w.vertices[0].uv, sizeof(Vertex), 1e-6f});
    for (auto _ : state)
    {
        // Created within the loop, so the cost of building and releasing the result belongs to the
        // measured time.
        WeldResult result;
        WeldVertices(channels, uint32_t(w.vertices.size()), result);
        benchmark::DoNotOptimize(result.remap.data());
    }
}

void BM_MeshoptGenerateVertexRemap(benchmark::State& state)
{
    WeldFixture& w = Weld();
    std::vector<unsigned int> remap(w.vertices.size());
    for (auto _ : state)
    {
        // A null index list means the vertices are taken in order, so the index count equals the
        // vertex count. The returned number of unique vertices is consumed too, to keep the call
        // from being optimised away.
        benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, w.vertices.size(), w.vertices.data(), w.vertices.size(), sizeof(Vertex)));
        benchmark::DoNotOptimize(remap.data());
    }
}

const int kCubes = 1000;

// Builds a unit cube around the origin with 4 vertices per face. That makes 24 rather than 8,
// since every face needs its own normal and uvs at the shared corners.
Mesh* NewCube()
{
    Mesh* cube = NewObject<Mesh>();
    Vector3f positions[24], normals[24];
    Vector2f uvs[24];
    uint16_t triangles[36];
    for (int face = 0; face < 6; ++face)
    {
        // Faces come in pairs per axis: 0 and 1 are -x and +x, 2 and 3 are -y and +y, 4 and 5 are
        // -z and +z.
        const int axis = face / 2;
        const float sign = face % 2 ? 1.0f : -1.0f;
        for (int corner = 0; corner < 4; ++corner)
        {
            float p[3];
            p[axis] = sign * 0.5f;
            // Bit 0 of the corner picks the side along the next axis and bit 1 along the one
            // after, wrapping round. Face 4 has axis 2, so its corners vary in x and y.
            p[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
            p[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
            positions[face * 4 + corner] = Vector3f(p[0], p[1], p[2]);
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            normals[face * 4 + corner] = Vector3f(n[0], n[1], n[2]);
            uvs[face * 4 + corner] = Vector2f(float(corner & 1), float(corner >> 1));
        }
        const uint16_t b = uint16_t(face * 4);
        // Corners 0, 1, 2 and 1, 3, 2 cover the face, sharing the edge between 1 and 2.
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)};
        std::memcpy(triangles + face * 6, quad, sizeof(quad));
    }
    cube->SetVertices(positions, 24);
    cube->SetNormals(normals, 24);
    cube->SetUVs(0, uvs, 24);
    (void)cube->SetIndices16(triangles, 36, 0, kMeshTopologyTriangles);
    return cube;
}

// 1000 cubes make 24,000 vertices, inside the 16-bit index range.
void BM_CombineCubes(benchmark::State& state)
{
    EnsureEngine();
    Mesh* cube = NewCube();
    std::vector<CombineInstance> instances(kCubes);
    for (int i = 0; i < kCubes; ++i)
    {
        // Every instance refers to the same cube, which must therefore outlive the loop.
        instances[i].mesh = cube;
        instances[i].transform.SetIdentity();
        // The digits of i become a cell in a 10 x 10 x 10 block: cube 234 goes to (4, 3, 2). The
        // identity has to be set first, because the following calls build on the matrix already
        // there.
        instances[i].transform.Translate(Vector3f(float(i % 10), float((i / 10) % 10), float(i / 100)));
        instances[i].transform.Scale(Vector3f(1, 2, 1));
    }
    // The target is reused, so each iteration replaces the previous combined mesh.
    Mesh* target = NewObject<Mesh>();
    for (auto _ : state)
    {
        CombineMeshes(*target, instances.data(), instances.size(), true, true);
        benchmark::DoNotOptimize(target->GetVertexData().GetData());
    }
    // Read after the loop, while the target still exists. Indices count 2 bytes each, so the
    // figure can be checked against the 840,000 bytes the memcpy reference moves.
    state.counters["bytes"] = double(target->GetVertexData().GetDataSize() + target->GetIndexCount() * 2);
    DestroySingleObject(target);
    DestroySingleObject(cube);
}

void BM_MemcpyCombinedBytes(benchmark::State& state)
{
    // The combined mesh's vertices (position, normal, uv: 32 bytes) and 16-bit indices.
    const size_t bytes = size_t(kCubes) * (24 * 32 + 36 * 2);
    // 1000 cubes at 768 vertex bytes and 72 index bytes each: 840,000 bytes.
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
}

// The average cache miss ratio of each order, a figure of the result rather than of the time.
void PrintCacheMissRatios()
{
    // Both orders are computed afresh from the shuffled grid, because the timed runs keep their
    // output to themselves.
    GridFixture& g = Grid();
    std::vector<uint32_t> ours(g.indices.size()), reference(g.indices.size());
    OrderTrianglesForVertexCache(g.indices.data(), uint32_t(g.indices.size() / 3), g.vertexCount, false, ours.data());
    meshopt_optimizeVertexCache(reference.data(), g.indices.data(), g.indices.size(), g.vertexCount);
    // The first entry spells out the pair type so that the braced ones after it can be converted
    // to it.
    for (const auto& [name, list] : {std::pair<const char*, std::vector<uint32_t>*>{"input", &g.indices}, {"ours", &ours}, {"meshoptimizer", &reference}})
    {
        // The two zeros switch off the warp and primitive group limits, leaving a plain FIFO
        // model. The ratio is misses divided by triangles: 3 means every corner missed, and lower
        // is better.
        const meshopt_VertexCacheStatistics s = meshopt_analyzeVertexCache(list->data(), list->size(), g.vertexCount, kVertexCacheSize, 0, 0);
        BenchRatioReporter::PrintAmountLine(std::string("ACMR/") + name, s.acmr, "misses per triangle (16-entry FIFO)",
                                            AmountGoal::None("for information"));
    }
}
}

BENCHMARK(BM_OptimizeTriangleOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptOptimizeVertexCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReorderVerticesByFirstUse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptOptimizeVertexFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineCubes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyCombinedBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The benchmark's thread is the main thread of an activated manager, as in the player: mesh
    // blocks then come from the engine's heaps instead of fresh pages of the system allocator.
    SetMainThreadId();
    // Follows the main thread registration and precedes every benchmark, so that no fixture
    // allocates before the manager is ready.
    GetMemoryManager().InitializeMainThread();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The limit is the largest allowed multiple of the reference's time.
    struct Goal { const char* ours; const char* reference; double limit; };
    // The names must match the registered benchmarks exactly, since the reporter finds the timings
    // by them.
    const Goal goals[] = {
        {"BM_OptimizeTriangleOrder", "BM_MeshoptOptimizeVertexCache", 10.0},
        {"BM_ReorderVerticesByFirstUse", "BM_MeshoptOptimizeVertexFetch", 1.5},
        {"BM_WeldVertices", "BM_MeshoptGenerateVertexRemap", 5.0},
    };
    for (const Goal& goal : goals)
        reporter.TimeRatio(goal.ours, goal.reference, TimeGoal::AtMost(goal.limit));
    reporter.Bandwidth("BM_CombineCubes", "BM_MemcpyCombinedBytes", FractionGoal::None("for information"));
    // Called directly rather than registered as a benchmark, so the ratios are printed whichever
    // benchmarks were selected on the command line.
    PrintCacheMissRatios();
    benchmark::Shutdown();
    return 0;
}

// Collision meshes from a grid of 100,352 triangles (50,625 shared vertices):
// - extraction with welding (copying positions and indices out of the Mesh, the hashed weld, the
//   index rewrite) against the same weld done through std::unordered_map on the same arrays;
// - cooking into a loaded triangle mesh (extraction, cleaning, the kit's bytes, validation, the
//   tree) against building the library's tree directly over the same arrays;
// - the convex hull of 10,000 points (reported only).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"
#include "Modules/Physics/Meshes/CollisionMeshExtraction.h"
#include "Modules/Physics/Meshes/MeshCooking.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
// Times collision mesh extraction, cooking and hull building, the first two beside hand-written or
// library references that start from the same grid. The grid is built once and shared: the
// engine's side reads its Mesh, the references read the plain arrays it was made from. Each
// iteration makes its own working copies, so allocation and copying count on both sides. main sets
// up the object model and physics before the first benchmark runs and stops physics after the
// last.
const int kCells = 224;

struct Grid
{
    Grid()
    {
        // 224 cells need 225 vertices a side, or 50,625 in all, which 16-bit indices can address.
        // With 256 cells there would be 66,049 and the casts below would wrap.
        const int side = kCells + 1;
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
                positions.push_back(Vector3f(float(x), 0.1f * std::sin(float(x + z)), float(z)));
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
            {
                // Vertices lie row by row, so a is the cell's corner and c the one a row further.
                // The first cell gives 0, 1, 225 and 226, hence the triangles 0 225 1 and 1 225
                // 226; the last cell's d is 50,624.
                const uint16_t a = uint16_t(z * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
                for (uint16_t i : {a, c, b, b, c, d})
                    indices.push_back(i);
            }
        mesh = NewObject<Mesh>();
        mesh->SetName("Grid");
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetSubMeshCount(1, false);
        // Without its indices the mesh would make every later figure meaningless, so the program
        // ends here.
        if (!mesh->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, kIndicesAre16Bit))
            abort();
    }
    // The grid is a function's static, so this runs after main has returned.
    ~Grid() { DestroySingleObject(mesh); }
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    Mesh* mesh = nullptr;
};

// Compares exactly, with no tolerance: only positions with equal coordinates are welded.
struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PositionKeyHash
{
    size_t operator()(const PositionKey& k) const
    {
        // +0 for -0, so that the two zeros hash alike as they compare alike.
        const float c[3] = {k.x + 0.0f, k.y + 0.0f, k.z + 0.0f};
        uint32_t bits[3];
        // Copies the bits out, because reading a float through an integer pointer would break the
        // aliasing rules.
        std::memcpy(bits, c, sizeof(bits));
        // Each coordinate is widened to size_t before its multiplication, so where size_t has 64
        // bits the product is not cut to 32.
        return size_t(bits[0]) * 73856093u ^ size_t(bits[1]) * 19349663u ^ size_t(bits[2]) * 83492791u;
    }
};

// The first call creates a Mesh object, so it must come after main has set up the object model.
// Benchmarks call it ahead of their loops, which keeps the building out of the timing.
Grid& TheGrid()
{
    static Grid grid;
    return grid;
}
} // namespace

void BM_ExtractAndWeld(benchmark::State& state)
{
    Grid& grid = TheGrid();
    for (auto _ : state)
    {
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        dynamic_array<uint16_t> remap(kMemTempAlloc);
        if (!ExtractCollisionData(*grid.mesh, vertices, triangles, remap))
            state.SkipWithError("extraction failed");
        benchmark::DoNotOptimize(triangles.data());
    }
}

// Keeps the first vertex at each position and sends later equal ones to it. In this grid every x
// and z pair occurs once, so all 50,625 vertices stay and each lookup ends in an insertion.
void BM_UnorderedMapWeld(benchmark::State& state)
{
    Grid& grid = TheGrid();
    for (auto _ : state)
    {
        std::vector<Vector3f> vertices = grid.positions;
        std::vector<uint16_t> triangles = grid.indices;
        std::vector<uint16_t> remap(vertices.size());
        std::unordered_map<PositionKey, uint16_t, PositionKeyHash> first;
        // Room for every vertex up front, so the map does not rehash during the weld.
        first.reserve(vertices.size());
        size_t kept = 0;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            const Vector3f v = vertices[i];
            // The next free slot is offered as the index. If the position is already present,
            // emplace leaves the old entry alone and returns it, so for positions A, B, A the
            // remap becomes 0, 1, 0.
            auto inserted = first.emplace(PositionKey{v.x, v.y, v.z}, uint16_t(kept));
            if (inserted.second)
                vertices[kept++] = v;
            remap[i] = inserted.first->second;
        }
        vertices.resize(kept);
        for (uint16_t& index : triangles)
            index = remap[index];
        benchmark::DoNotOptimize(triangles.data());
    }
}

// The time includes releasing the mesh, which also keeps meshes from piling up over the
// iterations.
void BM_CookTriangleMesh(benchmark::State& state)
{
    Grid& grid = TheGrid();
    for (auto _ : state)
    {
        pk::TriangleMesh* mesh = static_cast<pk::TriangleMesh*>(CreatePhysXMesh(*grid.mesh, false, false, nullptr, 0, 0.0f));
        if (!mesh)
            state.SkipWithError("cooking failed");
        else
            mesh->release();
    }
}

void BM_RawBvhTriangleMesh(benchmark::State& state)
{
    Grid& grid = TheGrid();
    for (auto _ : state)
    {
        // Widens the 16-bit indices to int, matching the stride of three ints per triangle given
        // below.
        std::vector<int> indices(grid.indices.begin(), grid.indices.end());
        std::vector<Vector3f> positions = grid.positions;
        // Stores pointers to the two vectors instead of copying them, so they are declared first
        // and outlive both it and the shape.
        btTriangleIndexVertexArray arrays(int(indices.size() / 3), indices.data(), 3 * sizeof(int), int(positions.size()), &positions[0].x,
                                          sizeof(Vector3f));
        // The last argument makes the constructor build the tree, which is the work being
        // compared.
        btBvhTriangleMeshShape shape(&arrays, true, true);
        benchmark::DoNotOptimize(&shape);
    }
}

void BM_ConvexHullOf10000Points(benchmark::State& state)
{
    std::vector<pk::Vec3> points;
    for (int i = 0; i < 10000; ++i)
    {
        // A squashed spiral over a sphere: every point is on the hull before the reduction.
        const float y = 1.0f - (float(i) + 0.5f) * 2.0f / 10000.0f;
        const float r = std::sqrt(1.0f - y * y);
        points.push_back(pk::Vec3(2.0f * r * std::cos(2.39996323f * float(i)), y, r * std::sin(2.39996323f * float(i))));
    }
    struct Bytes : pk::OutputStream
    {
        // Appends to what is already there and reports every byte as written.
        uint32_t write(const void* source, uint32_t count) override
        {
            const uint8_t* b = static_cast<const uint8_t*>(source);
            data.insert(data.end(), b, b + count);
            return count;
        }
        std::vector<uint8_t> data;
    };
    for (auto _ : state)
    {
        // A new stream for each iteration, since write appends and old bytes would otherwise stay
        // in front of the new hull's.
        Bytes bytes;
        pk::ConvexMeshDesc desc;
        desc.points = points.data();
        desc.pointCount = uint32_t(points.size());
        // A failed cooking and a failed load both end as null and share the error below.
        pk::ConvexMesh* mesh = pk::cookConvexMesh(desc, bytes) ? pk::createConvexMesh(bytes.data.data(), bytes.data.size()) : nullptr;
        if (!mesh)
            state.SkipWithError("hull failed");
        else
        {
            state.counters["vertices"] = double(mesh->getNbVertices());
            mesh->release();
        }
    }
}

BENCHMARK(BM_ExtractAndWeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedMapWeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CookTriangleMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBvhTriangleMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvexHullOf10000Points)->Unit(benchmark::kMillisecond);

// The hull benchmark has no reference, so only the other two pairs are given a goal: at most half
// the time of the map weld, and at most 1.5 times the bare tree build.
int main(int argc, char** argv)
{
    playertests::EnsurePlayerObjectModel();
    PhysicsManager* manager = StartFreshPhysics();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTimeRatioGoal(reporter, "BM_ExtractAndWeld", "BM_UnorderedMapWeld", 0.5);
    PrintTimeRatioGoal(reporter, "BM_CookTriangleMesh", "BM_RawBvhTriangleMesh", 1.5);
    benchmark::Shutdown();
    StopPhysics(manager);
    return 0;
}

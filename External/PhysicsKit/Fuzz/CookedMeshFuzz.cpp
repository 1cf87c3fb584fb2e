// libFuzzer target: any bytes made into a convex mesh and into a triangle mesh. What must hold: a
// refused input answers null, an accepted one has counts in range, finite vertices and indices
// below the vertex count, and nothing reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Foundation.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
class MallocAllocator : public pk::AllocatorCallback
{
public:
    // The kit requires 16-byte alignment, which malloc gives on the usual 64-bit platforms.
    void* allocate(size_t size, const char*, const char*, int) override { return malloc(size); }
    void deallocate(void* ptr) override { free(ptr); }
};

class QuietErrors : public pk::ErrorCallback
{
public:
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

class BytesStream : public pk::OutputStream
{
public:
    // Appends and reports the full count, so a cook never sees a short write.
    uint32_t write(const void* source, uint32_t count) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    std::vector<uint8_t> data;
};

void EnsureFoundation()
{
    // Function statics are built on the first call and reused for later inputs, as a second
    // foundation would be refused. The foundation keeps references to both callbacks, so they must
    // live as long as it does.
    static MallocAllocator allocator;
    static QuietErrors errors;
    static pk::Foundation* foundation = pk::createFoundation(pk::kKitVersion, allocator, errors);
    (void)foundation;
}

void WriteSeeds(const char* folder)
{
    EnsureFoundation();
    // Corner number is x + 2y + 4z, so the first four form the square at z = 0 that the triangle
    // seed reuses.
    const pk::Vec3 corners[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    BytesStream convex;
    pk::ConvexMeshDesc convexDesc;
    convexDesc.points = corners;
    convexDesc.pointCount = 8;
    if (pk::cookConvexMesh(convexDesc, convex))
        fuzzsupport::WriteSeed(folder, "convex-cube", convex.data.data(), convex.data.size());
    // Two triangles sharing the edge 1-2, both wound to face -z.
    const uint32_t quad[6] = {0, 2, 1, 1, 2, 3};
    BytesStream triangles;
    pk::TriangleMeshDesc triangleDesc;
    triangleDesc.points = corners;
    triangleDesc.pointCount = 4;
    triangleDesc.triangles = quad;
    triangleDesc.triangleCount = 2;
    if (pk::cookTriangleMesh(triangleDesc, triangles))
        fuzzsupport::WriteSeed(folder, "triangle-quad", triangles.data.data(), triangles.data.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Runs before the first input, so seeds can be written without fuzzing having begun.
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnsureFoundation();
    // The same bytes are tried in both formats. Each accepted mesh is released at once so that
    // memory does not grow from run to run.
    if (pk::ConvexMesh* convex = pk::createConvexMesh(data, size))
    {
        // Four vertices are the fewest that can enclose a volume.
        FUZZ_CHECK(convex->getNbVertices() >= 4 && convex->getNbVertices() <= pk::kMaxHullVertices);
        for (uint32_t i = 0; i < convex->getNbVertices(); ++i)
            FUZZ_CHECK(convex->getVertices()[i].isFinite());
        convex->release();
    }
    if (pk::TriangleMesh* mesh = pk::createTriangleMesh(data, size))
    {
        FUZZ_CHECK(mesh->getNbTriangles() >= 1 && mesh->getNbTriangles() <= pk::kMaxCookedTriangles);
        // Three indices per triangle, each checked against the vertex count because a caller would
        // use it to look up a vertex.
        for (uint32_t i = 0; i < mesh->getNbTriangles() * 3; ++i)
            FUZZ_CHECK(mesh->getTriangles()[i] < mesh->getNbVertices());
        mesh->release();
    }
    return 0;
}

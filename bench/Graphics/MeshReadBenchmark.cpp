// Reading a 65k-vertex mesh from its stored bytes against memcpy of the same payload, and decoding
// its compressed form (levels 1 to 3) against meshoptimizer's vertex and index decoders on the
// same vertices and indices.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kGridSide = 255;  // 65025 vertices (16-bit indices reach 65535), 129032 triangles

// Position, normal, uv and colour take 12 + 12 + 8 + 4 = 36 bytes. meshoptimizer's vertex codec
// needs a vertex size that is a multiple of 4 and at most 256, so keep to that when adding
// members.
struct PackedVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
    ColorRGBA32 color;
};

struct MeshFixture
{
    Mesh* mesh = nullptr;
    dynamic_array<uint8_t> plainBytes = dynamic_array<uint8_t>(kMemTempAlloc);
    // Indexed directly by compression level. Levels 1 to 3 are encoded, and entry 0 stays as
    // constructed.
    CompressedMesh compressed[4];
    std::vector<PackedVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<unsigned char> encodedVertices;
    std::vector<unsigned char> encodedIndices;
};

// Builds the mesh and all its encoded forms on the first call and hands out the same object
// afterwards. The fixture is kept for the life of the process, so references to it stay valid.
// Each benchmark fetches it ahead of its loop, which keeps the building out of the timings.
MeshFixture& Fixture()
{
    static MeshFixture* s_Fixture = nullptr;
    if (s_Fixture != nullptr)
        return *s_Fixture;
    // The object model and the graphics caps are set up before the first mesh is created.
    testclasses::EnsureObjectModel();
    CreateGraphicsCapsInstance();
    // Gives every vertex format the same support entry, so the fixture does not depend on the
    // values the caps start with.
    for (uint32_t& dimensions : GetGraphicsCaps().vertexFormatSupport)
        dimensions = 15;
    s_Fixture = new MeshFixture();
    MeshFixture& f = *s_Fixture;
    const int count = kGridSide * kGridSide;
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<Vector2f> uvs(count);
    std::vector<ColorRGBA32> colors(count);
    for (int y = 0; y < kGridSide; ++y)
        for (int x = 0; x < kGridSide; ++x)
        {
            const int i = y * kGridSide + x;
            const float height = std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f);
            positions[i] = Vector3f(float(x), height, float(y));
            normals[i] = Vector3f(0.0f, 1.0f, 0.0f);
            uvs[i] = Vector2f(float(x) / kGridSide, float(y) / kGridSide);
            // x and y stop at 254, so each fits a colour byte without wrapping.
            colors[i] = ColorRGBA32(uint8_t(x), uint8_t(y), 128, 255);
            // The packed copy receives the very values given to the engine's mesh, so both
            // decoders work on the same data.
            f.vertices.push_back(PackedVertex{positions[i], normals[i], uvs[i], colors[i]});
        }
    for (int y = 0; y + 1 < kGridSide; ++y)
        for (int x = 0; x + 1 < kGridSide; ++x)
        {
            // The additions are done in int and narrowed again. That is lossless because the
            // highest index is 65024. The first cell has a, b, c, d = 0, 1, 255, 256 and yields
            // the triangles 0, 255, 1 and 1, 255, 256.
            const uint16_t a = uint16_t(y * kGridSide + x), b = uint16_t(a + 1), c = uint16_t(a + kGridSide), d = uint16_t(c + 1);
            for (uint16_t index : {a, c, b, b, c, d})
                f.indices.push_back(index);
        }
    f.mesh = NewObject<Mesh>();
    f.mesh->SetVertices(positions.data(), count);
    f.mesh->SetNormals(normals.data(), count);
    f.mesh->SetUVs(0, uvs.data(), count);
    f.mesh->SetColors32(colors.data(), count);
    // Timings of a mesh without its triangles would mean nothing, so the program stops here.
    if (!f.mesh->SetIndices16(f.indices.data(), uint32_t(f.indices.size()), 0, kMeshTopologyTriangles))
        abort();
    WriteObjectToByteArray(*f.mesh, f.plainBytes);
    // The level selects both the bit sizes used for encoding and the slot the decode benchmark
    // reads later.
    for (int level = 1; level <= 3; ++level)
        f.compressed[level].Encode(*f.mesh, kMeshCompressionBitSizes[level]);
    // The buffer is first sized for the worst case, because the encoder fails when its output does
    // not fit. It is then cut to the number of bytes written, which is the size the decoder must
    // be given.
    f.encodedVertices.resize(meshopt_encodeVertexBufferBound(f.vertices.size(), sizeof(PackedVertex)));
    f.encodedVertices.resize(meshopt_encodeVertexBuffer(f.encodedVertices.data(), f.encodedVertices.size(), f.vertices.data(), f.vertices.size(), sizeof(PackedVertex)));
    // Same two steps for the indices. This bound also depends on the vertex count.
    f.encodedIndices.resize(meshopt_encodeIndexBufferBound(f.indices.size(), f.vertices.size()));
    f.encodedIndices.resize(meshopt_encodeIndexBuffer(f.encodedIndices.data(), f.encodedIndices.size(), f.indices.data(), f.indices.size()));
    return f;
}

void BM_ReadMesh(benchmark::State& state)
{
    MeshFixture& f = Fixture();
    // A single target is read into again and again, so creating and destroying the object is not
    // timed.
    Mesh* target = NewObject<Mesh>();
    for (auto _ : state)
    {
        // A failed read flags the run as an error, so its time is not taken for a valid result.
        if (!ReadObjectFromByteArray(*target, f.plainBytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(target->GetVertexData().GetData());
    }
    DestroySingleObject(target);
}

void BM_MemcpyMeshPayload(benchmark::State& state)
{
    MeshFixture& f = Fixture();
    // Sized from the stored form, so the copy moves as many bytes as the read takes in.
    std::vector<uint8_t> copy(f.plainBytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), f.plainBytes.data(), f.plainBytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecodeCompressedMesh(benchmark::State& state)
{
    MeshFixture& f = Fixture();
    Mesh* target = NewObject<Mesh>();
    // The benchmark argument is the level, and it must be one of the encoded ones, 1 to 3.
    const CompressedMesh& record = f.compressed[state.range(0)];
    for (auto _ : state)
    {
        if (!record.Decode(*target))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(target->GetVertexData().GetData());
    }
    DestroySingleObject(target);
}

void BM_MeshoptDecode(benchmark::State& state)
{
    MeshFixture& f = Fixture();
    std::vector<PackedVertex> vertices(f.vertices.size());
    std::vector<uint16_t> indices(f.indices.size());
    for (auto _ : state)
    {
        // Both decoders return 0 on success. They are timed together because the engine's Decode
        // restores the whole mesh in one call. If the vertices fail, the index decoder is not run.
        if (meshopt_decodeVertexBuffer(vertices.data(), vertices.size(), sizeof(PackedVertex), f.encodedVertices.data(), f.encodedVertices.size()) != 0 ||
            meshopt_decodeIndexBuffer(indices.data(), indices.size(), f.encodedIndices.data(), f.encodedIndices.size()) != 0)
            state.SkipWithError("meshoptimizer decode failed");
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
}

BENCHMARK(BM_ReadMesh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyMeshPayload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeCompressedMesh)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshoptDecode)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reading must reach at least half of memcpy's bandwidth over the same stored bytes.
    reporter.Bandwidth("BM_ReadMesh", "BM_MemcpyMeshPayload", FractionGoal::AtLeast(0.5));
    // The library appends the argument to the name, so every level is looked up as its own
    // benchmark and held to the same limit of three times meshoptimizer's time.
    for (const char* level : {"1", "2", "3"})
        reporter.TimeRatio(std::string("BM_DecodeCompressedMesh/") + level, "BM_MeshoptDecode", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}

// New particles placed on the held mesh of a mesh shape, four at a time: on a vertex, on a
// triangle's edges or inside a triangle (the latter two weighted by area), pushed along the mesh
// normal, finished like every shape, and coloured by the mesh there. Reads only what
// ShapeModule::AcquireMeshData made current; may run in the system's update job.
#include <algorithm>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ShapeEmitters.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Defaults for channels a mesh lacks, each used with a stride of 0 so that every vertex reads the
// same value. Their sizes match what FetchMeshVertices copies: 12 bytes for a normal, 16 for a
// float colour, 4 for a packed one.
const float kZeroNormal[3] = {0.0f, 0.0f, 0.0f};
const float kWhiteFloats[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const uint32_t kWhiteWord = 0xFFFFFFFFu;

// The channel's attribute of every vertex when it holds at least `bytes` bytes and every vertex's
// copy lies inside the vertex data; null otherwise.
bool ChannelHandle(const VertexData& vertices, int channel, uint32_t bytes, MeshVertexHandle& out)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (vertices.GetData() == nullptr || info.dimension == 0 || vertices.GetVertexCount() == 0)
        return false;
    if (GetVertexFormatSize(info.format) * uint32_t(info.dimension) < bytes)
        return false;
    const StreamInfo& stream = vertices.GetStream(info.stream);
    // One past the last byte that will be read, summed in 64 bits so that large offsets cannot
    // wrap; refusing a count of 0 above keeps the subtraction from underflowing. With stream
    // offset 0, channel offset 12, 100 vertices, stride 32 and 12 bytes it is 12 + 99 × 32 + 12 =
    // 3192.
    const uint64_t last = uint64_t(stream.offset) + info.offset + uint64_t(vertices.GetVertexCount() - 1) * stream.stride + bytes;
    if (last > vertices.GetDataSize())
        return false;
    out = MeshVertexHandle{vertices.GetData() + stream.offset + info.offset, stream.stride};
    return true;
}

// What the vertex fetch reads for this emission; false when the positions cannot be read.
bool PrepareVertexSource(const SharedMeshData& data, bool useMeshColors, bool swapped, const SkinningInfo* skin, MeshVertexSource& out)
{
    const VertexData& vertices = data.m_VertexData;
    if (vertices.GetChannel(kShaderChannelVertex).format != kChannelFormatFloat || !ChannelHandle(vertices, kShaderChannelVertex, 12, out.position))
        return false;
    // Without usable float normals every lane gets a zero normal, so the push along the normal in
    // EmitFromMesh moves nothing.
    if (vertices.GetChannel(kShaderChannelNormal).format != kChannelFormatFloat || !ChannelHandle(vertices, kShaderChannelNormal, 12, out.normal))
        out.normal = MeshVertexHandle{reinterpret_cast<const uint8_t*>(kZeroNormal), 0};
    // Decided before the colour handle, because it sets both the bytes required per vertex and the
    // width of the white default.
    out.floatColors = vertices.GetChannel(kShaderChannelColor).format == kChannelFormatFloat;
    // The white default's stride of 0 doubles as the signal that the mesh gives no colours:
    // EmitFromMesh tests it and turns to the sub-mesh colours.
    if (!useMeshColors || !ChannelHandle(vertices, kShaderChannelColor, out.floatColors ? 16 : 4, out.color))
        out.color = MeshVertexHandle{out.floatColors ? reinterpret_cast<const uint8_t*>(kWhiteFloats) : reinterpret_cast<const uint8_t*>(&kWhiteWord), 0};
    out.swapped = swapped;
    out.vertexCount = vertices.GetVertexCount();
    out.skin = skin;
    return true;
}

uint32_t SubMeshColor(const ShapeMeshTables& tables, const MeshTriangle& triangle)
{
    return triangle.subMeshOrdinal < tables.subMeshColors.size() ? tables.subMeshColors[triangle.subMeshOrdinal] : 0xFFFFFFFFu;
}

// Four lanes of points, normals and colours on the mesh.
struct MeshSamples
{
    // Component c of lane k sits at index 4 × c + k, so x fills 0 to 3, y 4 to 7 and z 8 to 11.
    // The aligned loads in Lanes need the 16-byte alignment.
    alignas(16) float positions[12];
    alignas(16) float normals[12];
    uint32_t colors[4];
};

// Picks a triangle by index and then one of its corners, so area plays no part and a vertex shared
// by several triangles has more ways to be picked. The triangle table must not be empty.
void SampleVertices(Random4& random, const ShapeMeshTables& tables, const MeshVertexSource& source, bool meshColors, MeshSamples& out)
{
    alignas(16) int32_t triangles[4], corners[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(triangles), random.RangeInt(0, int32_t(tables.meshTriangles.size())));
    _mm_store_si128(reinterpret_cast<__m128i*>(corners), random.RangeInt(0, 3));
    FetchMeshVertices(source, tables.meshTriangles.data(), triangles, corners, out.positions, out.normals, out.colors);
    if (!meshColors)
        for (int k = 0; k < 4; ++k)
            out.colors[k] = SubMeshColor(tables, tables.meshTriangles[size_t(triangles[k])]);
}

// The three corners of four triangles picked by area, mixed by the weights of each lane.
template<class Weights>
void SampleTriangles(Random4& random, const ShapeMeshTables& tables, const MeshVertexSource& source, bool meshColors, Weights&& weightsOf, MeshSamples& out)
{
    // This draw picks the triangles and weightsOf draws afterwards; swapping the two changes which
    // random numbers each step gets, and so every emitted position.
    alignas(16) float r[4];
    _mm_store_ps(r, random.GetFloat());
    int32_t triangles[4];
    for (int k = 0; k < 4; ++k)
        triangles[k] = PickMeshTriangle(tables, r[k]);
    // The corners arrive already deformed by the skin, so the mix below lies on the posed
    // triangle.
    MeshSamples corner[3];
    for (int32_t c = 0; c < 3; ++c)
    {
        const int32_t corners[4] = {c, c, c, c};
        FetchMeshVertices(source, tables.meshTriangles.data(), triangles, corners, corner[c].positions, corner[c].normals, corner[c].colors);
    }
    float weights[4][3];
    weightsOf(random, weights);
    for (int k = 0; k < 4; ++k)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const int at = 4 * axis + k;
            out.positions[at] = corner[0].positions[at] * weights[k][0] + corner[1].positions[at] * weights[k][1] + corner[2].positions[at] * weights[k][2];
            // The mixed normal is not brought back to unit length: where unit corner normals
            // differ it comes out shorter, and the offset along it shrinks too.
            out.normals[at] = corner[0].normals[at] * weights[k][0] + corner[1].normals[at] * weights[k][1] + corner[2].normals[at] * weights[k][2];
        }
        const uint32_t colors[3] = {corner[0].colors[k], corner[1].colors[k], corner[2].colors[k]};
        out.colors[k] = meshColors ? BlendMeshColors(colors, weights[k]) : SubMeshColor(tables, tables.meshTriangles[size_t(triangles[k])]);
    }
}

// Along the perimeter 0 → 1 → 2 → 0: each edge equally likely, uniform along it.
void EdgeWeights(Random4& random, float (&weights)[4][3])
{
    alignas(16) float s[4];
    _mm_store_ps(s, random.GetFloat());
    for (int k = 0; k < 4; ++k)
    {
        // The whole part of t tells the edge and the rest the place on it. For s = 0.5, t = 1.5, a
        // = 0 and b = 0.5, giving weights 0, 0.5, 0.5: the middle of edge 1 → 2. For s = 0.1, t =
        // 2.7 gives 0.7, 0, 0.3, on the edge back to corner 0.
        const float t = 3.0f * (1.0f - s[k]);
        const float a = ClampToUnit(t - 2.0f), b = ClampToUnit(t - 1.0f);
        weights[k][0] = ClampToUnit(1.0f - t) + a;
        weights[k][1] = ClampToUnit(t) - b;
        weights[k][2] = b - a;
    }
}

// Uniform over the triangle's surface.
void SurfaceWeights(Random4& random, float (&weights)[4][3])
{
    alignas(16) float u[4], v[4];
    _mm_store_ps(u, random.GetFloat());
    _mm_store_ps(v, random.GetFloat());
    for (int k = 0; k < 4; ++k)
    {
        // A point in the far half of the unit square is mirrored into the near half, which keeps
        // the density even and the third weight at or above 0: u = 0.8, v = 0.6 become 0.2 and
        // 0.4, leaving 0.4.
        if (u[k] + v[k] > 1.0f)
        {
            u[k] = 1.0f - u[k];
            v[k] = 1.0f - v[k];
        }
        weights[k][0] = u[k];
        weights[k][1] = v[k];
        weights[k][2] = 1.0f - u[k] - v[k];
    }
}

Float3x4 Lanes(const float values[12])
{
    return Float3x4{_mm_load_ps(values), _mm_load_ps(values + 4), _mm_load_ps(values + 8)};
}
} // namespace

void ShapeModule::EmitFromMesh(ParticleSystemParticles& particles, const Matrix3x3f& emitterRotation, const Matrix4x4f& shapeMatrix, size_t firstIndex, bool setAxis)
{
    const ShapeMeshTables& tables = meshCache.tables;
    // The samplers index the triangle table without checking it, so an empty one must stop here.
    // An unknown placement mode emits nothing rather than falling into the triangle branch below.
    if (meshCache.cachedMeshData == nullptr || tables.meshTriangles.empty() || placementMode < kPlacementVertex || placementMode > kPlacementTriangle)
        return;
    MeshVertexSource source;
    if (!PrepareVertexSource(*meshCache.cachedMeshData, m_UseMeshColors, meshColorsSwapped, meshCache.skinningData, source))
        return;
    const bool meshColors = source.color.stride != 0;
    ColorRGBA32* colors = particles.Colors();
    // The last group may reach up to three slots past the count, so the particle arrays need room
    // for it: from index 6 with 11 particles, the groups start at 6 and 10, and the second writes
    // colours 10 to 13.
    for (size_t i = firstIndex; i < particles.GetCount(); i += 4)
    {
        MeshSamples samples;
        if (placementMode == kPlacementVertex)
            SampleVertices(random, tables, source, meshColors, samples);
        else if (placementMode == kPlacementEdge)
            SampleTriangles(random, tables, source, meshColors, &EdgeWeights, samples);
        else
            SampleTriangles(random, tables, source, meshColors, &SurfaceWeights, samples);
        // The push comes before FinishPlacement is handed the shape matrix, so the offset is
        // measured in the mesh's own units.
        for (int at = 0; at < 12; ++at)
            samples.positions[at] += samples.normals[at] * m_MeshNormalOffset;
        FinishPlacement(emitterRotation, shapeMatrix, particles, i, Lanes(samples.positions), randomDirectionAmount, sphericalDirectionAmount,
                        randomPositionAmount, Lanes(samples.normals), setAxis);
        for (int k = 0; k < 4; ++k)
        {
            // The mesh colour multiplies what the particle already holds, so its colour must be
            // set before this runs; a mesh byte of 255 leaves it unchanged.
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&colors[i + size_t(k)]);
            for (int c = 0; c < 4; ++c)
                bytes[c] = MultiplyColorBytes(bytes[c], uint8_t(samples.colors[k] >> (8 * c)));
        }
    }
}

/*
 * Builds the two static meshes a sky is drawn on: a cube of six separate faces and a sphere that
 * is finer near the horizon. Each getter builds its mesh on first use and then returns the same
 * one; a null vertex buffer marks a mesh not yet built. The sphere starts as an octahedron, is
 * split evenly three times and then refined twice in bands around y = 0. Both meshes go through
 * UploadMesh as triangle lists without indices. ReleaseSkyboxMeshes deletes the buffers, after
 * which a getter builds them anew.
 */
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include <cmath>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/Vector2f.h"

namespace
{
// Faces run +Z, −Z, +X, −X, +Y, −Y, and the skybox drawing relies on this order to match pass and
// face. Corners go top-left, top-right, bottom-right, bottom-left as seen from inside, in step
// with the coordinates below.
const Vector3f kCubeFaceCorners[kSkyboxCubeFaceCount][4] = {
    {Vector3f(-1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, 1)},
    {Vector3f(1, 1, -1), Vector3f(-1, 1, -1), Vector3f(-1, -1, -1), Vector3f(1, -1, -1)},
    {Vector3f(1, 1, 1), Vector3f(1, 1, -1), Vector3f(1, -1, -1), Vector3f(1, -1, 1)},
    {Vector3f(-1, 1, -1), Vector3f(-1, 1, 1), Vector3f(-1, -1, 1), Vector3f(-1, -1, -1)},
    {Vector3f(-1, 1, -1), Vector3f(1, 1, -1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)},
    {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, -1, -1), Vector3f(-1, -1, -1)},
};
// Texture coordinates of top-left, top-right, bottom-right and bottom-left.
const Vector2f kCubeCornerUVs[4] = {Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 0)};
// Two triangles over the corners: (TL, TR, BR) and (TL, BR, BL).
const int kCubeCornerOrder[6] = {0, 1, 2, 0, 2, 3};
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;
const int32_t kSkyboxVertexBufferKind = 0;
const int32_t kSkyboxStaticUsage = 0;

// The fields start at bytes 0, 12 and 16. DeclarationFor and UploadMesh write the 12 and 16 out as
// numbers, so a change of layout must be made there too.
struct CubeVertex
{
    Vector3f position;
    uint32_t color;
    Vector2f uv;
};
static_assert(sizeof(CubeVertex) == 24, "one stream: position, colour, two-component coordinate");

// The coordinate has three components because it holds the direction from the centre, which on a
// unit sphere is the position itself.
struct SphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f uv;
};
static_assert(sizeof(SphereVertex) == 28, "one stream: position, colour, three-component coordinate");

SkyboxMesh s_CubeMesh;
SkyboxMesh s_SphereMesh;

Vector3f Normalized(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// The halfway point is pushed back out to the unit sphere. The two points must not be opposite
// each other, since their midpoint is the origin and has no length to divide by; the octahedron's
// edges span only 90 degrees.
Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalized(Vector3f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f));
}

float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void AddTriangle(dynamic_array<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

// Each triangle becomes four, three at the corners and one in the middle, all in the original's
// winding. The two arrays must be different ones: out is cleared first, and the corners are
// references into in.
void SubdivideUniformly(const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out)
{
    out.clear();
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f &a = in[i], &b = in[i + 1], &c = in[i + 2];
        const Vector3f ab = Midpoint(a, b), bc = Midpoint(b, c), ca = Midpoint(c, a);
        AddTriangle(out, a, ab, ca);
        AddTriangle(out, ab, b, bc);
        AddTriangle(out, ca, bc, c);
        AddTriangle(out, ab, bc, ca);
    }
}

// Triangles wholly within |y| ≤ threshold are split across their flattest edge, so that rows of
// triangles near the horizon get finer.
void RefineNearHorizon(const dynamic_array<Vector3f>& in, float threshold, dynamic_array<Vector3f>& out)
{
    out.clear();
    for (size_t i = 0; i + 2 < in.size(); i += 3)
    {
        const Vector3f corners[3] = {in[i], in[i + 1], in[i + 2]};
        if (std::fabs(corners[0].y) > threshold || std::fabs(corners[1].y) > threshold || std::fabs(corners[2].y) > threshold)
        {
            AddTriangle(out, corners[0], corners[1], corners[2]);
            continue;
        }
        // Edge e runs from corner e to corner e + 1; the first flattest edge wins a tie.
        int flattest = 0;
        float smallest = std::fabs(corners[0].y - corners[1].y);
        for (int e = 1; e < 3; ++e)
        {
            const float dy = std::fabs(corners[e].y - corners[(e + 1) % 3].y);
            if (dy < smallest)
            {
                smallest = dy;
                flattest = e;
            }
        }
        // With height differences of 0.1, 0 and 0.1 the flattest edge is 1, so f and g are corners
        // 1 and 2 and p is corner 0.
        const Vector3f& f = corners[flattest];
        const Vector3f& g = corners[(flattest + 1) % 3];
        const Vector3f& p = corners[(flattest + 2) % 3];
        // Only the two edges that meet at p are halved and the flat one stays whole, so one
        // triangle becomes three.
        const Vector3f m1 = Midpoint(p, f), m2 = Midpoint(p, g);
        AddTriangle(out, p, m1, m2);
        // The quad (m1, f, g, m2) is split along its shorter diagonal.
        if (DistanceSquared(m2, f) > DistanceSquared(m1, g))
        {
            AddTriangle(out, m1, f, g);
            AddTriangle(out, m2, m1, g);
        }
        else
        {
            AddTriangle(out, m2, m1, f);
            AddTriangle(out, m2, f, g);
        }
    }
}

VertexDeclaration* DeclarationFor(GfxDevice& device, uint8_t uvDimension, uint8_t uvOffset)
{
    VertexChannelLayout layout = VertexChannelLayout();
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, uvOffset, kChannelFormatFloat, uvDimension};
    return device.GetVertexDeclaration(layout);
}

// Overwrites the mesh's buffer without releasing an old one, so the getters call it only while
// that buffer is null.
void UploadMesh(SkyboxMesh& mesh, const void* vertices, uint32_t stride, uint32_t count, uint8_t uvDimension)
{
    GfxDevice& device = GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = stride * count;
    desc.kind = kSkyboxVertexBufferKind;
    desc.usage = kSkyboxStaticUsage;
    desc.stride = int32_t(stride);
    mesh.vertexBuffer = device.CreateGpuBuffer(desc, vertices, 0);
    mesh.declaration = DeclarationFor(device, uvDimension, 16);
    mesh.stride = stride;
    mesh.vertexCount = count;
}

void ReleaseMesh(SkyboxMesh& mesh)
{
    if (mesh.vertexBuffer != nullptr)
        GetGfxDevice().DeleteGpuBuffer(mesh.vertexBuffer);
    // Resetting the buffer pointer makes the next getter call build the mesh again instead of
    // returning a deleted buffer.
    mesh = SkyboxMesh();
}
}

void GetSkyboxCubeFaceCorners(int32_t face, Vector3f out[4])
{
    // The face is used as an index as it stands and must lie in 0..5.
    for (int i = 0; i < 4; ++i)
        out[i] = kCubeFaceCorners[face][i];
}

void GenerateSkyboxSphereTriangles(dynamic_array<Vector3f>& positions)
{
    const Vector3f top(0, 1, 0), bottom(0, -1, 0);
    const Vector3f rim[4] = {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0)};
    dynamic_array<Vector3f> current(kMemTempAlloc), next(kMemTempAlloc);
    for (int i = 0; i < 4; ++i)
        AddTriangle(current, top, rim[i], rim[(i + 1) % 4]);
    // The rim is walked the other way round here, so that the lower triangles face inwards like
    // the upper ones.
    for (int i = 0; i < 4; ++i)
        AddTriangle(current, bottom, rim[(i + 1) % 4], rim[i]);
    // Eight triangles become 8 · 4 · 4 · 4 = 512, which is 1536 vertices.
    for (int round = 0; round < 3; ++round)
    {
        SubdivideUniformly(current, next);
        current.swap(next);
    }
    // The wide band goes first: a triangle within |y| ≤ 0.5 is split in three, and those of its
    // parts that lie within 0.25 are split again.
    for (float threshold : {0.5f, 0.25f})
    {
        RefineNearHorizon(current, threshold, next);
        current.swap(next);
    }
    positions.assign(current.begin(), current.end());
}

const SkyboxMesh& GetSkyboxCubeMesh()
{
    // Without a device the mesh comes back empty, and a later call tries again.
    if (s_CubeMesh.vertexBuffer != nullptr || !IsGfxDevice())
        return s_CubeMesh;
    CubeVertex vertices[kSkyboxCubeVertexCount];
    for (int face = 0; face < kSkyboxCubeFaceCount; ++face)
        for (int v = 0; v < 6; ++v)
        {
            const int corner = kCubeCornerOrder[v];
            vertices[face * 6 + v] = CubeVertex{kCubeFaceCorners[face][corner], kOpaqueWhite, kCubeCornerUVs[corner]};
        }
    UploadMesh(s_CubeMesh, vertices, sizeof(CubeVertex), kSkyboxCubeVertexCount, 2);
    return s_CubeMesh;
}

const SkyboxMesh& GetSkyboxSphereMesh()
{
    if (s_SphereMesh.vertexBuffer != nullptr || !IsGfxDevice())
        return s_SphereMesh;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    GenerateSkyboxSphereTriangles(positions);
    dynamic_array<SphereVertex> vertices(kMemTempAlloc);
    vertices.reserve(positions.size());
    for (const Vector3f& p : positions)
        vertices.push_back(SphereVertex{p, kOpaqueWhite, p});
    UploadMesh(s_SphereMesh, vertices.data(), sizeof(SphereVertex), uint32_t(vertices.size()), 3);
    return s_SphereMesh;
}

void ReleaseSkyboxMeshes()
{
    if (!IsGfxDevice())
        return;
    ReleaseMesh(s_CubeMesh);
    ReleaseMesh(s_SphereMesh);
}

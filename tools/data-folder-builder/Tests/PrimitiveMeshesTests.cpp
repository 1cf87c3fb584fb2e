// The generated primitive meshes: their sizes, their bounds, unit normals, triangles wound as
// front faces for those normals, and the round shapes and the cube closed once seams are welded.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <tuple>
#include "tools/data-folder-builder/PrimitiveMeshes.h"

namespace
{
using WeldedPoint = std::tuple<long, long, long>;

WeldedPoint Weld(const Vector3f& p)
{
    return {std::lround(p.x * 1e4f), std::lround(p.y * 1e4f), std::lround(p.z * 1e4f)};
}

// With vertices of one position taken as one, every edge is used once in each direction: no
// holes, no triangle wound against its neighbours.
bool IsClosedOnceWelded(const PrimitiveGeometry& g)
{
    std::map<std::pair<WeldedPoint, WeldedPoint>, int> edges;
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{Weld(g.positions[g.indices[i + k]]), Weld(g.positions[g.indices[i + (k + 1) % 3]])}];
    for (const auto& edge : edges)
    {
        const auto back = edges.find({edge.first.second, edge.first.first});
        if (edge.second != 1 || back == edges.end() || back->second != 1)
            return false;
    }
    return true;
}

TEST(PrimitiveMeshes, SizesBoundsNormalsAndWinding)
{
    struct Case
    {
        const char* name;
        size_t vertices;
        size_t indices;
        Vector3f extent;
        bool closed;
    };
    const Case cases[] = {
        {"Cube.fbx", 24, 36, Vector3f(0.5f, 0.5f, 0.5f), true},
        {"New-Sphere.fbx", 425, 2160, Vector3f(0.5f, 0.5f, 0.5f), true},
        {"New-Capsule.fbx", 450, 2304, Vector3f(0.5f, 1.0f, 0.5f), true},
        {"New-Cylinder.fbx", 102, 288, Vector3f(0.5f, 1.0f, 0.5f), true},
        {"New-Plane.fbx", 121, 600, Vector3f(5.0f, 0.0f, 5.0f), false},
        {"Quad.fbx", 4, 6, Vector3f(0.5f, 0.5f, 0.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PrimitiveGeometry g;
        ASSERT_TRUE(MakePrimitiveGeometry(c.name, g));
        EXPECT_EQ(g.positions.size(), c.vertices);
        EXPECT_EQ(g.normals.size(), c.vertices);
        EXPECT_EQ(g.uvs.size(), c.vertices);
        ASSERT_EQ(g.indices.size(), c.indices);
        Vector3f lowest(1e9f, 1e9f, 1e9f), highest(-1e9f, -1e9f, -1e9f);
        for (size_t i = 0; i < g.positions.size(); ++i)
        {
            const Vector3f& p = g.positions[i];
            lowest = Vector3f(std::fmin(lowest.x, p.x), std::fmin(lowest.y, p.y), std::fmin(lowest.z, p.z));
            highest = Vector3f(std::fmax(highest.x, p.x), std::fmax(highest.y, p.y), std::fmax(highest.z, p.z));
            EXPECT_NEAR(Dot(g.normals[i], g.normals[i]), 1.0f, 1e-5f) << "vertex " << i;
        }
        for (float sign : {-1.0f, 1.0f})
        {
            const Vector3f& bound = sign < 0 ? lowest : highest;
            EXPECT_NEAR(bound.x, sign * c.extent.x, 1e-5f);
            EXPECT_NEAR(bound.y, sign * c.extent.y, 1e-5f);
            EXPECT_NEAR(bound.z, sign * c.extent.z, 1e-5f);
        }
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        {
            const uint16_t a = g.indices[i], b = g.indices[i + 1], d = g.indices[i + 2];
            ASSERT_LT(std::max({a, b, d}), g.positions.size());
            const Vector3f face = Cross(g.positions[b] - g.positions[a], g.positions[d] - g.positions[a]);
            EXPECT_GT(Dot(face, g.normals[a] + g.normals[b] + g.normals[d]), 0.0f) << "triangle " << i / 3;
        }
        EXPECT_EQ(IsClosedOnceWelded(g), c.closed);
    }
}

// The sphere's vertices lie on its radius; the quad faces a camera looking along +z.
TEST(PrimitiveMeshes, TheSphereIsRoundAndTheQuadFacesMinusZ)
{
    PrimitiveGeometry sphere, quad;
    ASSERT_TRUE(MakePrimitiveGeometry("New-Sphere.fbx", sphere));
    for (const Vector3f& p : sphere.positions)
        EXPECT_NEAR(std::sqrt(Dot(p, p)), 0.5f, 1e-5f);
    ASSERT_TRUE(MakePrimitiveGeometry("Quad.fbx", quad));
    for (const Vector3f& n : quad.normals)
        EXPECT_EQ(n.z, -1.0f);
}

TEST(PrimitiveMeshes, OtherNamesAreNotPrimitives)
{
    PrimitiveGeometry g;
    for (const char* name : {"Sphere.fbx", "icosphere.fbx", "", "cube.fbx"})
        EXPECT_FALSE(MakePrimitiveGeometry(name, g)) << name;
}
}

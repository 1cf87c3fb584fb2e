// The generated primitive meshes: their sizes, their bounds, unit normals pointing out of the
// solid, triangles wound as front faces seen from outside, textures that read upright and
// unmirrored from outside, and the round shapes and the cube closed once seams are welded.
// The frame is x right, y up, z away from a viewer on -z; front faces run clockwise on screen,
// which is a cross product of their first two edges pointing at the viewer.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <string>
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

// Away from the solid's centre for the closed shapes (all convex around the origin); the side
// the flat ones are seen from.
Vector3f OutwardAt(const std::string& name, const Vector3f& p)
{
    if (name == "New-Plane.fbx")
        return Vector3f(0, 1, 0);
    if (name == "Quad.fbx")
        return Vector3f(0, 0, -1);
    return p;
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
        for (size_t i = 0; i < g.positions.size(); ++i)
            EXPECT_GT(Dot(g.normals[i], OutwardAt(c.name, g.positions[i])), 0.0f) << "vertex " << i;
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        {
            const uint16_t a = g.indices[i], b = g.indices[i + 1], d = g.indices[i + 2];
            ASSERT_LT(std::max({a, b, d}), g.positions.size());
            const Vector3f face = Cross(g.positions[b] - g.positions[a], g.positions[d] - g.positions[a]);
            const Vector3f centre = (g.positions[a] + g.positions[b] + g.positions[d]) / 3.0f;
            EXPECT_GT(Dot(face, OutwardAt(c.name, centre)), 0.0f) << "triangle " << i / 3;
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

// Seen from outside, u grows to the viewer's right and v upward: on a side with y up, and on a
// flat top or bottom with +z up (so the viewer on -z sees u grow with x on every front). In the
// uv plane a front face then runs clockwise like its positions on screen.
TEST(PrimitiveMeshes, TexturesReadUprightAndUnmirroredFromOutside)
{
    for (const char* name : {"Cube.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx", "New-Plane.fbx", "Quad.fbx"})
    {
        SCOPED_TRACE(name);
        PrimitiveGeometry g;
        ASSERT_TRUE(MakePrimitiveGeometry(name, g));
        const bool round = std::string(name) == "New-Sphere.fbx" || std::string(name) == "New-Capsule.fbx";
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        {
            const uint16_t a = g.indices[i], b = g.indices[i + 1], d = g.indices[i + 2];
            const Vector3f edge1 = g.positions[b] - g.positions[a], edge2 = g.positions[d] - g.positions[a];
            const Vector2f uv1 = g.uvs[b] - g.uvs[a], uv2 = g.uvs[d] - g.uvs[a];
            const float uvArea = uv1.x * uv2.y - uv1.y * uv2.x;
            if (std::fabs(uvArea) < 1e-9f)
                continue;
            EXPECT_LT(uvArea, 0.0f) << "triangle " << i / 3 << " runs the other way in uv";
            // Where the texture's axes point on the surface.
            const Vector3f alongU = (edge1 * uv2.y - edge2 * uv1.y) / uvArea;
            const Vector3f alongV = (edge2 * uv1.x - edge1 * uv2.x) / uvArea;
            Vector3f out = Cross(edge1, edge2);
            out /= std::sqrt(Dot(out, out));
            Vector3f up;
            if (std::fabs(out.y) < 0.7f)
                up = Vector3f(0, 1, 0);
            else if (std::fabs(out.y) > 0.99f && !round)
                up = Vector3f(0, 0, 1);
            else
                continue;   // the rows near a sphere's poles, which converge there
            const Vector3f right = Cross(out, up);
            EXPECT_GT(Dot(alongU, right), 0.0f) << "triangle " << i / 3 << ": u does not grow to the right";
            EXPECT_GT(Dot(alongV, up), 0.0f) << "triangle " << i / 3 << ": v does not grow upward";
            EXPECT_GT(Dot(alongU, right), std::fabs(Dot(alongU, up))) << "triangle " << i / 3 << ": the texture is turned";
        }
    }
}

TEST(PrimitiveMeshes, OtherNamesAreNotPrimitives)
{
    PrimitiveGeometry g;
    for (const char* name : {"Sphere.fbx", "icosphere.fbx", "", "cube.fbx"})
        EXPECT_FALSE(MakePrimitiveGeometry(name, g)) << name;
}
}

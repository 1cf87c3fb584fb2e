// The generated light volume meshes: closed, wound outwards, the spheres containing the unit
// sphere without much to spare, the pyramid with its apex at the origin and its square base at
// z = 1.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <utility>
#include "tools/data-folder-builder/LightVolumeMeshes.h"

namespace
{
// Checks generated light volumes by geometry instead of by stored vertex lists: a cross product
// gives each face its normal, and a dot product gives its side and distance. Closedness is judged
// separately, from the directed edges of the index list.
Vector3f CrossOf(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float DotOf(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Every edge is used once in each direction: no holes, consistent winding.
bool IsClosedAndConsistent(const LightVolumeGeometry& g)
{
    // Keys are directed pairs of indices, not positions. Triangle (0, 1, 2) adds 0-1, 1-2 and 2-0,
    // and its neighbour across the first edge must add 1-0.
    std::map<std::pair<uint16_t, uint16_t>, int> edges;
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k)
            ++edges[{g.indices[i + k], g.indices[i + (k + 1) % 3]}];
    for (const auto& edge : edges)
        if (edge.second != 1 || edges.count({edge.first.second, edge.first.first}) != 1)
            return false;
    return true;
}

TEST(LightVolumeMeshes, SpheresContainTheUnitSphereWithOutwardFaces)
{
    struct Case
    {
        const char* name;
        size_t faces;
        float farthestVertex;
    };
    // The face counts become 60 and 960 indices. A regular icosahedron whose faces touch the unit
    // sphere has its corners at about 1.258, just inside the 1.27 limit.
    const Case cases[] = {{"icosahedron.fbx", 20, 1.27f}, {"icosphere.fbx", 320, 1.03f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LightVolumeGeometry g;
        ASSERT_TRUE(MakeLightVolumeGeometry(c.name, g));
        ASSERT_EQ(g.indices.size(), c.faces * 3);
        EXPECT_TRUE(IsClosedAndConsistent(g));
        for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        {
            const Vector3f& a = g.positions[g.indices[i]];
            const Vector3f n = CrossOf(g.positions[g.indices[i + 1]] - a, g.positions[g.indices[i + 2]] - a);
            // Dividing by the length turns the dot product below into the signed distance of the
            // face plane from the origin; an inward winding makes it negative.
            const float length = std::sqrt(DotOf(n, n));
            // Wound outwards, and the face plane lies at least 1 from the centre.
            EXPECT_GE(DotOf(n, a) / length, 1.0f) << "face " << i / 3;
        }
        for (const Vector3f& p : g.positions)
            EXPECT_LE(std::sqrt(DotOf(p, p)), c.farthestVertex);
    }
}

TEST(LightVolumeMeshes, PyramidOpensAlongZFromTheOrigin)
{
    LightVolumeGeometry g;
    ASSERT_TRUE(MakeLightVolumeGeometry("pyramid.fbx", g));
    // One apex, expected at index 0, and four base corners.
    ASSERT_EQ(g.positions.size(), 5u);
    EXPECT_TRUE(IsClosedAndConsistent(g));
    EXPECT_EQ(g.positions[0].x, 0.0f);
    EXPECT_EQ(g.positions[0].y, 0.0f);
    EXPECT_EQ(g.positions[0].z, 0.0f);
    for (size_t i = 1; i < g.positions.size(); ++i)
    {
        EXPECT_EQ(g.positions[i].z, 1.0f);
        EXPECT_EQ(std::fabs(g.positions[i].x), 1.0f);
        EXPECT_EQ(std::fabs(g.positions[i].y), 1.0f);
    }
    // A point on the axis within the solid. The origin would not do: it is the apex and lies in
    // the planes of the side faces, giving 0. For the base, the offset from this point is 0.25
    // along z.
    const Vector3f inside(0.0f, 0.0f, 0.75f);
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
    {
        const Vector3f& a = g.positions[g.indices[i]];
        const Vector3f n = CrossOf(g.positions[g.indices[i + 1]] - a, g.positions[g.indices[i + 2]] - a);
        EXPECT_GT(DotOf(n, a - inside), 0.0f) << "face " << i / 3;
    }
}

TEST(LightVolumeMeshes, OtherNamesAreNotVolumes)
{
    LightVolumeGeometry g;
    // An unknown name is reported through the return value.
    EXPECT_FALSE(MakeLightVolumeGeometry("Sphere.fbx", g));
    EXPECT_FALSE(MakeLightVolumeGeometry("", g));
}
}

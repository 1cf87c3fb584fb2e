// The walk through a probe mesh and its steps: the cubic and quadratic ray equations of outer
// cells, the exit face, bounces and the move limit, damaged indices, and whole generated meshes.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "Runtime/Camera/LightProbes/LightProbeData.h"
#include "Runtime/Camera/LightProbes/TetrahedronSearch.h"
#include "Runtime/Testing/Camera/LightProbeTestMeshes.h"
#include "Runtime/Geometry/TriangleBarycentric.h"

namespace
{
// The monic cubic with the given roots.
void CubicWithRoots(double r0, double r1, double r2, double& a, double& b, double& c)
{
    a = -(r0 + r1 + r2);
    b = r0 * r1 + r0 * r2 + r1 * r2;
    c = -r0 * r1 * r2;
}

Tetrahedron ZeroCell()
{
    Tetrahedron cell;
    for (int i = 0; i < 4; ++i)
    {
        cell.indices[i] = 0;
        cell.neighbors[i] = 0;
    }
    for (float& e : cell.matrix.m_Data)
        e = 0.0f;
    return cell;
}

// An inner cell over probes at the origin whose weights are `scale` times the position's x, y, z.
Tetrahedron ScalingCell(float scale, int32_t neighbor0)
{
    Tetrahedron cell = ZeroCell();
    for (int r = 0; r < 3; ++r)
        cell.matrix.Get(r, r) = scale;
    cell.neighbors[0] = neighbor0;
    return cell;
}

LightProbeData OriginProbeData()
{
    LightProbeData data(kMemDefault, kMemDefault);
    data.m_Positions.push_back(Vector3f(0, 0, 0));
    return data;
}

Vector3f Lerp3(const Vector3f& a, const Vector3f& b, const Vector3f& c, float wa, float wb, float wc)
{
    return a * wa + b * wb + c * wc;
}
}

TEST(TetrahedronSearch, CubicRootsAndTheRootTheWalkTakes)
{
    struct Case
    {
        double r0, r1, r2;
        float expected;
    };
    const Case cases[] = {
        {-3, -2, 5, 5.0f},      // the smallest root at least 0
        {-3, -2, -1, -1.0f},    // none ahead: the largest
        {0.5, 2, 7, 0.5f},
        {-2, -2, -2, -2.0f},    // triple root: the general form divides by zero
        {1, 1, -2, 1.0f},       // double root
    };
    for (const Case& c : cases)
    {
        double a, b, cc;
        CubicWithRoots(c.r0, c.r1, c.r2, a, b, cc);
        const float t = SolveCubicRayParameter(float(a), float(b), float(cc));
        EXPECT_NEAR(t, c.expected, 1e-4f) << c.r0 << " " << c.r1 << " " << c.r2;
    }
    double roots[3];
    ASSERT_EQ(SolveCubic(6, 12, 8, roots), 3);
    for (double r : roots)
        EXPECT_EQ(r, -2.0);
    // x^3 + 1: one real root, where the plain one-root form meets 0/0.
    ASSERT_EQ(SolveCubic(0, 0, 1, roots), 1);
    EXPECT_NEAR(roots[0], -1.0, 1e-12);
    ASSERT_EQ(SolveCubic(0, 0, -8, roots), 1);
    EXPECT_NEAR(roots[0], 2.0, 1e-12);
}

// Double roots sit where rounding decides between one and three roots and can push acos's
// argument past 1; no choice may give NaN.
TEST(TetrahedronSearch, NearlyRepeatedRootsNeverGiveNaN)
{
    for (int i = 1; i < 200; ++i)
    {
        const double r = 0.01 * i, s = 0.37 - 0.003 * i;
        double a, b, c, roots[3];
        CubicWithRoots(r, r, s, a, b, c);
        const int count = SolveCubic(a, b, c, roots);
        for (int k = 0; k < count; ++k)
            ASSERT_FALSE(std::isnan(roots[k])) << r << " " << s;
        ASSERT_FALSE(std::isnan(SolveCubicRayParameter(float(a), float(b), float(c))));
        CubicWithRoots(r, r, r, a, b, c);
        ASSERT_FALSE(std::isnan(SolveCubicRayParameter(float(a), float(b), float(c)))) << r;
    }
}

TEST(TetrahedronSearch, QuadraticRayParameter)
{
    struct Case
    {
        float a, b, c, expected;
        const char* label;
    };
    const Case cases[] = {
        {0, 0, 5, 0, "a = b = 0"},
        {0, 2, -3, 1.5f, "linear"},
        {1e-6f, 2, -3, 1.5f, "a below the threshold is linear"},
        {1, 0, 1, 0, "negative discriminant"},
        {1, -3, 2, 2, "roots 1 and 2: the larger for a > 0"},
        {-1, 3, -2, 1, "roots 1 and 2 with a < 0"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SolveQuadraticRayParameter(c.a, c.b, c.c), c.expected, 1e-6f) << c.label;
}

TEST(TetrahedronSearch, ExitFaceIsTheSmallestWeightWithTiesToTheLaterVertex)
{
    EXPECT_EQ(SelectExitFace(Vector4f(0.2f, 0.2f, -0.1f, -0.1f)), 3);
    EXPECT_EQ(SelectExitFace(Vector4f(-0.5f, 0.5f, 0.5f, 0.5f)), 0);
    EXPECT_EQ(SelectExitFace(Vector4f(-0.5f, -0.5f, 0.5f, 0.5f)), 1);
    EXPECT_EQ(SelectExitFace(Vector4f(0.5f, 0.5f, -0.2f, 0.1f)), 2);
    EXPECT_EQ(SelectExitFace(Vector4f(-0.1f, -0.1f, -0.1f, -0.1f)), 3);
}

TEST(TetrahedronSearch, OuterCellOnTheInnerSideLeadsInwards)
{
    const Vector3f h[3] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const Vector3f r[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    Tetrahedron cell = ZeroCell();
    cell.indices[3] = -2;
    Vector4f weights;
    float t = 99.0f;
    // (H2 - H0) x (H1 - H0) is +z: a point below the triangle is on its inner side.
    GetOuterCellWeights(cell, h, r, Vector3f(0.2f, 0.2f, -1.0f), weights, t);
    EXPECT_EQ(weights, Vector4f(0, 0, 0, -1));
    EXPECT_LT(t, 0.0f);
    EXPECT_EQ(SelectExitFace(weights), 3);

    // a = b = 0 (and c = 5): t = 0, weighed against the unmoved triangle.
    cell.matrix.Get(2, 3) = 5.0f;
    GetOuterCellWeights(cell, h, r, Vector3f(0.25f, 0.5f, 3.0f), weights, t);
    EXPECT_EQ(t, 0.0f);
    EXPECT_NEAR(weights.x, 0.25f, 1e-6f);
    EXPECT_NEAR(weights.y, 0.5f, 1e-6f);
    EXPECT_NEAR(weights.z, 0.25f, 1e-6f);
    EXPECT_EQ(weights.w, 0.0f);
}

// Cells A (0) and B (1) each send the point to the other.
TEST(TetrahedronSearch, BouncingBetweenTwoCells)
{
    const Vector3f p(-1.0f, 0.5f, 0.5f);
    for (bool third : {true, false})
    {
        LightProbeData data = OriginProbeData();
        data.m_Tetrahedralization.m_Tetrahedra.push_back(ScalingCell(1.0f, 1));
        data.m_Tetrahedralization.m_Tetrahedra.push_back(ScalingCell(2.0f, 0));
        if (third)
            data.m_Tetrahedralization.m_Tetrahedra.push_back(ScalingCell(1.0f, 0));
        int32_t index = 0;
        Vector4f weights;
        float t = 0.0f;
        data.FindTetrahedron(p, index, weights, t);
        EXPECT_EQ(index, 0) << third;
        // Three cells: A, B and A again, ending with A's weights. Two: the second move ends the
        // walk before A is evaluated again, so the weights are B's.
        EXPECT_EQ(weights.x, third ? -1.0f : -2.0f);
    }
}

TEST(TetrahedronSearch, OutOfRangeHintsRestartAtTheFirstCell)
{
    LightProbeData data = OriginProbeData();
    for (int i = 0; i < 10; ++i)
        data.m_Tetrahedralization.m_Tetrahedra.push_back(ZeroCell());
    for (int32_t hint : {1000, 10, -1, -7})
    {
        int32_t index = hint;
        Vector4f weights(9, 9, 9, 9);
        float t = 0.0f;
        data.FindTetrahedron(Vector3f(3, 4, 5), index, weights, t);
        EXPECT_EQ(index, 0) << hint;
        EXPECT_EQ(weights, Vector4f(0, 0, 0, 1)) << hint;
    }
    LightProbeData empty = OriginProbeData();
    int32_t index = 1000;
    Vector4f weights(9, 9, 9, 9);
    float t = 0.0f;
    empty.FindTetrahedron(Vector3f(3, 4, 5), index, weights, t);
    EXPECT_EQ(weights, Vector4f(9, 9, 9, 9)) << "no cells: nothing written";
}

TEST(TetrahedronSearch, WalkEndsOnIndicesOutsideTheArrays)
{
    const Vector3f p(-1.0f, 0.5f, 0.5f);
    LightProbeData data = OriginProbeData();
    data.m_Tetrahedralization.m_Tetrahedra.push_back(ScalingCell(1.0f, 7));
    int32_t index = 0;
    Vector4f weights;
    float t = 0.0f;
    data.FindTetrahedron(p, index, weights, t);
    EXPECT_EQ(index, 0) << "neighbour 7 of 1: the walk stays";
    EXPECT_EQ(weights.x, -1.0f);

    Tetrahedron bad = ScalingCell(1.0f, 0);
    bad.indices[2] = 5;
    data.m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = 1;
    data.m_Tetrahedralization.m_Tetrahedra.push_back(bad);
    index = 0;
    data.FindTetrahedron(p, index, weights, t);
    EXPECT_EQ(index, 1) << "the walk stops at the cell naming probe 5 of 1";
    EXPECT_EQ(weights, Vector4f(0, 0, 0, 0));

    Tetrahedron outer = ZeroCell();
    outer.indices[3] = -1;
    data.m_Tetrahedralization.m_Tetrahedra[1] = outer;
    index = 1;
    data.FindTetrahedron(p, index, weights, t);
    EXPECT_EQ(weights, Vector4f(0, 0, 0, 0)) << "an outer cell without hull rays";
}

TEST(TetrahedronSearch, PointOnASharedFaceStaysInItsCell)
{
    LightProbeData data(kMemDefault, kMemDefault);
    lightprobetest::BuildGridProbeMesh(2, 2, 2, data);
    // The first two cells of the cube share the face (0,0,0), (1,0,0), (1,1,1).
    const Vector3f p(2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    for (int32_t start : {0, 1})
    {
        int32_t index = start;
        Vector4f weights;
        float t = 0.0f;
        data.FindTetrahedron(p, index, weights, t);
        EXPECT_EQ(index, start);
        EXPECT_EQ(weights.z, 0.0f);
    }
}

// Every point of a generated mesh: inside the hull the walk ends in the tetrahedron holding it
// with its barycentric weights; outside, in an outer cell whose moved triangle passes through it.
TEST(TetrahedronSearch, GeneratedMeshLocatesEveryPoint)
{
    LightProbeData data(kMemDefault, kMemDefault);
    lightprobetest::BuildGridProbeMesh(4, 3, 5, data);
    const dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inside(0.0f, 1.0f), around(-3.0f, 7.0f);
    int32_t hint = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const bool outside = i % 2 == 1;
        const Vector3f p = outside ? Vector3f(around(random), around(random), around(random))
                                   : Vector3f(3 * inside(random), 2 * inside(random), 4 * inside(random));
        Vector4f weights;
        float t = -5.0f;
        data.FindTetrahedron(p, hint, weights, t);
        ASSERT_TRUE(hint >= 0 && size_t(hint) < cells.size());
        const Tetrahedron& cell = cells[size_t(hint)];
        for (int k = 0; k < 4; ++k)
            ASSERT_GE(weights[k], -1e-4f) << i;
        Vector3f rebuilt(0, 0, 0);
        if (!cell.IsOuterCell())
        {
            float expected[4];
            lightprobetest::BarycentricInTetrahedron(data, cell, p, expected);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_NEAR(weights[k], expected[k], 1e-4f);
                rebuilt += data.m_Positions[size_t(cell.indices[k])] * weights[k];
            }
        }
        else
        {
            ASSERT_TRUE(outside) << "points inside the hull end in inner cells";
            ASSERT_GE(t, -1e-4f);
            Vector3f moved[3];
            for (int k = 0; k < 3; ++k)
                moved[k] = data.m_Positions[size_t(cell.indices[k])] + t * data.m_Tetrahedralization.m_HullRays[size_t(cell.indices[k])];
            rebuilt = Lerp3(moved[0], moved[1], moved[2], weights.x, weights.y, weights.z);
        }
        EXPECT_NEAR(rebuilt.x, p.x, 1e-3f);
        EXPECT_NEAR(rebuilt.y, p.y, 1e-3f);
        EXPECT_NEAR(rebuilt.z, p.z, 1e-3f);
    }
}

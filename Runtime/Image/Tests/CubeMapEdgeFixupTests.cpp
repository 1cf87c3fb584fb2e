// The cube-map edge fix-up, checked against the cube's geometry rather than its tables: texel
// centres are placed on the unit cube with the usual face orientation (+X, -X, +Y, -Y, +Z, -Z),
// and texels of two faces that touch across a seam must end up equal.
#include "Runtime/Image/CubeMapEdgeFixup.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
struct FixupCube
{
    int size;
    int channels;
    std::vector<float> texels[6];
    CubeFaceImage faces[6];

    FixupCube(int n, int c, uint32_t seed) : size(n), channels(c)
    {
        for (int f = 0; f < 6; ++f)
        {
            texels[f].resize(size_t(n) * n * c);
            for (float& v : texels[f])
            {
                seed = seed * 1664525u + 1013904223u;
                v = float(seed >> 8) / float(1 << 24);
            }
            faces[f] = CubeFaceImage{n, n, c, texels[f].data()};
        }
    }

    float At(int f, int x, int y, int c) const { return texels[f][(size_t(y) * size + x) * channels + c]; }
};

// The direction of a texel centre, on the cube's surface.
void TexelCentre(int face, int x, int y, int n, double p[3])
{
    const double s = (2.0 * x + 1.0) / n - 1.0;
    const double t = (2.0 * y + 1.0) / n - 1.0;
    switch (face)
    {
        case 0: p[0] = 1; p[1] = -t; p[2] = -s; break;
        case 1: p[0] = -1; p[1] = -t; p[2] = s; break;
        case 2: p[0] = s; p[1] = 1; p[2] = t; break;
        case 3: p[0] = s; p[1] = -1; p[2] = -t; break;
        case 4: p[0] = s; p[1] = -t; p[2] = 1; break;
        default: p[0] = -s; p[1] = -t; p[2] = -1; break;
    }
}

bool OnBorder(int x, int y, int n) { return x == 0 || y == 0 || x == n - 1 || y == n - 1; }

// Every pair of border texels of different faces whose centres lie one texel diagonal apart
// (they face each other across a seam, or share a cube corner) holds equal values. Answers the
// number of pairs seen.
int ExpectSeamsAgree(const FixupCube& cube)
{
    const int n = cube.size;
    // Texels are 2/n wide: edge texel centres lie 1/n from the seam on either side.
    const double seamDistance = 2.0 / (double(n) * n);
    int pairs = 0;
    for (int f = 0; f < 6; ++f)
        for (int g = f + 1; g < 6; ++g)
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                {
                    if (!OnBorder(x, y, n))
                        continue;
                    double p[3];
                    TexelCentre(f, x, y, n, p);
                    for (int v = 0; v < n; ++v)
                        for (int u = 0; u < n; ++u)
                        {
                            if (!OnBorder(u, v, n))
                                continue;
                            double q[3];
                            TexelCentre(g, u, v, n, q);
                            const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
                            if (std::fabs(d - seamDistance) > 1e-9)
                                continue;
                            ++pairs;
                            for (int c = 0; c < cube.channels; ++c)
                                EXPECT_EQ(cube.At(f, x, y, c), cube.At(g, u, v, c))
                                    << "face " << f << " (" << x << "," << y << ") and face " << g << " (" << u << "," << v << ")";
                        }
                }
    return pairs;
}
}

TEST(CubeMapEdgeFixupTest, SeamsAndCornersAgreeForEveryBlendingType)
{
    for (int type = kCubeEdgeFixupPullLinear; type <= kCubeEdgeFixupAverageHermite; ++type)
    {
        SCOPED_TRACE(type);
        FixupCube cube(8, 4, 11u + uint32_t(type));
        BlendCubeMapEdges(cube.faces, type, 3);
        // 12 edges of 6 inner texels each, and 8 corners of three pairs.
        EXPECT_EQ(ExpectSeamsAgree(cube), 12 * 6 + 8 * 3);
    }
}

TEST(CubeMapEdgeFixupTest, WidthOneChangesNoInnerTexel)
{
    FixupCube cube(8, 3, 5u);
    const FixupCube before(8, 3, 5u);
    BlendCubeMapEdges(cube.faces, kCubeEdgeFixupPullHermite, 1);
    ExpectSeamsAgree(cube);
    for (int f = 0; f < 6; ++f)
        for (int y = 1; y < 7; ++y)
            for (int x = 1; x < 7; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(cube.At(f, x, y, c), before.At(f, x, y, c));
}

TEST(CubeMapEdgeFixupTest, BandTexelsMoveByTheirWeight)
{
    // One white face among black ones: its edges meet at 0.5, and the texel next to an edge (away
    // from the other bands) moves half of the edge's change in both pull kinds and in linear
    // averaging.
    for (int type : {kCubeEdgeFixupPullLinear, kCubeEdgeFixupPullHermite, kCubeEdgeFixupAverageLinear})
    {
        SCOPED_TRACE(type);
        FixupCube cube(6, 1, 1u);
        for (int f = 0; f < 6; ++f)
            std::fill(cube.texels[f].begin(), cube.texels[f].end(), f == 0 ? 1.0f : 0.0f);
        BlendCubeMapEdges(cube.faces, type, 2);
        EXPECT_FLOAT_EQ(cube.At(0, 0, 2, 0), 0.5f);
        EXPECT_FLOAT_EQ(cube.At(0, 1, 2, 0), 0.75f);
        EXPECT_FLOAT_EQ(cube.At(0, 2, 2, 0), 1.0f);
        // Face 0's left edge meets face 4's right edge.
        EXPECT_FLOAT_EQ(cube.At(4, 5, 2, 0), 0.5f);
        EXPECT_FLOAT_EQ(cube.At(4, 4, 2, 0), 0.25f);
    }
}

TEST(CubeMapEdgeFixupTest, SingleTexelFacesTakeTheirMean)
{
    for (int type : {1, 4, 5, 7})
    {
        FixupCube cube(1, 4, 3u);
        float expected[4] = {};
        for (int c = 0; c < 4; ++c)
        {
            for (int f = 0; f < 6; ++f)
                expected[c] += cube.At(f, 0, 0, c);
            expected[c] /= 6.0f;
        }
        BlendCubeMapEdges(cube.faces, type, 1);
        for (int f = 0; f < 6; ++f)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(cube.At(f, 0, 0, c), expected[c]);
    }
}

TEST(CubeMapEdgeFixupTest, TypesAndWidthsThatChangeNothing)
{
    struct Case { int size; int type; int width; };
    const Case cases[] = {{8, kCubeEdgeFixupBent, 4}, {8, kCubeEdgeFixupNone, 4}, {8, kCubeEdgeFixupPullLinear, 0}, {1, 0, 1}, {1, 9, 1}};
    for (const Case& c : cases)
    {
        FixupCube cube(c.size, 4, 7u);
        const FixupCube before(c.size, 4, 7u);
        BlendCubeMapEdges(cube.faces, c.type, c.width);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(cube.texels[f], before.texels[f]) << "type " << c.type << " width " << c.width;
    }
}

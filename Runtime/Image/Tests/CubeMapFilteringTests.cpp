// Cube-map filtering and spherical harmonics against the formulas: texel solid angles that cover
// the sphere, the face a direction picks, irradiance of a constant sky, the plain mean of a uniform
// filter, a convolution checked tap by tap against every texel of the cube, the same output on one
// and two workers, and the mip chain's level roads.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Image/CubeMapFiltering.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"

namespace
{
const double kFourPi = 12.566370614359172;

// Six faces of size x size and the channel count, texel values from a smooth pattern of their
// direction so that every tap counts differently.
void FillPatternCube(FloatFaceImage cube[6], int size, int channels)
{
    for (int face = 0; face < 6; ++face)
    {
        cube[face].Init(size, size, channels);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                Vector3f d;
                TexelToDirection(face, size, d, 0, float(x), float(y));
                float* texel = cube[face].GetTexel(x, y);
                for (int c = 0; c < channels; ++c)
                    texel[c] = 1.5f + std::sin(3.0f * d.x + float(c)) * std::cos(2.0f * d.y - d.z);
            }
    }
}

void FillConstantCube(FloatFaceImage cube[6], int size, const float colour[4])
{
    for (int face = 0; face < 6; ++face)
    {
        cube[face].Init(size, size, 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                std::memcpy(cube[face].GetTexel(x, y), colour, sizeof(float) * 4);
    }
}

void InitCube(FloatFaceImage cube[6], int size, int channels)
{
    for (int face = 0; face < 6; ++face)
        cube[face].Init(size, size, channels);
}

float FilterHalfAngleDegrees(int sourceSize, float cone)
{
    return std::min(90.0f, std::max(std::atan2(1.0f, float(sourceSize)) * 57.2957763671875f, cone * 0.5f));
}

// Every texel of every face within the cone, weighted as the filter weighs it, summed in double.
void BruteForceTexel(const FloatFaceImage source[6], const CubeFilterTables& tables, const Vector3f& centre, float threshold,
                     int filterType, bool solidAngle, std::vector<double>& out)
{
    const int channels = source[0].channelCount;
    out.assign(size_t(channels), 0.0);
    double weights = 0.0;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < source[0].width; ++y)
            for (int x = 0; x < source[0].width; ++x)
            {
                const float* entry = tables.directions[face].GetTexel(x, y);
                const float dot = entry[0] * centre.x + entry[1] * centre.y + entry[2] * centre.z;
                if (!(dot >= threshold))
                    continue;
                double weight = solidAngle ? double(entry[3]) : 1.0;
                if (filterType == kCubeFilterCosine)
                    weight = dot > 0.0f ? weight * double(dot) : 0.0;
                for (int c = 0; c < channels; ++c)
                    out[size_t(c)] += double(source[face].GetTexel(x, y)[c]) * weight;
                weights += weight;
            }
    for (double& value : out)
        value /= weights;
}
}

TEST(CubeMapFiltering, TexelSolidAnglesCoverTheSphere)
{
    for (int size = 1; size <= 64; ++size)
    {
        double sum = 0.0;
        for (int face = 0; face < 6; ++face)
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    sum += ComputeTexelSolidAngle(face, size, x, y);
        EXPECT_NEAR(sum, kFourPi, 1e-5) << "size " << size;
    }
    EXPECT_NEAR(ComputeTexelSolidAngle(3, 1, 0, 0), kFourPi / 6.0, 1e-6);
}

TEST(CubeMapFiltering, DirectionsPickTheirFaceWithTiesToTheEarlierAxis)
{
    struct Case { Vector3f direction; int face; };
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0}, {Vector3f(0, 1, 1), 2}, {Vector3f(0, 0, -1), 5}, {Vector3f(-2, 1, 0), 1}, {Vector3f(0, -3, 1), 3},
        {Vector3f(0, 0, 0.5f), 4},
    };
    for (const Case& c : cases)
    {
        int face = -1, x = -1, y = -1;
        DirectionToTexel(c.direction, 16, face, x, y);
        EXPECT_EQ(face, c.face) << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
        EXPECT_TRUE(x >= 0 && x < 16 && y >= 0 && y < 16);
    }
    // A face of one texel: every direction lands on it, and its texel's direction is the axis.
    for (int face = 0; face < 6; ++face)
        for (int fixup = 0; fixup <= 7; ++fixup)
        {
            Vector3f d;
            TexelToDirection(face, 1, d, fixup, 0.0f, 0.0f);
            int picked = -1, x = -1, y = -1;
            DirectionToTexel(d, 1, picked, x, y);
            EXPECT_EQ(picked, face) << "fix-up " << fixup;
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, 0);
            EXPECT_NEAR(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 1.0f, 1e-6f);
        }
}

TEST(CubeMapFiltering, FilterThatReachesPastTheNeighbourTakesTheOppositeFace)
{
    TexelBounds boxes[6];
    ResetFilterExtents(boxes);
    Vector3f centre;
    TexelToDirection(0, 8, centre, 0, 0.0f, 3.0f);
    ComputeFilterExtents(centre, 8, 9, boxes);
    EXPECT_FALSE(boxes[1].IsEmpty()) << "the face opposite +X";
    EXPECT_EQ(boxes[1].minX, 0);
    EXPECT_EQ(boxes[1].maxX, 7);
    EXPECT_EQ(boxes[1].maxY, 7);

    ResetFilterExtents(boxes);
    TexelToDirection(0, 8, centre, 0, 3.0f, 3.0f);
    ComputeFilterExtents(centre, 8, 1, boxes);
    for (int face = 1; face < 6; ++face)
        EXPECT_TRUE(boxes[face].IsEmpty()) << "a small filter in the middle of a face stays on it: " << face;
    EXPECT_EQ(boxes[0].maxX - boxes[0].minX, 2);
}

TEST(CubeMapFiltering, ConstantSkyProjectsAndReconstructsItsColour)
{
    const float colour[4] = {0.25f, 0.5f, 1.0f, 0.75f};
    FloatFaceImage source[6], irradiance[6];
    FillConstantCube(source, 64, colour);
    InitCube(irradiance, 4, 4);
    CubeFilterTables tables;
    ComputeIrradianceCube(source, irradiance, true, 0, tables);
    // Band 0 alone gives coefficient 0.28209479177387814 * 4 pi * colour times its basis value
    // 0.28209479177387814, which is the colour. Bands 1 to 3 vanish by the cube's symmetry; band 4
    // keeps what sampling each texel at its centre leaves, which shrinks with the texel's area.
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(irradiance[face].GetTexel(x, y)[c], colour[c], 1e-5) << face << " " << x << " " << y << " " << c;

    // Three channels: alpha is 1 for every texel and comes back as 1.
    FloatFaceImage rgb[6];
    for (int face = 0; face < 6; ++face)
    {
        rgb[face].Init(8, 8, 3);
        for (int i = 0; i < 64; ++i)
            std::memcpy(rgb[face].texels.data() + i * 3, colour, sizeof(float) * 3);
    }
    ComputeIrradianceCube(rgb, irradiance, true, 0, tables);
    EXPECT_NEAR(irradiance[2].GetTexel(1, 2)[3], 1.0f, 1e-3);
    EXPECT_NEAR(irradiance[2].GetTexel(1, 2)[2], 1.0f, 1e-3);
}

TEST(CubeMapFiltering, UniformFilterWithoutSolidAnglesIsThePlainMeanOfTheCone)
{
    FloatFaceImage source[6], destination[6];
    FillPatternCube(source, 8, 2);
    InitCube(destination, 4, 2);
    CubeFilterTables tables;
    const float cone = 60.0f;
    SetUpCubeFilter(tables, kCubeFilterUniform, 8, 0, cone, 0.0f);
    FilterCubeLevel(source, destination, kCubeFilterUniform, false, 0, cone, 0.0f, 1.0f, 0, tables, CubeFilterProgress());
    const float threshold = std::cos(FilterHalfAngleDegrees(8, cone) * 0.017453292f);
    std::vector<double> expected;
    for (int face : {0, 3, 5})
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                Vector3f centre;
                TexelToDirection(face, 4, centre, 0, float(x), float(y));
                BruteForceTexel(source, tables, centre, threshold, kCubeFilterUniform, false, expected);
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(destination[face].GetTexel(x, y)[c], expected[size_t(c)], 1e-5 * std::fabs(expected[size_t(c)]));
            }
}

class CubeMapFilteringOnJobs : public JobSystemFixture
{
};

// Every texel of a 6 x 16 x 16 source that lies in the 30-degree cone counts, across face edges
// and corners included: the boxes lose none.
TEST_F(CubeMapFilteringOnJobs, ConvolutionMatchesEveryTexelOfTheCube)
{
    FloatFaceImage source[6], destination[6];
    FillPatternCube(source, 16, 3);
    InitCube(destination, 16, 3);
    CubeFilterTables tables;
    const float cone = 30.0f;
    SetUpCubeFilter(tables, kCubeFilterCosine, 16, 0, cone, 0.0f);
    FilterCubeLevel(source, destination, kCubeFilterCosine, true, 0, cone, 0.0f, 1.0f, 0, tables, CubeFilterProgress());
    const float threshold = std::cos(FilterHalfAngleDegrees(16, cone) * 0.017453292f);
    std::vector<double> expected;
    int checked = 0;
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                Vector3f centre;
                TexelToDirection(face, 16, centre, 0, float(x), float(y));
                BruteForceTexel(source, tables, centre, threshold, kCubeFilterCosine, true, expected);
                for (int c = 0; c < 3; ++c)
                {
                    const double ours = destination[face].GetTexel(x, y)[c];
                    ASSERT_NEAR(ours, expected[size_t(c)], 1e-4 * std::fabs(expected[size_t(c)])) << face << " " << x << " " << y << " " << c;
                }
                ++checked;
            }
    EXPECT_EQ(checked, 6 * 16 * 16);
}

TEST_F(CubeMapFilteringOnJobs, TwoWorkersGiveTheBitsOfOne)
{
    FloatFaceImage source[6];
    FillPatternCube(source, 64, 4);
    std::vector<float> results[2];
    for (int workers : {1, 2})
    {
        TearDown();
        StartJobSystem(workers);
        FloatFaceImage destination[6];
        InitCube(destination, 64, 4);
        CubeFilterTables tables;
        SetUpCubeFilter(tables, kCubeFilterCone, 64, 0, 20.0f, 0.0f);
        FilterCubeLevel(source, destination, kCubeFilterCone, true, 0, 20.0f, 0.0f, 1.0f, 0, tables, CubeFilterProgress());
        for (int face = 0; face < 6; ++face)
            results[workers - 1].insert(results[workers - 1].end(), destination[face].texels.begin(), destination[face].texels.end());
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)), 0);
}

namespace
{
std::vector<float> s_Progress;
void RecordProgress(void*, float value) { s_Progress.push_back(value); }
}

// Level 0 is a scaled copy of source level 0; level 1 comes from source level 0 too (a source
// chain's level i - 1 feeds level i), with a progress call per face of the filtered level.
TEST_F(CubeMapFilteringOnJobs, MipChainCopiesLevelZeroAndFiltersEachLevelFromThePreviousSource)
{
    const float colour[4] = {0.5f, 1.0f, 0.25f, 1.0f};
    FloatFaceImage source0[6], source1[6], destination0[6], destination1[6];
    FillPatternCube(source0, 8, 4);
    FillConstantCube(source1, 4, colour);
    InitCube(destination0, 8, 4);
    InitCube(destination1, 4, 4);
    const FloatFaceImage* sources[2] = {source0, source1};
    FloatFaceImage* destinations[2] = {destination0, destination1};
    const float cones[2] = {10.0f, 40.0f};
    CubeFilterSettings settings;
    settings.filterType = kCubeFilterCone;
    settings.levelValues = cones;
    settings.levelValueCount = 2;
    settings.solidAngleWeighting = true;
    settings.progressCallback = &RecordProgress;
    s_Progress.clear();
    ConvolveCubeMipLevels(sources, destinations, 2, settings, 1.0f);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(destination0[face].texels.data(), source0[face].texels.data(), source0[face].texels.size() * sizeof(float)), 0);

    // Level 1 against one level filtered directly from source level 0.
    FloatFaceImage direct[6];
    InitCube(direct, 4, 4);
    CubeFilterTables tables;
    SetUpCubeFilter(tables, kCubeFilterCone, 8, 0, 40.0f, 0.0f);
    FilterCubeLevel(source0, direct, kCubeFilterCone, true, 0, 40.0f, 0.0f, 1.0f, 0, tables, CubeFilterProgress());
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(std::memcmp(destination1[face].texels.data(), direct[face].texels.data(), direct[face].texels.size() * sizeof(float)), 0);
    ASSERT_EQ(s_Progress.size(), 6u);
    EXPECT_FLOAT_EQ(s_Progress.front(), 0.5f + 0.5f / 6.0f);
    EXPECT_FLOAT_EQ(s_Progress.back(), 1.0f);
}

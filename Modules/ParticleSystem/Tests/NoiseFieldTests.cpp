// The noise field's pure functions: worked values, cells of negative and huge coordinates,
// derivatives against central differences of an independently computed noise value, octave sums.
#include "Modules/ParticleSystem/Noise/PerlinNoise.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace
{
// The noise value itself, in double precision, from the same tables: the blend of the corner
// values that the derivative functions differentiate.
double Fade(double t)
{
    // Rises from 0 at t = 0 to 1 at t = 1 and passes 0.5 halfway. Its first and second derivatives
    // vanish at both ends, so the noise gradient joins smoothly between cells.
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double a, double b, double t)
{
    return a + t * (b - a);
}

int Cell(double p, double& fraction)
{
    // Floor rounds down for negatives as well: -0.25 gives -1 and a fraction of 0.75, and masking
    // -1 with 255 gives cell 255. The field therefore repeats every 256 units.
    const double c = std::floor(p);
    fraction = p - c;
    return int(int64_t(c) & 255);
}

double Noise2(double x, double y)
{
    double u, v;
    const int X = Cell(x, u), Y = Cell(y, v);
    const int32_t* P = kNoisePermutation;
    double q[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            // At X = 255 the index X + i reaches 256, so the permutation table has to continue
            // past one period. The mask picks one of eight gradients.
            const float* g = kNoiseGradients2D[P[P[X + i] + Y + j] & 7];
            // The dot product of the corner's gradient with the offset from that corner to the
            // point.
            q[i][j] = g[0] * (u - i) + g[1] * (v - j);
        }
    return Lerp(Lerp(q[0][0], q[1][0], Fade(u)), Lerp(q[0][1], q[1][1], Fade(u)), Fade(v));
}

double Noise3(double x, double y, double z)
{
    double u, v, w;
    const int X = Cell(x, u), Y = Cell(y, v), Z = Cell(z, w);
    const int32_t* P = kNoisePermutation;
    const int A = P[X] + Y, B = P[X + 1] + Y;
    // Hashes x, then y, then adds Z; the loop below looks up k and k + 1 from there to reach the
    // two corners along z.
    const int corner[2][2] = {{P[A] + Z, P[A + 1] + Z}, {P[B] + Z, P[B + 1] + Z}};
    double q[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                const float* g = kNoiseGradients3D[P[corner[i][j] + k] & 15];
                q[i][j][k] = g[0] * (u - i) + g[1] * (v - j) + g[2] * (w - k);
            }
    const double su = Fade(u), sv = Fade(v), sw = Fade(w);
    // Blends along x, then y, then z, matching the index order of q.
    return Lerp(Lerp(Lerp(q[0][0][0], q[1][0][0], su), Lerp(q[0][1][0], q[1][1][0], su), sv),
        Lerp(Lerp(q[0][0][1], q[1][0][1], su), Lerp(q[0][1][1], q[1][1][1], su), sv), sw);
}
} // namespace

TEST(NoiseField, OneDimensionalWorkedValues)
{
    const struct
    {
        // The corners at 0 and 1 have gradients -1 and 1, and the result is doubled. At 0.25 the
        // fade is 0.103515625 and its slope 1.0546875, so the derivative is -1 - 0.5 * 1.0546875 +
        // 2 * 0.103515625 = -1.3203125, doubled to -2.640625.
        float x, expected;
    } cases[] = {{0.25f, -2.640625f}, {0.5f, 0.0f}, {0.0f, -2.0f}, {1.0f, 2.0f}};
    for (const auto& c : cases)
    {
        const NoiseDerivatives4 n = PerlinNoise1D(_mm_set1_ps(c.x), _mm_set1_ps(1.0f));
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(Lane(n.x, k), c.expected, 1e-6f) << c.x;
            EXPECT_EQ(Lane(n.y, k), 0.0f);
        }
    }
    // At a lattice point the derivative is the corner's gradient times 2f.
    const NoiseDerivatives4 atTwo = PerlinNoise1D(_mm_set1_ps(0.0f), _mm_set1_ps(2.0f));
    // Gradient -1 times 2 times the frequency 2: the derivative is taken with respect to the
    // unscaled coordinate and so includes the frequency.
    EXPECT_EQ(Lane(atTwo.x, 0), -4.0f);
}

TEST(NoiseField, CellsOfNegativeHugeAndInvalidCoordinates)
{
    const struct
    {
        // At 1e12 neighbouring floats are 65536 apart, so the value is a whole multiple of 256 and
        // its true cell and fraction are both 0. It is also too large for a 32-bit integer, which
        // the cell conversion has to cope with.
        float p;
        int cell;
        float fraction;
    } cases[] = {{-0.25f, 255, 0.75f}, {3.5f, 3, 0.5f}, {256.25f, 0, 0.25f}, {-1.0f, 255, 0.0f}, {1e12f, 0, 0.0f}, {-1e12f, 0, 0.0f}};
    for (const auto& c : cases)
    {
        __m128i cell;
        __m128 fraction;
        NoiseCell4(_mm_set1_ps(c.p), cell, fraction);
        alignas(16) int32_t cells[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cells), cell);
        EXPECT_EQ(cells[0], c.cell) << c.p;
        EXPECT_EQ(Lane(fraction, 0), c.fraction) << c.p;
    }
    __m128i cell;
    __m128 fraction;
    NoiseCell4(_mm_set1_ps(std::numeric_limits<float>::quiet_NaN()), cell, fraction);
    // A NaN must still produce an index inside the tables; the NaN itself travels on through the
    // fraction.
    EXPECT_EQ(_mm_cvtsi128_si32(cell), 0);

    // Far outside the field the values stay finite; NaN stays NaN without undefined behaviour.
    const __m128 far = _mm_set1_ps(1e12f), f = _mm_set1_ps(1.0f);
    const NoiseDerivatives4 n3 = PerlinNoise3D(far, far, far, f);
    const NoiseDerivatives4 n2 = PerlinNoise2D(far, _mm_set1_ps(-1e12f), f);
    const NoiseDerivatives4 n1 = PerlinNoise1D(far, f);
    for (__m128 v : {n3.x, n3.y, n2.x, n2.y, n1.x})
        EXPECT_TRUE(std::isfinite(Lane(v, 0)));
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(Lane(PerlinNoise3D(nan, nan, nan, f).x, 0)));
}

TEST(NoiseField, DerivativesMatchCentralDifferences)
{
    // A fixed seed gives the same thousand points on each run with the same library.
    std::mt19937 generator(1234);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    const double h = 1e-3;
    for (int point = 0; point < 1000; ++point)
    {
        const float x = coordinate(generator), y = coordinate(generator), z = coordinate(generator);
        const __m128 f = _mm_set1_ps(1.0f);
        const NoiseDerivatives4 d2 = PerlinNoise2D(_mm_set1_ps(x), _mm_set1_ps(y), f);
        const NoiseDerivatives4 d3 = PerlinNoise3D(_mm_set1_ps(x), _mm_set1_ps(y), _mm_set1_ps(z), f);
        // Adding h to a float promotes the sum to double, so the small offset is not lost to float
        // rounding even near 60.
        const double dx2 = (Noise2(x + h, y) - Noise2(x - h, y)) / (2 * h);
        const double dy2 = (Noise2(x, y + h) - Noise2(x, y - h)) / (2 * h);
        const double dx3 = (Noise3(x + h, y, z) - Noise3(x - h, y, z)) / (2 * h);
        const double dy3 = (Noise3(x, y + h, z) - Noise3(x, y - h, z)) / (2 * h);
        // The 2D function carries a factor of the square root of two that Noise2 lacks, so it is
        // divided out here; the 3D function has no such factor.
        ASSERT_NEAR(Lane(d2.x, 0) / 1.4142135f, dx2, 2e-3) << x << " " << y;
        ASSERT_NEAR(Lane(d2.y, 0) / 1.4142135f, dy2, 2e-3) << x << " " << y;
        ASSERT_NEAR(Lane(d3.x, 0), dx3, 2e-3) << x << " " << y << " " << z;
        ASSERT_NEAR(Lane(d3.y, 0), dy3, 2e-3) << x << " " << y << " " << z;
    }
}

TEST(NoiseField, OctavesAreWeightedSums)
{
    const __m128 x = _mm_setr_ps(0.3f, -1.7f, 5.2f, 11.9f), y = _mm_setr_ps(2.1f, 0.4f, -3.3f, 7.7f), z = _mm_setr_ps(-0.6f, 9.1f, 1.5f, 0.05f);
    // The second octave's frequency is f times scale, 0.5 * 2 = 1, which is why g is 1; changing f
    // or scale means changing g as well.
    const __m128 f = _mm_set1_ps(0.5f), g = _mm_set1_ps(1.0f), scale = _mm_set1_ps(2.0f), multiplier = _mm_set1_ps(0.5f);
    const NoiseDerivatives4 sums[3] = {FractalNoise1D(x, f, 2, scale, multiplier), FractalNoise2D(x, y, f, 2, scale, multiplier),
        FractalNoise3D(x, y, z, f, 2, scale, multiplier)};
    const NoiseDerivatives4 first[3] = {PerlinNoise1D(x, f), PerlinNoise2D(x, y, f), PerlinNoise3D(x, y, z, f)};
    const NoiseDerivatives4 second[3] = {PerlinNoise1D(x, g), PerlinNoise2D(x, y, g), PerlinNoise3D(x, y, z, g)};
    for (int d = 0; d < 3; ++d)
        for (int k = 0; k < 4; ++k)
        {
            // Weights are 1 and 0.5, and the sum is divided by their total of 1.5, so extra
            // octaves do not raise the overall strength.
            EXPECT_NEAR(Lane(sums[d].x, k), (Lane(first[d].x, k) + 0.5f * Lane(second[d].x, k)) / 1.5f, 1e-5f) << d;
            EXPECT_NEAR(Lane(sums[d].y, k), (Lane(first[d].y, k) + 0.5f * Lane(second[d].y, k)) / 1.5f, 1e-5f) << d;
        }
    const NoiseDerivatives4 single = FractalNoise3D(x, y, z, f, 1, scale, multiplier);
    // With one octave the total weight is 1, so the result must equal the plain noise exactly.
    EXPECT_EQ(Lane(single.x, 2), Lane(first[2].x, 2));
}

/*
 * Evaluates the slopes of gradient noise for four points per call. NoiseCell4 splits scaled
 * coordinates into a wrapped lattice cell and a fraction; the cells are stored to memory so that
 * each lane can hash its corners through the permutation table and pick gradients. Back in vector
 * registers, the product rule gives the derivative: the blended gradients plus the fade's slope
 * times the differences between corner values. Fractal repeats such an evaluation at changing
 * frequencies and averages the results by amplitude.
 */
#include "Modules/ParticleSystem/Noise/PerlinNoise.h"

// The reference permutation of improved Perlin noise, twice.
#define NOISE_PERMUTATION                                                                                                                    \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,  \
        247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171,    \
        168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46,  \
        245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159,  \
        86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, \
        47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,   \
        22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191,   \
        179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127,   \
        4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// Two copies cover the largest index the hashes form: an entry of 255 plus a cell of 255 plus 1
// for the far corner is 511, the last element. Index 256 repeats entry 0, so the lattice wraps
// every 256 cells.
const int32_t kNoisePermutation[512] = {NOISE_PERMUTATION, NOISE_PERMUTATION};
#undef NOISE_PERMUTATION

const float kNoiseGradients1D[2] = {1.0f, -1.0f};
// The diagonals are unit length: ±1/√2.
const float kNoiseGradients2D[8][2] = {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}, {0.70710677f, 0.70710677f},
    {-0.70710677f, 0.70710677f}, {0.70710677f, -0.70710677f}, {-0.70710677f, -0.70710677f}};
// Twelve directions of length √2 towards a cube's edges; rows 12 to 15 repeat rows 0, 1, 9 and 11
// so that a hash masked with 15 can index the table directly.
const float kNoiseGradients3D[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},
    {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

namespace
{
constexpr int32_t kLatticeMask = 255;

// Blend weight from 0 at t = 0 to 1 at t = 1, with 0.5 halfway. Its first and second derivatives
// vanish at both ends, which keeps the returned slopes continuous and free of kinks across cell
// borders.
__m128 Fade(__m128 t)
{
    // t³ (t (6t − 15) + 10)
    const __m128 inner = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))), _mm_set1_ps(10.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), inner);
}

// Must stay the exact derivative of Fade, since the product rule combines both. It is 0 at t = 0
// and t = 1 and peaks at 1.875 for t = 0.5.
__m128 FadeDerivative(__m128 t)
{
    // 30 t² (t (t − 2) + 1)
    const __m128 inner = _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(t, _mm_set1_ps(2.0f))), _mm_set1_ps(1.0f));
    return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(30.0f), _mm_mul_ps(t, t)), inner);
}

__m128 Lerp(__m128 a, __m128 b, __m128 t)
{
    return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
}

// The table lookups are done lane by lane, so cells are stored here first. _mm_store_si128 needs
// the 16-byte alignment.
struct Cells
{
    alignas(16) int32_t c[4];
};
} // namespace

void NoiseCell4(__m128 p, __m128i& cell, __m128& fraction)
{
    // The conversion rounds to nearest; out of range (and NaN) it gives the defined value
    // 0x80000000, which masks to cell 0. Beyond 2^23 every float is a whole number, so the point
    // sits on its lattice line and the fraction is 0.
    const __m128i rounded = _mm_cvtps_epi32(p);
    const __m128 roundedFloat = _mm_cvtepi32_ps(rounded);
    const __m128 absP = _mm_andnot_ps(_mm_set1_ps(-0.0f), p);
    const __m128 whole = _mm_cmpge_ps(absP, _mm_set1_ps(8388608.0f));
    // Whole lanes are kept out of the step: a p below -2^31 converts to 0x80000000, and adding -1
    // to that would wrap to 0x7FFFFFFF and land in cell 255 instead of 0.
    const __m128 above = _mm_andnot_ps(whole, _mm_cmpgt_ps(roundedFloat, p));
    const __m128i floorInt = _mm_add_epi32(rounded, _mm_castps_si128(above));  // −1 where above
    __m128 floorFloat = _mm_sub_ps(roundedFloat, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    floorFloat = _mm_or_ps(_mm_and_ps(whole, p), _mm_andnot_ps(whole, floorFloat));
    fraction = _mm_sub_ps(p, floorFloat);
    cell = _mm_and_si128(floorInt, _mm_set1_epi32(kLatticeMask));
}

// The noise is Lerp(q0, q1, Fade(u)), each q being a corner's slope times the signed distance from
// it. At u = 0.5 with both slopes 1, the blended slope is 1, q1 - q0 is -1 and the fade's
// derivative 1.875, so nx is -0.875 and the result -1.75 · f.
NoiseDerivatives4 PerlinNoise1D(__m128 x, __m128 f)
{
    __m128i cellX;
    __m128 u;
    NoiseCell4(_mm_mul_ps(x, f), cellX, u);
    Cells X;
    _mm_store_si128(reinterpret_cast<__m128i*>(X.c), cellX);
    alignas(16) float g0[4], g1[4];
    for (int k = 0; k < 4; ++k)
    {
        g0[k] = kNoiseGradients1D[kNoisePermutation[X.c[k]] & 1];
        g1[k] = kNoiseGradients1D[kNoisePermutation[X.c[k] + 1] & 1];
    }
    const __m128 a = _mm_load_ps(g0), b = _mm_load_ps(g1);
    const __m128 q0 = _mm_mul_ps(a, u);
    const __m128 q1 = _mm_mul_ps(b, _mm_sub_ps(u, _mm_set1_ps(1.0f)));
    const __m128 nx = _mm_add_ps(Lerp(a, b, Fade(u)), _mm_mul_ps(FadeDerivative(u), _mm_sub_ps(q1, q0)));
    return NoiseDerivatives4{_mm_mul_ps(_mm_mul_ps(nx, _mm_set1_ps(2.0f)), f), _mm_setzero_ps()};
}

NoiseDerivatives4 PerlinNoise2D(__m128 x, __m128 y, __m128 f)
{
    __m128i cellX, cellY;
    __m128 u, v;
    NoiseCell4(_mm_mul_ps(x, f), cellX, u);
    NoiseCell4(_mm_mul_ps(y, f), cellY, v);
    Cells X, Y;
    _mm_store_si128(reinterpret_cast<__m128i*>(X.c), cellX);
    _mm_store_si128(reinterpret_cast<__m128i*>(Y.c), cellY);
    // Gradient components of the corners: [i][j][component][lane].
    alignas(16) float g[2][2][2][4];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                // Hashing x first and then y ties a gradient to its lattice point alone, so
                // neighbouring cells agree on the corners they share; otherwise the field would
                // jump at cell borders.
                const int hash = kNoisePermutation[kNoisePermutation[X.c[k] + i] + Y.c[k] + j];
                g[i][j][0][k] = kNoiseGradients2D[hash & 7][0];
                g[i][j][1][k] = kNoiseGradients2D[hash & 7][1];
            }
    __m128 gx[2][2], gy[2][2], q[2][2];
    const __m128 one = _mm_set1_ps(1.0f);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            gx[i][j] = _mm_load_ps(g[i][j][0]);
            gy[i][j] = _mm_load_ps(g[i][j][1]);
            const __m128 du = i ? _mm_sub_ps(u, one) : u;
            const __m128 dv = j ? _mm_sub_ps(v, one) : v;
            q[i][j] = _mm_add_ps(_mm_mul_ps(gx[i][j], du), _mm_mul_ps(gy[i][j], dv));
        }
    const __m128 su = Fade(u), sv = Fade(v);
    // Expanded, the noise is q00 + su (q10 - q00) + sv (q01 - q00) + su · sv · k. Its change with
    // su is therefore q10 - q00 + sv · k, and the change with sv mirrors it.
    const __m128 k = _mm_add_ps(_mm_sub_ps(_mm_sub_ps(q[1][1], q[0][1]), q[1][0]), q[0][0]);
    const __m128 nx = _mm_add_ps(Lerp(Lerp(gx[0][0], gx[1][0], su), Lerp(gx[0][1], gx[1][1], su), sv),
        _mm_mul_ps(FadeDerivative(u), _mm_add_ps(_mm_sub_ps(q[1][0], q[0][0]), _mm_mul_ps(sv, k))));
    const __m128 ny = _mm_add_ps(Lerp(Lerp(gy[0][0], gy[1][0], su), Lerp(gy[0][1], gy[1][1], su), sv),
        _mm_mul_ps(FadeDerivative(v), _mm_add_ps(_mm_sub_ps(q[0][1], q[0][0]), _mm_mul_ps(su, k))));
    const __m128 scale = _mm_mul_ps(_mm_set1_ps(1.4142135f), f);
    return NoiseDerivatives4{_mm_mul_ps(nx, scale), _mm_mul_ps(ny, scale)};
}

NoiseDerivatives4 PerlinNoise3D(__m128 x, __m128 y, __m128 z, __m128 f)
{
    __m128i cellX, cellY, cellZ;
    __m128 u, v, w;
    NoiseCell4(_mm_mul_ps(x, f), cellX, u);
    NoiseCell4(_mm_mul_ps(y, f), cellY, v);
    NoiseCell4(_mm_mul_ps(z, f), cellZ, w);
    Cells X, Y, Z;
    _mm_store_si128(reinterpret_cast<__m128i*>(X.c), cellX);
    _mm_store_si128(reinterpret_cast<__m128i*>(Y.c), cellY);
    _mm_store_si128(reinterpret_cast<__m128i*>(Z.c), cellZ);
    alignas(16) float g[2][2][2][3][4];  // [i][j][k][component][lane]
    const int32_t* P = kNoisePermutation;
    for (int lane = 0; lane < 4; ++lane)
    {
        // Partial hashes of the near and far x corners. Masked cells and table entries are at most
        // 255, so A + 1, B + 1 and corner + 1 stay within index 511.
        const int A = P[X.c[lane]] + Y.c[lane], B = P[X.c[lane] + 1] + Y.c[lane];
        const int corner[2][2] = {{P[A] + Z.c[lane], P[A + 1] + Z.c[lane]}, {P[B] + Z.c[lane], P[B + 1] + Z.c[lane]}};  // [i][j]
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 2; ++k)
                {
                    const float* gradient = kNoiseGradients3D[P[corner[i][j] + k] & 15];
                    for (int c = 0; c < 3; ++c)
                        g[i][j][k][c][lane] = gradient[c];
                }
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 d[3][2] = {{u, _mm_sub_ps(u, one)}, {v, _mm_sub_ps(v, one)}, {w, _mm_sub_ps(w, one)}};
    __m128 gx[2][2][2], gy[2][2][2], q[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                gx[i][j][k] = _mm_load_ps(g[i][j][k][0]);
                gy[i][j][k] = _mm_load_ps(g[i][j][k][1]);
                const __m128 gz = _mm_load_ps(g[i][j][k][2]);
                q[i][j][k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(gx[i][j][k], d[0][i]), _mm_mul_ps(gy[i][j][k], d[1][j])), _mm_mul_ps(gz, d[2][k]));
            }
    const __m128 su = Fade(u), sv = Fade(v), sw = Fade(w);
    auto blend = [&](const __m128 (&a)[2][2][2]) {
        return Lerp(Lerp(Lerp(a[0][0][0], a[1][0][0], su), Lerp(a[0][1][0], a[1][1][0], su), sv),
            Lerp(Lerp(a[0][0][1], a[1][0][1], su), Lerp(a[0][1][1], a[1][1][1], su), sv), sw);
    };
    // Differences across u blended over v and w, and across v blended over u and w.
    const __m128 du = Lerp(Lerp(_mm_sub_ps(q[1][0][0], q[0][0][0]), _mm_sub_ps(q[1][1][0], q[0][1][0]), sv),
        Lerp(_mm_sub_ps(q[1][0][1], q[0][0][1]), _mm_sub_ps(q[1][1][1], q[0][1][1]), sv), sw);
    const __m128 dv = Lerp(Lerp(_mm_sub_ps(q[0][1][0], q[0][0][0]), _mm_sub_ps(q[1][1][0], q[1][0][0]), su),
        Lerp(_mm_sub_ps(q[0][1][1], q[0][0][1]), _mm_sub_ps(q[1][1][1], q[1][0][1]), su), sw);
    const __m128 nx = _mm_add_ps(blend(gx), _mm_mul_ps(FadeDerivative(u), du));
    const __m128 ny = _mm_add_ps(blend(gy), _mm_mul_ps(FadeDerivative(v), dv));
    return NoiseDerivatives4{_mm_mul_ps(nx, f), _mm_mul_ps(ny, f)};
}

namespace
{
constexpr int kMaxOctaves = 4;

// `noise` maps a frequency to derivatives at fixed coordinates, so one loop serves all dimensions.
// With f = 0.5, scale 2, multiplier 0.5 and three octaves, the frequencies are 0.5, 1 and 2, the
// amplitudes 1, 0.5 and 0.25, and the sum is divided by 1.75.
template<class Noise>
NoiseDerivatives4 Fractal(Noise noise, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier)
{
    NoiseDerivatives4 sum = noise(f);
    if (octaves <= 1)
        return sum;
    __m128 amplitude = _mm_set1_ps(1.0f), total = amplitude, frequency = f;
    const int count = octaves < kMaxOctaves ? octaves : kMaxOctaves;
    for (int octave = 1; octave < count; ++octave)
    {
        frequency = _mm_mul_ps(frequency, octaveScale);
        amplitude = _mm_mul_ps(amplitude, octaveMultiplier);
        total = _mm_add_ps(total, amplitude);
        // The result already carries its own frequency as a factor, so only the amplitude is
        // applied to it below.
        const NoiseDerivatives4 n = noise(frequency);
        sum.x = _mm_add_ps(sum.x, _mm_mul_ps(amplitude, n.x));
        sum.y = _mm_add_ps(sum.y, _mm_mul_ps(amplitude, n.y));
    }
    return NoiseDerivatives4{_mm_div_ps(sum.x, total), _mm_div_ps(sum.y, total)};
}
} // namespace

NoiseDerivatives4 FractalNoise1D(__m128 x, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier)
{
    return Fractal([&](__m128 g) { return PerlinNoise1D(x, g); }, f, octaves, octaveScale, octaveMultiplier);
}

NoiseDerivatives4 FractalNoise2D(__m128 x, __m128 y, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier)
{
    return Fractal([&](__m128 g) { return PerlinNoise2D(x, y, g); }, f, octaves, octaveScale, octaveMultiplier);
}

NoiseDerivatives4 FractalNoise3D(__m128 x, __m128 y, __m128 z, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier)
{
    return Fractal([&](__m128 g) { return PerlinNoise3D(x, y, z, g); }, f, octaves, octaveScale, octaveMultiplier);
}

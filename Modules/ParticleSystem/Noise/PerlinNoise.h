#pragma once
// Gradient noise in the improved Perlin form (a permutation table, a quintic fade, one gradient per
// lattice corner) in one, two and three dimensions. Each function returns the analytic partial
// derivatives of the noise along its first two arguments, not the noise value, for four points
// at once, and the octave sums built on them. Pure functions of their arguments and of constant
// tables: any number of threads may call them.
//
// Cells go through a 32-bit integer: coordinates times frequency beyond ±2^31 lie outside the
// field and all land in cell 0 with fraction 0 (finite, never undefined); NaN coordinates give
// cell 0 and NaN derivatives.
#include <cstdint>
#include <immintrin.h>

struct NoiseDerivatives4
{
    __m128 x;  // along the first argument
    __m128 y;  // along the second argument (0 in one dimension)
};

// The lattice's permutation of 0..255, stored twice so that sums of two entries index it directly.
extern const int32_t kNoisePermutation[512];

// (Nx · 2 · f, 0)
NoiseDerivatives4 PerlinNoise1D(__m128 x, __m128 f);
// (Nx, Ny) · 1.4142135 · f
NoiseDerivatives4 PerlinNoise2D(__m128 x, __m128 y, __m128 f);
// (Nx, Ny) · f; the z derivative is not computed.
NoiseDerivatives4 PerlinNoise3D(__m128 x, __m128 y, __m128 z, __m128 f);

// Octave sums: octave k at frequency f · scale^k with amplitude multiplier^k, the sum divided by
// the sum of the amplitudes. An octave count of 1 or less is the single evaluation. Callers bound
// `octaves`; at most 4 are used.
NoiseDerivatives4 FractalNoise1D(__m128 x, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier);
NoiseDerivatives4 FractalNoise2D(__m128 x, __m128 y, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier);
NoiseDerivatives4 FractalNoise3D(__m128 x, __m128 y, __m128 z, __m128 f, int octaves, __m128 octaveScale, __m128 octaveMultiplier);

// The lattice cell (0..255) and the fraction in it of four scaled coordinates.
void NoiseCell4(__m128 p, __m128i& cell, __m128& fraction);

// The gradient tables, for tests that rebuild the noise value independently.
extern const float kNoiseGradients1D[2];
extern const float kNoiseGradients2D[8][2];
extern const float kNoiseGradients3D[16][3];

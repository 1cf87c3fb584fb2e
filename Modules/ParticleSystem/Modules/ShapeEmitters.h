#pragma once
// The four-lane building blocks of shape emission: random points and directions, the position along an
// arc or a radius by mode, and the lane arithmetic they share. Every function handles one group
// of four new particles; none allocates.
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"

inline constexpr float kTwoPi = 6.28318530717958647692f;

// Four vectors, one per lane.
struct Float3x4
{
    __m128 x, y, z;
};

// floor(x): rounded to nearest, less 1 where that went above x. For |x| below 2^31.
inline __m128 Floor4(__m128 x)
{
    const __m128 rounded = _mm_cvtepi32_ps(_mm_cvtps_epi32(x));
    return _mm_sub_ps(rounded, _mm_and_ps(_mm_cmpgt_ps(rounded, x), _mm_set1_ps(1.0f)));
}
// Truncated toward zero. For |x| below 2^31.
inline __m128 Truncate4(__m128 x)
{
    return _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
}

// Sine and cosine of four angles to float precision, for angles within a few turns of zero.
void SinCos4(__m128 angle, __m128& sine, __m128& cosine);
// Cube roots of four values in (0, 1].
__m128 CubeRoot4(__m128 x);

// Four random unit vectors (two draws).
Float3x4 RandomUnitVector4(Random4& random);
// Four random points of the unit ball between the radius fraction cbrt(inner) and 1, uniform by
// volume (three draws).
Float3x4 RandomPointInSphere4(Random4& random, float inner);

// The position along an arc (radians) or a radius, of `span` snapped to multiples of `step`
// when above 0. `now` and `previous` are the loop phases at the end and at the start of the step.
struct ArcPick
{
    float span;
    float step;
    float now;
    float previous;
    // The timing of new particle i within the step: clamp((i + offset) · scale, 0, 1).
    float timingScale;
    float timingOffset;
    // Burst spread: the count of particles over which the span is divided.
    float burstDivisions;
};

__m128 ArcRandomValue4(const ArcPick& pick, __m128 r);
// `lanes` holds the index of each lane's particle within this emission (0 for the first).
__m128 ArcLoopValue4(const ArcPick& pick, __m128 lanes);
__m128 ArcPingPongValue4(const ArcPick& pick, __m128 lanes);
__m128 ArcBurstValue4(const ArcPick& pick, __m128 lanes);
// The divisions of burst spread for `emitted` particles: the full circle's end meets its start,
// so it divides by the count; a partial arc or an edge by one less.
float BurstDivisions(uint32_t emitted, bool fullCircle);

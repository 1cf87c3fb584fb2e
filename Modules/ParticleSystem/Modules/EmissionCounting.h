#pragma once
// How many particles an emitter emits per step: the rate over time integrated over the step (the
// cycle may wrap inside it), the rate over distance from the emitter's speed, and the bursts with
// their repetitions. Fractions of a particle carry over from step to step, so the total over many
// steps follows the integral of the rate whatever the step lengths.
#include <cfloat>
#include <cstdint>
#include "Modules/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3f.h"

struct EmissionState
{
    // 1 / (particles counted from the rate in the last step), or 1 when that was below 0.0001.
    float interval = 0.0f;
    // The fraction of a particle carried to the next step, in [0, 1).
    float accumulator = 0.0f;
    RandomState random;

    EmissionState() { InitState(random, 0); }
};

// Time `t` of a `length`-second cycle as the fraction of it at which curves are read. A cycle of
// the largest float (a looping sub-emitter's) never moves on from its start: 0, without the
// division, whose denormal results cost a microcode assist each.
inline float CycleFraction(float t, float length)
{
    return length == FLT_MAX ? 0.0f : t / length;
}

// Every count converted from a float goes through here: NaN or not above 0 is 0, truncated
// toward zero, and capped, so no float-to-integer conversion is ever out of range.
uint32_t CountFromFloat(double value);

// The particles of one burst.
uint32_t EvaluateBurstCount(RandomState& random, const MinMaxCurve& curve, float t);
// The particles of every burst in use that falls in [from, to); with repeats, a repeating burst
// counts at most once per call.
uint32_t CountBursts(RandomState& random, const EmissionModule& emission, float length, float from, float to, bool withRepeats);
// Rate and burst particles of the step from cycle time t0 to t1 of a `length`-second cycle;
// rateCount receives the rate part.
uint64_t EmitOverTime(EmissionState& state, uint64_t& rateCount, const EmissionModule& emission, float t0, float t1, float length);
// Rate-over-distance particles of a step of dt seconds at cycle time `time`.
uint64_t EmitOverDistance(EmissionState& state, const EmissionModule& emission, const Vector3f& velocity, float previousTime, float time, float dt, float length);

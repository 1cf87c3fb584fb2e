#pragma once
// Fast level conversions of the mixer and its units. They are polynomial approximations of
// log2 and 2^y: cheap enough to run per parameter change and per block, and exact where it
// matters to users (0 dB is exactly gain 1, -80 dB and below exactly 0).
#include <cstdint>

// log2(x) for x > 0 from the float's exponent and a quadratic in its mantissa.
float FastLog2(float x);
// 2^y, y raised to at least -127 first; the result is built in the float's exponent field.
float FastExp2(float y);
float FastPow(float base, float exponent);
// 0 at or below -80 dB, else FastPow(10, d / 20).
float DecibelToLinear(float decibels);
// The one-pole coefficient that covers `fraction` of a step in `samples` samples; 1 for none.
float TimeToCoefficient(float fraction, float samples);

// Below this many decibels a level is silence.
constexpr float kMixerSilenceDecibels = -80.0f;

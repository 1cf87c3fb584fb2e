#pragma once
// The soft-constraint terms of the spring joints: for an effective mass m, a frequency f (Hz), a
// damping ratio and a step h, gamma softens the row and bias feeds the position error back.
#include "External/Physics2DKit/Common.h"

namespace Physics2DKit
{
struct b2SpringTerms
{
    float gamma;
    float bias;
};

inline b2SpringTerms b2ComputeSpring(float mass, float frequencyHz, float dampingRatio, float h, float C)
{
    const float omega = 2.0f * b2_pi * frequencyHz;
    const float d = 2.0f * mass * dampingRatio * omega;
    const float k = mass * omega * omega;
    float gamma = h * (d + h * k);
    gamma = gamma != 0.0f ? 1.0f / gamma : 0.0f;
    return {gamma, C * h * k * gamma};
}
}

#pragma once
// Shared by the geometry tests: vector comparison and seeded random inputs.
#include <gtest/gtest.h>
#include <random>
#include "Runtime/Math/Vector3f.h"

#define EXPECT_VECTOR3_NEAR(expected, actual, tolerance)       \
    do {                                                       \
        const Vector3f expectedValue_ = (expected);            \
        const Vector3f actualValue_ = (actual);                \
        EXPECT_NEAR(expectedValue_.x, actualValue_.x, (tolerance)); \
        EXPECT_NEAR(expectedValue_.y, actualValue_.y, (tolerance)); \
        EXPECT_NEAR(expectedValue_.z, actualValue_.z, (tolerance)); \
    } while (0)

class RandomGeometry
{
public:
    explicit RandomGeometry(uint32_t seed) : m_Engine(seed) {}
    float Range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_Engine); }
    Vector3f Vector(float lo, float hi) { return Vector3f(Range(lo, hi), Range(lo, hi), Range(lo, hi)); }
    int Integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Engine); }

private:
    std::mt19937 m_Engine;
};

// One point of the reference tables and its squared distance to a frustum.
struct FrustumDistanceCase
{
    Vector3f point;
    float sqrDistance;
};

/*
 * Supplies the math tests with tolerant and bit-exact comparisons, a scaling matrix and repeatable
 * random input. The functions are inline, so several test files can include them.
 */
#pragma once
// Comparisons shared by the math tests.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

namespace mathtests
{
const float kPi = 3.14159265358979f;

// q and -q are the same rotation.
inline ::testing::AssertionResult SameRotation(const Quaternionf& a, const Quaternionf& b, float tolerance)
{
    float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    // Written as a negated <= so that a NaN component fails too.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - sign * b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                                 << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
    return ::testing::AssertionSuccess();
}

inline void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline uint32_t Bits(float f)
{
    // Copying the bits tells 0 from -0, which == treats as equal.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

inline Matrix4x4f Scaled(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

// A small deterministic generator for random cases, independent of the code under test.
class TestRandom
{
public:
    explicit TestRandom(uint64_t seed) : m_State(seed) {}
    float Range(float low, float high)
    {
        // Unsigned arithmetic wraps modulo 2^64, so a seed gives the same sequence on each run.
        m_State = m_State * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits fit a float exactly, so the fraction runs from 0 to (2^24 − 1) / 2^24.
        return low + (high - low) * float(m_State >> 40) / float(1 << 24);
    }

private:
    uint64_t m_State;
};
}

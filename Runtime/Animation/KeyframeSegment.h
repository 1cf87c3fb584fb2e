#pragma once
// A slope of +infinity on either side of a segment makes it a step that holds the left key's
// value until the right key. Only +infinity steps: -infinity and NaN interpolate as usual.
#include <limits>
#include "Runtime/Animation/Keyframe.h"

namespace keyframe_segment
{
// Orders keys against a time for the binary searches.
struct TimeLess
{
    bool operator()(const Keyframe& k, float t) const { return k.time < t; }
    bool operator()(float t, const Keyframe& k) const { return t < k.time; }
};

inline bool IsStepped(const Keyframe& left, const Keyframe& right)
{
    const float inf = std::numeric_limits<float>::infinity();
    return left.outSlope == inf || right.inSlope == inf;
}

// Cubic Hermite value between two keys; a zero-length segment answers the left value.
inline float HermiteInterpolate(const Keyframe& left, const Keyframe& right, float time)
{
    float dt = right.time - left.time;
    if (dt == 0.0f)
        return left.value;
    double s = (time - left.time) / dt;
    double s2 = s * s, s3 = s2 * s;
    double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h11 = s3 - s2, h01 = -2 * s3 + 3 * s2;
    return float(h00 * left.value + h10 * (dt * left.outSlope) + h11 * (dt * right.inSlope) + h01 * right.value);
}
}

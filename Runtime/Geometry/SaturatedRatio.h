#pragma once
// a / b clamped to [0, 1]: 0 when a <= 0, 1 when a >= b.
inline float SaturatedRatio(float a, float b)
{
    if (a <= 0.0f)
        return 0.0f;
    if (a >= b)
        return 1.0f;
    return a / b;
}

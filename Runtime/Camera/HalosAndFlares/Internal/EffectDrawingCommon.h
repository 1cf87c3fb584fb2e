#pragma once
// Small helpers that the halo and flare passes share.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

class Camera;

namespace effectdrawing
{
// The render manager's current camera; null without a manager or a current camera.
Camera* CurrentRenderCamera();

inline Matrix4x4f Identity()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

inline size_t RoundUp16(size_t value)
{
    return (value + 15) / 16 * 16;
}

// The sRGB curve from gamma to linear: 1 stays 1, values above 1 are raised to 2.2.
inline float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// A channel clamped to [0, 1] and quantised: c x 255 + 0.5, truncated. NaN becomes 0.
inline uint32_t ToByte(float c)
{
    c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
    return uint32_t(c * 255.0f + 0.5f);
}
}

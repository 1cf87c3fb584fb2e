#pragma once
// The text classes' colour from scripts: each channel clamped to [0, 1], times 255, rounded to
// 8 bits.
#include <algorithm>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"

inline ColorRGBA32 ScriptColorToBytes(const ColorRGBAf& c)
{
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

#pragma once
// The linear map of a range [a, b] onto [0, 1] used by the by-speed modules: x·scale + offset,
// scale = 1 / (b − a), offset = −a·scale, in single precision. Equal ends give an infinite scale;
// callers that can meet them (ranges written by scripts or animation) must handle it.
#include "Runtime/Math/Vector2f.h"

struct RangeScaleOffset
{
    float scale;
    float offset;
};

inline RangeScaleOffset InverseRangeScaleOffset(const Vector2f& range)
{
    const float scale = 1.0f / (range.y - range.x);
    return RangeScaleOffset{scale, -range.x * scale};
}

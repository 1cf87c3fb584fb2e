#pragma once
// Where a video picture of VW × VH lands in a target of W × H for each aspect mode: the drawn
// size, centred, in units of the target (0..1 covers it; cover mode reaches past the edges).
#include <cstdint>

struct VideoCompositeRect
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

// False, and nothing to draw, when the picture or the target has no width or height (a clip not
// yet prepared): the centring divides by both sizes.
bool ComputeVideoCompositeRect(int32_t aspectMode, float videoWidth, float videoHeight, float targetWidth, float targetHeight,
                               VideoCompositeRect* rect);

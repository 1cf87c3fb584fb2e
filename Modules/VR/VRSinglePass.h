#pragma once
// What decides how both eyes share a render: the eye-texture layouts, the player settings' stereo
// rendering path and the single-pass kind the graphics device supports.
#include <cstdint>

enum VREyeTextureLayout : int32_t
{
    kVRLayoutSeparate = 1,
    kVRLayoutDoubleWide = 2,
    kVRLayoutArray = 4,
};

// The player settings' stereo rendering path (0 without player settings).
int32_t GetStereoRenderingPath();
// 0 no single-pass rendering, 1 double-wide. The double-wide kind needs only viewports, which
// every device with a renderer offers; the array kinds need layered eye textures, which this
// player does not make.
int32_t GetSinglePassStereoKind();

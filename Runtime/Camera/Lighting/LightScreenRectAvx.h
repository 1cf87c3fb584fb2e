#pragma once
// The builds of the screen-rectangle code for processors with AVX, which ComputeLightScreenRect's
// list form chooses at run time. Each gives the bits of the plain build.
#include <cstdint>
#include "Runtime/Math/Rectf.h"

struct LightVolume;
struct ShadowCullingInput;

// ComputeLightVolumeScreenRect in the three-operand encoding.
void ComputeLightVolumeScreenRectAvx(const ShadowCullingInput& input, const LightVolume& volume, Rectf rects[2], int32_t& eyeMask);
// ComputeLightVolumeScreenRects eight lights at a time.
void ComputeLightVolumeScreenRectsAvx(const ShadowCullingInput& input, const LightVolume* volumes, const int32_t* recordSlots, const int32_t* lights,
                                      int32_t count, Rectf* screenRects, int32_t* eyeMasks);

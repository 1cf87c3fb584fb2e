#pragma once
// The built-in shader values the shadow code writes, by their place in the device's tables (the
// light's own are the forward lighting's), and
// the one way a shadow texture goes back to the temporary pool.
#include <cstdint>

class RenderTexture;

const int32_t kBuiltinVecLightPositionRange = 42;
const int32_t kBuiltinVecLightmapFade = 44;
const int32_t kBuiltinVecShadowOffsets0 = 47;
const int32_t kBuiltinVecLightShadowData = 51;
const int32_t kBuiltinVecLightSplitsNear = 53;
const int32_t kBuiltinVecLightSplitsFar = 54;
const int32_t kBuiltinVecShadowSplitSpheres0 = 55;
const int32_t kBuiltinVecShadowSplitSqRadii = 59;
const int32_t kBuiltinVecShadowCascadeScales = 60;
const int32_t kBuiltinMatWorldToShadow0 = 6;

// Gives a shadow map or mask back to the temporary pool; nothing for null or without a pool.
void GiveShadowTextureBack(RenderTexture* texture);

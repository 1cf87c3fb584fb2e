#pragma once
// Resolves a directional light's cascaded shadow map once per screen pixel into a mask texture
// with one full-screen draw of the built-in screen-space shadows shader, so lighting passes read
// one value per pixel instead of sampling the cascades. The shader's pass is chosen by its
// "ShadowmapFilter" tag: soft (PCF) filtering, and positions rebuilt from the inverse projection
// for cameras whose projection is not their own.
#include <cstdint>

class Camera;
class RenderTexture;
class Shader;
struct ShaderPassContext;
struct SharedLightData;

// The pass of the shader's active sub-shader for the filtering wanted; 0 when no pass carries
// the tag (or there is no shader).
int32_t FindScreenSpaceShadowPass(const Shader* shader, bool pcf, bool forceInverseProjection);

// The mask, or null: the built-in shader is off (warned once) or no temporary texture. Outside
// stereo the shadow map goes back to the temporary pool here, whatever the answer, and the mask
// takes its place. Main thread.
RenderTexture* RenderScreenSpaceShadowMask(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
                                           ShaderPassContext& context, uint32_t renderTargetFlags);

// Forgets the cached material of the built-in shader (engine clean-up).
void ResetScreenSpaceShadowMaterial();

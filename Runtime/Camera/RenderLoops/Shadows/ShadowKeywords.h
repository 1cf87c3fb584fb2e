#pragma once
// The shader keywords of a light's shadows and the built-in cascade values the receivers read:
// which sampling path ("SHADOWS_DEPTH", "SHADOWS_SCREEN" or "SHADOWS_CUBE"), soft filtering,
// cascade selection by split spheres and the single-cascade shortcut.
#include <cstdint>

struct Matrix4x4f;
struct BuiltinShaderParamValues;
struct ShaderPassContext;
struct Vector4f;

// The directional rule: soft only for soft shadows when allowed; split spheres for shadows with
// stable fit (projection 1); the screen-space mask or the depth map.
void SetShadowKeywords(ShaderPassContext& context, int32_t shadowType, int32_t shadowProjection, bool screenSpace, bool softAllowed);
// Any light: as above, but without screen space a point light samples its cube map.
void SetLightShadowKeywords(ShaderPassContext& context, int32_t lightType, int32_t shadowType, int32_t shadowProjection, bool screenSpace,
                            bool softAllowed);
// Soft shadows are allowed by the build and the current quality level.
bool ShadowsSoftAllowed();
// Clears every shadow keyword, "SHADOWS_SINGLE_CASCADE" included.
void ClearShadowKeywords(ShaderPassContext& context);

// Cascades 1 to 3's world-to-shadow matrices (the caller sets cascade 0's), the split distances
// and spheres, the per-cascade texel scales relative to cascade 0, and "SHADOWS_SINGLE_CASCADE".
void SetCascadeShaderParams(BuiltinShaderParamValues& builtins, const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
                            const Vector4f splitSpheres[4], ShaderPassContext& context);

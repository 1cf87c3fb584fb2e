#pragma once
// The view, projection and world-to-shadow matrices of a shadowed light, fitted once its caster
// bounds are known: six cube faces for point and area lights, one perspective for a spot light,
// and up to four texel-snapped orthographic cascades for a directional light.
struct ShadowMapJob;
struct Matrix4x4f;

// Maps clip x and y from -1..1 to 0..1.
void GetShadowTextureMatrix(Matrix4x4f& out);
// The projection as the device draws with it (without its render-target flip): kept, or with its
// depth row negated under reversed depth, where the device keeps OpenGL's clip depth; converted
// to clip depth 0..1 (reversed: 1..0) where it does not.
void GetShadowDeviceProjection(const Matrix4x4f& projection, bool reversedDepth, bool openGLClipDepth, Matrix4x4f& out);

// max(min(0.1, range / 100), the light's own shadow near plane).
float GetLocalShadowNearPlane(float range, float lightNearPlane);

void ComputeCubeShadowMatrices(ShadowMapJob& job, float lightNearPlane);
void ComputeSpotShadowMatrices(ShadowMapJob& job, float lightNearPlane);
// Fits every cascade, then the casters' cascade masks and the atlas world-to-shadow matrices.
void ComputeDirectionalShadowMatrices(ShadowMapJob& job);

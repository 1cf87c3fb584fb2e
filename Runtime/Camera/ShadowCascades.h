#pragma once
// The view and projection of one shadow cascade of a directional light, as a scriptable pipeline
// renders it: the cascade's slice of the camera frustum, a sphere around the slice, and an
// orthographic light view of that sphere moved to whole shadow-map texels so that the shadow does
// not shimmer while the camera moves. Main thread, on a finished cull.
#include <cstdint>
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

struct CullResults;
struct LightShadowCasters;
struct ShadowCullingInput;
struct SharedLightData;

const int32_t kShadowSplitCullingPlaneCapacity = 10;

// What a pipeline culls one cascade's casters with; the script side reads it by layout. Only the
// sphere is computed here: the plane count stays 0.
struct ShadowSplitData
{
    int32_t cullingPlaneCount;
    Plane cullingPlanes[kShadowSplitCullingPlaneCapacity];
    // Centre in xyz, radius in w; a radius of -infinity means no sphere.
    Vector4f cullingSphere;

    // Plane count 0, zero planes, sphere (0, 0, 0, -infinity).
    void Clear();
};
static_assert(sizeof(ShadowSplitData) == 4 + 10 * 16 + 16, "script layout");

struct ShadowCascadeSettings
{
    // 1 to kMaxShadowCascades.
    int32_t cascadeCount;
    // Moves the near plane 10 units towards the light per unit; negative values count as 0.
    float nearPlaneOffset;
    // Cascade i covers fractions boundaries[i] to boundaries[i + 1] of the shadowed depth;
    // boundaries[0] = 0 and boundaries[cascadeCount] = 1.
    float boundaries[kMaxShadowCascades + 1];
};

// Cascade splitIndex of a directional light. False, with the outputs untouched, when the camera's
// near and far planes coincide, the resolution is not positive or the cascade would be empty; with
// identity view, orthographic (-1, 1, -1, 1, 0.1, 10) projection and sphere (0, 0, 0, -infinity)
// when the light has no casters.
bool CalculateDirectionalShadowCascade(const LightShadowCasters& casters, const ShadowCullingInput& camera, const SharedLightData& light, int32_t splitIndex,
                                       int32_t shadowResolution, const ShadowCascadeSettings& settings, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                       Vector4f& outCullingSphere);

// The cull's entry for a pipeline. The outputs start as identity matrices and cleared split data
// and stay so whenever the answer is false: a light that is not directional or casts no shadows,
// a split count above kMaxShadowCascades, a split index outside 0 .. splitCount - 1, or any
// failure of CalculateDirectionalShadowCascade. A light index outside the cull's visible lights is
// also logged.
bool ComputeDirectionalShadowMatricesAndCullingPrimitives(CullResults& cull, int32_t activeLightIndex, int32_t splitIndex, int32_t splitCount,
                                                          const Vector3f& splitRatio, int32_t shadowResolution, float nearPlaneOffset,
                                                          Matrix4x4f& outView, Matrix4x4f& outProjection, ShadowSplitData& outSplitData);

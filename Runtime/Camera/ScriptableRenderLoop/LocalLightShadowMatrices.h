#pragma once
// The view and projection of a spot light's shadow map, or of one cube face of a point light's,
// and the primitives that the pipeline culls that map's casters with. Main thread, on a finished
// cull.
#include <cstdint>

struct CullResults;
struct ShadowSplitData;
struct Matrix4x4f;

const int32_t kPointLightCubeFaceCount = 6;

// Every refusal answers false with identity matrices and a cleared split (count 0, sphere radius
// -infinity): a light index outside the cull's visible lights, a light without shadow casters or
// one that is not a spot light.
bool ComputeSpotShadowMatricesAndCullingPrimitives(const CullResults& cull, int32_t activeLightIndex, Matrix4x4f& outView, Matrix4x4f& outProjection,
                                                   ShadowSplitData& outSplitData);

// Face 0..5 in the order +X, -X, +Y, -Y, +Z, -Z; the face's vertical field of view is 90 degrees
// plus fieldOfViewBias. The split holds the face's four side planes through the light. Refuses as
// the spot call does, and also for a light that is not a point light or a face outside 0..5.
bool ComputePointShadowMatricesAndCullingPrimitives(const CullResults& cull, int32_t activeLightIndex, int32_t cubeFace, float fieldOfViewBias,
                                                    Matrix4x4f& outView, Matrix4x4f& outProjection, ShadowSplitData& outSplitData);

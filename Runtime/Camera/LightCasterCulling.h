#pragma once
// The shadow casters of one light, culled in jobs: per non-empty node list, range jobs of at
// least 4096 nodes that keep the nodes inside the light's caster planes which pass the node and
// caster tests (and the light's sphere or cone), each with the bounds of its survivors, and a
// combine step that closes the ranges up in node order and merges their bounds.
//
// Threads: scheduled from the cull's thread; the context must stay unchanged until the record's
// fence completes.
#include <cstdint>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingJobs.h"

enum LightCasterShape : int32_t
{
    // Planes and caster tests only (directional lights).
    kLightCasterShapeNone = 0,
    kLightCasterShapeSphere,
    kLightCasterShapeCone,
};

const int32_t kLightCasterNodesPerJob = 4096;

struct LightCasterCullingContext
{
    // The light's caster planes and the camera's masks.
    SceneCullingParameters parameters;
    SceneCullingList lists[kCullSourceRangeCount];
    ShadowCasterCullingContext casters;
    int32_t shape = kLightCasterShapeNone;
    bool wantBounds = false;
};

struct ShadowCullingInput;

// A light's caster culling parameters from the camera's: its caster planes (the camera's shadow
// planes extended towards the light, the far side moved to the shadow distance), the camera's
// LOD camera, mask, culling matrix and position, only the last scene-mask bit and no layer
// cull. lightVector: the direction of a directional light (type 1), else its position.
void SetupLightShadowCullingParameters(const CullingParameters& camera, const ShadowCullingInput& input, int32_t lightType, const Vector3f& lightVector,
                                       CullingParameters& out);

// A spot light's cone as a frustum for the cone shape: the light looks along its local +z, with
// the cotangent of half its spot angle, near 0.0001 and far at its range.
void SetupSpotCasterCone(ShadowCasterCullingContext& casters, float cotangentHalfAngle, float range, const Matrix4x4f& worldToLocal);

// The record's caster lists need room for their list's count. Answers the number of range jobs
// scheduled; with none the record's fence is left empty.
int32_t ScheduleLightCasterCulling(const LightCasterCullingContext& context, LightShadowCasters& record);

// Grows [minimum, maximum] to hold every given box; nothing without an output.
void MergeMinMaxBounds(const Vector3f* minimums, const Vector3f* maximums, int32_t count, Vector3f* minimum, Vector3f* maximum);

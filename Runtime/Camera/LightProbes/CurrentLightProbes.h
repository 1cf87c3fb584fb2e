#pragma once
// Which probe set lights the scene, and how the render-node probe code reaches it. The current set
// is the active lightmap settings' choice; without settings or a probe set there, probe lighting
// uses the ambient probe.
//
// Render-node probe lighting (LightProbeContext.h) fills its context from the current set with
// CaptureCurrentLightProbes and searches it with the set's mesh walk.
#include <cstdint>

class LightProbes;
struct LightProbeContext;
struct LightProbeCoordinates;
struct Vector3f;

// Null when there are no lightmap settings or they name no probe set.
LightProbes* GetCurrentLightProbes();

// Fills the context's probe set fields (mesh, coefficients, occlusion, realtime coefficients)
// from the current set; leaves them empty without one.
void CaptureCurrentLightProbes(LightProbeContext& context);
// The walk through the context's set from the hint; the index reached goes into `out`.
bool SearchCapturedLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out);


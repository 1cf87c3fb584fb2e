#pragma once
// Which probe set lights the scene, and how the render-node probe code reaches it. The current set
// is the lightmap settings' choice; until something answers the query there is no set and probe
// lighting uses the ambient probe.
//
// Render-node probe lighting (LightProbeContext.h) fills its context from the current set with
// CaptureCurrentLightProbes and searches it with the set's mesh walk.
#include <cstdint>

class LightProbes;
struct LightProbeContext;
struct LightProbeCoordinates;
struct Vector3f;

typedef LightProbes* (*CurrentLightProbesQuery)();
// Null removes the query: no set.
void SetCurrentLightProbesQuery(CurrentLightProbesQuery query);
// Null when there is no query or it answers none.
LightProbes* GetCurrentLightProbes();

// Fills the context's probe set fields (mesh, coefficients, occlusion, realtime coefficients)
// from the current set; leaves them empty without one.
void CaptureCurrentLightProbes(LightProbeContext& context);
// The walk through the context's set from the hint; the index reached goes into `out`.
bool SearchCapturedLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out);

// Clean-up: no set until a query is set again.
void ForgetCurrentLightProbesQuery();

#pragma once
// What probe lighting of render nodes needs of the light probes for one frame or one fill: a
// snapshot of the current probe set (none here until the probe code installs its hooks). Without a
// set every search answers tetrahedron -1.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

struct LightProbeCoordinates;

struct LightProbeContext
{
    // The probe set captured by the installed hook; null for none.
    const void* probeSet = nullptr;
    int32_t tetrahedronCount = 0;
    // Hook-owned extra words (coefficient arrays, the realtime factor).
    const void* userData[4] = {nullptr, nullptr, nullptr, nullptr};
};

struct LightProbeHooks
{
    // Captures the current lightmap and render settings' probe state.
    void (*initContext)(LightProbeContext& context) = nullptr;
    // Walks the set from the hint; false with index -1 when there is no set or no tetrahedra.
    bool (*interpolate)(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out) = nullptr;
};
LightProbeHooks& GetLightProbeHooks();

void InitLightProbeContext(LightProbeContext& context);
// Weights and index of the search; without a set the coordinates get index -1 and false.
bool InterpolateLightProbeCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out);

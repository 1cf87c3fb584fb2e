#pragma once
// What probe lighting of render nodes needs of the light probes for one frame or one fill: a
// snapshot of the current probe set. Without a set every search answers tetrahedron -1.
//
// The arrays come from the probe set asset and are outside data: every index read from them (a
// tetrahedron's corners, a renderer's probe index, an occlusion channel) is checked before use.
#include <cstdint>
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3f.h"

struct LightProbeCoordinates;

// Four probe indices; the fourth is negative for an outer cell that has three probes.
struct LightProbeTetrahedron
{
    int32_t indices[4];
};

// Up to four lights' occlusion at one probe: ids -1 for an empty entry, shadow-mask channels -1
// for none.
struct ProbeOcclusionRecord
{
    int32_t occlusionIDs[4];
    float occlusion[4];
    int8_t channels[4];
};
static_assert(sizeof(ProbeOcclusionRecord) == 36, "probe set layout");

// Bits of LightProbeContext::flags.
const uint32_t kLightProbeContextHasProbes = 1;
const uint32_t kLightProbeContextHasTetrahedra = 2;

struct LightProbeContext
{
    // The captured set's probe mesh (a LightProbeData); null for none.
    const void* probeSet = nullptr;
    int32_t tetrahedronCount = 0;
    // The search's own extra words.
    const void* userData[4] = {nullptr, nullptr, nullptr, nullptr};

    SphericalHarmonicsL2 ambientProbe = SphericalHarmonicsL2();
    float indirectOutputScale = 1.0f;
    const LightProbeTetrahedron* tetrahedra = nullptr;
    const SphericalHarmonicsL2* coefficients = nullptr;
    int32_t coefficientCount = 0;
    const ProbeOcclusionRecord* occlusion = nullptr;
    int32_t occlusionCount = 0;
    // The run-time per-probe additions, scaled by the indirect output scale.
    const SphericalHarmonicsL2* secondCoefficients = nullptr;
    int32_t secondCoefficientCount = 0;
    uint32_t flags = 0;

    bool HasTetrahedra() const { return tetrahedra != nullptr && tetrahedronCount > 0; }
    // The probe's SH (zero without such a probe), plus its run-time addition when there is one.
    void GetProbeCoefficients(int32_t probe, SphericalHarmonicsL2& out) const;
    // Zero, plus the weighted corner probes of the record's tetrahedron when it is one of ours.
    void InterpolateSH(const LightProbeCoordinates& record, SphericalHarmonicsL2& out) const;
    // The ambient probe without tetrahedra.
    void InterpolateSHOrAmbient(const LightProbeCoordinates& record, SphericalHarmonicsL2& out) const;
    // The weighted occlusion of the light id at the corners; 1 where nothing is known.
    float InterpolateOcclusion(const LightProbeCoordinates& record, int32_t occlusionID) const;
    float GetProbeOcclusion(int32_t probe, int32_t occlusionID) const;
    // Per shadow-mask channel; (1, 1, 1, 1) without occlusion data or for an unknown probe.
    void GetProbeOcclusionVector(int32_t probe, float out[4]) const;
    // Channels some corner maps get the weighted sum; the others keep the caller's value.
    void InterpolateOcclusionVector(const LightProbeCoordinates& record, float inOut[4]) const;
};

// Zero weights and extra float, the given index.
void ResetLightProbeInterpolation(int32_t index, LightProbeCoordinates& out);

// The current probe set (CurrentLightProbes.h) and the render settings' ambient probe.
void InitLightProbeContext(LightProbeContext& context);
// Weights and index of the search; without a set the coordinates get index -1 and false.
bool InterpolateLightProbeCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out);

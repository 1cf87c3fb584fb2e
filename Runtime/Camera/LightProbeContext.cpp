/*
 * Evaluates baked light probes at a position, giving ambient lighting as spherical harmonics and
 * occlusion per light or per shadow mask channel. InitLightProbeContext captures the current probe
 * set and the ambient probe; InterpolateLightProbeCoordinates then turns a position into a
 * tetrahedron index with corner weights. The Interpolate methods take such a record and blend the
 * probes at the tetrahedron's corners. Missing or invalid data gives defaults instead of an error:
 * zero lighting and, in most cases, full visibility.
 */
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/RenderNode.h"

void InitLightProbeContext(LightProbeContext& context)
{
    // Reset first, so nothing from an earlier capture remains and the ambient probe keeps its
    // default when there are no render settings.
    context = LightProbeContext();
    CaptureCurrentLightProbes(context);
    // Renderers without probes, and every renderer while there is no probe set, are lit by the
    // ambient probe in use.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        context.ambientProbe = settings->GetAmbientProbeInUse();
}

bool InterpolateLightProbeCoordinates(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out)
{
    if (context.probeSet != nullptr && context.tetrahedronCount > 0)
        return SearchCapturedLightProbes(context, position, hint, out);
    out.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out.t = 0.0f;
    // An index of -1 makes FindTetrahedron return null, so a record left by a failed lookup can
    // still be passed to the Interpolate methods.
    out.tetrahedronIndex = -1;
    return false;
}

namespace
{
// The record's tetrahedron when it is inside the context's array; null otherwise.
const LightProbeTetrahedron* FindTetrahedron(const LightProbeContext& context, const LightProbeCoordinates& record)
{
    if (!context.HasTetrahedra() || record.tetrahedronIndex < 0 || record.tetrahedronIndex >= context.tetrahedronCount)
        return nullptr;
    return &context.tetrahedra[record.tetrahedronIndex];
}

int32_t CornerCount(const LightProbeTetrahedron& tetrahedron)
{
    // A negative fourth index marks a cell with three corners. Looping to this count keeps the -1
    // from being used as a probe and ignores the fourth weight.
    return tetrahedron.indices[3] < 0 ? 3 : 4;
}

bool IsOcclusionProbe(const LightProbeContext& context, int32_t probe)
{
    return context.occlusion != nullptr && probe >= 0 && probe < context.occlusionCount;
}

bool IsShadowMaskChannel(int8_t channel)
{
    // Channels index arrays of four floats, so any other value has to be skipped before a write.
    return channel >= 0 && channel < 4;
}
}

// With zero weights the record yields zero lighting from InterpolateSH even if the index is valid.
void ResetLightProbeInterpolation(int32_t index, LightProbeCoordinates& out)
{
    out.weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out.t = 0.0f;
    out.tetrahedronIndex = index;
}

void LightProbeContext::GetProbeCoefficients(int32_t probe, SphericalHarmonicsL2& out) const
{
    out.Clear();
    if (coefficients != nullptr && probe >= 0 && probe < coefficientCount)
        out = coefficients[probe];
    // The two arrays have separate counts, so a probe may be in one, both or neither. Only the
    // second is scaled: 0.5 in the first and 0.2 in the second with a scale of 2 give 0.9.
    if (secondCoefficients != nullptr && probe >= 0 && probe < secondCoefficientCount)
        out.AddWeighted(secondCoefficients[probe], indirectOutputScale);
}

void LightProbeContext::InterpolateSH(const LightProbeCoordinates& record, SphericalHarmonicsL2& out) const
{
    out.Clear();
    const LightProbeTetrahedron* tetrahedron = FindTetrahedron(*this, record);
    if (tetrahedron == nullptr)
        return;
    SphericalHarmonicsL2 corner;
    for (int32_t i = 0; i < CornerCount(*tetrahedron); ++i)
    {
        // An index outside the coefficient arrays reads as a zero probe.
        GetProbeCoefficients(tetrahedron->indices[i], corner);
        out.AddWeighted(corner, record.weights[i]);
    }
}

void LightProbeContext::InterpolateSHOrAmbient(const LightProbeCoordinates& record, SphericalHarmonicsL2& out) const
{
    // The ambient probe stands in only when there are no tetrahedra at all. With tetrahedra but an
    // invalid record the result is zero, not ambient.
    if (!HasTetrahedra())
    {
        out = ambientProbe;
        return;
    }
    InterpolateSH(record, out);
}

// A result of 1 means not occluded, and is also the answer for a probe without a record or a light
// it doesn't list. The first matching slot wins.
float LightProbeContext::GetProbeOcclusion(int32_t probe, int32_t occlusionID) const
{
    if (occlusionID < 0 || !IsOcclusionProbe(*this, probe))
        return 1.0f;
    const ProbeOcclusionRecord& record = occlusion[probe];
    for (int32_t i = 0; i < 4; ++i)
    {
        if (record.occlusionIDs[i] == occlusionID)
            return record.occlusion[i];
    }
    return 1.0f;
}

float LightProbeContext::InterpolateOcclusion(const LightProbeCoordinates& record, int32_t occlusionID) const
{
    const LightProbeTetrahedron* tetrahedron = FindTetrahedron(*this, record);
    if (occlusionID < 0 || occlusion == nullptr || occlusionCount <= 0 || tetrahedron == nullptr)
        return 1.0f;
    float sum = 0.0f;
    // A corner that doesn't know the light counts as 1. With four weights of 0.25 and one corner
    // at 0, the sum is 0.75.
    for (int32_t i = 0; i < CornerCount(*tetrahedron); ++i)
        sum += record.weights[i] * GetProbeOcclusion(tetrahedron->indices[i], occlusionID);
    return sum;
}

void LightProbeContext::GetProbeOcclusionVector(int32_t probe, float out[4]) const
{
    if (occlusion == nullptr || occlusionCount <= 0 || !IsOcclusionProbe(*this, probe))
    {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    // For a probe with a record, channels it doesn't use stay 0, unlike the 1 given when there is
    // no record. Slots sharing a channel add up.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const ProbeOcclusionRecord& record = occlusion[probe];
    for (int32_t i = 0; i < 4; ++i)
    {
        if (IsShadowMaskChannel(record.channels[i]))
            out[record.channels[i]] += record.occlusion[i];
    }
}

// Channels that no corner writes keep the caller's value, so inOut must be initialised before the
// call.
void LightProbeContext::InterpolateOcclusionVector(const LightProbeCoordinates& record, float inOut[4]) const
{
    const LightProbeTetrahedron* tetrahedron = FindTetrahedron(*this, record);
    if (occlusion == nullptr || occlusionCount <= 0 || tetrahedron == nullptr)
    {
        inOut[0] = inOut[1] = inOut[2] = inOut[3] = 1.0f;
        return;
    }
    float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool touched[4] = {false, false, false, false};
    for (int32_t corner = 0; corner < CornerCount(*tetrahedron); ++corner)
    {
        const int32_t probe = tetrahedron->indices[corner];
        // A corner without a record adds nothing here, whereas InterpolateOcclusion counts it as 1
        // times its weight.
        if (!IsOcclusionProbe(*this, probe))
            continue;
        const ProbeOcclusionRecord& entry = occlusion[probe];
        for (int32_t i = 0; i < 4; ++i)
        {
            if (!IsShadowMaskChannel(entry.channels[i]))
                continue;
            sums[entry.channels[i]] += record.weights[corner] * entry.occlusion[i];
            // Tracked apart from the sum, because a sum of 0 is a valid, fully occluded result
            // that must still be written.
            touched[entry.channels[i]] = true;
        }
    }
    for (int32_t c = 0; c < 4; ++c)
    {
        if (touched[c])
            inOut[c] = sums[c];
    }
}

/*
 * Finds the probe set that the active lightmap settings name and lends its arrays to a render-node
 * context. Capture comes before search: the search looks only at the mesh pointer held in the
 * context, so a later change of settings does not redirect it.
 */
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

LightProbes* GetCurrentLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    return settings != nullptr ? PPtr<LightProbes>::FromInstanceID(settings->GetLightProbesInstanceID()).Get() : nullptr;
}

void CaptureCurrentLightProbes(LightProbeContext& context)
{
    const LightProbes* set = GetCurrentLightProbes();
    if (set == nullptr)
        return;
    // The context borrows pointers into the set's own arrays and copies nothing, so it holds good
    // only while the set lives and those arrays are not resized.
    context.probeSet = &set->GetData();
    context.tetrahedronCount = set->GetCellCount();
    context.tetrahedra = set->GetCellCorners().data();
    context.coefficients = set->GetBakedCoefficients().data();
    context.coefficientCount = int32_t(set->GetBakedCoefficients().size());
    context.occlusion = set->GetBakedLightOcclusion().data();
    context.occlusionCount = int32_t(set->GetBakedLightOcclusion().size());
    if (const dynamic_array<SphericalHarmonicsL2>* realtime = set->GetRealtimeCoefficients())
    {
        context.secondCoefficients = realtime->data();
        context.secondCoefficientCount = int32_t(realtime->size());
    }
    context.flags |= (set->GetCount() > 0 ? kLightProbeContextHasProbes : 0u) | (set->GetCellCount() > 0 ? kLightProbeContextHasTetrahedra : 0u);
}

bool SearchCapturedLightProbes(const LightProbeContext& context, const Vector3f& position, int32_t hint, LightProbeCoordinates& out)
{
    const LightProbeData* data = static_cast<const LightProbeData*>(context.probeSet);
    // The walk writes nothing for a mesh without cells, so this case has to fill the coordinates
    // itself.
    if (data == nullptr || data->m_Tetrahedralization.m_Tetrahedra.empty())
    {
        ResetLightProbeInterpolation(-1, out);
        return false;
    }
    // The walk updates its index in place, starting from the hint.
    int32_t index = hint;
    data->FindTetrahedron(position, index, out.weights, out.t);
    out.tetrahedronIndex = index;
    return true;
}

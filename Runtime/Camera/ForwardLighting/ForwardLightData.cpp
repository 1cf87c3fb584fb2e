#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include <algorithm>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Light/SharedLightData.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"

namespace
{
const float kShadowedSunImportance = 16.0f;

ForwardLightBlocks s_Blocks;

float RangeOf(const ActiveLight& light)
{
    return light.lightType == kLightArea ? light.light->m_AreaRange : light.light->m_Range;
}

// The light's sphere touches the sphere around the bounds.
bool ReachesBounds(const ActiveLight& light, const AABB& bounds)
{
    const float range = RangeOf(light);
    const float reach = range + Magnitude(bounds.m_Extent);
    return range > 0.0f && SqrMagnitude(bounds.m_Center - light.worldPosition) <= reach * reach;
}

float LightImportance(const ActiveLight& light, const AABB& bounds)
{
    const SharedLightData& data = *light.light;
    float importance = light.luminance;
    if (light.lightType == kLightDirectional)
        importance *= data.m_Shadows.m_Type != 0 ? kShadowedSunImportance : 1.0f;
    else
    {
        const float range = RangeOf(light);
        const float distanceSquared = SqrMagnitude(bounds.m_Center - light.worldPosition);
        const float rangeSquared = range * range;
        importance *= 1.0f / (25.0f / rangeSquared * distanceSquared + 1.0f);
    }
    return importance + GetLightImportanceBias(light.renderMode);
}

bool ShaderHasAddPass(Shader* shader, int16_t subShaderIndex)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    const int32_t index = subShaderIndex >= 0 ? subShaderIndex : parsed->GetActiveSubShaderIndex();
    return index >= 0 && index < parsed->GetSubShaderCount() && parsed->GetSubShader(index).m_HasForwardAddPass;
}

int32_t IndexOf(const ActiveLights& lights, const ActiveLight* light)
{
    return light != nullptr ? int32_t(light - lights.lights.data()) : kForwardNoLight;
}
}

void GatherForwardLightCandidates(const ActiveLights& lights, const RenderNode& node, dynamic_array<ForwardLightEntry>& out)
{
    out.clear();
    const uint32_t layerBit = 1u << (uint32_t(node.layer) & 31u);
    for (size_t i = 0; i < lights.lights.size(); ++i)
    {
        const ActiveLight& light = lights.lights[i];
        if (light.light == nullptr || (light.cullingMask & layerBit) == 0)
            continue;
        if (light.lightType != kLightDirectional && !ReachesBounds(light, node.rendererData.worldBounds))
            continue;
        const float importance = LightImportance(light, node.rendererData.worldBounds);
        out.push_back({uint32_t(i), importance});
    }
    std::stable_sort(out.begin(), out.end(), [](const ForwardLightEntry& a, const ForwardLightEntry& b) { return a.importance > b.importance; });
}

const ForwardLightsBlock* ForwardLightBlocks::Find(const ForwardPrepareJob& forJob, uint32_t objectIndex) const
{
    if (job != &forJob || objectIndex >= offsets.size() || offsets[objectIndex] == UINT32_MAX)
        return nullptr;
    return reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offsets[objectIndex]);
}

ForwardLightBlocks& GetForwardLightBlocks() { return s_Blocks; }

void ReleaseForwardLightBlocks()
{
    s_Blocks.job = nullptr;
    s_Blocks.buffer.clear_dealloc();
    s_Blocks.offsets.clear_dealloc();
}

void FillForwardLightData(ForwardPrepareJob& job, const ForwardLightRequest& request)
{
    // Objects are prepared in order: the first one starts the list's blocks afresh (a job's
    // address may be reused by the next list).
    if (s_Blocks.job != &job || request.objectIndex == 0)
    {
        s_Blocks.job = &job;
        s_Blocks.buffer.clear();
        s_Blocks.offsets.resize_initialized(job.GetObjects().size(), UINT32_MAX);
    }
    if (request.objectIndex >= s_Blocks.offsets.size())
        return;
    const CullResultsSharedData& shared = job.GetLoop().GetSharedData();
    // Rendering path 0 is the legacy vertex-lit path.
    const Camera* camera = job.GetLoop().GetCamera();
    SetForwardPassRules(camera != nullptr && camera->GetRenderingPath() == 0, request.pixelLightCount > 0);
    const RenderNode& node = shared.nodeQueue.GetNode(request.nodeIndex);
    dynamic_array<ForwardLightEntry> candidates(kMemTempJobAlloc);
    GatherForwardLightCandidates(shared.lights, node, candidates);

    const ForwardRenderObject& object = job.GetObjects()[request.objectIndex];
    ForwardLightsSettings settings;
    settings.flags = uint8_t((request.lightmapped ? kForwardLightsLightmapped : 0) | (request.usesProbeLighting ? kForwardLightsLightProbes : 0) |
                             (ShaderHasAddPass(object.shader, object.subShaderIndex) ? 0 : kForwardLightsNoPixelLights));
    settings.pixelLightBudget = request.pixelLightCount;
    settings.probes = &job.GetLightProbeContext();
    const float fadeTerm = request.lightmapped ? 1.0f : 1.0f - request.shadowFade;
    const size_t offset = BuildForwardLightsBlock(s_Blocks.buffer, candidates.data(), int32_t(candidates.size()), shared.lights, node, false, fadeTerm, settings);
    s_Blocks.offsets[request.objectIndex] = uint32_t(offset);

    const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(s_Blocks.buffer.data() + offset);
    ForwardObjectLights& lights = job.GetObjectLights()[request.objectIndex];
    lights.mainLight = IndexOf(shared.lights, block.mainLight);
    lights.firstAdditional = uint32_t(job.GetAdditionalLightIndices().size());
    lights.additionalCount = uint32_t(block.pixelLightCount);
    for (int32_t i = 0; i < block.pixelLightCount; ++i)
        job.GetAdditionalLightIndices().push_back(IndexOf(shared.lights, block.GetPixelLights()[i]));
}

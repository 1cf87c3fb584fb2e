/*
 * Turns the light lists that culling made for each node into the light blocks and light indices
 * that forward rendering reads. FillForwardLightData gathers an object's candidates with
 * CopyNodeLightList, has a block built in a shared buffer, and writes the chosen lights to the job
 * as indices. Find later returns the block for an object of that job. The buffer and its offsets
 * are one static state that serves a single job at a time, so filling for another job, or for
 * object 0 again, discards the earlier blocks.
 */
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include <algorithm>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
ForwardLightBlocks s_Blocks;

bool ShaderHasAddPass(Shader* shader, int16_t subShaderIndex)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    // A negative index means that no subshader was chosen for the object, so the shader's active
    // one decides.
    const int32_t index = subShaderIndex >= 0 ? subShaderIndex : parsed->GetActiveSubShaderIndex();
    return index >= 0 && index < parsed->GetSubShaderCount() && parsed->GetSubShader(index).m_HasForwardAddPass;
}

int32_t IndexOf(const ActiveLights& lights, const ActiveLight* light)
{
    // The subtraction is valid only for a pointer into this same array; a pointer to the fourth
    // element gives 3.
    return light != nullptr ? int32_t(light - lights.lights.data()) : kForwardNoLight;
}
}

void CopyNodeLightList(CullResultsSharedData& shared, uint32_t nodeIndex, dynamic_array<ForwardLightEntry>& out)
{
    out.clear();
    // The job behind this fence writes the lists, so it must finish before they are read.
    if (!shared.perObjectLightFence.IsEmpty())
        SyncJobFence(shared.perObjectLightFence);
    const dynamic_array<uint32_t>& offsets = shared.perObjectLightOffsets;
    const dynamic_array<PerObjectLightEntry>& pairs = shared.perObjectLightEntries;
    // A node's list ends where the next one starts, so it needs two offsets. Offsets 0, 2, 5 serve
    // nodes 0 and 1, and node 1 owns pairs 2 to 4; node 2 gets an empty list.
    if (size_t(nodeIndex) + 1 >= offsets.size())
        return;
    const uint32_t start = offsets[nodeIndex] & kPerObjectLightOffsetMask;
    const uint32_t end = std::min<uint32_t>(offsets[nodeIndex + 1] & kPerObjectLightOffsetMask, uint32_t(pairs.size()));
    for (uint32_t p = start; p < end; ++p)
    {
        // A negative index would turn into a huge one in the unsigned cast, so such pairs are
        // skipped.
        if (pairs[p].lightIndex >= 0)
            out.push_back(ForwardLightEntry{uint32_t(pairs[p].lightIndex), pairs[p].importance});
    }
}

const ForwardLightsBlock* ForwardLightBlocks::Find(const ForwardPrepareJob& forJob, uint32_t objectIndex) const
{
    // UINT32_MAX marks an object whose block has not been filled.
    if (job != &forJob || objectIndex >= offsets.size() || offsets[objectIndex] == UINT32_MAX)
        return nullptr;
    return reinterpret_cast<const ForwardLightsBlock*>(buffer.data() + offsets[objectIndex]);
}

ForwardLightBlocks& GetForwardLightBlocks() { return s_Blocks; }

void ReleaseForwardLightBlocks()
{
    // With no owning job, Find returns null and the next fill starts afresh.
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
    CullResultsSharedData& shared = job.GetLoop().GetSharedData();
    // Rendering path 0 is the legacy vertex-lit path.
    const Camera* camera = job.GetLoop().GetCamera();
    SetForwardPassRules(camera != nullptr && camera->GetRenderingPath() == 0, request.pixelLightCount > 0);
    const RenderNode& node = shared.nodeQueue.GetNode(request.nodeIndex);
    dynamic_array<ForwardLightEntry> candidates(kMemTempJobAlloc);
    CopyNodeLightList(shared, request.nodeIndex, candidates);

    const ForwardRenderObject& object = job.GetObjects()[request.objectIndex];
    ForwardLightsSettings settings;
    // A shader without an additive pass cannot draw additional pixel lights, so the block is told
    // to select none.
    settings.flags = uint8_t((request.lightmapped ? kForwardLightsLightmapped : 0) | (request.usesProbeLighting ? kForwardLightsLightProbes : 0) |
                             (ShaderHasAddPass(object.shader, object.subShaderIndex) ? 0 : kForwardLightsNoPixelLights));
    settings.pixelLightBudget = request.pixelLightCount;
    settings.probes = &job.GetLightProbeContext();
    // Without a lightmap, a shadowFade of 0.25 gives 0.75; a lightmapped object keeps 1.
    const float fadeTerm = request.lightmapped ? 1.0f : 1.0f - request.shadowFade;
    const size_t offset = BuildForwardLightsBlock(s_Blocks.buffer, candidates.data(), int32_t(candidates.size()), shared.lights, node, false, fadeTerm, settings);
    // An offset stays valid when the buffer grows and moves, where a pointer would not.
    s_Blocks.offsets[request.objectIndex] = uint32_t(offset);

    const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(s_Blocks.buffer.data() + offset);
    ForwardObjectLights& lights = job.GetObjectLights()[request.objectIndex];
    lights.mainLight = IndexOf(shared.lights, block.mainLight);
    // Taken before the loop appends: with 5 indices already stored and 2 pixel lights, this object
    // owns entries 5 and 6.
    lights.firstAdditional = uint32_t(job.GetAdditionalLightIndices().size());
    lights.additionalCount = uint32_t(block.pixelLightCount);
    for (int32_t i = 0; i < block.pixelLightCount; ++i)
        job.GetAdditionalLightIndices().push_back(IndexOf(shared.lights, block.GetPixelLights()[i]));
}

/*
 * Builds per-node light lists in three stages. The calling thread first splits the lights into
 * ranges by kind and marks in a bit mask which nodes are lit forward. Jobs over node ranges then
 * test the lights against each marked node and sort what they find into lists of their own. A
 * final join turns job-local offsets into global ones and copies the pairs together. One heap
 * block carries the input, the mask and the job lists through all stages, and the join deletes it.
 */
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/LightPairSort.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCullingFilters.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const MemLabelIdentifier kLightListLabel = kMemTempJobAlloc;
const uint64_t kPairsPerJob = 500;
// Pairs reserved per node up front; a job's list grows past it when nodes see more lights.
const uint32_t kReservedPairsPerNode = 5;
// Lightmap indices below this value count as a real lightmap when a mixed directional light is
// checked.
const uint16_t kRealtimeOnlyLightmap = 0xFFFE;
const int32_t kLastDeferredQueue = 2500;
const int32_t kDeferredMinimumRenderTargets = 5;
const int32_t kMixedBakeType = 1;
const int32_t kBakedBakeType = 2;
// Multiplies the luminance of a directional light that casts shadows: luminance 2 ranks as 32,
// ahead of an unshadowed one of luminance 20 with the same bias.
const float kShadowedSunImportance = 16.0f;

// The order is a contract: it matches the grouping of the light array and the counts in
// SplitLightRanges, and the near-miss kinds come last so that one comparison, range >=
// kRangeNearMissSpot, recognises both.
enum LightRange : int32_t
{
    kRangeDirectional = 0,
    kRangeSpot,
    kRangePoint,
    kRangeNearMissSpot,
    kRangeNearMissPoint,
    kRangeCount,
};

// State shared by the jobs and the join. The scheduling call fills the input, ranges and mask
// before a job starts. After that each job writes only the jobPairs and jobOffsets entries of its
// own index, so no lock is needed.
struct LightListJobBlock
{
    LightListInput input;
    uint32_t nodeCount = 0;
    // [rangeStarts[r], rangeStarts[r + 1]) are the records of range r.
    uint32_t rangeStarts[kRangeCount + 1] = {};
    // One bit per node: node 37 is bit 5 of word 1.
    dynamic_array<uint32_t> forwardMask{kLightListLabel};
    JobRange ranges[kMaxJobRanges];
    int32_t jobCount = 0;
    dynamic_array<PerObjectLightEntry> jobPairs[kMaxJobRanges];
    dynamic_array<uint32_t> jobOffsets[kMaxJobRanges];
    // The caller's output arrays, not owned by the block; only the join writes through these two
    // pointers once the jobs are scheduled.
    dynamic_array<PerObjectLightEntry>* pairs = nullptr;
    dynamic_array<uint32_t>* offsets = nullptr;

    LightListJobBlock()
    {
        // The members of a plain array get no label from an initializer, so it is set here, before
        // a job makes its first allocation.
        for (int32_t j = 0; j < kMaxJobRanges; ++j)
        {
            jobPairs[j].set_memory_label(kLightListLabel);
            jobOffsets[j].set_memory_label(kLightListLabel);
        }
    }
};

// The ranges of the block's records; counts past the array are cut so a bad block reads nothing outside.
void SplitLightRanges(const ActiveLights& lights, uint32_t* starts)
{
    const uint32_t counts[kRangeCount] = {lights.numDirLights, lights.numSpotLights, lights.numPointLights, lights.numOffScreenSpotLights,
                                          lights.numOffScreenPointLights};
    const uint64_t available = lights.lights.size();
    uint64_t running = 0;
    starts[0] = 0;
    for (int32_t r = 0; r < kRangeCount; ++r)
    {
        // Clamping the running sum keeps the starts ascending. Counts 1, 2, 3, 0, 0 over an array
        // of 4 lights give starts 0, 1, 3, 4, 4, 4, so the point range is cut to one light and the
        // later ranges are empty.
        running = std::min<uint64_t>(running + counts[r], available);
        starts[r + 1] = uint32_t(running);
    }
}

int32_t MaterialRenderQueue(const RenderNodeMaterial& material, const ParsedShader* parsed)
{
    // A negative custom queue means the material does not override its shader's queue.
    if (material.customRenderQueue >= 0)
        return material.customRenderQueue;
    return parsed != nullptr ? parsed->GetRenderQueue() : 2000;
}

// The path's sub-shader group: the legacy deferred lighting for path 2, deferred shading above.
int32_t DeferredPathGroup(int32_t renderingPath)
{
    return renderingPath == kRenderingPathLegacyDeferred ? kRenderPathLegacyDeferred : kRenderPathDeferred;
}

// A material qualifies with a queue of at most 2500 and a shader that has a sub-shader for the
// path group. Without shared data, shader or parsed form the queue test may pass, but the last
// check still refuses it.
bool MaterialQualifiesForDeferred(const RenderNodeMaterial& material, int32_t pathGroup)
{
    const Shader* shader = material.sharedMaterialData != nullptr ? material.sharedMaterialData->m_BuiltForShader : nullptr;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    if (MaterialRenderQueue(material, parsed) > kLastDeferredQueue)
        return false;
    return parsed != nullptr && parsed->GetPathSubShaderIndex(pathGroup) != -1;
}

// Decides whether a node gets a light list. Reads rangeStarts, so SplitLightRanges must have run.
// The cheap tests come first and the walk over the materials last.
bool NodeIsLitForward(const LightListJobBlock& block, const RenderNode& node)
{
    if (node.nodeKind != kRenderNodeKindRenderer)
        return false;
    const LightListInput& input = block.input;
    if (input.renderingPath <= kRenderingPathForward)
        return true;
    const uint16_t lightmap = node.rendererData.lightmapIndex;
    if (input.renderTargetCount < kDeferredMinimumRenderTargets && lightmap != kNoLightmap)
        return true;
    const dynamic_array<ActiveLight>& lights = input.lights->lights;
    const bool hasDirectional = block.rangeStarts[kRangeDirectional + 1] > block.rangeStarts[kRangeDirectional];
    // Directional lights are the first range, so lights[0] is the first of them once the range is
    // known not to be empty. Only that one is examined for mixed baking.
    if (hasDirectional && lights[0].lightmapBakeType == kMixedBakeType && lightmap < kRealtimeOnlyLightmap)
        return true;
    const int32_t group = DeferredPathGroup(input.renderingPath);
    // One material the deferred path cannot take is enough to light the whole node forward. A node
    // without materials falls through and gets no list.
    for (int32_t m = 0; m < node.materialCount; ++m)
    {
        if (!MaterialQualifiesForDeferred(node.materials[m], group))
            return true;
    }
    return false;
}

void BuildForwardMask(LightListJobBlock& block)
{
    // Rounds up to whole words: 32 nodes take one, 33 take two.
    const uint32_t words = (block.nodeCount + 31) / 32;
    block.forwardMask.resize_initialized(words, 0u);
    for (uint32_t i = 0; i < block.nodeCount; ++i)
    {
        if (NodeIsLitForward(block, block.input.nodes->GetNode(i)))
            block.forwardMask[i / 32] |= 1u << (i % 32);
    }
}

// Scores a light for the sort, where larger comes first. Directional lights ignore distance; the
// others fade with the distance from their position to the centre of the bounds.
float LightImportance(const ActiveLight& light, const AABB& bounds)
{
    float importance = light.luminance;
    if (light.lightType == kLightDirectional)
    {
        if (light.light != nullptr && light.light->m_Shadows.m_Type != 0)
            importance *= kShadowedSunImportance;
    }
    else
    {
        const float distanceSquared = SqrMagnitude(light.worldPosition - bounds.m_Center);
        const float rangeSquared = light.range * light.range;
        // The fade is 1 at the light's position, 1/2 at a fifth of the range and 1/26 at the full
        // range.
        importance *= 1.0f / (1.0f + 25.0f * distanceSquared / rangeSquared);
    }
    // Added after the scaling, so distance does not weaken the bias of the render mode.
    return importance + GetLightImportanceBias(light.renderMode);
}

Sphere SphereOf(const ActiveLight& light)
{
    return Sphere(Vector3f(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z), light.boundingSphere.w);
}

bool LightReachesNode(int32_t range, const ActiveLight& light, const AABB& bounds)
{
    switch (range)
    {
        case kRangeDirectional:
            return true;
        case kRangeSpot:
        case kRangeNearMissSpot:
            // The sphere test rejects most cheaply before the cone test, and the null check must
            // stand before the dereference. A spot record without its light reaches no node.
            return IntersectAABBSphere(bounds, SphereOf(light)) && light.light != nullptr && !IsOutsideSpotLightCone(*light.light, bounds);
        default:
            // A point light's own volume is its sphere: the box around it adds nothing once the
            // sphere touches the bounds.
            return IntersectAABBSphere(bounds, SphereOf(light));
    }
}

// Appends the node's pairs to the job's list, sorted; answers the node's offset word.
uint32_t GatherNodeLights(const LightListJobBlock& block, const RenderNode& node, dynamic_array<PerObjectLightEntry>& pairs)
{
    // The offset is relative to this job's list; JoinLightLists makes it global.
    const uint32_t first = uint32_t(pairs.size());
    const uint32_t layerBit = 1u << (uint32_t(node.layer) & 31u);
    const uint16_t lightmap = node.rendererData.lightmapIndex;
    // A node with a real lightmap already holds the light of fully baked lights, so adding them
    // again would count them twice.
    const bool skipBaked = lightmap != kRealtimeOnlyLightmap && lightmap != kNoLightmap;
    const dynamic_array<ActiveLight>& lights = block.input.lights->lights;
    bool nearMiss = false;
    for (int32_t range = 0; range < kRangeCount; ++range)
    {
        for (uint32_t i = block.rangeStarts[range]; i < block.rangeStarts[range + 1]; ++i)
        {
            const ActiveLight& light = lights[i];
            if ((light.cullingMask & layerBit) == 0 || (skipBaked && light.lightmapBakeType == kBakedBakeType))
                continue;
            if (!LightReachesNode(range, light, node.rendererData.worldBounds))
                continue;
            pairs.push_back(PerObjectLightEntry{int32_t(i), LightImportance(light, node.rendererData.worldBounds)});
            nearMiss = nearMiss || range >= kRangeNearMissSpot;
        }
    }
    // Sorts only the tail this node appended; the lists of earlier nodes stay as they are.
    SortLightPairsByImportance(pairs.data() + first, pairs.size() - first);
    return first | (nearMiss ? kPerObjectLightNearMissBit : 0u);
}

void LightListJob(void* userData, uint32_t jobIndex)
{
    LightListJobBlock& block = *static_cast<LightListJobBlock*>(userData);
    const JobRange& range = block.ranges[jobIndex];
    dynamic_array<PerObjectLightEntry>& pairs = block.jobPairs[jobIndex];
    dynamic_array<uint32_t>& offsets = block.jobOffsets[jobIndex];
    pairs.reserve(size_t(range.count) * kReservedPairsPerNode);
    offsets.resize_uninitialized(size_t(range.count));
    for (uint64_t k = 0; k < range.count; ++k)
    {
        const uint32_t node = uint32_t(range.start + k);
        const bool forward = (block.forwardMask[node / 32] & (1u << (node % 32))) != 0;
        // A node not lit forward stores the current size, the same place where the next list
        // starts, so its own list has length zero.
        offsets[k] = forward ? GatherNodeLights(block, block.input.nodes->GetNode(node), pairs) : uint32_t(pairs.size());
    }
}

void JoinLightLists(void* userData)
{
    LightListJobBlock* block = static_cast<LightListJobBlock*>(userData);
    uint64_t total = 0;
    for (int32_t j = 0; j < block->jobCount; ++j)
        total += block->jobPairs[j].size();
    // Sized once from the total, before copying, so the copies below need no growth.
    block->pairs->resize_uninitialized(size_t(total));
    block->offsets->resize_uninitialized(size_t(block->nodeCount) + 1);
    uint32_t written = 0;
    for (int32_t j = 0; j < block->jobCount; ++j)
    {
        const dynamic_array<uint32_t>& offsets = block->jobOffsets[j];
        for (size_t k = 0; k < offsets.size(); ++k)
        {
            // If job 0 wrote 7 pairs, offset 3 of job 1 becomes 10. The near-miss bit is taken off
            // for the addition and put back afterwards.
            const uint32_t word = offsets[k];
            (*block->offsets)[size_t(block->ranges[j].start + k)] = ((word & kPerObjectLightOffsetMask) + written) | (word & kPerObjectLightNearMissBit);
        }
        const dynamic_array<PerObjectLightEntry>& pairs = block->jobPairs[j];
        if (!pairs.empty())
            std::memcpy(block->pairs->data() + written, pairs.data(), pairs.size() * sizeof(PerObjectLightEntry));
        written += uint32_t(pairs.size());
    }
    (*block->offsets)[block->nodeCount] = written;
    // The join is the last user of the block, so it frees it here.
    TOVAN_DELETE(block, kLightListLabel);
}
}

// 1000 nodes and 30 lights make 60 jobs, so 16 nodes each. 3 nodes and 1000 lights would make 6
// jobs and 0 nodes each, which the lower bound lifts to 1.
int32_t LightListNodesPerJob(uint32_t nodeCount, uint32_t lightCount)
{
    // 64-bit: a large scene's node-light product passes 32 bits.
    const uint64_t jobs = (uint64_t(nodeCount) * lightCount + kPairsPerJob - 1) / kPairsPerJob;
    const uint64_t perJob = jobs != 0 ? nodeCount / jobs : nodeCount;
    return int32_t(std::max<uint64_t>(perJob, 1));
}

void ScheduleLightListJobs(const LightListInput& input, dynamic_array<PerObjectLightEntry>& pairs, dynamic_array<uint32_t>& offsets, JobFence& fence)
{
    // Cleared before the early returns, so a call with nothing to do does not leave the lists of
    // an earlier one.
    pairs.clear();
    offsets.clear();
    if (input.nodes == nullptr || input.lights == nullptr)
        return;
    const uint32_t nodeCount = input.nodes->GetNodeCount();
    const uint32_t lightCount = uint32_t(input.lights->lights.size());
    if (nodeCount == 0 || lightCount == 0)
        return;

    // On the heap because scheduled jobs may outlive this call.
    LightListJobBlock* block = TOVAN_NEW(LightListJobBlock, kLightListLabel)();
    block->input = input;
    block->nodeCount = nodeCount;
    block->pairs = &pairs;
    block->offsets = &offsets;
    SplitLightRanges(*input.lights, block->rangeStarts);
    BuildForwardMask(*block);
    const uint32_t workers = JobSystemExists() ? GetJobWorkerCount() : 0;
    block->jobCount = SplitIntoJobRangesForWorkers(block->ranges, int32_t(nodeCount), LightListNodesPerJob(nodeCount, lightCount), workers);
    if (!JobSystemExists())
    {
        // The same job function runs for each range in turn, then the join, so the output is
        // complete on return and the fence is not touched.
        for (int32_t j = 0; j < block->jobCount; ++j)
            LightListJob(block, uint32_t(j));
        JoinLightLists(block);
        return;
    }
    ScheduleJobForEach(fence, &LightListJob, block, uint32_t(block->jobCount), &JoinLightLists);
}

void StartPerObjectLightLists(const CullResults& cull, CullResultsSharedData& shared)
{
    // The local input is copied into the block, but the queue and lights it points to must live
    // until the fence completes.
    LightListInput input;
    input.nodes = &shared.nodeQueue;
    input.lights = &shared.lights;
    input.renderingPath = cull.camera.renderingPath;
    input.renderTargetCount = GetGraphicsCaps().renderTargetCount;
    ScheduleLightListJobs(input, shared.perObjectLightEntries, shared.perObjectLightOffsets, shared.perObjectLightFence);
}

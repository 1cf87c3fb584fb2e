#pragma once
// Per-object light lists: after a cull, for each render node the forward path lights, the visible
// lights that reach it as (light index, importance) pairs, most important first, joined into one
// flat array with one offset per node and the total after the last.
//
// Jobs over node ranges (about 500 node-light pairs each) write their own pair and offset lists;
// the join, scheduled as their completion step, shifts and copies them into the output. While the
// jobs run the node queue and the lights are only read, and the output is written only by the
// join: read it after the fence. The jobs read the cull's copied light records, never the light
// manager, so lights added or removed after the cull change nothing.
#include <cstdint>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"

// Bits of a node's offset: the first pair, and whether near-miss spot or point lights were added.
const uint32_t kPerObjectLightOffsetMask = 0x7FFFFFFFu;
const uint32_t kPerObjectLightNearMissBit = 0x80000000u;

struct LightListInput
{
    const RenderNodeQueue* nodes = nullptr;
    // Grouped as the cull leaves them: directional, spot, point, near-miss spot, near-miss point.
    const ActiveLights* lights = nullptr;
    // The camera's rendering path value: 0 and 1 light every node forward; from 2 on only the
    // nodes the deferred path cannot draw get a list.
    int32_t renderingPath = 1;
    // Render targets the device draws at once.
    int32_t renderTargetCount = 8;
};

// count / ((count × lights + 499) / 500), at least 1.
int32_t LightListNodesPerJob(uint32_t nodeCount, uint32_t lightCount);

// Schedules the lists of every node of the queue into `fence`, or runs them here without a job
// system. Zero nodes or zero lights do nothing: the output stays empty and so does the fence.
// The output arrays must outlive the fence.
void ScheduleLightListJobs(const LightListInput& input, dynamic_array<PerObjectLightEntry>& pairs, dynamic_array<uint32_t>& offsets, JobFence& fence);

// The cull's step: the lists of the shared data's first queue over its copied lights, with the
// cull's rendering path, into the shared data's arrays behind its per-object light fence.
void StartPerObjectLightLists(const CullResults& cull, CullResultsSharedData& shared);

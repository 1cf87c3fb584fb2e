#pragma once
// The lights of each object the forward loop prepares: its candidate lights by importance, its
// forward light block in the list's block buffer, and the main light and per-pixel lights the
// preparation records for shadows.
//
// Threads: main thread, during the preparation of one list and the drawing that follows it.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"

class ForwardPrepareJob;
struct CullResultsSharedData;
struct ForwardLightRequest;

// The node's list of the cull's per-object light lists, by decreasing importance, once the lists'
// job has finished (waited for here); empty for a node without a list.
void CopyNodeLightList(CullResultsSharedData& shared, uint32_t nodeIndex, dynamic_array<ForwardLightEntry>& out);

// The blocks of the list being prepared; offsets by object index.
struct ForwardLightBlocks
{
    const ForwardPrepareJob* job = nullptr;
    dynamic_array<uint8_t> buffer = dynamic_array<uint8_t>(kMemRenderer);
    dynamic_array<uint32_t> offsets = dynamic_array<uint32_t>(kMemRenderer);

    // The block of an object of the job; null when none was built for it.
    const ForwardLightsBlock* Find(const ForwardPrepareJob& forJob, uint32_t objectIndex) const;
};
ForwardLightBlocks& GetForwardLightBlocks();
// Frees the blocks' memory (at shut-down, before the memory manager goes).
void ReleaseForwardLightBlocks();

// The forward loop's per-object light step: builds the object's block and records its main light
// and per-pixel lights in the job.
void FillForwardLightData(ForwardPrepareJob& job, const ForwardLightRequest& request);

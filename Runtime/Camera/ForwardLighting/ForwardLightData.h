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
struct ForwardLightRequest;

// The lights that can reach the node (its layer lit, local lights' spheres touching its bounds),
// by decreasing importance: luminance, attenuated at the node's centre for local lights, ×16 for
// a directional light with shadows, plus the render mode's bias. Equal importances keep the
// visible-light order.
void GatherForwardLightCandidates(const ActiveLights& lights, const RenderNode& node, dynamic_array<ForwardLightEntry>& out);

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

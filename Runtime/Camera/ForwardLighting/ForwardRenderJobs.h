#pragma once
// The drawing of one prepared forward list: which shader passes the forward loop may use, the
// cut of the sorted pass list into render jobs, and the job body that sets each object's lights,
// lightmap and probe values, batches what it can, draws additive lights one by one and draws the
// projector nodes between the objects in render-queue order.
//
// Threads: the jobs run in order on the calling thread's device, or, with graphics jobs on a
// threaded device, on job threads each recording into a device of its own; each has its own batch
// renderer and trackers and only reads the prepared job.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class ForwardPrepareJob;
class RenderNodeQueue;
class ShaderPass;
class SharedLightmapData;
class SharedMaterialData;
struct ForwardDrawOptions;
struct ForwardRenderObject;
struct ForwardLightBlocks;
struct JobFence;
struct ShaderPassContext;
class Texture;

// The texture's binding (id, dimension, texel size and size); false for null.
bool TextureBindingOf(Texture* texture, TextureBindingInfo& out);

// Whether the forward loop draws a pass of this type: the vertex-lit path takes "ALWAYS" and the
// vertex passes that match the object's lightmap; the forward path "ALWAYS", "FORWARDBASE" and,
// when additive lights are allowed, "FORWARDADD". A pass type the material disables is refused.
bool IsForwardPassUsable(int32_t passType, bool lightmapped, bool rgbmLightmaps, bool vertexLitPath, bool additiveAllowed,
                         const SharedMaterialData* material);

// A contiguous range of the sorted pass list and where its projector walk starts.
struct ForwardRenderJobRange
{
    uint32_t firstEntry;
    uint32_t endEntry;
    uint32_t firstProjectorNode;
    int32_t startQueue;
    bool lastJob;
};

// Pass-list entries per job: at least this many, so that small lists make one job.
const uint32_t kMinForwardEntriesPerJob = 128;

// At least one range, even for an empty list; the last one is flagged.
void SplitForwardRenderJobs(uint32_t entryCount, int32_t jobCount, dynamic_array<ForwardRenderJobRange>& out);

// What every job of one list reads.
struct ForwardRenderSetup
{
    ForwardPrepareJob* job = nullptr;
    const ForwardLightBlocks* blocks = nullptr;
    RenderNodeQueue* queue = nullptr;
    // Queue range of the list (end exclusive): opaque 0-2501, transparent 2501-5000.
    int32_t firstQueue = 0;
    int32_t endQueue = 2501;
    bool noShadowmask = false;
    bool dynamicBatching = false;
    const TextureBindingInfo* spotCookie = nullptr;
    const TextureBindingInfo* attenuation = nullptr;
    // The lightmap snapshot the list is drawn with; null without lightmap settings.
    const SharedLightmapData* lightmaps = nullptr;
};

// The setup of a list of the job: queue range, the no-shadowmask flag of the quality level, the
// render settings' spot cookie and the built-in attenuation texture (bound in `bindings`).
ForwardRenderSetup MakeForwardRenderSetup(ForwardPrepareJob& job, bool opaque, TextureBindingInfo (&bindings)[2]);

// Each job's projector walk: the projector node and queue current at its first entry.
void AssignProjectorNodeStarts(const ForwardRenderSetup& setup, dynamic_array<ForwardRenderJobRange>& jobs);
void RunForwardRenderJob(const ForwardRenderSetup& setup, const ForwardRenderJobRange& range, ShaderPassContext& context);
// How many jobs a list is cut into: the job workers' count when the context has graphics jobs on
// (and the job system runs), else 1.
int32_t ForwardRenderJobCount(const ShaderPassContext& context);
// The jobs of the list, each from a copy of the pass context, handed to the calling thread's
// device (ExecuteAsync); returns when every job has been drawn or recorded. `setup` is only read.
void RunForwardRenderJobs(const ForwardRenderSetup& setup, int32_t jobCount, const ShaderPassContext& context);

// The forward loop's list drawing (waits for the sort) and its pass filter.
void DrawForwardList(ForwardPrepareJob& job, const JobFence& sortFence, const ForwardDrawOptions& options);
bool ForwardPassApplies(const ForwardRenderObject& object, uint32_t objectFlags, ShaderPass& pass, int32_t passIndex);
// What the pass filter applies to the objects of the list being prepared (set per object by the
// light step, which runs first).
void SetForwardPassRules(bool vertexLitPath, bool additiveAllowed);

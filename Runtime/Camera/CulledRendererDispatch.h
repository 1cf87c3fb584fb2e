#pragma once
// What a cull hands on after its renderer culling: the visible renderers whose game object
// handles "OnWillRenderObject" receive it, the renderer types that asked for their visible
// renderers (global callback arrays 42 + type) receive per-type lists, the culling-output
// listeners (array 41) are called, and renderers moved by scripts meanwhile are updated.
//
// The filtering runs over batches of at least 500 visible indices per source, which the workers
// and the dispatching thread claim until none is left; only renderers that need a message or
// belong to a type with callbacks are collected, in source order and within a source in
// visible-list order. The filter output and the result lists are kept from one cull to the next. Script messages, listeners, the update pass and the
// per-type callbacks run on the main thread; the renderer scene is locked around the messages, so
// renderers that scripts enable, disable or destroy change the scene only at its next
// ApplyPendingChanges.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Math/Matrix4x4f.h"

struct CullResults;
struct VisibleIndexList;
struct RendererCullingSources;

// What the culling-output listeners and the per-type callbacks are given of a cull.
struct CullingContext
{
    const VisibleIndexList* visible;   // one list per source range
    const RendererCullingSources* sources;
    // The cull's world-to-clip matrix.
    Matrix4x4f cullingMatrix;
};

// One entry of a per-type visible-renderer list.
struct VisibleRendererList
{
    BaseRenderer* renderer;
};

// The smallest batch one filter job is given.
const int32_t kCulledDispatchMinimumBatch = 500;

// A dispatch clears the lists first and keeps their capacity, so one set reused across culls
// stops allocating once it has grown to the scene.
struct CulledDispatchResults
{
    dynamic_array<BaseRenderer*> willRender;
    dynamic_array<VisibleRendererList> byType[kRendererTypeCount];
    // Filter batches per source range, as split for the visible counts.
    int32_t batchCount[5] = {};

    explicit CulledDispatchResults(MemLabelIdentifier label = kMemTempJobAlloc);
};

// Filters the visible lists of the cull (whose culling jobs are done) in jobs and combines their
// output; main thread, returns when the jobs are done.
void DispatchCulledRenderers(const CullResults& cull, CulledDispatchResults& out);
// Sends "OnWillRenderObject" to each renderer's game object in list order, with the renderer
// scene locked.
void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers);
// The main-thread steps after culling: dispatch, the culling-output listeners, the messages, the
// update pass, then the per-type callbacks.
void RunCulledRendererDispatch(CullResults& cull);
// Announces one renderer alone to its type's visible-renderer callbacks, for the render manager's
// current camera: its core culling parameters and its world-to-camera matrix (in the context's
// matrix), or empty parameters and the identity matrix when no camera is rendering. The context
// carries no visible lists.
void InvokeTypeVisibleCallbacks(BaseRenderer& renderer);
// The current quality level's "softVegetation" setting; false without quality settings.
bool IsSoftVegetationEnabled();
// The renderer scene's became-visible tracking reads the static and dynamic visible lists.
void InstallCulledRendererDispatch();
void RemoveCulledRendererDispatch();

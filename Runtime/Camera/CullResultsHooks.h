#pragma once
// What building a cull's shared data needs of the sorting groups above this library; unset, a cull
// has no groups. The per-object light lists, the lightmap state, the reflection probes and proxy
// volumes are filled directly, and occlusion is the occlusion culling interface's.
#include <cstdint>

struct CullResults;
struct CullResultsSharedData;
struct ReflectionProbesContext;
struct VisibleIndexList;
class RenderNodeQueue;

// Preparation flags of a render node queue.
enum RenderNodePrepareFlags : int32_t
{
    kRenderNodePrepareProjectors = 1,
    kRenderNodePrepareLighting = 2,
};

struct CullResultsHooks
{
    // Copies the sorting group manager's records.
    void (*copySortingGroups)(CullResultsSharedData& shared) = nullptr;
};
CullResultsHooks& GetCullResultsHooks();

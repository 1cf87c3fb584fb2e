#pragma once
// What building a cull's shared data needs of code that is not here yet or sits above this
// library: the sorting groups and occlusion culling. Every hook is optional; unset ones leave
// their part empty (no groups, no occlusion). The per-object light lists, the lightmap state, the
// reflection probes and proxy volumes are filled directly.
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
    // The occlusion code's visibility handle over the list it writes its results to; unset: none.
    void* (*createOcclusionVisibility)(void* occlusionData, VisibleIndexList& list) = nullptr;
    // Releases occlusion handles and queries made by the occlusion code.
    void (*releaseOcclusionHandle)(void* handle) = nullptr;
};
CullResultsHooks& GetCullResultsHooks();

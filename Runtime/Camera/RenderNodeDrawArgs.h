#pragma once
// What a render loop hands the draw callbacks of render nodes: the vertex channels the bound pass
// reads and the sub-mesh (or, for a batched call, one sub-mesh per node), with how the batch may
// be drawn. The render loops own the rest of their pass state.
#include <cstdint>

struct InstancingLayout;
struct ShaderPassContext;

struct RenderNodeDrawArgs
{
    uint32_t channels = 0;
    // The sub-mesh of a single-node call, and of every node of a batched call without a list.
    int32_t subMesh = 0;
    // Batched calls: the sub-mesh of each node, parallel to the node indices; may be null.
    const int32_t* subMeshes = nullptr;
    bool allowDynamicBatching = false;
    // The bound pass's instancing layout; null when the pass is not instanced.
    const InstancingLayout* instancing = nullptr;
    // Callback nodes: the calling job's own pass context; null for the engine's default one.
    ShaderPassContext* passContext = nullptr;
};

#pragma once
// The render nodes of one culling result and the pages their side data (material lists, renderer
// data) lives in. Renderer nodes occupy the front of the array, projector nodes follow them.
// Nodes point into the pages, so they stay valid until the queue is cleaned up.
//
// Threads: fill jobs write disjoint ranges of the array and take side data through their own
// PageBlock (the page allocator is safe for concurrent callers); everything else is main thread.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/PageAllocator.h"

class RenderNodeQueue
{
public:
    // Empty array, both counts 0, a page allocator named "RenderNodeQueue", all under the label.
    explicit RenderNodeQueue(MemLabelIdentifier label);
    // Cleanup, then every page is freed.
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Per node in order: its cleanup callback, the release of its custom properties sheet and of
    // each material entry's shared data. Then the array is emptied and freed. Counts are kept.
    // A run of nodes that hold the same references (the nodes of renderers sharing a mesh and its
    // materials) drops them a run at a time, one atomic step per object, when their callback has a
    // run clean-up (RegisterRenderNodeRunCleanup) or none: every object is still destroyed once,
    // by the last drop, in the order the single drops would destroy it.
    void Cleanup();
    // Shifts later nodes down; the caller has cleaned the removed node up.
    void RemoveNode(uint32_t index);

    RenderNode* GetNodes() { return m_Nodes.data(); }
    const RenderNode* GetNodes() const { return m_Nodes.data(); }
    RenderNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    uint32_t GetNodeCount() const { return uint32_t(m_Nodes.size()); }
    dynamic_array<RenderNode>& GetNodeArray() { return m_Nodes; }
    PageAllocator& GetPageAllocator() { return m_PageAllocator; }
    MemLabelIdentifier GetMemLabel() const { return m_Label; }

    int32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    void SetRendererNodeCount(int32_t count) { m_RendererNodeCount = count; }
    int32_t GetProjectorNodeCount() const { return m_ProjectorNodeCount; }
    void SetProjectorNodeCount(int32_t count) { m_ProjectorNodeCount = count; }

private:
    MemLabelIdentifier m_Label;
    dynamic_array<RenderNode> m_Nodes;
    PageAllocator m_PageAllocator;
    int32_t m_RendererNodeCount;
    int32_t m_ProjectorNodeCount;
};

// Releases what a node holds of others (custom properties and material references) without its
// cleanup callback: used by the queue's clean-up and by fills that give a node up. With a count,
// the references of `count` nodes holding the same ones are dropped in one step each.
void ReleaseRenderNodeReferences(RenderNode& node, int32_t count = 1);

// The clean-up of a run of nodes sharing a cleanup callback, for RenderNodeQueue::Cleanup.
struct RenderNodeRunCleanup
{
    // Whether the two nodes' custom data hold the same references.
    bool (*holdSameCustomData)(const RenderNode& first, const RenderNode& other);
    // Releases the custom data of the `count` nodes from `first` on, all holding what the first
    // holds, as their `count` cleanup callbacks would.
    void (*releaseRun)(RenderNodeQueue& queue, uint32_t first, uint32_t count);
};
// At module start, main thread: nodes whose cleanup callback is `single` are cleaned up a run at a
// time through `run`; a null run removes the entry. A full table is refused with an error and
// leaves those nodes to their single clean-up.
void RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback single, const RenderNodeRunCleanup* run);

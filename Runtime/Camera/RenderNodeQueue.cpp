/*
 * Releases what render nodes hold and keeps the node array in order. Cleanup walks the array,
 * groups neighbouring nodes that hold the same references, and hands each group to a registered
 * run clean-up and then to ReleaseRenderNodeReferences with the group's size. Nodes whose callback
 * has no run clean-up are released one by one. The small static table that links callbacks to run
 * clean-ups is shared by all queues.
 */
#include "Runtime/Camera/RenderNodeQueue.h"
#include <cstring>
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

RenderNodeQueue::RenderNodeQueue(MemLabelIdentifier label)
    : m_Label(label), m_Nodes(label), m_RendererNodeCount(0), m_ProjectorNodeCount(0)
{
    m_PageAllocator.Init(label, "RenderNodeQueue");
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Nodes point to material lists inside the pages, so they must be cleaned up before the pages
    // are freed.
    Cleanup();
    m_PageAllocator.FreeAllPages();
}

namespace
{
struct RunCleanupEntry
{
    RenderNodeCleanupCallback single;
    RenderNodeRunCleanup run;
};
const int32_t kMaxRunCleanups = 4;
RunCleanupEntry s_RunCleanups[kMaxRunCleanups];

// A null argument would match an unused entry, so callers must rule it out first, as Cleanup does.
const RenderNodeRunCleanup* FindRunCleanup(RenderNodeCleanupCallback single)
{
    for (const RunCleanupEntry& entry : s_RunCleanups)
        if (entry.single == single)
            return &entry.run;
    return nullptr;
}

// The material entries a node's release goes through.
int32_t ReleasedMaterialCount(const RenderNode& node)
{
    return node.materials != nullptr && node.materialCount > 0 ? node.materialCount : 0;
}

// Whether `other` holds the references `first` holds of its own and shares its cleanup callback.
bool HoldSameReferences(const RenderNode& first, const RenderNode& other)
{
    if (first.cleanupCallback != other.cleanupCallback || first.rendererData.customProperties != other.rendererData.customProperties)
        return false;
    const int32_t count = ReleasedMaterialCount(first);
    if (ReleasedMaterialCount(other) != count)
        return false;
    // Materials are compared by position, so the same set in another order ends the run.
    for (int32_t i = 0; i < count; ++i)
        if (first.materials[i].sharedMaterialData != other.materials[i].sharedMaterialData)
            return false;
    return true;
}
}

void RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback single, const RenderNodeRunCleanup* run)
{
    if (single == nullptr)
        return;
    // Ends up as the entry already held by this callback, else the first unused one, else null.
    RunCleanupEntry* free = nullptr;
    for (RunCleanupEntry& entry : s_RunCleanups)
    {
        if (entry.single == single)
        {
            free = &entry;
            break;
        }
        if (free == nullptr && entry.single == nullptr)
            free = &entry;
    }
    if (run == nullptr)
    {
        // The found entry may be merely an unused one, so the callback is compared again before
        // clearing.
        if (free != nullptr && free->single == single)
            *free = RunCleanupEntry();
        return;
    }
    if (free == nullptr)
    {
        ErrorStringFormat("No room for another render node run clean-up (%d are registered).", kMaxRunCleanups);
        return;
    }
    free->single = single;
    free->run = *run;
}

void ReleaseRenderNodeReferences(RenderNode& node, int32_t count)
{
    if (node.rendererData.customProperties != nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
            node.rendererData.customProperties->Release();
        // Cleared so that a second call on this node releases nothing twice. Other nodes of a
        // counted run keep their pointers and must not be released again.
        node.rendererData.customProperties = nullptr;
    }
    for (int32_t i = 0; i < node.materialCount && node.materials != nullptr; ++i)
    {
        ReleaseNodeMaterialData(node.materials[i].sharedMaterialData, count);
        node.materials[i].sharedMaterialData = nullptr;
    }
}

void RenderNodeQueue::Cleanup()
{
    // Every node of a run holds its references until the run's last node, so the drops that
    // bring a count to 0 come at that node, in its order: callback, sheet, materials.
    for (uint32_t i = 0; i < m_Nodes.size();)
    {
        // Read anew on each pass, because a single cleanup callback may have changed the array's
        // size.
        const uint32_t count = uint32_t(m_Nodes.size());
        RenderNode& node = m_Nodes[i];
        const RenderNodeRunCleanup* run = node.cleanupCallback != nullptr ? FindRunCleanup(node.cleanupCallback) : nullptr;
        uint32_t end = i + 1;
        if (node.cleanupCallback == nullptr || run != nullptr)
        {
            // For three matching nodes followed by a different one, end stops at i + 3 and the
            // references are dropped with a count of 3.
            while (end < count && HoldSameReferences(node, m_Nodes[end]) && (run == nullptr || run->holdSameCustomData(node, m_Nodes[end])))
                ++end;
            if (run != nullptr)
                run->releaseRun(*this, i, end - i);
        }
        else
        {
            node.cleanupCallback(*this, i);
        }
        // A single clean-up may have changed the array.
        ReleaseRenderNodeReferences(m_Nodes[i], int32_t(end - i));
        i = end;
    }
    m_Nodes.clear_dealloc();
}

void RenderNodeQueue::RemoveNode(uint32_t index)
{
    if (index >= m_Nodes.size())
        return;
    const size_t after = m_Nodes.size() - index - 1;
    // Source and destination overlap, hence memmove. Removing index 1 of 5 shifts 3 nodes.
    std::memmove(static_cast<void*>(&m_Nodes[index]), &m_Nodes[index + 1], after * sizeof(RenderNode));
    m_Nodes.resize_uninitialized(m_Nodes.size() - 1);
    // Only the renderer count drops, so the index must belong to a renderer node.
    --m_RendererNodeCount;
}

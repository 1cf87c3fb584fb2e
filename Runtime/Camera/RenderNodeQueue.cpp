#include "Runtime/Camera/RenderNodeQueue.h"
#include <cstring>
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

RenderNodeQueue::RenderNodeQueue(MemLabelIdentifier label)
    : m_Label(label), m_Nodes(label), m_RendererNodeCount(0), m_ProjectorNodeCount(0)
{
    m_PageAllocator.Init(label, "RenderNodeQueue");
}

RenderNodeQueue::~RenderNodeQueue()
{
    Cleanup();
    m_PageAllocator.FreeAllPages();
}

void ReleaseRenderNodeReferences(RenderNode& node)
{
    if (node.rendererData.customProperties != nullptr)
    {
        node.rendererData.customProperties->Release();
        node.rendererData.customProperties = nullptr;
    }
    for (int32_t i = 0; i < node.materialCount && node.materials != nullptr; ++i)
    {
        ReleaseNodeMaterialData(node.materials[i].sharedMaterialData);
        node.materials[i].sharedMaterialData = nullptr;
    }
}

void RenderNodeQueue::Cleanup()
{
    for (uint32_t i = 0; i < m_Nodes.size(); ++i)
    {
        if (m_Nodes[i].cleanupCallback != nullptr)
            m_Nodes[i].cleanupCallback(*this, i);
        ReleaseRenderNodeReferences(m_Nodes[i]);
    }
    m_Nodes.clear_dealloc();
}

void RenderNodeQueue::RemoveNode(uint32_t index)
{
    if (index >= m_Nodes.size())
        return;
    const size_t after = m_Nodes.size() - index - 1;
    std::memmove(static_cast<void*>(&m_Nodes[index]), &m_Nodes[index + 1], after * sizeof(RenderNode));
    m_Nodes.resize_uninitialized(m_Nodes.size() - 1);
    --m_RendererNodeCount;
}

/*
 * Draws one sub-mesh per call from the mesh record a node's custom data points to, and later
 * releases that record's references, so all draws of a node come before its release.
 */
#include "Runtime/Camera/MeshRendering/MeshNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/MeshDrawBuffers.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"

// The batching code compares a node's callback with this address and then issues the same calls
// itself in DrawPlainMesh, so the two must change together.
void DrawMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderingData* data = static_cast<const MeshRenderingData*>(node.customData);
    if (data == nullptr)
        return;
    MeshBuffers buffers;
    DrawBuffersRange range;
    range.topology = uint32_t(-1);
    // A negative index means the first sub-mesh; cast directly, -1 would become 4294967295.
    const uint32_t subMesh = args.subMesh < 0 ? 0u : uint32_t(args.subMesh);
    if (!GetMeshBuffers(*data, args.channels, subMesh, buffers, range, false))
        return;
    GfxDevice& device = GetGfxDevice();
    // Set before the draw, which uses them.
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration);
}

void ReleaseMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // The pointer stays in the node, so call this once per filled node.
    if (MeshRenderingData* data = static_cast<MeshRenderingData*>(queue.GetNode(nodeIndex).customData))
        data->Release();
}

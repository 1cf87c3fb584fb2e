/*
 * Draws line and trail nodes from vertices already written to the dynamic geometry buffer. Both
 * callbacks set the identity world matrix, apply the node's properties, describe its vertices as a
 * byte range and pass one or more ranges to a single chunk draw. The batched form gathers
 * consecutive compatible nodes into a run and draws it when a node does not fit or the list ends.
 */
#include "Runtime/Camera/MeshRendering/LineNodeDrawCallbacks.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
// Records of one draw live on the stack up to this many nodes.
const uint32_t kLinePartsOnStack = 99;

// The order of the add calls is the order of the fields in memory. Unlit: position at 0, colour at
// 12, texture coordinate at 16, 24 bytes in all. Lit: position 0, normal 12, colour 24, texture
// coordinate 28, tangent 36, 52 in all. These sums must match the stride constants and the written
// vertices.
VertexDeclaration* LineVertexDeclaration(GfxDevice& device, bool lit)
{
    VertexChannelLayout layout;
    uint8_t offset = 0;
    // Places a channel at the running offset, then moves past it. The byte size is given by hand
    // and must agree with format and dimension, as 3 floats take 12.
    auto add = [&](int channel, uint8_t format, uint8_t dimension, uint8_t bytes) {
        layout.channels[channel] = ChannelInfo{0, offset, format, dimension};
        offset = uint8_t(offset + bytes);
    };
    add(kShaderChannelVertex, kChannelFormatFloat, 3, 12);
    if (lit)
        add(kShaderChannelNormal, kChannelFormatFloat, 3, 12);
    add(kShaderChannelColor, kChannelFormatUNorm8, 4, 4);
    add(kShaderChannelTexCoord0, kChannelFormatFloat, 2, 8);
    if (lit)
        add(kShaderChannelTangent, kChannelFormatFloat, 4, 16);
    return device.GetVertexDeclaration(layout);
}

uint32_t LineStride(const LineDrawData& data)
{
    return data.hasLightingData ? kLitLineVertexStride : kUnlitLineVertexStride;
}

void SetIdentityWorld(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrixAndType(identity, 0);
}

void ApplyNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.rendererData.customProperties != nullptr)
        device.SetShaderPropertiesCopied(node.rendererData.customProperties);
}

// The start is in bytes, not vertices: an unlit part at byte 240 begins 10 vertices into the
// chunk.
DynamicVBODrawRange LinePart(const LineDrawData& data, uint32_t stride)
{
    return DynamicVBODrawRange{stride, uint32_t(data.vertexByteOffset), uint32_t(data.vertexCount), 0, 0};
}

// Chunk and vertex declaration come from the first node alone, so all parts must share both.
void DrawLineParts(GfxDevice& device, const LineDrawData& first, uint32_t channels, const DynamicVBODrawRange* parts, uint32_t count)
{
    device.GetDynamicVBO().DrawChunkParts(first.chunk, channels, LineVertexDeclaration(device, first.hasLightingData != 0), parts, count);
}
}

void DrawLineNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineDrawData* data = static_cast<const LineDrawData*>(node.customData);
    // Nodes without line data leave before any device state is changed.
    if (data == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    SetIdentityWorld(device);
    ApplyNodeProperties(device, node);
    const DynamicVBODrawRange part = LinePart(*data, LineStride(*data));
    DrawLineParts(device, *data, args.channels, &part, 1);
}

void DrawLineNodesBatched(const RenderNodeQueue& queue, const uint32_t* nodeIndices, uint32_t nodeCount, const RenderNodeDrawArgs& args)
{
    if (nodeCount == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    SetIdentityWorld(device);
    DynamicVBODrawRange onStack[kLinePartsOnStack];
    dynamic_array<DynamicVBODrawRange> onHeap(kMemTempAlloc);
    DynamicVBODrawRange* parts = onStack;
    // 99 nodes still fit on the stack, 100 go to the heap. A run is at most nodeCount long, so one
    // array of that size serves each run in turn.
    if (nodeCount > kLinePartsOnStack)
    {
        onHeap.resize_uninitialized(nodeCount);
        parts = onHeap.data();
    }
    const LineDrawData* runFirst = nullptr;
    uint32_t runCount = 0;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[i]);
        const LineDrawData* data = static_cast<const LineDrawData*>(node.customData);
        // A skipped node does not end the run: two matching nodes around it still share one draw.
        if (data == nullptr)
            continue;
        // A node of another vertex kind or chunk read with the run's stride would draw garbage.
        if (runFirst != nullptr && (data->hasLightingData != runFirst->hasLightingData || data->chunk.chunkId != runFirst->chunk.chunkId ||
                                  data->chunk.frameStamp != runFirst->chunk.frameStamp))
        {
            // The finished run is drawn before the new node's properties are applied below, or it
            // would be drawn with them. Nodes in chunks A, A, B give a draw of two parts here and
            // one of a single part after the loop.
            DrawLineParts(device, *runFirst, args.channels, parts, runCount);
            runCount = 0;
        }
        if (runCount == 0)
            runFirst = data;
        ApplyNodeProperties(device, node);
        parts[runCount++] = LinePart(*data, LineStride(*data));
    }
    // The last run has no following node to trigger its draw.
    if (runCount != 0)
        DrawLineParts(device, *runFirst, args.channels, parts, runCount);
}

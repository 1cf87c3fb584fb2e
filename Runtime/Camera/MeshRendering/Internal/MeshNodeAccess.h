#pragma once
// What the batching code reads of a mesh node: its kind, its mesh data and its sub-mesh.
#include <algorithm>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"

namespace meshnodes
{
const uint32_t kOddNegativeScaleBit = 4;

// Mesh renderers and the per-frame kinds draw meshes; other kinds never reach mesh batching.
inline bool DrawsMesh(const RenderNode& node)
{
    const RendererType type = node.GetRendererType();
    return type == kRendererMesh || type >= kRendererIntermediate;
}

inline const MeshRenderingData* MeshDataOf(const RenderNode& node)
{
    return static_cast<const MeshRenderingData*>(node.customData);
}

inline const SharedMeshData* SharedDataOf(const RenderNode& node)
{
    const MeshRenderingData* data = MeshDataOf(node);
    return data != nullptr ? static_cast<const SharedMeshData*>(data->sharedMeshData) : nullptr;
}

// The sub-mesh a draw uses: indices past the last one draw the last one.
inline const SubMesh& ClampedSubMesh(const SharedMeshData& mesh, int32_t index)
{
    const uint32_t count = uint32_t(mesh.m_SubMeshes.size());
    return mesh.m_SubMeshes[std::min(uint32_t(std::max(index, 0)), count - 1)];
}

// The per-mesh default flags (BatchVertexFlags bits 0 to 3) of the channels the device supplies
// for a mesh that lacks them.
inline uint32_t DefaultedChannelFlags(uint32_t defaultedChannels)
{
    return ((defaultedChannels >> kShaderChannelNormal) & 1u) | (((defaultedChannels >> kShaderChannelColor) & 1u) << 1) |
           (((defaultedChannels >> kShaderChannelTexCoord0) & 1u) << 2) | (((defaultedChannels >> kShaderChannelTangent) & 1u) << 3);
}

inline bool IsMirrored(const RenderNode& node)
{
    return (node.rendererData.transformType & kOddNegativeScaleBit) != 0;
}
}

// The skinned renderer's GPU skinning: when a record may go to the device, how it is handed over
// (compute skinning or the device's own), and the device objects it keeps across a device reset.
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The channels of the first stream that GPU skinning deforms (and so writes to the output).
uint32_t SkinnedChannelMask(const VertexData& vertices)
{
    uint32_t mask = 0;
    for (int channel : {int(kShaderChannelVertex), int(kShaderChannelNormal), int(kShaderChannelTangent)})
        if (vertices.HasChannel(channel) && vertices.GetChannel(channel).stream == 0)
            mask |= 1u << channel;
    return mask;
}

bool IsFloatChannelAt(const VertexData& vertices, int channel, int dimension, uint32_t offset)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    return info.format == kChannelFormatFloat && info.dimension == dimension && info.offset == offset;
}

// The layout both GPU paths read: float position at 0, then a float normal and a float tangent
// when the first stream holds them; the compute kernels also read the stream as exactly those
// channels, back to back.
bool HasGpuSkinnableLayout(const VertexData& vertices, bool compute)
{
    const uint32_t mask = SkinnedChannelMask(vertices);
    uint32_t offset = 0;
    if (!IsFloatChannelAt(vertices, kShaderChannelVertex, 3, offset))
        return false;
    offset += 12;
    if ((mask & kChannelMaskNormal) != 0 && !IsFloatChannelAt(vertices, kShaderChannelNormal, 3, offset))
        return false;
    offset += (mask & kChannelMaskNormal) != 0 ? 12 : 0;
    if ((mask & kChannelMaskTangent) != 0 && !IsFloatChannelAt(vertices, kShaderChannelTangent, 4, offset))
        return false;
    offset += (mask & kChannelMaskTangent) != 0 ? 16 : 0;
    return !compute || vertices.GetStream(0).stride == offset;
}

GfxBuffer* FirstStreamBuffer(Mesh& mesh)
{
    MeshBuffers buffers;
    if (mesh.GetMeshBuffers(buffers, mesh.GetAvailableChannels(), nullptr, false) && buffers.streamCount > 0)
        return buffers.streams[0].buffer;
    return nullptr;
}

bool HasComputeId(const GfxBuffer* buffer)
{
    return buffer != nullptr && buffer->GetDesc().bufferId != 0;
}
}

bool IsGpuSkinningEnabled()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->gpuSkinning && GetGraphicsCaps().hasGpuSkinning;
}

bool UsesComputeSkinning()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasComputeSkinning && (caps.shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0;
}

bool SkinnedMeshRenderer::CanSkinOnGpu(Mesh& mesh, GfxBuffer* boneWeights)
{
    if (boneWeights == nullptr)
        return false;
    const bool compute = UsesComputeSkinning();
    if (!HasGpuSkinnableLayout(mesh.GetVertexData(), compute))
        return false;
    if (!compute)
        return m_GpuSkinning != nullptr;
    // The kernels name their buffers by compute-buffer id; buffers made without one stay on the CPU.
    return m_PoseBuffer != nullptr && HasComputeId(boneWeights) && HasComputeId(FirstStreamBuffer(mesh));
}

void SkinnedMeshRenderer::SkinOnGpuDevice(SkinningInfo& info, bool last, GfxDevice& device)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || m_CurrentBuffer == nullptr || m_CurrentBuffer->buffer == nullptr)
        return;
    // The animator's matrix job is waited for here, so that the device (the render worker behind
    // a threaded client) never waits for jobs.
    if (!info.prerequisite.IsEmpty())
        SyncJobFence(info.prerequisite);
    GfxBuffer* source = FirstStreamBuffer(*mesh);
    const uint32_t channels = SkinnedChannelMask(mesh->GetVertexData());
    const uint32_t vertexCount = uint32_t(info.vertexCount);
    if (UsesComputeSkinning())
    {
        if (m_PoseBuffer == nullptr)
            return;
        m_PoseBuffer->Update(info.HandPoseToDevice());
        device.SkinOnGpuWithCompute(source, info.gpuBoneWeights, m_PoseBuffer->GetBuffer(), m_CurrentBuffer->buffer, vertexCount,
                                    info.bonesPerVertex, channels);
        return;
    }
    if (m_GpuSkinning == nullptr)
        return;
    device.SkinOnGpu(m_GpuSkinning, &info.HandPoseToDevice());
    const uint32_t stride = uint32_t(mesh->GetVertexData().GetStream(0).stride);
    device.UpdateSkinSourceData(VertexStreamSource{source, stride}, info.gpuBoneWeights, m_GpuSkinning, m_CurrentBuffer->buffer, vertexCount,
                                info.bonesPerVertex, channels, last);
}

void SkinnedMeshRenderer::ReleaseGpuResources()
{
    ReleaseSkinnedBuffers();
    if (m_PoseBuffer != nullptr)
    {
        m_PoseBuffer->Release();
        TOVAN_DELETE(m_PoseBuffer, kMemGfxDevice);
        m_PoseBuffer = nullptr;
    }
    if (m_GpuSkinning == nullptr)
        return;
    // Without a device its objects are gone with it.
    if (GfxDevice* device = GetGfxDeviceRaw())
        device->DeleteGpuSkinningInfo(m_GpuSkinning);
    m_GpuSkinning = nullptr;
}

void RecreateAllSkinnedRendererGpuResources()
{
    dynamic_array<Object*, 16> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(SkinnedMeshRenderer::GetTypeStatic(), renderers);
    // All release before any creates, so no new object is made while old ones still hold the device.
    for (Object* renderer : renderers)
        static_cast<SkinnedMeshRenderer*>(renderer)->ReleaseGpuResources();
    for (Object* renderer : renderers)
        static_cast<SkinnedMeshRenderer*>(renderer)->CreateGpuResources();
}

void InstallGpuSkinningHooks()
{
    InstallHook(GetGfxDeviceHooks().recreateAllGpuSkinningResources, &RecreateAllSkinnedRendererGpuResources);
}

void RemoveGpuSkinningHooks()
{
    GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    if (hooks.recreateAllGpuSkinningResources == &RecreateAllSkinnedRendererGpuResources)
        ClearHook(hooks.recreateAllGpuSkinningResources);
}

void SkinnedMeshRenderer::CreateGpuResources()
{
    GfxDevice* device = GetGfxDeviceRaw();
    if (m_GpuSkinning == nullptr && device != nullptr)
        m_GpuSkinning = device->CreateGpuSkinningInfo();
    if (m_PoseBuffer == nullptr && (GetGraphicsCaps().shaderCaps & GraphicsCaps::kShaderFeatureCompute) != 0)
        m_PoseBuffer = TOVAN_NEW(SkinPoseBuffer, kMemGfxDevice)();
}

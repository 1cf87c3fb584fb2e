// The skinned renderer's GPU skinning: when a record may go to the device, how it is handed over,
// and the device objects it keeps across a device reset.
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinningInfo.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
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

void SkinnedMeshRenderer::SkinOnGpuDevice(SkinningInfo& info, bool last, GfxDevice& device)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || m_GpuSkinning == nullptr || m_CurrentBuffer == nullptr || m_CurrentBuffer->buffer == nullptr)
        return;
    // The device reads the pose during the call, so the animator's matrix job must be done.
    if (!info.prerequisite.IsEmpty())
        SyncJobFence(info.prerequisite);
    GpuSkinningJob job;
    job.boneMatrices = info.boneMatrices;
    job.boneCount = info.boneCount;
    if (UsesComputeSkinning())
        device.SkinOnGpuWithCompute(m_GpuSkinning, job);
    else
        device.SkinOnGpu(m_GpuSkinning, job);

    VertexStreamSource source;
    MeshBuffers buffers;
    if (mesh->GetMeshBuffers(buffers, mesh->GetAvailableChannels(), nullptr, false) && buffers.streamCount > 0)
        source = buffers.streams[0];
    device.UpdateSkinSourceData(source, info.gpuBoneWeights, m_GpuSkinning, m_CurrentBuffer->buffer, uint32_t(info.vertexCount),
                                info.bonesPerVertex, SkinnedChannelMask(mesh->GetVertexData()), last);
}

void SkinnedMeshRenderer::ReleaseGpuResources()
{
    ReleaseSkinnedBuffers();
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
}

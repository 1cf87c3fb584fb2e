/*
 * Sizes a compute buffer to a renderer's bone count and feeds it each pose. Update makes or
 * remakes the buffer and passes the pose to the device, which waits for its job, uploads the
 * matrices and gives the record back. The release also happens when nothing can be uploaded.
 */
#include "Runtime/GfxDevice/Interface/SkinPoseBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
const int32_t kComputeBufferKind = 4;
const uint32_t kBytesPerBone = sizeof(Matrix4x4f);
static_assert(sizeof(Matrix4x4f) == 64, "a bone of the pose buffer is one 4 x 4 float matrix");
}

void WaitForSkinPose(SkinPoseData& pose)
{
    if (!pose.ready.IsEmpty())
        SyncJobFence(pose.ready);
}

void ReleaseSkinPose(SkinPoseData* pose)
{
    if (pose != nullptr && pose->release != nullptr)
        pose->release(*pose);
}

void SkinPoseBuffer::Update(SkinPoseData& pose)
{
    GfxDevice& device = GetGfxDevice();
    if (m_Buffer == nullptr || pose.boneCount != m_BoneCount)
    {
        // Release keeps the old bone count, so it is stored again below. Going from 20 to 30 bones
        // replaces 1280 bytes by 1920.
        Release();
        GfxBufferDesc desc;
        desc.size = uint64_t(pose.boneCount) * kBytesPerBone;
        desc.kind = kComputeBufferKind;
        desc.usage = 0;
        desc.stride = int32_t(kBytesPerBone);
        desc.bufferId = CreateComputeBufferIDOnRealDevice();
        m_Buffer = device.CreateGpuBuffer(desc, nullptr, 0);
        m_BoneCount = pose.boneCount;
    }
    // Without a buffer the id is 0: the upload is skipped, but the pose still gets released.
    device.UpdateSkinPoseBuffer(m_Buffer != nullptr ? m_Buffer->GetDesc().bufferId : ComputeBufferID(0), &pose);
}

void SkinPoseBuffer::Release()
{
    if (m_Buffer == nullptr)
        return;
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        device->DeleteGpuBuffer(m_Buffer);
    m_Buffer = nullptr;
}

void GfxDevice::SkinOnGpu(GpuSkinningInfo*, SkinPoseData* pose)
{
    ReleaseSkinPose(pose);
}

void GfxDevice::UpdateSkinPoseBuffer(ComputeBufferID bufferId, SkinPoseData* pose)
{
    if (pose == nullptr)
        return;
    // The job may still be writing the matrices, so the wait comes before both the upload and the
    // release.
    WaitForSkinPose(*pose);
    if (bufferId != 0 && pose->boneMatrices != nullptr && pose->boneCount > 0)
        SetComputeBufferData(bufferId, pose->boneMatrices, size_t(pose->boneCount) * kBytesPerBone, 0);
    ReleaseSkinPose(pose);
}

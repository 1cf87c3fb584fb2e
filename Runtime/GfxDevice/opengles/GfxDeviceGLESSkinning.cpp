// The GL device's GPU skinning: one GpuSkinningInfoGLES per skinned renderer holds its bone
// matrices; each mesh's request joins the transform-feedback queue, which runs when a request asks.
#include "Runtime/GfxDevice/Interface/GpuSkinningInfo.h"
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/opengles/BoneMatrixStorageGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

GpuSkinningInfo* GfxDeviceGLES::CreateGpuSkinningInfo()
{
    // GPU skinning runs through transform feedback here, so without that capability the caller
    // gets null and must be ready for it.
    if (!GetGraphicsCapsForGLES(nullptr).hasTransformFeedback)
        return nullptr;
    return TOVAN_NEW(GpuSkinningInfoGLES, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (info != nullptr)
        TOVAN_DELETE(info, kMemGfxDevice);
}

void GfxDeviceGLES::SkinOnGpu(GpuSkinningInfo* info, SkinPoseData* pose)
{
    if (pose == nullptr)
        return;
    // The pose has to be finished before its bone count and matrices are read. It is released even
    // when info is null, so the caller must not use it after this call.
    WaitForSkinPose(*pose);
    if (info != nullptr && pose->boneCount > 0)
        static_cast<GpuSkinningInfoGLES*>(info)->SetBoneMatrices(pose->boneMatrices, pose->boneCount);
    ReleaseSkinPose(pose);
}

void GfxDeviceGLES::UpdateSkinSourceData(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info, GfxBuffer* destination,
                                         uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask, bool executeNow)
{
    // The cast relies on info coming from CreateGpuSkinningInfo, which makes GpuSkinningInfoGLES
    // objects. Unless executeNow is set, the request only joins the queue and the destination may
    // not be filled yet on return.
    QueueTransformFeedbackSkinning(source, skinBuffer, static_cast<GpuSkinningInfoGLES*>(info), destination, vertexCount, bonesPerVertex, channelMask,
                                   executeNow);
}

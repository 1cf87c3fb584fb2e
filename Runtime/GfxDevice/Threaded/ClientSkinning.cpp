// GPU skinning through the device client. The client's skinning objects stand in for the real
// device's, which the worker makes, uses and deletes in stream order; the poses travel by address
// and are released by the real device once read (the caller keeps them alive until then).
#include "Runtime/GfxDevice/Interface/SkinPoseData.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/Memory/MemoryMacros.h"

// Skinning calls run at once on the real device or become commands for the worker, as
// ShouldQueue(kRuleT) decides. Creation hands back a client record immediately. On the direct path
// its real pointer is set before returning; on the queued path only the record's address is sent,
// so the caller can hold a record whose device object is not made yet. Later commands therefore
// name the record and rely on stream order.
GpuSkinningInfo* GfxDeviceClient::CreateGpuSkinningInfo()
{
    ClientGpuSkinningInfo* record = TOVAN_NEW(ClientGpuSkinningInfo, kMemGfxThread)();
    if (!ShouldQueue(kRuleT))
    {
        record->real = m_Real->CreateGpuSkinningInfo();
        return record;
    }
    BeginCommand(kGfxCommandCreateGpuSkinningInfo);
    m_CurrentStream->WriteValue(record);
    EndCommand(kAfterPublish);
    return record;
}

void GfxDeviceClient::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    if (info == nullptr)
        return;
    ClientGpuSkinningInfo* record = static_cast<ClientGpuSkinningInfo*>(info);
    if (ShouldQueue(kRuleT))
    {
        // The worker deletes the device object, then the record.
        BeginCommand(kGfxCommandDeleteGpuSkinningInfo);
        // Once this is published the record belongs to the worker, so the client must not touch it
        // again.
        m_CurrentStream->WriteValue(record);
        EndCommand(kAfterPublish);
        return;
    }
    // A record without a device object is still freed below.
    if (record->real != nullptr)
        m_Real->DeleteGpuSkinningInfo(record->real);
    TOVAN_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::SkinOnGpu(GpuSkinningInfo* info, SkinPoseData* pose)
{
    // The count is copied before the dispatch because the pose may already be released once the
    // device has read it.
    if (info != nullptr && pose != nullptr)
        static_cast<ClientGpuSkinningInfo*>(info)->boneCount = pose->boneCount;
    GFX_CLIENT_DISPATCH(SkinOnGpu, info, pose);
}

void GfxDeviceClient::UpdateSkinSourceData(const VertexStreamSource& source, GfxBuffer* skinBuffer, GpuSkinningInfo* info, GfxBuffer* destination,
                                           uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask, bool executeNow)
{
    // The real device gets its own objects here, while the queued record keeps the client
    // pointers, whose real counterparts may not exist at recording time.
    if (!ShouldQueue(kRuleT))
        return m_Real->UpdateSkinSourceData(VertexStreamSource{RealBufferOf(source.buffer), source.stride}, RealBufferOf(skinBuffer),
                                            RealSkinningInfoOf(info), RealBufferOf(destination), vertexCount, bonesPerVertex, channelMask, executeNow);
    BeginCommand(kGfxCommandUpdateSkinSourceData);
    m_CurrentStream->WriteValue(SkinSourceDataRecord{source.buffer, source.stride, skinBuffer, info, destination, vertexCount, int32_t(bonesPerVertex),
                                                     channelMask, uint8_t(executeNow ? 1 : 0)});
    EndCommand(kAfterPublish);
}

void GfxDeviceClient::SkinOnGpuWithCompute(GfxBuffer* source, GfxBuffer* skinBuffer, GfxBuffer* poseBuffer, GfxBuffer* destination,
                                           uint32_t vertexCount, int bonesPerVertex, uint32_t channelMask)
{
    // The base version runs with the client's buffers; nothing is queued or forwarded at this
    // point.
    GfxDevice::SkinOnGpuWithCompute(source, skinBuffer, poseBuffer, destination, vertexCount, bonesPerVertex, channelMask);
}

// The worker's side of GPU skinning: it makes, uses and deletes the real device's skinning
// objects for the client's records.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"

// The client's record exists before the real skinning object does: creation fills its real
// pointer, updates go through it, and deletion ends both. Commands run in stream order, so a
// create has to be recorded before the updates that need its object, and the delete after them.
bool ExecuteCreateGpuSkinningInfo(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ClientGpuSkinningInfo* record = stream.ReadValue<ClientGpuSkinningInfo*>();
    if (record != nullptr)
        record->real = worker.GetRealDevice()->CreateGpuSkinningInfo();
    return false;
}

bool ExecuteDeleteGpuSkinningInfo(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ClientGpuSkinningInfo* record = stream.ReadValue<ClientGpuSkinningInfo*>();
    if (record == nullptr)
        return false;
    // The real object goes first, because its pointer is held in the record that is freed next. It
    // is null when creation never stored one.
    if (record->real != nullptr)
        worker.GetRealDevice()->DeleteGpuSkinningInfo(record->real);
    TOVAN_DELETE(record, kMemGfxThread);
    return false;
}

bool ExecuteUpdateSkinSourceData(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const SkinSourceDataRecord record = stream.ReadValue<SkinSourceDataRecord>();
    // Client buffers and the skinning record are turned into real objects only now, when the
    // worker has run the creation commands recorded earlier.
    worker.GetRealDevice()->UpdateSkinSourceData(VertexStreamSource{RealBufferOf(record.source), record.sourceStride}, RealBufferOf(record.skinBuffer),
                                                 RealSkinningInfoOf(record.info), RealBufferOf(record.destination), record.vertexCount,
                                                 record.bonesPerVertex, record.channelMask, record.executeNow != 0);
    return false;
}

// The render worker's side of uploads, GPU buffers and dynamic chunks. Bulk data is read with the
// same choice the writer made: by address, streamed in chunks into a reusable buffer, or in place;
// staging blocks are given back once the device has taken their bytes.
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandReaders.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/StagingBlocks.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Step size of the chunked reads in this file, not a limit on the data: a block of 10000 bytes
// takes chunks of 4096, 4096 and 1808.
const uint32_t kBulkReadChunkSize = 4096;

// Null when the block cannot be read (logged by the stream); the stream then stops being usable.
const void* ReadBulkData(GfxDeviceWorker& worker, GfxCommandStream& stream, uint32_t size, bool handedOver)
{
    // A handed-over block is only an address in the stream, so the size plays no part. The memory
    // behind it has to stay valid until the device has used it.
    if (handedOver)
    {
        const void* data = stream.ReadValue<const void*>();
        stream.ReadRelease();
        return data;
    }
    // A block larger than half the stream is collected in the worker's buffer. With a half size of
    // 1 MB, a 3 MB block goes this way, while one of exactly 1 MB is read in place. The buffer is
    // shared between commands, so the pointer is good only until the next large read.
    if (stream.GetMode() == ThreadedCommandStream::kModeThreaded && size > stream.GetHalfSize())
    {
        uint8_t* buffer = worker.GetBulkBuffer(size);
        return stream.ReadData(buffer, size, 4, kBulkReadChunkSize) ? buffer : nullptr;
    }
    // The release comes before the read, because the pointer returned leads into the stream itself
    // and the device has yet to use those bytes. An empty block gives null without reading
    // anything.
    stream.ReadRelease();
    return size != 0 ? stream.ReadBytes(size) : nullptr;
}

// Shared body of the whole-texture uploads. sizeOf works out how many bytes follow the record and
// must agree with what the writer sent, or the next command is read from the wrong place;
// operation is the device method that takes the result.
template<class Record>
bool UploadFromStream(GfxDeviceWorker& worker, GfxCommandStream& stream, uint64_t (*sizeOf)(const TextureUploadDesc&),
                      void (GfxDevice::*operation)(TextureID, const TextureUploadDesc&))
{
    Record record = stream.template ReadValue<Record>();
    // With this flag the pixels outlive the call on the client's side, so only their address was
    // sent.
    const bool handedOver = (record.upload.uploadFlags & kTextureUploadPixelsStayValid) != 0;
    // The data pointer in the record is replaced by one that is valid on the worker, whichever way
    // the bytes came.
    record.upload.data = ReadBulkData(worker, stream, uint32_t(sizeOf(record.upload)), handedOver);
    (worker.GetRealDevice()->*operation)(TextureID(record.texture), record.upload);
    return false;
}

uint64_t WholeDataSize(const TextureUploadDesc& upload) { return upload.dataSize; }
// For arrays, imageSize covers one slice: 1024 bytes at depth 6 give 6144. A negative depth counts
// as 0, since converting it to unsigned would give an enormous size.
uint64_t ArrayDataSize(const TextureUploadDesc& upload) { return upload.imageSize * uint64_t(upload.depth < 0 ? 0 : upload.depth); }
// Each cube has six faces of imageSize bytes, so 1024 bytes at depth 2 give 12288.
uint64_t CubeArrayDataSize(const TextureUploadDesc& upload) { return upload.imageSize * 6u * uint64_t(upload.depth < 0 ? 0 : upload.depth); }
}

bool ExecuteUploadTexture2D(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return UploadFromStream<TextureUploadRecord>(worker, stream, &WholeDataSize, &GfxDevice::UploadTexture2D);
}

bool ExecuteUploadTextureCube(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return UploadFromStream<TextureUploadRecord>(worker, stream, &WholeDataSize, &GfxDevice::UploadTextureCube);
}

bool ExecuteUploadTexture3D(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return UploadFromStream<TextureUploadRecord>(worker, stream, &WholeDataSize, &GfxDevice::UploadTexture3D);
}

bool ExecuteUploadTexture2DArray(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return UploadFromStream<TextureUploadRecord>(worker, stream, &ArrayDataSize, &GfxDevice::UploadTexture2DArray);
}

bool ExecuteUploadTextureCubeArray(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    return UploadFromStream<TextureUploadRecord>(worker, stream, &CubeArrayDataSize, &GfxDevice::UploadTextureCubeArray);
}

bool ExecuteUploadTextureSubData2D(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    TextureSubUploadRecord record = stream.ReadValue<TextureSubUploadRecord>();
    // Partial uploads are never handed over by address; their bytes always come through the
    // stream.
    record.upload.data = ReadBulkData(worker, stream, uint32_t(record.upload.dataSize), false);
    worker.GetRealDevice()->UploadTextureSubData2D(TextureID(record.texture), record.upload);
    return false;
}

bool ExecuteUploadSparseTextureTile(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    SparseTileRecord record = stream.ReadValue<SparseTileRecord>();
    // Nothing follows the record when hasData is 0, so no read may be tried. The device then gets
    // the tile with null data.
    record.tile.data = record.hasData != 0 ? ReadBulkData(worker, stream, uint32_t(record.tile.dataSize), false) : nullptr;
    worker.GetRealDevice()->UploadSparseTextureTile(TextureID(record.texture), record.tile);
    return false;
}

bool ExecuteCreateGpuBuffer(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const GpuBufferCreateRecord record = stream.ReadValue<GpuBufferCreateRecord>();
    if (record.buffer == nullptr)
        return false;
    const GfxBufferDesc& desc = record.buffer->GetDesc();
    // The byte count comes from the buffer's description, not from the record. Bit 0 of the flags
    // says that the data was sent as an address.
    const void* data = record.hasData != 0 ? ReadBulkData(worker, stream, uint32_t(desc.size), (record.flags & 1) != 0) : nullptr;
    // Later updates, writes and deletion reach the device buffer through this pointer.
    record.buffer->real = worker.GetRealDevice()->CreateGpuBuffer(desc, data, record.flags);
    return false;
}

bool ExecuteDeleteGpuBuffer(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    ClientGpuBuffer* buffer = stream.ReadValue<ClientGpuBuffer*>();
    if (buffer == nullptr)
        return false;
    if (buffer->real != nullptr)
        worker.GetRealDevice()->DeleteGpuBuffer(buffer->real);
    // The staging block belongs to the client's buffer record, so it is freed while the record can
    // still be read; the record itself goes last.
    FreeStagingBlock(buffer->staging);
    TOVAN_DELETE(buffer, kMemGfxThread);
    return false;
}

bool ExecuteUpdateGpuBuffer(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const GpuBufferUpdateRecord record = stream.ReadValue<GpuBufferUpdateRecord>();
    if (record.buffer == nullptr)
        return false;
    const uint64_t size = record.buffer->GetDesc().size;
    const bool handedOver = (record.flags & 1) != 0;
    // The data can come in three ways: as the caller's address when bit 0 is set, as a staging
    // block when TravelsAsStagingBlock says so for this size, or through the stream. The test must
    // give the answer the writer got.
    const bool staged = record.hasData != 0 && !handedOver && TravelsAsStagingBlock(stream, size);
    // A staging block also travels as an address, so both cases are read alike. They are kept
    // apart only to know who gets the memory back.
    const void* data = record.hasData != 0 ? ReadBulkData(worker, stream, uint32_t(size), handedOver || staged) : nullptr;
    // A staging block that could not be allocated arrives as null: there is nothing to upload.
    if (!staged || data != nullptr)
        worker.GetRealDevice()->UpdateGpuBuffer(record.buffer->real, data, record.flags);
    // Only staging blocks are returned, and only after the update has read them. Memory the caller
    // handed over is left alone.
    if (staged)
        ReturnHandedOverStagingBlock(const_cast<void*>(data));
    return false;
}

namespace
{
// Copies the client's finished write into the real buffer through a short map of just the written
// range.
void WriteMappedRange(GfxDeviceWorker& worker, const BufferWriteRecord& record, const void* data)
{
    GfxBuffer* real = record.buffer != nullptr ? record.buffer->real : nullptr;
    if (real == nullptr || data == nullptr)
        return;
    const uint64_t length = real->GetDesc().size;
    // Testing offset and size alone first catches values so large that their sum would wrap round
    // to a small number. With a length of 256, offset 192 and size 128 pass these two tests but
    // fail the third, as 320 exceeds 256.
    if (length < record.offset || length < record.size || length < record.offset + record.size)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    GfxDevice& device = *worker.GetRealDevice();
    void* destination = device.BeginBufferWrite(real, size_t(record.offset), size_t(record.size));
    // No mapping was opened, so EndBufferWrite must not be called either.
    if (destination == nullptr)
        return;
    memcpy(destination, data, size_t(record.size));
    device.EndBufferWrite(real, size_t(record.size));
}
} // namespace

// The bytes are read before any check, so that the stream stays in step whatever follows.
bool ExecuteEndBufferWrite(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const BufferWriteRecord record = stream.ReadValue<BufferWriteRecord>();
    // The size in the record decides between staging block and stream, so it must be the same
    // value the writer tested.
    const bool staged = TravelsAsStagingBlock(stream, record.size);
    const void* data = ReadBulkData(worker, stream, uint32_t(record.size), staged);
    WriteMappedRange(worker, record, data);
    // The block is given back even when WriteMappedRange refused the write; otherwise it would
    // leak.
    if (staged)
        ReturnHandedOverStagingBlock(const_cast<void*>(data));
    return false;
}

bool ExecuteReleaseDynamicChunk(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DynamicChunkReleaseRecord record = stream.ReadValue<DynamicChunkReleaseRecord>();
    GfxDevice& device = *worker.GetRealDevice();
    // The chunk is kept in the worker because the draw command that follows in the stream uses it.
    // Only the latest one is held, as each release overwrites the one before.
    DynamicVBOChunk& chunk = worker.GetReleasedChunk();
    chunk = DynamicVBOChunk();
    // The state is checked first, so an invalid device is never asked for a chunk.
    const bool ok = device.IsValidState() &&
                    device.GetDynamicVBO().GetChunk(record.stride, record.verticesWritten, record.indicesWritten,
                                                    DynamicVBORenderMode(record.renderMode), chunk);
    if (!ok)
    {
        // GetChunk may have changed the chunk before it failed. Null pointers make the reads below
        // consume the data without storing it.
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
    }
    // Without a chunk the data is still read, so that the stream stays in step.
    if (record.verticesWritten != 0)
        (void)stream.ReadData(chunk.vertices, record.verticesWritten * record.stride, 4, kBulkReadChunkSize);
    // Indices take 2 bytes each, so 300 of them occupy 600 bytes in the stream.
    if (record.indicesWritten != 0)
        (void)stream.ReadData(chunk.indices, record.indicesWritten * 2, 4, kBulkReadChunkSize);
    // The chunk is released to the device only now that its vertices and indices are in place.
    // After a failure it is reset, so that no partly filled chunk is left for the next draw.
    if (ok)
        device.GetDynamicVBO().ReleaseChunk(chunk, record.verticesWritten, record.indicesWritten);
    else
        chunk = DynamicVBOChunk();
    return false;
}

namespace
{
// Reads the draw ranges that follow a chunk draw (first, so that the stream stays in step whatever
// is drawn) and draws `chunk` of the real device's buffer with them, or whole without any.
void DrawChunkWithRanges(GfxDeviceWorker& worker, GfxCommandStream& stream, const DynamicVBOChunk* chunk, uint32_t channelMask, uint32_t channelLayout,
                         void* clientDeclaration, uint32_t rangeCount)
{
    dynamic_array<DynamicVBODrawRange> ranges(kMemTempAlloc);
    if (rangeCount != 0)
    {
        ranges.resize_uninitialized(rangeCount);
        // If the ranges cannot be read, nothing is drawn, since the array would hold uninitialized
        // values.
        if (!stream.ReadData(ranges.data(), rangeCount * uint32_t(sizeof(DynamicVBODrawRange)), 4, kBulkReadChunkSize))
            return;
    }
    GfxDevice& device = *worker.GetRealDevice();
    if (chunk == nullptr || !device.IsValidState())
        return;
    // The declaration in the record is the client's, so it is exchanged for one the real device
    // understands.
    void* declaration = ResolveClientVertexDeclaration(device, static_cast<VertexDeclaration*>(clientDeclaration));
    // The channel layout is used only when the whole chunk is drawn; drawing by ranges does
    // without it.
    if (rangeCount != 0)
        device.GetDynamicVBO().DrawChunkParts(*chunk, channelMask, declaration, ranges.data(), rangeCount);
    else
        device.GetDynamicVBO().DrawChunk(*chunk, channelMask, channelLayout, declaration);
}
} // namespace

bool ExecuteDrawDynamicChunk(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DynamicChunkDrawRecord record = stream.ReadValue<DynamicChunkDrawRecord>();
    // A vertex count of 0 means that there is no released chunk to draw. Null is passed on instead
    // of returning here, because the ranges still have to be read.
    const DynamicVBOChunk* released = worker.GetReleasedChunk().vertexCount != 0 ? &worker.GetReleasedChunk() : nullptr;
    DrawChunkWithRanges(worker, stream, released, record.channelMask, record.channelLayout, record.declaration, record.rangeCount);
    return false;
}

bool ExecuteDrawDeviceDynamicChunk(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    const DeviceChunkDrawRecord record = stream.ReadValue<DeviceChunkDrawRecord>();
    // This chunk travels inside the record, independent of the worker's released one. The pointer
    // leads to the local copy, which lasts until the draw has returned.
    DrawChunkWithRanges(worker, stream, &record.chunk, record.channelMask, record.channelLayout, record.declaration, record.rangeCount);
    return false;
}

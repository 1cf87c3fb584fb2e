// Operations that carry blocks of bytes to the worker: texture uploads, GPU buffer creation,
// updates and mapped writes. Blocks up to half the ring are copied into it once; larger ones
// stream through it in chunks while the worker consumes them; handed-over blocks travel by address.
// Large buffer updates and mapped writes on the live ring travel as staging blocks: a mapped
// write's staging memory goes to the worker as it is, an update is copied once into a block.
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/ClientRecordingState.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientDispatch.h"
#include "Runtime/GfxDevice/Threaded/StagingBlocks.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kBulkChunkSize = 4096;

// Blocks are counted in 32 bits in the stream; larger ones are refused before anything is written.
bool RefuseBulkSize(const char* operation, uint64_t size)
{
    if (size < ThreadedCommandStream::kMaxBufferSize)
        return false;
    ErrorStringFormat("%s: %llu bytes cannot be sent to the render thread", operation, static_cast<unsigned long long>(size));
    return true;
}
}

void GfxDeviceClientBase::WriteBulkData(const void* data, uint32_t size, bool handedOver)
{
    GfxCommandStream& stream = *m_CurrentStream;
    if (handedOver)
    {
        stream.WriteValue<const void*>(data);
        stream.WriteSubmit();
        return;
    }
    // Only a ring can be too small for a block; a recording grows and a chunked stream takes a
    // chunk that fits. The worker reads by the same rule.
    if (stream.GetMode() == ThreadedCommandStream::kModeThreaded && size > stream.GetHalfSize())
    {
        (void)stream.WriteData(data, size, 4, kBulkChunkSize);
        return;
    }
    stream.WriteSubmit();
    // A block the size of a staging block is read by the worker on another core, as those are.
    if (TravelsAsStagingBlock(stream, size))
    {
        if (void* slot = stream.WriteReserve((size + 3) & ~3u))
            CopyForWorker(slot, data, size);
    }
    else if (size != 0)
        stream.WriteBytes(data, size);
    stream.WriteSubmit();
}

void GfxDeviceClientBase::WriteStagingBlock(void* block)
{
    // Counted before the address is published: the worker may give it back at once. Only a
    // secondary client redirected to the main ring has no budget; it writes release commands only.
    const uint64_t counted = block != nullptr && m_StagingBudget != nullptr ? m_StagingBudget->HandOver(block) : 0;
    m_CurrentStream->WriteValue<const void*>(block);
    m_CurrentStream->WriteSubmit();
    if (m_StagingBudget != nullptr)
        m_StagingBudget->WaitForRoom(m_LiveStream->GetHalfSize(), counted);
}

void GfxDeviceClient::UploadTexture(uint32_t command, TextureID texture, const TextureUploadDesc& upload, uint64_t dataSize,
                                    void (GfxDevice::*operation)(TextureID, const TextureUploadDesc&))
{
    if (!ShouldQueue(kRuleTS))
        return (m_Real->*operation)(texture, upload);
    if (RefuseBulkSize(GetGfxCommandName(command), dataSize))
        return;
    MarkNotCacheable();
    BeginCommand(command);
    m_CurrentStream->WriteValue(TextureUploadRecord{uint32_t(texture), 0, upload});
    WriteBulkData(upload.data, uint32_t(dataSize), (upload.uploadFlags & kTextureUploadPixelsStayValid) != 0);
}

void GfxDeviceClient::UploadTexture2D(TextureID texture, const TextureUploadDesc& upload)
{
    UploadTexture(kGfxCommandUploadTexture2D, texture, upload, upload.dataSize, &GfxDevice::UploadTexture2D);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const TextureUploadDesc& upload)
{
    UploadTexture(kGfxCommandUploadTextureCube, texture, upload, upload.dataSize, &GfxDevice::UploadTextureCube);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const TextureUploadDesc& upload)
{
    UploadTexture(kGfxCommandUploadTexture3D, texture, upload, upload.dataSize, &GfxDevice::UploadTexture3D);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const TextureUploadDesc& upload)
{
    const uint64_t size = upload.imageSize * uint64_t(upload.depth < 0 ? 0 : upload.depth);
    UploadTexture(kGfxCommandUploadTexture2DArray, texture, upload, size, &GfxDevice::UploadTexture2DArray);
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const TextureUploadDesc& upload)
{
    const uint64_t size = upload.imageSize * 6u * uint64_t(upload.depth < 0 ? 0 : upload.depth);
    UploadTexture(kGfxCommandUploadTextureCubeArray, texture, upload, size, &GfxDevice::UploadTextureCubeArray);
}

// Sub-rectangles are always copied: callers reuse their memory at once.
void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const TextureSubUploadDesc& upload)
{
    if (!ShouldQueue(kRuleTS))
        return m_Real->UploadTextureSubData2D(texture, upload);
    if (RefuseBulkSize("UploadTextureSubData2D", upload.dataSize))
        return;
    MarkNotCacheable();
    BeginCommand(kGfxCommandUploadTextureSubData2D);
    m_CurrentStream->WriteValue(TextureSubUploadRecord{uint32_t(texture), 0, upload});
    WriteBulkData(upload.data, uint32_t(upload.dataSize), false);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, const SparseTextureTile& tile)
{
    if (!m_Serializing)
        return m_Real->UploadSparseTextureTile(texture, tile);
    if (RefuseBulkSize("UploadSparseTextureTile", tile.dataSize))
        return;
    const bool hasData = tile.dataSize > 0 && tile.data != nullptr;
    BeginCommand(kGfxCommandUploadSparseTextureTile);
    m_CurrentStream->WriteValue(SparseTileRecord{uint32_t(texture), hasData ? 1u : 0u, tile});
    if (hasData)
        WriteBulkData(tile.data, uint32_t(tile.dataSize), false);
    EndCommand(kAfterNotCacheable);
}

// ---- GPU buffers ----

GfxBuffer* GfxDeviceClient::CreateGpuBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags)
{
    ClientGpuBuffer* buffer = TOVAN_NEW_ALIGNED(ClientGpuBuffer, kMemGfxThread, 16)(desc);
    RegisterGpuBuffer(buffer);
    if (!m_Serializing)
    {
        buffer->real = m_Real->CreateGpuBuffer(desc, initialData, flags);
        return buffer;
    }
    // Data too big for the command stream is refused with an error; the buffer is still made.
    if (initialData != nullptr && RefuseBulkSize("CreateGpuBuffer", desc.size))
        initialData = nullptr;
    BeginCommand(kGfxCommandCreateGpuBuffer);
    m_CurrentStream->WriteValue(GpuBufferCreateRecord{buffer, uint8_t(initialData != nullptr ? 1 : 0), flags});
    if (initialData != nullptr)
        WriteBulkData(initialData, uint32_t(desc.size), (flags & 1) != 0);
    EndCommand(kAfterPublish);
    return buffer;
}

void GfxDeviceClient::DeleteGpuBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ClientGpuBuffer* client = static_cast<ClientGpuBuffer*>(buffer);
    UnregisterGpuBuffer(client);
    if (m_Serializing)
    {
        // The worker deletes the device buffer, then the record.
        BeginCommand(kGfxCommandDeleteGpuBuffer);
        m_CurrentStream->WriteValue(client);
        EndCommand(kAfterPublish);
        return;
    }
    if (client->real != nullptr)
        m_Real->DeleteGpuBuffer(client->real);
    FreeStagingBlock(client->staging);
    TOVAN_DELETE(client, kMemGfxThread);
}

void GfxDeviceClient::UpdateGpuBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Serializing)
        return m_Real->UpdateGpuBuffer(RealBufferOf(buffer), data, flags);
    if (buffer == nullptr)
        return;
    ClientGpuBuffer* client = static_cast<ClientGpuBuffer*>(buffer);
    if (data != nullptr && RefuseBulkSize("UpdateGpuBuffer", client->GetDesc().size))
        return;
    BeginCommand(kGfxCommandUpdateGpuBuffer);
    m_CurrentStream->WriteValue(GpuBufferUpdateRecord{client, flags, data != nullptr ? 1u : 0u});
    // Without data nothing is published: the worker sees the command with the next publish.
    if (data == nullptr)
        return;
    const uint64_t size = client->GetDesc().size;
    if ((flags & 1) == 0 && TravelsAsStagingBlock(*m_CurrentStream, size))
    {
        void* block = AllocateStagingBlock(size);
        if (block != nullptr)
            CopyForWorker(block, data, size);
        WriteStagingBlock(block);
        return;
    }
    WriteBulkData(data, uint32_t(size), (flags & 1) != 0);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!m_Serializing)
        return m_Real->BeginBufferWrite(RealBufferOf(buffer), offset, size);
    if (buffer == nullptr)
        return nullptr;
    ClientGpuBuffer* client = static_cast<ClientGpuBuffer*>(buffer);
    if (offset == 0 && size == 0)
        size = client->GetDesc().size;
    if (RefuseBulkSize("BeginBufferWrite", size))
        return nullptr;
    // A write that was never ended gives its memory back first.
    FreeStagingBlock(client->staging);
    client->staging = AllocateStagingBlock(size);
    client->stagingOffset = offset;
    client->stagingSize = size;
    return client->staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_Serializing)
        return m_Real->EndBufferWrite(RealBufferOf(buffer), bytesWritten);
    if (buffer == nullptr)
        return;
    ClientGpuBuffer* client = static_cast<ClientGpuBuffer*>(buffer);
    if (bytesWritten > client->stagingSize)
    {
        // Only the mapped bytes exist: more would be read past the staging memory.
        ErrorStringFormat("EndBufferWrite: %llu bytes written into a mapping of %llu bytes", static_cast<unsigned long long>(bytesWritten),
                          static_cast<unsigned long long>(client->stagingSize));
        bytesWritten = size_t(client->stagingSize);
    }
    void* staging = client->staging;
    if (bytesWritten > 0 && staging != nullptr)
    {
        BeginCommand(kGfxCommandEndBufferWrite);
        m_CurrentStream->WriteValue(BufferWriteRecord{client, client->stagingOffset, bytesWritten});
        if (TravelsAsStagingBlock(*m_CurrentStream, bytesWritten))
        {
            WriteStagingBlock(staging);
            staging = nullptr;  // the worker's now
        }
        else
            WriteBulkData(staging, uint32_t(bytesWritten), false);
    }
    FreeStagingBlock(staging);
    client->staging = nullptr;
    client->stagingOffset = 0;
    client->stagingSize = 0;
}

DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    return new ClientDynamicVBO(*this);
}

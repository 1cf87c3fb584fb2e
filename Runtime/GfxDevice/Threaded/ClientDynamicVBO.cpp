/*
 * Collects a chunk's vertices and indices in client memory and turns its release and its draws
 * into stream commands. The calls depend on each other through members: GetChunk notes stride,
 * mode and limits, ReleaseChunk notes how much was written, and WriteDraw builds its record from
 * those notes because it is not given the chunk. A caller therefore gets, fills and releases a
 * chunk before drawing it, and finishes those draws before getting the next. Draws compare the
 * handle with the last staged one, and another handle takes the device-chunk path.
 */
#include "Runtime/GfxDevice/Threaded/ClientDynamicVBO.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/ClientRecords.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarations.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

namespace
{
const uint32_t kChunkPieceSize = 4096;
}

ClientDynamicVBO::ClientDynamicVBO(GfxDeviceClientBase& client)
    : m_Client(client)
    , m_VertexStaging(kMemTempAlloc)
    , m_IndexStaging(kMemTempAlloc)
    , m_OwnerThread(GetCurrentThreadID())
{
}

// The real buffer is looked up on each call, so no pointer to it is kept here.
DynamicVBO& ClientDynamicVBO::RealVBO()
{
    return m_Client.GetRealDevice()->GetDynamicVBO();
}

bool ClientDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk)
{
    if (!m_Client.IsSerializing())
        return RealVBO().GetChunk(vertexStride, maxVertices, maxIndices, mode, chunk);
    // ReleaseChunk receives neither stride, mode nor limits, so they are kept from here until the
    // next request.
    m_VertexStride = vertexStride;
    m_RenderMode = mode;
    m_MaxVertices = maxVertices;
    m_MaxIndices = maxIndices;
    // The handle is numbered like the real buffer's; the data waits in the staging arrays.
    InitChunkHandle(chunk);
    // IsStagedChunk compares both values. They are overwritten by the next request, after which an
    // older handle with another id or stamp no longer counts as staged.
    m_StagedChunkId = chunk.chunkId;
    m_StagedFrameStamp = chunk.frameStamp;
    chunk.vertexStride = vertexStride;
    chunk.renderMode = mode;
    if (maxVertices > 0)
    {
        // The stride is widened before multiplying so that the product is not cut to 32 bits: 32
        // bytes times 100 vertices gives 3200. The memory starts uninitialized, so the caller must
        // fill what it later reports as written.
        m_VertexStaging.resize_uninitialized(size_t(vertexStride) * maxVertices);
        chunk.vertices = m_VertexStaging.data();
    }
    if (maxIndices > 0)
    {
        m_IndexStaging.resize_uninitialized(maxIndices);
        chunk.indices = m_IndexStaging.data();
    }
    // A part that was not requested cannot fail the call: with 4 vertices and 0 indices only the
    // vertex pointer is tested.
    m_LastChunkResult = (maxVertices == 0 || chunk.vertices != nullptr) && (maxIndices == 0 || chunk.indices != nullptr);
    m_ChunkInUse = m_LastChunkResult;
    return m_LastChunkResult;
}

void ClientDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.IsSerializing())
        return RealVBO().ReleaseChunk(chunk, vertexCount, indexCount);
    // Only what was requested exists in the staging arrays.
    if (vertexCount > m_MaxVertices || indexCount > m_MaxIndices)
    {
        ErrorStringFormat("Dynamic VBO chunk released with %u vertices and %u indices, more than the %u and %u requested", vertexCount, indexCount,
                          m_MaxVertices, m_MaxIndices);
        // With 100 vertices requested and 120 reported, 100 are sent. The clamp must come before
        // the counts are stored, since the copy and later draws rely on them.
        vertexCount = vertexCount > m_MaxVertices ? m_MaxVertices : vertexCount;
        indexCount = indexCount > m_MaxIndices ? m_MaxIndices : indexCount;
    }
    m_VerticesWritten = vertexCount;
    m_IndicesWritten = indexCount;
    m_LastChunkResult = false;
    m_ChunkInUse = false;
    // The handle receives the clamped counts even when the chunk is dropped. With 4 vertices, 6
    // indices requested and 0 written, no command goes out and m_VerticesWritten returns to 0,
    // which makes WriteDraw skip it.
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
    // Indices asked for and none written: the chunk cannot be drawn and is dropped.
    if (vertexCount > 0 && (m_MaxIndices == 0 || indexCount > 0))
    {
        GfxCommandStream& stream = *m_Client.GetCurrentStream();
        m_Client.BeginCommand(kGfxCommandReleaseDynamicChunk);
        // The reader must take the parts in this order: record, vertex bytes, then indices.
        stream.WriteValue(DynamicChunkReleaseRecord{m_VertexStride, vertexCount, indexCount, int32_t(m_RenderMode)});
        (void)stream.WriteData(m_VertexStaging.data(), vertexCount * m_VertexStride, 4, kChunkPieceSize);
        // The index block is absent when the record's index count is 0. Indices are 16 bits wide,
        // so 6 of them take 12 bytes.
        if (indexCount > 0)
            (void)stream.WriteData(m_IndexStaging.data(), indexCount * 2, 4, kChunkPieceSize);
        m_Client.EndCommand(kAfterPublish);
    }
    else
        m_VerticesWritten = 0;
    // This ends the life of the pointers GetChunk handed out, so the handle's copies are cleared
    // as well.
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
}

void ClientDynamicVBO::DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration)
{
    if (!m_Client.IsSerializing())
    {
        GfxDevice& real = *m_Client.GetRealDevice();
        // The caller holds a client declaration, which the real buffer cannot use. The recorded
        // paths send it unresolved, because its real counterpart is made by the thread that owns
        // the real device.
        void* declaration = ResolveClientVertexDeclaration(real, static_cast<VertexDeclaration*>(vertexDeclaration));
        return real.GetDynamicVBO().DrawChunk(chunk, channelMask, channelLayout, declaration);
    }
    if (!IsStagedChunk(chunk))
        return WriteDeviceChunkDraw(chunk, channelMask, channelLayout, vertexDeclaration, nullptr, 0);
    WriteDraw(channelMask, channelLayout, vertexDeclaration, nullptr, 0);
}

void ClientDynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                                      uint32_t partCount)
{
    // Leaving here, before BeforeDrawCall, also keeps an empty request from marking the bound
    // surfaces as drawn.
    if (partCount == 0 || parts == nullptr)
        return;
    if (!m_Client.IsSerializing())
    {
        GfxDevice& real = *m_Client.GetRealDevice();
        void* declaration = ResolveClientVertexDeclaration(real, static_cast<VertexDeclaration*>(vertexDeclaration));
        return real.GetDynamicVBO().DrawChunkParts(chunk, channelMask, declaration, parts, partCount);
    }
    if (!IsStagedChunk(chunk))
        return WriteDeviceChunkDraw(chunk, channelMask, 0, vertexDeclaration, parts, partCount);
    WriteDraw(channelMask, 0, vertexDeclaration, parts, partCount);
}

void ClientDynamicVBO::WriteDraw(uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration, const DynamicVBODrawRange* parts, uint32_t partCount)
{
    // This runs before the empty check, so a dropped chunk still counts as a draw in the surface
    // tracking.
    m_Client.BeforeDrawCall();
    if (m_VerticesWritten == 0)
        return;
    GfxCommandStream& stream = *m_Client.GetCurrentStream();
    m_Client.BeginCommand(kGfxCommandDrawDynamicChunk);
    // A partCount of 0 means the whole chunk. Otherwise the ranges follow the record at 20 bytes
    // apiece, so 3 parts add 60 bytes.
    stream.WriteValue(DynamicChunkDrawRecord{channelMask, channelLayout, vertexDeclaration, m_VerticesWritten, m_IndicesWritten, m_VertexStride,
                                             int32_t(m_RenderMode), partCount});
    if (partCount != 0)
        (void)stream.WriteData(parts, partCount * uint32_t(sizeof(DynamicVBODrawRange)), 4, kChunkPieceSize);
    m_Client.EndCommand(kAfterPublish);
}

// Geometry jobs write into a chunk of the real device's buffer (the scheduling ran on the real
// device); its handle goes to the worker, which draws it in order with the other commands.
void ClientDynamicVBO::WriteDeviceChunkDraw(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration,
                                            const DynamicVBODrawRange* parts, uint32_t partCount)
{
    m_Client.BeforeDrawCall();
    if (chunk.chunkId < 0)
        return;
    GfxCommandStream& stream = *m_Client.GetCurrentStream();
    m_Client.BeginCommand(kGfxCommandDrawDeviceDynamicChunk);
    DeviceChunkDrawRecord record;
    // The handle is stored by value, so the caller may reuse its own while the command waits.
    record.chunk = chunk;
    record.channelMask = channelMask;
    record.channelLayout = channelLayout;
    record.declaration = vertexDeclaration;
    record.rangeCount = partCount;
    stream.WriteValue(record);
    if (partCount != 0)
        (void)stream.WriteData(parts, partCount * uint32_t(sizeof(DynamicVBODrawRange)), 4, kChunkPieceSize);
    // The chunk lives in the real device's buffer for this frame only: a display list holding
    // its handle would draw whatever the buffer holds when the list is played again.
    m_Client.EndCommand(kAfterPublish | kAfterNotCacheable);
}

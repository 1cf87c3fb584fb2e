#include "Runtime/GfxDevice/Interface/DeviceBufferDynamicVBO.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/DefaultVertexStreams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint32_t kRenderThreadStampBit = 0x80000000u;
// Records live in blocks that never move, so a record stays put while other threads open
// chunks and the set grows.
const int32_t kRecordsPerBlock = 256;
const int32_t kMaxRecordBlocks = 1024;
const int32_t kMaxDrawRangesOnStack = 63;
const int kDynamicVertexKind = 0;
const int kDynamicIndexKind = 1;
const int32_t kStaticUsage = 0;
const int32_t kDynamicUsage = 1;
// The shared quad indices start with room for this many quads and grow to at most the quads that
// 16-bit indices reach; larger chunks write their own indices.
const uint32_t kFirstSharedQuads = 1024;
const uint32_t kMaxSharedQuads = 16384;

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < 0x80000000u)
        power <<= 1;
    return power;
}

// Quad a b c d as the triangles a b c and a c d.
void WriteQuadTriangles(uint16_t* out, uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    const uint16_t triangles[6] = {a, b, c, a, c, d};
    std::memcpy(out, triangles, sizeof(triangles));
}

DynamicVBOChunkRecord FreshRecord()
{
    DynamicVBOChunkRecord record;
    std::memset(&record, 0, sizeof(record));
    record.renderMode = -1;
    return record;
}
}

struct DeviceBufferDynamicVBO::RecordSet
{
    std::atomic<DynamicVBOChunkRecord*> blocks[kMaxRecordBlocks] = {};
};

DeviceBufferDynamicVBO::DeviceBufferDynamicVBO(GfxDevice& device, BufferMode mode, uint32_t minVertexBytes, uint32_t minIndexBytes, bool hostMemory)
    : m_Device(device), m_Mode(mode), m_VertexBuffers(kMemGfxDevice), m_IndexBuffers(kMemGfxDevice),
      m_VertexMemory(kMemGfxDevice), m_IndexMemory(kMemGfxDevice), m_HostMemory(hostMemory),
      m_MinVertexBufferBytes(minVertexBytes), m_MinIndexBufferBytes(minIndexBytes), m_QuadIndices(kMemTempAlloc),
      m_OutgrownQuadIndexBuffers(kMemGfxDevice)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    for (RecordSet*& set : m_RecordSets)
        set = TOVAN_NEW(RecordSet, kMemGfxDevice)();
}

DeviceBufferDynamicVBO::~DeviceBufferDynamicVBO()
{
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device.DeleteGpuBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device.DeleteGpuBuffer(buffer);
    if (m_QuadIndexBuffer != nullptr)
        m_Device.DeleteGpuBuffer(m_QuadIndexBuffer);
    for (GfxBuffer* buffer : m_OutgrownQuadIndexBuffers)
        m_Device.DeleteGpuBuffer(buffer);
    for (uint8_t* block : m_VertexMemory)
        TOVAN_FREE(kMemGfxDevice, block);
    for (uint8_t* block : m_IndexMemory)
        TOVAN_FREE(kMemGfxDevice, block);
    for (RecordSet* set : m_RecordSets)
    {
        for (std::atomic<DynamicVBOChunkRecord*>& block : set->blocks)
            TOVAN_FREE(kMemGfxDevice, block.load(std::memory_order_relaxed));
        TOVAN_DELETE(set, kMemGfxDevice);
    }
}

DynamicVBOChunkRecord* DeviceBufferDynamicVBO::GetChunkRecord(const DynamicVBOChunk& chunk, bool create)
{
    if (chunk.chunkId < 0 || chunk.chunkId >= kRecordsPerBlock * kMaxRecordBlocks)
    {
        // Without a record the chunk cannot be drawn: say so rather than drop the geometry unseen.
        if (create && chunk.chunkId >= 0 && !m_RefusalLogged.exchange(true, std::memory_order_relaxed))
            ErrorStringFormat("DynamicVBO: more than %d chunks were opened in one frame; further chunks are refused until the next frame.",
                              kRecordsPerBlock * kMaxRecordBlocks);
        return nullptr;
    }
    RecordSet& set = *m_RecordSets[(chunk.frameStamp & kRenderThreadStampBit) ? 2 : (chunk.frameStamp & 1)];
    std::atomic<DynamicVBOChunkRecord*>& slot = set.blocks[chunk.chunkId / kRecordsPerBlock];
    DynamicVBOChunkRecord* block = slot.load(std::memory_order_acquire);
    if (block == nullptr)
    {
        if (!create)
            return nullptr;
        // Several threads may open chunks at once: one of them allocates the block.
        m_GrowthMutex.Lock();
        block = slot.load(std::memory_order_acquire);
        if (block == nullptr)
        {
            block = static_cast<DynamicVBOChunkRecord*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(DynamicVBOChunkRecord) * kRecordsPerBlock));
            if (block != nullptr)
                for (int32_t i = 0; i < kRecordsPerBlock; ++i)
                    block[i] = FreshRecord();
            slot.store(block, std::memory_order_release);
        }
        m_GrowthMutex.Unlock();
        if (block == nullptr)
            return nullptr;
    }
    DynamicVBOChunkRecord* record = block + chunk.chunkId % kRecordsPerBlock;
    if (create)
        *record = FreshRecord();
    return record;
}

const DynamicVBOChunkRecord* DeviceBufferDynamicVBO::FindChunkRecord(const DynamicVBOChunk& chunk) const
{
    return const_cast<DeviceBufferDynamicVBO*>(this)->GetChunkRecord(chunk, false);
}

void DeviceBufferDynamicVBO::OnFrameBegin(uint32_t frame)
{
    DynamicVBO::OnFrameBegin(frame);
    m_RefusalLogged.store(false, std::memory_order_relaxed);
    // Records of the new frame's parity and of the render thread are written afresh as their
    // chunks open.
    BeginFramePosition(m_VertexBuffers, m_VertexBufferNumber, m_VertexByteOffset, m_VertexFrameStart, m_VertexLargestRequest);
    BeginFramePosition(m_IndexBuffers, m_IndexBufferNumber, m_IndexByteOffset, m_IndexFrameStart, m_IndexLargestRequest);
}

void DeviceBufferDynamicVBO::BeginFramePosition(const dynamic_array<GfxBuffer*>& list, int32_t& number, int32_t& offset, int32_t& frameStart,
                                                uint32_t& largestRequest)
{
    // Writing a frame over the start of a buffer whose earlier frames the GPU may still read makes
    // the device give that buffer a fresh store. While the last frame fitted in the first buffer
    // and as much again fits behind it, the new frame goes on after it instead: those bytes were
    // never drawn from, so they are written as they are and no store is given up. The room asked
    // counts the largest chunk the last frame opened, since a chunk needs its whole maximum free.
    const uint64_t lastFrameBytes = uint64_t(int64_t(offset) - frameStart);
    const bool goOn = m_Mode == kPackedBuffers && number == 0 && !list.empty() && list[0] != nullptr &&
                      uint64_t(offset) + lastFrameBytes + largestRequest < list[0]->GetDesc().size;
    if (!goOn)
    {
        if (number != -1)
            number = 0;
        offset = 0;
    }
    frameStart = offset;
    largestRequest = 0;
}

GfxBuffer* DeviceBufferDynamicVBO::GetBuffer(dynamic_array<GfxBuffer*>& list, int32_t number, uint32_t size, bool indices)
{
    // The description is only needed to make a buffer: a chunk that reuses its buffer skips it.
    auto describe = [&]() {
        GfxBufferDesc desc;
        desc.size = m_Mode == kBufferPerChunk ? size : NextPowerOfTwo(size);
        desc.kind = indices ? kDynamicIndexKind : kDynamicVertexKind;
        desc.usage = kDynamicUsage;
        desc.stride = 0;
        return desc;
    };
    if (size_t(number) < list.size())
    {
        GfxBuffer*& buffer = list[size_t(number)];
        const bool replace = buffer == nullptr || (m_Mode == kBufferPerChunk ? buffer->GetDesc().size != size : buffer->GetDesc().size < size);
        if (replace)
        {
            if (buffer != nullptr)
                m_Device.DeleteGpuBuffer(buffer);
            buffer = m_Device.CreateGpuBuffer(describe(), nullptr, 0);
            dynamic_array<uint8_t*>& memory = indices ? m_IndexMemory : m_VertexMemory;
            TOVAN_FREE(kMemGfxDevice, memory[size_t(number)]);
            memory[size_t(number)] = nullptr;
        }
        return buffer != nullptr && buffer->GetDesc().size >= size ? buffer : nullptr;
    }
    if (size_t(number) != list.size())
        return nullptr;
    GfxBuffer* buffer = m_Device.CreateGpuBuffer(describe(), nullptr, 0);
    list.push_back(buffer);
    (indices ? m_IndexMemory : m_VertexMemory).push_back(nullptr);
    return buffer != nullptr && buffer->GetDesc().size >= size ? buffer : nullptr;
}

void* DeviceBufferDynamicVBO::AllocateChunkMemory(DynamicVBOChunkRecord& record, uint32_t bytes, bool indices)
{
    int32_t& number = indices ? m_IndexBufferNumber : m_VertexBufferNumber;
    int32_t& offset = indices ? m_IndexByteOffset : m_VertexByteOffset;
    dynamic_array<GfxBuffer*>& list = indices ? m_IndexBuffers : m_VertexBuffers;
    const uint32_t minimum = indices ? m_MinIndexBufferBytes : m_MinVertexBufferBytes;
    if (m_Mode == kPackedBuffers)
    {
        uint32_t& largestRequest = indices ? m_IndexLargestRequest : m_VertexLargestRequest;
        largestRequest = std::max(largestRequest, bytes);
        if (number == -1)
        {
            number = 0;
            offset = 0;
        }
        else
        {
            const int32_t alignment = indices ? 2 : record.stride;
            if (alignment > 0)
                offset = (offset + alignment - 1) / alignment * alignment;
            const GfxBuffer* current = size_t(number) < list.size() ? list[size_t(number)] : nullptr;
            if (current == nullptr || uint64_t(offset) + bytes >= current->GetDesc().size)
            {
                ++number;
                offset = 0;
            }
        }
    }
    else
    {
        ++number;
        offset = 0;
    }
    GfxBuffer* buffer = GetBuffer(list, number, std::max(bytes, minimum), indices);
    if (buffer == nullptr)
        return nullptr;
    (indices ? record.indexBuffer : record.vertexBuffer) = buffer;
    return MapBuffer(number, size_t(offset), bytes, indices);
}

void* DeviceBufferDynamicVBO::MapBuffer(int32_t number, size_t offset, size_t size, bool indices)
{
    GfxBuffer* buffer = (indices ? m_IndexBuffers : m_VertexBuffers)[size_t(number)];
    if (!m_HostMemory)
        return m_Device.BeginBufferWrite(buffer, offset, size);
    uint8_t*& block = (indices ? m_IndexMemory : m_VertexMemory)[size_t(number)];
    if (block == nullptr)
        block = static_cast<uint8_t*>(TOVAN_MALLOC(kMemGfxDevice, size_t(buffer->GetDesc().size) + 1));
    return block != nullptr ? block + offset : nullptr;
}

void DeviceBufferDynamicVBO::UnmapBuffer(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_HostMemory)
        m_Device.EndBufferWrite(buffer, bytesWritten);
}

bool DeviceBufferDynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk)
{
    m_Device.FinishGeometryBatchBeforeNewChunk();
    if (!IsChunkValid(chunk))
        InitChunkHandle(chunk);
    chunk.vertexStride = stride;
    chunk.renderMode = mode;
    chunk.vertexCount = chunk.indexCount = 0;
    DynamicVBOChunkRecord* record = GetChunkRecord(chunk, true);
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    // Sizes the buffers cannot address are refused outright.
    if (record == nullptr || vertexBytes > 0x7FFFFFFFu || maxIndices > 0x3FFFFFFFu || stride > 0x7FFFFFFFu)
    {
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        m_LastGetSucceeded = false;
        return false;
    }
    record->stride = int32_t(stride);
    record->renderMode = mode;
    record->vertexCount = record->maxVertices = int32_t(maxVertices);
    record->hasIndices = maxIndices != 0;
    record->indexCount = record->maxIndices = int32_t(maxIndices);

    // No device here draws quads: their indices go to scratch memory and become triangles.
    bool ok = true;
    bool deviceIndices = maxIndices != 0;
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    if (mode == kDynamicVBOQuads)
    {
        m_QuadIndices.resize_uninitialized(maxIndices);
        chunk.indices = maxIndices != 0 ? m_QuadIndices.data() : nullptr;
        deviceIndices = false;
    }
    if (vertexBytes != 0)
    {
        chunk.vertices = AllocateChunkMemory(*record, uint32_t(vertexBytes), false);
        ok = chunk.vertices != nullptr;
    }
    if (ok && deviceIndices)
    {
        chunk.indices = static_cast<uint16_t*>(AllocateChunkMemory(*record, maxIndices * 2, true));
        ok = chunk.indices != nullptr;
    }
    if (!ok)
    {
        FinishChunk(*record, 0, 0);
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        m_LastGetSucceeded = false;
        return false;
    }
    m_ChunkInUse = true;
    m_LastGetSucceeded = true;
    return true;
}

void DeviceBufferDynamicVBO::ConvertQuadsToTriangles(DynamicVBOChunkRecord& record)
{
    const bool hadIndices = record.hasIndices;
    const uint32_t count = hadIndices ? uint32_t(record.indexCount) : uint32_t(record.vertexCount);
    const uint32_t quads = count / 4;
    record.renderMode = kDynamicVBOTriangles;
    record.hasIndices = true;
    record.indexCount = int32_t(quads * 6);
    if (quads == 0)
        return;
    if (!hadIndices && quads <= kMaxSharedQuads)
    {
        // The same triangles as written below, read from the buffer every such chunk shares: the
        // chunk maps and writes no indices of its own.
        record.indexBuffer = GetQuadIndexBuffer(quads);
        if (record.indexBuffer != nullptr)
            return;
    }
    uint16_t* out = static_cast<uint16_t*>(AllocateChunkMemory(record, quads * 12, true));
    if (out == nullptr)
    {
        record.indexCount = 0;
        return;
    }
    for (uint32_t q = 0; q < quads; ++q)
    {
        uint16_t a, b, c, d;
        if (hadIndices)
        {
            a = m_QuadIndices[4 * q];
            b = m_QuadIndices[4 * q + 1];
            c = m_QuadIndices[4 * q + 2];
            d = m_QuadIndices[4 * q + 3];
        }
        else
        {
            a = uint16_t(4 * q);
            b = uint16_t(a + 1);
            c = uint16_t(a + 2);
            d = uint16_t(a + 3);
        }
        WriteQuadTriangles(out + 6 * q, a, b, c, d);
    }
}

GfxBuffer* DeviceBufferDynamicVBO::GetQuadIndexBuffer(uint32_t quads)
{
    if (m_QuadIndexBuffer != nullptr && m_QuadIndexBufferQuads >= quads)
        return m_QuadIndexBuffer;
    const uint32_t capacity = std::min(std::max(NextPowerOfTwo(quads), kFirstSharedQuads), kMaxSharedQuads);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(size_t(capacity) * 6);
    for (uint32_t q = 0; q < capacity; ++q)
    {
        const uint16_t a = uint16_t(4 * q);
        WriteQuadTriangles(indices.data() + 6 * q, a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 3));
    }
    GfxBufferDesc desc;
    desc.size = uint64_t(capacity) * 12;
    desc.kind = kDynamicIndexKind;
    desc.usage = kStaticUsage;
    desc.stride = 0;
    GfxBuffer* buffer = m_Device.CreateGpuBuffer(desc, indices.data(), 0);
    if (buffer == nullptr)
        return nullptr;
    if (m_QuadIndexBuffer != nullptr)
        m_OutgrownQuadIndexBuffers.push_back(m_QuadIndexBuffer);
    m_QuadIndexBuffer = buffer;
    m_QuadIndexBufferQuads = capacity;
    return buffer;
}

void DeviceBufferDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    m_ChunkInUse = false;
    DynamicVBOChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || record->renderMode == -1)
        return;
    // More than the chunk was opened for would read past the mapped range and the quad scratch.
    if (vertexCount > uint32_t(record->maxVertices) || indexCount > uint32_t(record->maxIndices))
    {
        ErrorStringFormat("DynamicVBO: a chunk was released with %u vertices and %u indices but opened for %d and %d; the counts are clamped.",
                          vertexCount, indexCount, record->maxVertices, record->maxIndices);
        vertexCount = std::min(vertexCount, uint32_t(record->maxVertices));
        indexCount = std::min(indexCount, uint32_t(record->maxIndices));
    }
    record->vertexCount = int32_t(vertexCount);
    record->indexCount = int32_t(indexCount);
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
    const bool quads = record->renderMode == kDynamicVBOQuads;
    if (quads)
        ConvertQuadsToTriangles(*record);
    FinishChunk(*record, uint32_t(record->vertexCount), quads ? uint32_t(record->indexCount) : indexCount);
    if (quads)
    {
        dynamic_array<uint16_t> none(kMemTempAlloc);
        m_QuadIndices = std::move(none);
    }
}

void DeviceBufferDynamicVBO::FinishChunk(DynamicVBOChunkRecord& record, uint32_t vertexCount, uint32_t indexCount)
{
    m_ChunkInUse = false;
    record.vertexByteOffset = m_VertexByteOffset;
    m_VertexByteOffset += int32_t(vertexCount * uint32_t(record.stride));
    // Shared quad indices start every chunk's triangles at the buffer's start and were never mapped.
    const bool sharedIndices = record.indexBuffer != nullptr && record.indexBuffer == m_QuadIndexBuffer;
    record.indexByteOffset = sharedIndices ? 0 : m_IndexByteOffset;
    if (!sharedIndices)
        m_IndexByteOffset += int32_t(indexCount * 2);
    // The index write ends first: it was opened last, so a device that writes both through one
    // binding still has it bound, and the vertex buffer bound after it is the one the next chunk
    // opens first. Ending them the other way round rebinds twice per chunk.
    if (record.indexBuffer != nullptr && !sharedIndices)
        UnmapBuffer(record.indexBuffer, size_t(indexCount) * 2);
    if (record.vertexBuffer != nullptr)
        UnmapBuffer(record.vertexBuffer, size_t(vertexCount) * uint32_t(record.stride));
}

void DeviceBufferDynamicVBO::DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t, void* vertexDeclaration)
{
    DrawChunkRanges(chunk, channelMask, channelMask, static_cast<VertexDeclaration*>(vertexDeclaration), nullptr, 0);
}

void DeviceBufferDynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                                            uint32_t partCount)
{
    if (partCount != 0)
        DrawChunkRanges(chunk, channelMask, channelMask, static_cast<VertexDeclaration*>(vertexDeclaration), parts, partCount);
}

void DeviceBufferDynamicVBO::DrawChunkRanges(const DynamicVBOChunk& chunk, uint32_t shaderChannels, uint32_t presentChannels, VertexDeclaration* declaration,
                                             const DynamicVBODrawRange* ranges, uint32_t rangeCount)
{
    m_Device.FinishGeometryBatchOfChunk(chunk);
    const DynamicVBOChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || record->renderMode == -1 || record->vertexCount == 0 || (record->hasIndices && record->indexCount == 0) || record->stride == 0)
        return;
    DynamicVBODrawRange whole = {uint32_t(record->stride), 0, uint32_t(record->vertexCount), 0, uint32_t(record->indexCount)};
    if (ranges == nullptr || rangeCount == 0)
    {
        ranges = &whole;
        rangeCount = 1;
    }
    // Raw stack room: every record used is made below, so the room is not cleared for each draw.
    alignas(DrawBuffersRange) unsigned char stackRecords[sizeof(DrawBuffersRange) * kMaxDrawRangesOnStack];
    dynamic_array<DrawBuffersRange> heapRecords(kMemTempAlloc);
    DrawBuffersRange* draws = reinterpret_cast<DrawBuffersRange*>(stackRecords);
    if (rangeCount > uint32_t(kMaxDrawRangesOnStack))
    {
        heapRecords.resize_uninitialized(rangeCount);
        draws = heapRecords.data();
    }
    const uint32_t stride = ranges[0].stride != 0 ? ranges[0].stride : uint32_t(record->stride);
    uint32_t vertexEnd = 0;
    for (uint32_t r = 0; r < rangeCount; ++r)
    {
        // The chunk's byte offset becomes a vertex number: indexed draws add it to every index,
        // others start there.
        const uint32_t firstVertex = (stride + uint32_t(record->vertexByteOffset) + ranges[r].firstVertexOffset - 1) / stride;
        DrawBuffersRange& draw = *new (&draws[r]) DrawBuffersRange();
        draw.topology = uint32_t(record->renderMode);
        draw.vertexCount = ranges[r].vertexCount;
        draw.firstVertex = firstVertex;
        if (record->hasIndices)
        {
            draw.firstIndexByte = ranges[r].firstIndexOffset + uint32_t(record->indexByteOffset);
            draw.indexCount = ranges[r].indexCount;
            // Indices count from the chunk's first vertex: the device adds the base vertex.
            draw.baseVertex = int32_t(firstVertex);
        }
        vertexEnd = std::max(vertexEnd, firstVertex + ranges[r].vertexCount);
    }
    VertexStreamSource streams[4];
    int32_t streamCount = 0;
    streams[streamCount++] = VertexStreamSource{record->vertexBuffer, stride};
    if (!AppendDefaultVertexStreams(m_Device, streams, streamCount, 4, vertexEnd, shaderChannels, presentChannels))
        ErrorString("DynamicVBO: a draw needs more default streams than a draw holds; the missing channels are left unbound.");
    m_Device.DrawBuffers(record->hasIndices ? record->indexBuffer : nullptr, streams, streamCount, draws, int(rangeCount), declaration);
}

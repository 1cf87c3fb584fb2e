#include "Runtime/GfxDevice/vulkan/VKDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

#include <immintrin.h>
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int64_t kWriterHolds = -15;
}

VKDynamicVBO::VKDynamicVBO(VKUploadRing& ring, const uint64_t* fenceValue, VkBuffer defaultValues, uint64_t defaultValuesOffset, DrawFunction draw,
    void* drawContext)
    : m_Ring(ring), m_FenceValue(fenceValue), m_DefaultValues(defaultValues), m_DefaultValuesOffset(defaultValuesOffset), m_Draw(draw),
      m_DrawContext(drawContext), m_Blocks(kMemGfxDevice)
{
}

VKDynamicVBO::~VKDynamicVBO()
{
    for (Block* block : m_Blocks)
        TOVAN_DELETE(block, kMemGfxDevice);
}

void VKDynamicVBO::LockRead()
{
    for (;;)
    {
        int64_t seen = m_Lock.load(std::memory_order_relaxed);
        if (seen != kWriterHolds && m_Lock.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire))
            return;
        _mm_pause();
    }
}

void VKDynamicVBO::UnlockRead()
{
    m_Lock.fetch_sub(1, std::memory_order_release);
}

void VKDynamicVBO::LockWrite()
{
    for (;;)
    {
        int64_t idle = 0;
        if (m_Lock.compare_exchange_weak(idle, kWriterHolds, std::memory_order_acquire))
            return;
        _mm_pause();
    }
}

void VKDynamicVBO::UnlockWrite()
{
    m_Lock.store(0, std::memory_order_release);
}

void VKDynamicVBO::NewFrame(uint32_t frame)
{
    LockWrite();
    DynamicVBO::OnFrameBegin(frame);
    m_Count = 0;
    if (m_Blocks.empty())
        m_Blocks.push_back(TOVAN_NEW(Block, kMemGfxDevice)());
    UnlockWrite();
}

VKDynamicVBOChunkRecord* VKDynamicVBO::GetChunkRecord(int32_t chunkId, bool grow)
{
    if (chunkId < 0)
        return nullptr;
    const uint32_t index = uint32_t(chunkId);
    LockRead();
    if (index < m_Count || !grow)
    {
        VKDynamicVBOChunkRecord* record = index < m_Count ? &m_Blocks[index / kRecordsPerBlock]->records[index % kRecordsPerBlock] : nullptr;
        UnlockRead();
        return record;
    }
    UnlockRead();
    LockWrite();
    while (index >= m_Count)
    {
        if (m_Count == m_Blocks.size() * kRecordsPerBlock)
        {
            if (m_Blocks.size() == m_Blocks.capacity())
                m_Blocks.reserve(m_Blocks.capacity() == 0 ? 1 : m_Blocks.capacity() * 2);
            m_Blocks.push_back(TOVAN_NEW(Block, kMemGfxDevice)());
        }
        m_Blocks[m_Count / kRecordsPerBlock]->records[m_Count % kRecordsPerBlock] = VKDynamicVBOChunkRecord();
        ++m_Count;
    }
    VKDynamicVBOChunkRecord* record = &m_Blocks[index / kRecordsPerBlock]->records[index % kRecordsPerBlock];
    UnlockWrite();
    return record;
}

uint8_t* VKDynamicVBO::AllocateMemory(uint32_t size, int32_t chunkId, bool indices)
{
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunkId, true);
    if (record == nullptr)
        return nullptr;
    const VKRingAllocation allocation = m_Ring.AllocateNoCommandBuffer(size, m_FenceValue != nullptr ? *m_FenceValue : 0);
    VKDynamicVBOMemory& memory = indices ? record->indices : record->vertices;
    memory = VKDynamicVBOMemory{static_cast<uint8_t*>(allocation.pointer), allocation.buffer, allocation.offset, size};
    if (indices)
        record->hasIndices = allocation.pointer != nullptr;
    return memory.pointer;
}

bool VKDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk)
{
    // Draws divide by the stride.
    if (vertexStride == 0 || maxVertices == 0)
        return false;
    InitChunkHandle(chunk);
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk.chunkId, true);
    if (record == nullptr)
        return false;
    *record = VKDynamicVBOChunkRecord();
    record->stride = vertexStride;
    record->mode = int32_t(mode);
    chunk.vertexStride = vertexStride;
    chunk.renderMode = mode;
    chunk.vertices = AllocateVertexMemory(vertexStride * maxVertices, chunk.chunkId);
    if (maxIndices != 0)
        chunk.indices = reinterpret_cast<uint16_t*>(AllocateIndexMemory(maxIndices * 2, chunk.chunkId));
    return chunk.vertices != nullptr && (maxIndices == 0 || chunk.indices != nullptr);
}

void VKDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk.chunkId, false);
    if (record == nullptr)
        return;
    record->vertexCount = vertexCount;
    record->indexCount = indexCount;
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
}

VKDynamicVBODraw VKDynamicVBO::MakeDraw(const VKDynamicVBOChunkRecord& record, uint32_t channelMask, const VKVertexDeclaration* declaration,
    const DynamicVBODrawRange* ranges, uint32_t rangeCount)
{
    VKDynamicVBODraw draw;
    draw.indexBuffer = record.hasIndices ? record.indices.buffer : VK_NULL_HANDLE;
    draw.indexOffset = record.indices.offset;
    draw.buffers[0] = record.vertices.buffer;
    draw.offsets[0] = record.vertices.offset;
    draw.strides[0] = record.stride;
    draw.bindingCount = 1;
    const uint32_t present = declaration != nullptr ? declaration->channelMask : 0;
    if ((channelMask & ~present) != 0)
    {
        draw.buffers[1] = m_DefaultValues;
        draw.offsets[1] = m_DefaultValuesOffset;
        draw.bindingCount = 2;
    }
    draw.ranges = ranges;
    draw.rangeCount = rangeCount;
    draw.topology = uint32_t(record.mode);
    draw.declaration = declaration;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        const uint32_t stride = ranges[i].stride != 0 ? ranges[i].stride : record.stride;
        const uint32_t end = (ranges[i].firstVertexOffset + ranges[i].vertexCount * stride + stride - 1) / stride;
        if (end > draw.vertexCountMax)
            draw.vertexCountMax = end;
    }
    return draw;
}

void VKDynamicVBO::DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t, void* vertexDeclaration)
{
    if (m_GeometryJobDevice != nullptr)
        m_GeometryJobDevice->FinishGeometryBatchOfChunk(chunk);
    const VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk.chunkId, false);
    if (record == nullptr || record->stride == 0 || record->vertices.pointer == nullptr || m_Draw == nullptr)
        return;
    DynamicVBODrawRange whole = {record->stride, 0, record->vertexCount, 0, record->indexCount};
    m_Draw(m_DrawContext, MakeDraw(*record, channelMask, static_cast<const VKVertexDeclaration*>(vertexDeclaration), &whole, 1));
}

void VKDynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
    uint32_t partCount)
{
    if (m_GeometryJobDevice != nullptr)
        m_GeometryJobDevice->FinishGeometryBatchOfChunk(chunk);
    const VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk.chunkId, false);
    if (record == nullptr || record->stride == 0 || record->vertices.pointer == nullptr || m_Draw == nullptr || partCount == 0)
        return;
    m_Draw(m_DrawContext, MakeDraw(*record, channelMask, static_cast<const VKVertexDeclaration*>(vertexDeclaration), parts, partCount));
}

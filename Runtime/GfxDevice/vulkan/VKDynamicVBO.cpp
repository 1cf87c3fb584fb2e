/*
 * Hands out upload ring memory for dynamic vertex and index chunks, remembers in per-frame tables
 * where each chunk landed, and turns that record into a draw for a callback. A chunk goes through
 * GetChunk, is filled by the caller, has its final counts stored by ReleaseChunk, and is then
 * drawn whole or in parts. NewFrame empties the tables that the new frame will fill. A spinning
 * reader-writer lock guards the tables' layout but not the contents of a record, so one chunk must
 * not be written by two threads at once.
 */
#include "Runtime/GfxDevice/vulkan/VKDynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

#include <cerrno>
#include <cstring>
#include <immintrin.h>
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/FailureReport.h"

namespace
{
// Readers only count up from zero, so a negative value can't be mistaken for a number of readers.
const int64_t kWriterHolds = -15;

void ReportSemaphoreFailure(const char* verb)
{
    // Saved first, because the calls that follow may change errno.
    const int error = errno;
    LOW_LEVEL_ERROR("Failed to %s a semaphore (%s)\n", verb, strerror(error));
}

VKDynamicVBOSemaphore s_UnitSemaphore;
}

VKDynamicVBOSemaphore::VKDynamicVBOSemaphore(OpenFunction open, DestroyFunction destroy) : m_Destroy(destroy)
{
    if (open == nullptr || open(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open");
    else
        m_Open = true;
}

VKDynamicVBOSemaphore::~VKDynamicVBOSemaphore()
{
    // A semaphore that never opened has nothing to destroy.
    if (m_Open && (m_Destroy == nullptr || m_Destroy(&m_Semaphore) != 0))
        ReportSemaphoreFailure("destroy");
    m_Open = false;
}

VKDynamicVBO::VKDynamicVBO(VKUploadRing& ring, const uint64_t* fenceValue, VkBuffer defaultValues, uint64_t defaultValuesOffset, DrawFunction draw,
    void* drawContext)
    : m_Ring(ring), m_FenceValue(fenceValue), m_DefaultValues(defaultValues), m_DefaultValuesOffset(defaultValuesOffset), m_Draw(draw),
      m_DrawContext(drawContext)
{
}

VKDynamicVBO::~VKDynamicVBO()
{
    // No lock is taken, so no other thread may still be using the tables or a record pointer taken
    // from them.
    for (ChunkTable& table : m_Tables)
    {
        for (Block* block : table.blocks)
            TOVAN_DELETE(block, kMemGfxDevice);
        table.blocks.clear();
        table.count = 0;
    }
}

// Adds one to the reader count unless a writer holds the lock. The exchange fails if the count
// changed since the load, or spuriously, and the loop then loads it afresh.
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
        // Reset on every pass, because a failed exchange overwrites it with the value it found.
        // The writer gets in only at exactly zero, so a thread that still holds a read lock would
        // spin here forever.
        int64_t idle = 0;
        if (m_Lock.compare_exchange_weak(idle, kWriterHolds, std::memory_order_acquire))
            return;
        _mm_pause();
    }
}

void VKDynamicVBO::UnlockWrite()
{
    // A plain store is enough, since nobody else can change the value while the writer holds it.
    m_Lock.store(0, std::memory_order_release);
}

void VKDynamicVBO::StartTable(ChunkTable& table)
{
    // Only the count drops. The blocks stay allocated for reuse, and old records can't be looked
    // up until GetChunkRecord grows over them and resets them.
    table.count = 0;
    if (table.blocks.empty())
        table.blocks.push_back(TOVAN_NEW(Block, kMemGfxDevice)());
}

// The parity tables let records outlive one frame change: those of frame 6 sit in table 0, survive
// NewFrame(7), which empties table 1, and go at NewFrame(8).
void VKDynamicVBO::NewFrame(uint32_t frame)
{
    LockWrite();
    DynamicVBO::OnFrameBegin(frame);
    // The main thread's chunks of the other parity belong to the frame it is already filling.
    StartTable(m_Tables[frame & 1]);
    StartTable(m_Tables[kCurrentFrameTable]);
    UnlockWrite();
}

// Finds the record of a chunk, under the read lock if it already exists. With grow set, a missing
// record is added under the write lock; otherwise the result is null, as it is for a negative id.
VKDynamicVBOChunkRecord* VKDynamicVBO::GetChunkRecord(const DynamicVBOChunk& chunk, bool grow)
{
    if (chunk.chunkId < 0)
        return nullptr;
    const uint32_t index = uint32_t(chunk.chunkId);
    ChunkTable& table = TableOf(chunk.frameStamp);
    LockRead();
    if (index < table.count || !grow)
    {
        // With blocks of 64 records, for example, index 130 would be record 2 of block 2.
        VKDynamicVBOChunkRecord* record = index < table.count ? &table.blocks[index / kRecordsPerBlock]->records[index % kRecordsPerBlock] : nullptr;
        UnlockRead();
        return record;
    }
    // The lock can't be upgraded in place, so it is dropped first. Another thread may grow the
    // table in between, which is why the loop below tests the count again and may do nothing.
    UnlockRead();
    LockWrite();
    while (index >= table.count)
    {
        // Blocks kept from earlier frames are used up before a new one is allocated.
        if (table.count == table.blocks.size() * kRecordsPerBlock)
        {
            if (table.blocks.size() == table.blocks.capacity())
                table.blocks.reserve(table.blocks.capacity() == 0 ? 1 : table.blocks.capacity() * 2);
            table.blocks.push_back(TOVAN_NEW(Block, kMemGfxDevice)());
        }
        // Every index up to the wanted one is reset: with a count of 3 and index 5, records 3, 4
        // and 5 are cleared and the count becomes 6.
        table.blocks[table.count / kRecordsPerBlock]->records[table.count % kRecordsPerBlock] = VKDynamicVBOChunkRecord();
        ++table.count;
    }
    // The pointer stays valid after unlocking, because growing the vector moves the block pointers
    // and not the blocks themselves.
    VKDynamicVBOChunkRecord* record = &table.blocks[index / kRecordsPerBlock]->records[index % kRecordsPerBlock];
    UnlockWrite();
    return record;
}

uint8_t* VKDynamicVBO::AllocateMemory(uint32_t size, const DynamicVBOChunk& chunk, bool indices)
{
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk, true);
    if (record == nullptr)
        return nullptr;
    const VKRingAllocation allocation = m_Ring.AllocateNoCommandBuffer(size, m_FenceValue != nullptr ? *m_FenceValue : 0);
    VKDynamicVBOMemory& memory = indices ? record->indices : record->vertices;
    memory = VKDynamicVBOMemory{static_cast<uint8_t*>(allocation.pointer), allocation.buffer, allocation.offset, size};
    // A failed index allocation leaves this false, so MakeDraw binds no index buffer.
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
    // The record may be left over from an earlier use of the same id, so it is cleared before
    // anything is stored in it.
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk, true);
    if (record == nullptr)
        return false;
    *record = VKDynamicVBOChunkRecord();
    record->stride = vertexStride;
    record->mode = int32_t(mode);
    chunk.vertexStride = vertexStride;
    chunk.renderMode = mode;
    chunk.vertices = AllocateVertexMemory(vertexStride * maxVertices, chunk);
    // Indices are 16 bits wide, hence two bytes each: 300 indices take 600 bytes.
    if (maxIndices != 0)
        chunk.indices = reinterpret_cast<uint16_t*>(AllocateIndexMemory(maxIndices * 2, chunk));
    return chunk.vertices != nullptr && (maxIndices == 0 || chunk.indices != nullptr);
}

void VKDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return;
    // DrawChunk draws exactly these counts, which may be lower than the maximums reserved in
    // GetChunk.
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
    draw.indices = record.hasIndices ? reinterpret_cast<const uint16_t*>(record.indices.pointer) : nullptr;
    draw.indexBytes = record.hasIndices ? record.indices.size : 0;
    draw.buffers[0] = record.vertices.buffer;
    draw.offsets[0] = record.vertices.offset;
    draw.strides[0] = record.stride;
    draw.bindingCount = 1;
    const uint32_t present = declaration != nullptr ? declaration->channelMask : 0;
    // True if the draw wants a channel the declaration lacks: mask 0111 against 0011 leaves 0100,
    // so the default values are bound as a second buffer. Without a declaration, any requested
    // channel does this.
    if ((channelMask & ~present) != 0)
    {
        draw.buffers[1] = m_DefaultValues;
        draw.offsets[1] = m_DefaultValuesOffset;
        draw.bindingCount = 2;
    }
    // The ranges are borrowed, not copied. DrawChunk passes a local variable, so the callback must
    // not keep the pointer after it returns.
    draw.ranges = ranges;
    draw.rangeCount = rangeCount;
    draw.topology = uint32_t(record.mode);
    draw.declaration = declaration;
    for (uint32_t i = 0; i < rangeCount; ++i)
    {
        const uint32_t stride = ranges[i].stride != 0 ? ranges[i].stride : record.stride;
        // One past the last vertex the range touches, rounded up. With stride 16, offset 32 and 10
        // vertices this is (32 + 160 + 15) / 16 = 12; offset 40 gives 13. The largest end over the
        // ranges is kept.
        const uint32_t end = (ranges[i].firstVertexOffset + ranges[i].vertexCount * stride + stride - 1) / stride;
        if (end > draw.vertexCountMax)
            draw.vertexCountMax = end;
    }
    return draw;
}

void VKDynamicVBO::FinishGeometryBatchOfChunk(const DynamicVBOChunk& chunk)
{
    // Inside a graphics job the open geometry batch a chunk may belong to is the worker device's
    // own: the main device's batch was finished before the jobs began, and ending it from a job
    // would race with the other jobs drawing its chunk.
    GfxDevice* worker = GetGraphicsJobWorkerDevice();
    GfxDevice* recording = worker != nullptr ? worker : m_GeometryJobDevice;
    if (recording != nullptr)
        recording->FinishGeometryBatchOfChunk(chunk);
}

void VKDynamicVBO::DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t, void* vertexDeclaration)
{
    FinishGeometryBatchOfChunk(chunk);
    // Looked up without growing, so a chunk whose table has since been emptied yields null and the
    // draw is skipped.
    const VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || record->stride == 0 || record->vertices.pointer == nullptr || m_Draw == nullptr)
        return;
    DynamicVBODrawRange whole = {record->stride, 0, record->vertexCount, 0, record->indexCount};
    m_Draw(m_DrawContext, MakeDraw(*record, channelMask, static_cast<const VKVertexDeclaration*>(vertexDeclaration), &whole, 1));
}

void VKDynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
    uint32_t partCount)
{
    FinishGeometryBatchOfChunk(chunk);
    const VKDynamicVBOChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || record->stride == 0 || record->vertices.pointer == nullptr || m_Draw == nullptr || partCount == 0)
        return;
    m_Draw(m_DrawContext, MakeDraw(*record, channelMask, static_cast<const VKVertexDeclaration*>(vertexDeclaration), parts, partCount));
}

#pragma once
// The device's buffer for geometry the CPU writes each frame (UI, sprites, lines, particles):
// chunk handles come from the shared base, the memory behind each chunk from the per-frame
// upload ring, and a chunk is drawn at once with default values bound for channels the program
// reads and the chunk lacks (one stride-0, per-instance binding after the chunk's own).
//
// Chunk records live in blocks of 64, never freed during play and reused from the first record
// each frame. A handle numbered from the counter NewFrame restarts (the render thread's) finds
// its record in the current frame's table; one numbered from the main thread's counter, which
// runs a frame ahead, in the table of its frame stamp's parity, which NewFrame of a frame of the
// same parity empties. Threads: records are looked up from any thread filling geometry while the render
// thread draws, under a spinning reader-writer word: readers add 1, a writer swaps 0 for -15;
// NewFrame takes the write side between frames.
#include <atomic>
#include <cstdint>
#include <semaphore.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"

class GfxDevice;
class VKUploadRing;
struct VKVertexDeclaration;

struct VKDynamicVBOMemory
{
    uint8_t* pointer = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct VKDynamicVBOChunkRecord
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t mode = -1;
    VKDynamicVBOMemory vertices;
    VKDynamicVBOMemory indices;
};

// One draw the device core records: the chunk's buffers, its default-value binding, the ranges.
struct VKDynamicVBODraw
{
    VkBuffer indexBuffer = VK_NULL_HANDLE;   // null without indices
    uint64_t indexOffset = 0;
    const uint16_t* indices = nullptr;   // the mapped indices at indexOffset: quads' are turned into triangles
    uint64_t indexBytes = 0;   // how many bytes `indices` holds
    VkBuffer buffers[2] = {};
    uint64_t offsets[2] = {};
    uint32_t strides[2] = {};
    uint32_t bindingCount = 0;
    const DynamicVBODrawRange* ranges = nullptr;
    uint32_t rangeCount = 0;
    uint32_t topology = 0;   // the chunk's render mode, a key topology code
    uint32_t vertexCountMax = 0;   // the largest vertex end over the ranges
    const VKVertexDeclaration* declaration = nullptr;   // the caller's, for the pipeline
};

// The stamp bit of handles numbered from the counter the frame reset restarts.
const uint32_t kVKDynamicVBOFrameIndexedStamp = 0x80000000u;

// The unit's semaphore, opened when the program starts and destroyed at exit; each failure is
// logged as "Failed to open a semaphore (reason)" or "Failed to destroy a semaphore (reason)".
// The POSIX calls are parameters so that their failures can be exercised.
class VKDynamicVBOSemaphore
{
public:
    typedef int (*OpenFunction)(sem_t* semaphore, int shared, unsigned int value);
    typedef int (*DestroyFunction)(sem_t* semaphore);
    explicit VKDynamicVBOSemaphore(OpenFunction open = &sem_init, DestroyFunction destroy = &sem_destroy);
    ~VKDynamicVBOSemaphore();
    VKDynamicVBOSemaphore(const VKDynamicVBOSemaphore&) = delete;
    VKDynamicVBOSemaphore& operator=(const VKDynamicVBOSemaphore&) = delete;
    bool IsOpen() const { return m_Open; }

private:
    sem_t m_Semaphore;
    DestroyFunction m_Destroy;
    bool m_Open = false;
};

class VKDynamicVBO : public DynamicVBO
{
public:
    typedef void (*DrawFunction)(void* context, const VKDynamicVBODraw& draw);
    // The ring gives the per-frame memory (vertex and index usage), fenceValue the frame's
    // fence; defaultValues holds kVKDefaultVertexValues.
    VKDynamicVBO(VKUploadRing& ring, const uint64_t* fenceValue, VkBuffer defaultValues, uint64_t defaultValuesOffset, DrawFunction draw,
        void* drawContext);
    ~VKDynamicVBO() override;

    // A stride of 0 or no vertices is refused.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override;
    void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
        uint32_t partCount) override;
    void OnFrameBegin(uint32_t frame) override { NewFrame(frame); }
    // The device whose open geometry batch a chunk may belong to: its jobs are finished and the
    // chunk released before the chunk is drawn. Null: chunks are drawn as they are. Inside a
    // graphics job the job's worker device takes its place.
    void SetGeometryJobDevice(GfxDevice* device) { m_GeometryJobDevice = device; }

    // Chunk numbering starts again; the current frame's records and those of the frame's parity
    // are reused from the first.
    void NewFrame(uint32_t frame);
    // The record of a chunk handle; with grow, records up to its id are made. Null for an id
    // beyond its table's records without grow, or a negative id.
    VKDynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunk& chunk, bool grow);
    uint8_t* AllocateVertexMemory(uint32_t size, const DynamicVBOChunk& chunk) { return AllocateMemory(size, chunk, false); }
    uint8_t* AllocateIndexMemory(uint32_t size, const DynamicVBOChunk& chunk) { return AllocateMemory(size, chunk, true); }

    // For tests: the table a handle of this stamp uses.
    uint32_t GetRecordCount(uint32_t frameStamp) const { return TableOf(frameStamp).count; }
    size_t GetBlockCount(uint32_t frameStamp) const { return TableOf(frameStamp).blocks.size(); }

private:
    GfxDevice* m_GeometryJobDevice = nullptr;
    static const uint32_t kRecordsPerBlock = 64;
    struct Block
    {
        VKDynamicVBOChunkRecord records[kRecordsPerBlock];
    };
    struct ChunkTable
    {
        dynamic_array<Block*> blocks{kMemGfxDevice};
        uint32_t count = 0;
    };
    // The two parity tables, then the current frame's.
    static const uint32_t kCurrentFrameTable = 2;
    ChunkTable& TableOf(uint32_t frameStamp) { return m_Tables[TableIndex(frameStamp)]; }
    const ChunkTable& TableOf(uint32_t frameStamp) const { return m_Tables[TableIndex(frameStamp)]; }
    static uint32_t TableIndex(uint32_t frameStamp) { return (frameStamp & kVKDynamicVBOFrameIndexedStamp) != 0 ? kCurrentFrameTable : frameStamp & 1; }
    // Empties the table, keeping at least one block.
    static void StartTable(ChunkTable& table);
    // Per-frame ring memory for the chunk's vertices or indices, kept in its record.
    uint8_t* AllocateMemory(uint32_t size, const DynamicVBOChunk& chunk, bool indices);
    // Ends the recording device's open geometry batch when the chunk is its chunk.
    void FinishGeometryBatchOfChunk(const DynamicVBOChunk& chunk);
    void LockRead();
    void UnlockRead();
    void LockWrite();
    void UnlockWrite();
    VKDynamicVBODraw MakeDraw(const VKDynamicVBOChunkRecord& record, uint32_t channelMask, const VKVertexDeclaration* declaration,
        const DynamicVBODrawRange* ranges, uint32_t rangeCount);

    VKUploadRing& m_Ring;
    const uint64_t* m_FenceValue;
    VkBuffer m_DefaultValues;
    uint64_t m_DefaultValuesOffset;
    DrawFunction m_Draw;
    void* m_DrawContext;
    ChunkTable m_Tables[3];
    std::atomic<int64_t> m_Lock{0};
};

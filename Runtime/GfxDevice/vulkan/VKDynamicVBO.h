#pragma once
// The device's buffer for geometry the CPU writes each frame (UI, sprites, lines, particles):
// chunk handles come from the shared base, the memory behind each chunk from the per-frame
// upload ring, and a chunk is drawn at once with default values bound for channels the program
// reads and the chunk lacks (one stride-0, per-instance binding after the chunk's own).
//
// Chunk records live in blocks of 64, never freed during play and reused from the first record
// each frame. Threads: records are looked up from any thread filling geometry while the render
// thread draws, under a spinning reader-writer word: readers add 1, a writer swaps 0 for -15;
// NewFrame takes the write side between frames.
#include <atomic>
#include <cstdint>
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
    // chunk released before the chunk is drawn. Null: chunks are drawn as they are.
    void SetGeometryJobDevice(GfxDevice* device) { m_GeometryJobDevice = device; }

    // Chunk numbering starts again and the records are reused from the first.
    void NewFrame(uint32_t frame);
    // The record of a chunk id; with grow, records up to it are made. Null for an id beyond the
    // records without grow, or a negative id.
    VKDynamicVBOChunkRecord* GetChunkRecord(int32_t chunkId, bool grow);
    uint8_t* AllocateVertexMemory(uint32_t size, int32_t chunkId) { return AllocateMemory(size, chunkId, false); }
    uint8_t* AllocateIndexMemory(uint32_t size, int32_t chunkId) { return AllocateMemory(size, chunkId, true); }

    // For tests.
    uint32_t GetRecordCount() const { return m_Count; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    GfxDevice* m_GeometryJobDevice = nullptr;
    static const uint32_t kRecordsPerBlock = 64;
    struct Block
    {
        VKDynamicVBOChunkRecord records[kRecordsPerBlock];
    };
    // Per-frame ring memory for the chunk's vertices or indices, kept in its record.
    uint8_t* AllocateMemory(uint32_t size, int32_t chunkId, bool indices);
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
    dynamic_array<Block*> m_Blocks;
    uint32_t m_Count = 0;
    std::atomic<int64_t> m_Lock{0};
};

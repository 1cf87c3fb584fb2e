#pragma once
// The dynamic vertex buffer on top of the device's ordinary buffers. Mode 1 gives every chunk a
// buffer of exactly its size, reused by position in later frames; mode 2 packs chunks into large
// buffers (at least the minimum sizes, grown by powers of two): a new frame goes on behind the
// last one while the first buffer has room for as much again, else it starts over at the start
// of the lists.
// Chunk records are kept per frame parity (and one set for render-thread chunks) so the previous
// frame's chunks stay drawable while the next frame is filled. Quads are drawn as triangles:
// the caller writes quad indices into scratch memory that release converts; quads without
// indices all draw through one index buffer written once, since their triangles' indices only
// depend on the quad's place in the chunk.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Threads/Mutex.h"

class GfxBuffer;
class GfxDevice;
struct VertexDeclaration;

// One chunk of one frame.
struct DynamicVBOChunkRecord
{
    bool hasIndices;
    int32_t stride;
    // The maxima while the chunk is open, the counts written after release.
    int32_t vertexCount;
    int32_t indexCount;
    int32_t maxVertices;
    int32_t maxIndices;
    int32_t renderMode;  // -1 until opened
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    int32_t vertexByteOffset;
    int32_t indexByteOffset;
};

class DeviceBufferDynamicVBO : public DynamicVBO
{
public:
    enum BufferMode : int32_t
    {
        kBufferPerChunk = 1,
        kPackedBuffers = 2,
    };

    // With hostMemory the chunks are written to memory of the buffer's own instead of mapped
    // device memory: the null device's buffers hold nothing.
    DeviceBufferDynamicVBO(GfxDevice& device, BufferMode mode, uint32_t minVertexBufferBytes, uint32_t minIndexBufferBytes, bool hostMemory = false);
    ~DeviceBufferDynamicVBO() override;

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override;
    // Counts above the chunk's maxima are clamped to them with an error.
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override;
    void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                        uint32_t partCount) override;
    bool IsChunkInUse() const override { return m_ChunkInUse; }
    void OnFrameBegin(uint32_t frame) override;

    // Draws ranges of a released chunk (all of it without ranges); channels the shader reads and
    // the chunk lacks come from the device's default buffers.
    void DrawChunkRanges(const DynamicVBOChunk& chunk, uint32_t shaderChannels, uint32_t presentChannels, VertexDeclaration* declaration,
                         const DynamicVBODrawRange* ranges, uint32_t rangeCount);
    // The chunk's record, or null for a handle this buffer never opened.
    const DynamicVBOChunkRecord* FindChunkRecord(const DynamicVBOChunk& chunk) const;
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }

private:
    struct RecordSet;
    DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunk& chunk, bool create);
    // Mapped memory for the open chunk, or null.
    void* AllocateChunkMemory(DynamicVBOChunkRecord& record, uint32_t bytes, bool indices);
    GfxBuffer* GetBuffer(dynamic_array<GfxBuffer*>& list, int32_t number, uint32_t size, bool indices);
    void* MapBuffer(int32_t number, size_t offset, size_t size, bool indices);
    void UnmapBuffer(GfxBuffer* buffer, size_t bytesWritten);
    void FinishChunk(DynamicVBOChunkRecord& record, uint32_t vertexCount, uint32_t indexCount);
    void ConvertQuadsToTriangles(DynamicVBOChunkRecord& record);
    // The shared index buffer of unindexed quads, holding at least this many; null when it cannot
    // be made.
    GfxBuffer* GetQuadIndexBuffer(uint32_t quads);
    // Where a new frame's chunks of one list begin.
    void BeginFramePosition(const dynamic_array<GfxBuffer*>& list, int32_t& number, int32_t& offset, int32_t& frameStart, uint32_t& largestRequest);

    GfxDevice& m_Device;
    BufferMode m_Mode;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    // Host blocks, one per buffer of the lists, when the device maps nothing.
    dynamic_array<uint8_t*> m_VertexMemory;
    dynamic_array<uint8_t*> m_IndexMemory;
    bool m_HostMemory;
    int32_t m_VertexByteOffset = 0;
    int32_t m_IndexByteOffset = 0;
    int32_t m_VertexBufferNumber = -1;
    int32_t m_IndexBufferNumber = -1;
    // The offsets in the first buffer at which the current frame began.
    int32_t m_VertexFrameStart = 0;
    int32_t m_IndexFrameStart = 0;
    // The most bytes one chunk of the current frame asked of each list.
    uint32_t m_VertexLargestRequest = 0;
    uint32_t m_IndexLargestRequest = 0;
    uint32_t m_MinVertexBufferBytes;
    uint32_t m_MinIndexBufferBytes;
    dynamic_array<uint16_t> m_QuadIndices;
    GfxBuffer* m_QuadIndexBuffer = nullptr;
    uint32_t m_QuadIndexBufferQuads = 0;
    // Shared quad buffers a larger one replaced: chunks of the last frame may still draw from
    // them, so they live as long as this buffer (a few at most, the size doubling each time).
    dynamic_array<GfxBuffer*> m_OutgrownQuadIndexBuffers;
    bool m_ChunkInUse = false;
    bool m_LastGetSucceeded = false;
    // Main-thread chunks by frame parity, then render-thread chunks.
    RecordSet* m_RecordSets[3];
    Mutex m_GrowthMutex;
    // A frame that opens more chunks than the records hold is told so once, not per refusal.
    std::atomic<bool> m_RefusalLogged{false};
};

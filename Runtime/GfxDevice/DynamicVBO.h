#pragma once
// The graphics device's shared buffer for geometry written by the CPU each frame: a caller asks
// for a chunk of vertices (and indices), writes them, releases the chunk with the counts it
// wrote and draws it. Devices implement the interface; GetDynamicVBO reaches the current one.
#include <cstddef>
#include <cstdint>

enum DynamicVBORenderMode : int32_t
{
    kDynamicVBOTriangles = 0,
    kDynamicVBOTriangleStrip = 1,
    kDynamicVBOQuads = 2,
    kDynamicVBOLines = 3,
    kDynamicVBOLineStrip = 4,
    kDynamicVBOPoints = 5,
};

struct DynamicVBOChunk
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    DynamicVBORenderMode renderMode = kDynamicVBOTriangles;
};

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    // Writable room for up to maxVertices of the stride and maxIndices indices; false when none
    // can be handed out (the caller then draws nothing).
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) = 0;
    // Commits what was written for drawing.
    virtual void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    // Draws the committed chunk with the device's current state.
    virtual void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) = 0;
    // Whether a chunk was handed out and not yet released.
    virtual bool IsChunkInUse() const { return false; }
    // Once per frame: the buffer may recycle what earlier frames drew.
    virtual void OnFrameBegin(uint32_t frame) { (void)frame; }
};

// The CPU-side buffer: chunks live in ordinary memory and drawing them does nothing. The null
// device uses it, and so does every device until the GPU-backed buffer exists.
class CpuDynamicVBO : public DynamicVBO
{
public:
    CpuDynamicVBO() = default;
    ~CpuDynamicVBO() override;
    CpuDynamicVBO(const CpuDynamicVBO&) = delete;
    CpuDynamicVBO& operator=(const CpuDynamicVBO&) = delete;

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override;
    bool IsChunkInUse() const override { return m_ChunkInUse; }

private:
    void* m_Vertices = nullptr;
    size_t m_VertexCapacity = 0;
    uint16_t* m_Indices = nullptr;
    size_t m_IndexCapacity = 0;
    bool m_ChunkInUse = false;
};

// The engine's standard vertex format as the mesh layer describes it; null hooks: layout 0 and
// no declaration.
struct StandardVertexFormatHooks
{
    uint32_t (*channelLayout)();
    void* (*vertexDeclaration)(uint32_t channelMask);
};

StandardVertexFormatHooks& GetStandardVertexFormatHooks();

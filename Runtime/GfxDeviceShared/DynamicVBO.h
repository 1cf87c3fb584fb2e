#pragma once
// The graphics device's shared buffer for geometry written by the CPU each frame: a caller asks
// for a chunk of vertices (and indices), writes them, releases the chunk with the counts it
// wrote and draws it any number of times within the same frame. Chunks live for one frame: a
// handle carries the frame it was opened in, and a handle kept into a later frame is given a new
// chunk. Devices implement the interface; GetDynamicVBO reaches the current one.
//
// Frame counters are process-wide, one set for the main thread and one for the render thread: a
// buffer made on another thread than the main one counts with the render-thread set.
#include <atomic>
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

// The caller's handle of one chunk.
struct DynamicVBOChunk
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    DynamicVBORenderMode renderMode = kDynamicVBOTriangles;
    // -1 until the chunk is opened.
    int32_t chunkId = -1;
    // Bits 0-30 the frame the chunk was opened in, bit 31 set for the render-thread counters.
    uint32_t frameStamp = 0;
};

// One draw of part of a chunk; offsets are in bytes from the chunk's first vertex and index.
struct DynamicVBODrawRange
{
    uint32_t stride;
    uint32_t firstVertexOffset;
    uint32_t vertexCount;
    uint32_t firstIndexOffset;
    uint32_t indexCount;
};

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Writable room for up to maxVertices of the stride and maxIndices indices; false when none
    // can be handed out (the caller then draws nothing).
    virtual bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) = 0;
    // Commits what was written for drawing.
    virtual void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) = 0;
    // Draws the committed chunk with the device's current state; the third word is the caller's
    // draw stride or layout word and is not needed by every implementation.
    virtual void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) = 0;
    // Draws parts of the committed chunk in one call, every part with the first part's stride.
    // Buffers that cannot draw parts draw the whole chunk once.
    virtual void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                                uint32_t partCount);
    // Whether a chunk was handed out and not yet released.
    virtual bool IsChunkInUse() const { return false; }
    // At each frame start on the device's thread, with the main-thread frame number from before
    // the main thread's increment: chunk ids start again and earlier frames' memory is reused.
    virtual void OnFrameBegin(uint32_t frame);

    // Main thread, once per presented frame: the previous main-thread frame number.
    static uint32_t BeginMainThreadFrame();
    // The handle belongs to the current frame of its counter set.
    bool IsChunkValid(const DynamicVBOChunk& chunk) const;
    // A new chunk id of the current frame; both pointers cleared.
    void InitChunkHandle(DynamicVBOChunk& chunk) const;
    bool IsRenderThreadOwned() const { return m_RenderThreadOwned; }

private:
    bool m_RenderThreadOwned;
};

// The mesh layer's vertex formats for draws of the layers below it: the device declaration of the
// one-stream format of `formatChannels` (each channel in its default format, interleaved in
// channel order) for a program that reads `requestedChannels`. The null hook answers no
// declaration, with which a chunk draws nothing.
struct StandardVertexFormatHooks
{
    void* (*vertexDeclaration)(uint32_t formatChannels, uint32_t requestedChannels);
};

StandardVertexFormatHooks& GetStandardVertexFormatHooks();

#pragma once
// The device client's dynamic vertex buffer: while the client serializes, a chunk is collected in
// reusable staging arrays and sent to the worker with one command when it is released; the worker
// copies it into the real device's dynamic buffer. Otherwise every call goes to the real one.
// Geometry-job batches get their chunk from the real buffer itself (the worker schedules them on
// the real device); a draw of such a chunk is sent with its handle and drawn from the real buffer.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Threads/ThreadId.h"

class GfxDeviceClientBase;

class ClientDynamicVBO : public DynamicVBO
{
public:
    explicit ClientDynamicVBO(GfxDeviceClientBase& client);

    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration) override;
    void DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange* parts,
                        uint32_t partCount) override;
    bool IsChunkInUse() const override { return m_ChunkInUse; }

private:
    DynamicVBO& RealVBO();
    void WriteDraw(uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration, const DynamicVBODrawRange* parts, uint32_t partCount);
    // A chunk that this buffer staged, as opposed to one the real device's buffer handed out.
    bool IsStagedChunk(const DynamicVBOChunk& chunk) const { return chunk.chunkId == m_StagedChunkId && chunk.frameStamp == m_StagedFrameStamp; }
    void WriteDeviceChunkDraw(const DynamicVBOChunk& chunk, uint32_t channelMask, uint32_t channelLayout, void* vertexDeclaration,
                              const DynamicVBODrawRange* parts, uint32_t partCount);

    GfxDeviceClientBase& m_Client;
    dynamic_array<uint8_t> m_VertexStaging;
    dynamic_array<uint16_t> m_IndexStaging;
    uint32_t m_VerticesWritten = 0;
    uint32_t m_IndicesWritten = 0;
    uint32_t m_VertexStride = 0;
    DynamicVBORenderMode m_RenderMode = kDynamicVBOTriangles;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    int32_t m_StagedChunkId = -1;
    uint32_t m_StagedFrameStamp = 0;
    bool m_LastChunkResult = false;
    bool m_ChunkInUse = false;
    ThreadID m_OwnerThread;
};

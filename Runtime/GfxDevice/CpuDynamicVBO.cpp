/*
 * Keeps one vertex block and one index block that grow on demand and are reused by every chunk. A
 * chunk's pointers hold only until the next GetChunk, which hands out the same memory again or may
 * move it while growing.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Grows a block to hold at least bytes; false when the size is absurd (the chunk is refused).
bool Reserve(void*& block, size_t& capacity, size_t bytes)
{
    if (bytes <= capacity)
        return true;
    const size_t kMaxChunkBytes = size_t(1) << 31;
    if (bytes > kMaxChunkBytes)
        return false;
    // Held in a local so that a null result does not overwrite the block pointer.
    void* grown = TOVAN_REALLOC(kMemGfxDevice, block, bytes);
    if (grown == nullptr)
        return false;
    block = grown;
    capacity = bytes;
    return true;
}
}

CpuDynamicVBO::~CpuDynamicVBO()
{
    TOVAN_FREE(kMemGfxDevice, m_Vertices);
    TOVAN_FREE(kMemGfxDevice, m_Indices);
}

bool CpuDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode, DynamicVBOChunk& chunk)
{
    // Reserve takes a void*&, which a uint16_t* cannot bind to, so the pointer goes through a
    // local and is stored back afterwards.
    void* indices = m_Indices;
    if (!Reserve(m_Vertices, m_VertexCapacity, size_t(vertexStride) * maxVertices) ||
        !Reserve(indices, m_IndexCapacity, size_t(maxIndices) * sizeof(uint16_t)))
    {
        m_Indices = static_cast<uint16_t*>(indices);
        return false;
    }
    m_Indices = static_cast<uint16_t*>(indices);
    chunk.vertices = maxVertices > 0 ? m_Vertices : nullptr;
    chunk.indices = maxIndices > 0 ? m_Indices : nullptr;
    chunk.vertexStride = vertexStride;
    chunk.vertexCount = 0;
    chunk.indexCount = 0;
    chunk.renderMode = mode;
    m_ChunkInUse = true;
    return true;
}

void CpuDynamicVBO::ReleaseChunk(DynamicVBOChunk& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    chunk.vertexCount = vertexCount;
    chunk.indexCount = indexCount;
    m_ChunkInUse = false;
}

void CpuDynamicVBO::DrawChunk(const DynamicVBOChunk&, uint32_t, uint32_t, void*)
{
}

/*
 * Keeps the frame and chunk counters behind chunk handles, and the default behaviour of buffers
 * that do not override it. InitChunkHandle stamps a handle with its counter set's current frame,
 * and IsChunkValid later compares that stamp, so advancing the frame invalidates old handles
 * without visiting them.
 */
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const uint32_t kFrameMask = 0x7FFFFFFFu;
const uint32_t kRenderThreadStamp = 0x80000000u;

struct FrameCounters
{
    std::atomic<uint32_t> frame{0};
    std::atomic<int32_t> chunks{0};
};

FrameCounters s_MainThreadCounters;
FrameCounters s_RenderThreadCounters;

FrameCounters& CountersOf(bool renderThread)
{
    return renderThread ? s_RenderThreadCounters : s_MainThreadCounters;
}
}

DynamicVBO::DynamicVBO() : m_RenderThreadOwned(!IsMainThread())
{
}

void DynamicVBO::DrawChunkParts(const DynamicVBOChunk& chunk, uint32_t channelMask, void* vertexDeclaration, const DynamicVBODrawRange*, uint32_t partCount)
{
    if (partCount != 0)
        DrawChunk(chunk, channelMask, 0, vertexDeclaration);
}

void DynamicVBO::OnFrameBegin(uint32_t frame)
{
    s_RenderThreadCounters.chunks.store(0, std::memory_order_relaxed);
    // BeginMainThreadFrame returns 7 while storing 8; passing that 7 here stores 8 as well, so
    // both sets agree. The mask wraps 0x7FFFFFFF to 0, keeping bit 31 free.
    s_RenderThreadCounters.frame.store((frame + 1) & kFrameMask, std::memory_order_relaxed);
}

uint32_t DynamicVBO::BeginMainThreadFrame()
{
    const uint32_t previous = s_MainThreadCounters.frame.load(std::memory_order_relaxed);
    s_MainThreadCounters.chunks.store(0, std::memory_order_relaxed);
    s_MainThreadCounters.frame.store((previous + 1) & kFrameMask, std::memory_order_relaxed);
    return previous;
}

bool DynamicVBO::IsChunkValid(const DynamicVBOChunk& chunk) const
{
    // Needed because a default handle's zero stamp would match main-thread frame 0.
    if (chunk.chunkId == -1)
        return false;
    const bool renderThread = (chunk.frameStamp & kRenderThreadStamp) != 0;
    return renderThread == m_RenderThreadOwned && (chunk.frameStamp & kFrameMask) == CountersOf(renderThread).frame.load(std::memory_order_relaxed);
}

void DynamicVBO::InitChunkHandle(DynamicVBOChunk& chunk) const
{
    FrameCounters& counters = CountersOf(m_RenderThreadOwned);
    // Ids count from 0 within a frame and are shared by all buffers using the same counter set.
    chunk.chunkId = counters.chunks.fetch_add(1, std::memory_order_relaxed);
    chunk.frameStamp = (counters.frame.load(std::memory_order_relaxed) & kFrameMask) | (m_RenderThreadOwned ? kRenderThreadStamp : 0);
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
}

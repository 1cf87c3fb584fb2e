#pragma once
// The GL device's pool of DataBufferGLES objects. Every buffer the device uses comes from
// AcquireBuffer and goes back through DataBufferGLES::Release; released buffers are kept for
// reuse so that buffers rewritten every frame do not create and delete GL objects. The pool never
// hands out a buffer the GPU may still read: it counts presented frames and learns through GL
// fence syncs (or, without them, a fixed lag of four frames) which frame the GPU has finished.
// Idle buffers are deleted every tenth frame, large ones sooner than small ones.
//
// Frame numbers: currentFrame starts at 4 and moves once per AdvanceFrame; completedFrame starts
// at 0. A buffer is in flight while currentFrame >= its render frame > completedFrame.
//
// Threads: the render thread that owns the GL context; no lock.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class DataBufferGLES;
struct BufferManagerGLESLists;

class BufferManagerGLES
{
public:
    BufferManagerGLES();
    // Deletes every pooled buffer; sync objects still waited for are left to the context.
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // A buffer of the usage holding at least size bytes: the smallest free one up to 1.5 times
    // the size (at least the minimum buffer size; exactly size for usage 9), else a new one.
    // zeroFill makes the first size bytes read as zero.
    DataBufferGLES* AcquireBuffer(uint64_t size, int32_t usage, bool zeroFill);
    // Free at once, or pending while the GPU may still read it.
    void ReleaseBuffer(DataBufferGLES* buffer);
    void AdvanceFrame();
    // After a lost context: frees every pooled buffer without a GL call.
    void ForgetAllBuffers();
    void DeleteAllBuffers();
    // Bytes held by pending and free buffers.
    uint64_t GetPooledSize() const;

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    bool IsInFlight(uint32_t renderFrame) const { return m_CurrentFrame >= renderFrame && m_CompletedFrame < renderFrame; }

private:
    void AddFreeBuffer(DataBufferGLES* buffer);
    void PollFences();
    void MovePendingToFree();
    void CollectGarbage();
    void DestroyBuffer(DataBufferGLES* buffer);

    uint32_t m_CurrentFrame = 4;
    dynamic_array<DataBufferGLES*> m_Pending;
    BufferManagerGLESLists* m_Lists;  // the free lists per usage and the fence queue
    uint32_t m_CompletedFrame = 0;
};

// The process-wide pool, created on first use.
BufferManagerGLES* GetBufferManagerGLES();
// Creates the pool when needed and advances its frame; the device calls it once per presented
// frame, right after the buffer swap.
void AdvanceBufferManagerGLESFrame();
// Deletes every pooled buffer and the pool (GL device shutdown).
void DestroyBufferManagerGLES();

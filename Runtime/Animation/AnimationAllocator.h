#pragma once
// The allocators of the animation run time. Every constant and run-time record of animation is
// created and freed through an AnimationAllocator, so one record type serves blocks that live in
// a controller's chunks, in a caller's fixed block or on the heap under a memory label.
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Memory/MemoryLabels.h"

class AnimationAllocator
{
public:
    // A block of `size` bytes at `alignment` (a power of two), or null when none can be had.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Returns a block of this allocator; null is accepted.
    virtual void Deallocate(void* block) = 0;

    // Allocate, served inline from the allocator's open window when the block fits there (a bump
    // allocator keeps its current chunk open): readers of constant data allocate thousands of
    // small records, and the call through the interface was a fifth of their time.
    // `alignment` must be a power of two.
    void* AllocateInline(size_t size, size_t alignment)
    {
        const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_WindowCursor);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_WindowEnd);
        const uintptr_t aligned = (cursor + alignment - 1) & ~uintptr_t(alignment - 1);
        if (cursor != 0 && aligned <= end && size <= end - aligned)
        {
            m_WindowCursor = reinterpret_cast<uint8_t*>(aligned + size);
            return reinterpret_cast<void*>(aligned);
        }
        return Allocate(size, alignment);
    }

    // Whether single blocks are never given back (the owner drops them all at once): a reader may
    // then drop a half-read record without a leak, and go back to a mark to reuse its bytes.
    bool FreesOnlyAsAWhole() const { return m_FreesOnlyAsAWhole; }
    struct WindowMark
    {
        uint8_t* cursor;
        uint8_t* end;
    };
    WindowMark MarkWindow() const { return WindowMark{m_WindowCursor, m_WindowEnd}; }
    // For a reader that bumps the open window in local variables and hands the cursor back (a
    // cursor between the window's and its end) before anything else allocates.
    void SetWindowCursor(uint8_t* cursor) { m_WindowCursor = cursor; }
    // Gives back everything allocated since the mark, when it all came from the open window;
    // otherwise it stays allocated (and is dropped with the rest).
    void RewindWindow(WindowMark mark)
    {
        if (mark.cursor != nullptr && mark.end == m_WindowEnd && mark.cursor <= m_WindowCursor)
            m_WindowCursor = mark.cursor;
    }

protected:
    ~AnimationAllocator() = default;

    // The free part of the current block of a bump allocator; both null for any other kind.
    uint8_t* m_WindowCursor = nullptr;
    uint8_t* m_WindowEnd = nullptr;
    bool m_FreesOnlyAsAWhole = false;
};

// Bump allocation from a chain of chunks. Single blocks are never freed: the owner drops every
// chunk at once (Release or destruction). Constant data of a controller, a clip or an avatar is
// read into one of these; reserving the written size first puts a whole tree in one chunk.
class ChainedBlockAllocator final : public AnimationAllocator
{
public:
    static const size_t kDefaultMinimumChunkSize = 4096;

    explicit ChainedBlockAllocator(MemLabelIdentifier label, size_t minimumChunkSize = kDefaultMinimumChunkSize);
    ~ChainedBlockAllocator();
    ChainedBlockAllocator(const ChainedBlockAllocator&) = delete;
    ChainedBlockAllocator& operator=(const ChainedBlockAllocator&) = delete;

    // Appends a chunk of at least max(size, minimum chunk size) bytes when the request does not
    // fit in the current one. Null only for a size no chunk can describe.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Appends one chunk whose capacity is exactly `size` (its storage rounded up to 16) and makes
    // it current, so that the next allocations totalling up to `size` bytes share it. 0 does
    // nothing.
    void Reserve(size_t size);
    // Frees every chunk; the allocator can be used again afterwards.
    void Release();
    // Frees every chunk but the first and hands that one out again from its start: for a caller
    // that is about to make the same blocks again. Every block handed out before is gone.
    void Rewind();

    // For inspection (tests and statistics).
    size_t GetChunkCount() const;
    size_t GetCurrentChunkCapacity() const;
    // Whether [address, address + size) lies inside one chunk's data area.
    bool ChunkHolds(const void* address, size_t size) const;
    const void* GetCurrentChunkData() const;

private:
    struct ChunkHeader
    {
        ChunkHeader* next;
        uint8_t* data;
        size_t capacity;
    };
    void AppendChunk(void* memory, size_t capacity, size_t dataAlignment);

    ChunkHeader* m_First = nullptr;
    ChunkHeader* m_Current = nullptr;
    size_t m_MinimumChunkSize;
    MemLabelIdentifier m_Label;
};

// The former name, kept while code written against it still uses it.
using ChunkAllocator = ChainedBlockAllocator;

// Consecutive aligned pieces of one block the caller supplies; Deallocate does nothing. Used to
// carve a record and its arrays out of one block sized exactly for them.
class LinearBlockAllocator final : public AnimationAllocator
{
public:
    LinearBlockAllocator(void* block, size_t size);

    // Null when the request would pass the block's end.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    size_t GetUsedSize() const { return m_Cursor - m_Start; }

private:
    uint8_t* m_Start;
    uint8_t* m_Cursor;
    uint8_t* m_End;
};

// Allocates and frees every block through the memory manager under one label.
class LabelAllocator final : public AnimationAllocator
{
public:
    explicit LabelAllocator(MemLabelIdentifier label) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* block) override;

    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};

// Typed helpers over any AnimationAllocator: construct in place, destroy and give back.
template<class T>
T* AnimationNew(AnimationAllocator& allocator)
{
    void* memory = allocator.AllocateInline(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class T>
T* AnimationNewArray(AnimationAllocator& allocator, size_t count)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    void* memory = allocator.AllocateInline(count * sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template<class T>
void AnimationDelete(AnimationAllocator& allocator, T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    allocator.Deallocate(object);
}

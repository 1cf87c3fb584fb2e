#pragma once
// The memory of one of an Animator's binding records (its avatar binding, its controller
// binding): a record and its parts are made together when the Animator binds and freed together
// when it clears them, so every block comes from chunks that go at once (Release), instead of one
// heap allocation and one free per block. After the first bind the chunk is reserved at the size
// the previous bind used, so a rebind of the same rig takes one allocation and one free; within a
// keep (a rebuild that frees and makes the record again at once) it takes none.
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Memory/Prefetch.h"

class BindingMemory final : public AnimationAllocator
{
public:
    explicit BindingMemory(MemLabelIdentifier label) : m_Chunks(label) { m_FreesOnlyAsAWhole = true; }

    void* Allocate(size_t size, size_t alignment) override
    {
        const bool first = m_Requested == 0;
        if (first)
        {
            // No chunk is open at a record's start but after a rewind, which sets the capacity.
            if (m_PreviousRequested != 0 && m_OnlyChunkCapacity == 0)
            {
                m_Chunks.Reserve(m_PreviousRequested);
                m_OnlyChunkCapacity = m_Chunks.GetCurrentChunkCapacity();
            }
            m_RecordStart = m_Chunks.MarkWindow();
        }
        // Room for the worst alignment padding, so that the reserved chunk always suffices.
        m_Requested += size + (alignment > 1 ? alignment - 1 : 0);
        // Most blocks fit the open chunk: they are bumped off it without the call (the chunks' own
        // Allocate takes the rest, and alignments that are not powers of two).
        const bool powerOfTwo = alignment != 0 && (alignment & (alignment - 1)) == 0;
        if (!powerOfTwo)
            m_OnlyChunkCapacity = 0;
        void* block = powerOfTwo ? m_Chunks.AllocateInline(size, alignment) : m_Chunks.Allocate(size, alignment);
        if (first)
            m_FirstBlock = block;
        return block;
    }
    // Blocks go with Release.
    void Deallocate(void*) override {}

    // Frees every block; the next bind reserves what this one asked for. Within a keep, a single
    // chunk that held every block stays for the next bind instead.
    void Release()
    {
        if (m_Requested != 0)
            m_PreviousRequested = m_Requested;
        // Requests within the one chunk's capacity all fitted it (each counted with its worst
        // padding): no chunk header needs reading to know that it is still the only one.
        const bool onlyChunkHeldAll = m_OnlyChunkCapacity != 0 && m_Requested <= m_OnlyChunkCapacity;
        m_Requested = 0;
        if (m_KeepDepth > 0 && onlyChunkHeldAll && RewindToRecordStart())
            return;
        if (m_KeepDepth > 0 && m_Chunks.GetChunkCount() == 1 && m_Chunks.GetCurrentChunkCapacity() >= m_PreviousRequested)
        {
            m_Chunks.Rewind();
            m_OnlyChunkCapacity = m_Chunks.GetCurrentChunkCapacity();
        }
        else
        {
            m_Chunks.Release();
            m_OnlyChunkCapacity = 0;
        }
    }

    // Starts fetching the blocks of the record in place (the chunk a keep hands out again), all at
    // once, from where the record's first block went: no chunk header is read first. A hint only,
    // whatever became of that memory. Changes nothing.
    void PrefetchBlocks() const
    {
        if (m_FirstBlock != nullptr)
            PrefetchBytes(m_FirstBlock, m_Requested);
    }

    // For inspection (tests).
    size_t GetChunkCount() const { return m_Chunks.GetChunkCount(); }

    // Keeps nest; the outermost end frees a kept chunk that no bind used again.
    void BeginKeep() { ++m_KeepDepth; }
    void EndKeep()
    {
        if (m_KeepDepth > 0)
            --m_KeepDepth;
        if (m_KeepDepth == 0 && m_Requested == 0)
        {
            m_Chunks.Release();
            m_OnlyChunkCapacity = 0;
        }
    }

private:
    // Hands the only chunk out again from where the record began, from the allocator's own window
    // instead of the chunk's header (which is cold by the next rebind).
    bool RewindToRecordStart()
    {
        m_Chunks.RewindWindow(m_RecordStart);
        return m_RecordStart.cursor != nullptr && m_Chunks.MarkWindow().cursor == m_RecordStart.cursor;
    }

    ChainedBlockAllocator m_Chunks;
    size_t m_Requested = 0;
    size_t m_PreviousRequested = 0;
    // The first block of the current record: a rewound chunk hands it out again.
    const void* m_FirstBlock = nullptr;
    // The capacity of the chunk every block of the current record went to while it is the only
    // chunk (reserved or rewound, and only power-of-two alignments asked since); 0 otherwise.
    size_t m_OnlyChunkCapacity = 0;
    // The open window where the current record's first block was asked for.
    AnimationAllocator::WindowMark m_RecordStart{};
    int32_t m_KeepDepth = 0;
};

/*
 * Hands out aligned blocks in three ways: by moving a cursor through a chain of chunks, by moving
 * one through a single block the caller supplies, or by asking the memory manager each time. The
 * chained kind keeps its cursor and end in the base class, whose inline path advances them without
 * entering this code. Each change of the current chunk must therefore reset both.
 */
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Works only for powers of two, where the mask clears the low bits. At alignment 16, 0x1009
// becomes 0x1010, and 0x1010 stays as it is.
inline uint8_t* AlignUp(uint8_t* pointer, size_t alignment)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<uint8_t*>((value + alignment - 1) & ~uintptr_t(alignment - 1));
}

// A power of two has one bit set, so it shares none with the number below it. 24 & 23 is 16, so 24
// is replaced by 16, as is 0.
inline size_t ValidAlignment(size_t alignment)
{
    return alignment != 0 && (alignment & (alignment - 1)) == 0 ? alignment : 16;
}

// Sizes beyond this cannot come from a sound request; refusing them keeps the header and slack
// arithmetic far from overflow.
const size_t kLargestChunk = size_t(1) << 46;
}

// ---- ChainedBlockAllocator ---------------------------------------------------------------------------

ChainedBlockAllocator::ChainedBlockAllocator(MemLabelIdentifier label, size_t minimumChunkSize)
    : m_MinimumChunkSize(minimumChunkSize != 0 ? minimumChunkSize : kDefaultMinimumChunkSize), m_Label(label)
{
    m_FreesOnlyAsAWhole = true;
}

ChainedBlockAllocator::~ChainedBlockAllocator()
{
    Release();
}

void ChainedBlockAllocator::Release()
{
    for (ChunkHeader* chunk = m_First; chunk != nullptr;)
    {
        // Read before the free, since the link lives inside the block being freed.
        ChunkHeader* next = chunk->next;
        TOVAN_FREE(m_Label, chunk);
        chunk = next;
    }
    m_First = m_Current = nullptr;
    m_WindowCursor = m_WindowEnd = nullptr;
}

void ChainedBlockAllocator::Rewind()
{
    if (m_First == nullptr)
        return;
    for (ChunkHeader* chunk = m_First->next; chunk != nullptr;)
    {
        ChunkHeader* next = chunk->next;
        TOVAN_FREE(m_Label, chunk);
        chunk = next;
    }
    m_First->next = nullptr;
    m_Current = m_First;
    m_WindowCursor = m_First->data;
    m_WindowEnd = m_First->data + m_First->capacity;
}

// Takes over memory, which must have room for the header, the alignment slack and capacity bytes
// of data.
void ChainedBlockAllocator::AppendChunk(void* memory, size_t capacity, size_t dataAlignment)
{
    ChunkHeader* chunk = static_cast<ChunkHeader*>(memory);
    chunk->next = nullptr;
    chunk->data = AlignUp(reinterpret_cast<uint8_t*>(chunk + 1), dataAlignment);
    chunk->capacity = capacity;
    if (m_Current == nullptr)
        m_First = chunk;
    else
    {
        // Linked right after the current chunk, ahead of any chunk that followed it.
        chunk->next = m_Current->next;
        m_Current->next = chunk;
    }
    m_Current = chunk;
    m_WindowCursor = chunk->data;
    m_WindowEnd = chunk->data + capacity;
}

void* ChainedBlockAllocator::Allocate(size_t size, size_t alignment)
{
    alignment = ValidAlignment(alignment);
    if (size > kLargestChunk || alignment > kLargestChunk)
    {
        ErrorStringFormat("Animation data asked for %zu bytes at once; refused.", size);
        return nullptr;
    }
    if (m_Current != nullptr)
    {
        uint8_t* aligned = AlignUp(m_WindowCursor, alignment);
        uint8_t* end = m_WindowEnd;
        // Rounding up can pass the end, so that is tested first: the subtraction would otherwise
        // wrap to a huge size.
        if (aligned <= end && size_t(end - aligned) >= size)
        {
            m_WindowCursor = aligned + size;
            return aligned;
        }
    }
    // With a minimum of 4096, a request for 100 bytes gets a chunk of 4096 and one for 5000 gets
    // exactly 5000. What was left of the previous chunk is not used again.
    size_t capacity = size > m_MinimumChunkSize ? size : m_MinimumChunkSize;
    size_t dataAlignment = alignment > 16 ? alignment : 16;
    // The storage is aligned to 16 only, so dataAlignment extra bytes leave room to move the data
    // up to a stricter boundary.
    void* memory = TOVAN_MALLOC_ALIGNED(m_Label, sizeof(ChunkHeader) + dataAlignment + capacity, 16);
    if (memory == nullptr)
        return nullptr;
    AppendChunk(memory, capacity, dataAlignment);
    uint8_t* result = m_WindowCursor;
    m_WindowCursor += size;
    return result;
}

void ChainedBlockAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    if (size > kLargestChunk)
    {
        ErrorStringFormat("Animation data asked to reserve %zu bytes; refused.", size);
        return;
    }
    // A size of 100 is rounded to 112 and takes 144 bytes of storage, while the capacity stays
    // 100.
    size_t rounded = (size + 15) & ~size_t(15);
    // The header (24 bytes) rounded up to 16 precedes the data.
    void* memory = TOVAN_MALLOC_ALIGNED(m_Label, rounded + 32, 16);
    if (memory == nullptr)
        return;
    AppendChunk(memory, size, 16);
}

size_t ChainedBlockAllocator::GetChunkCount() const
{
    size_t count = 0;
    for (const ChunkHeader* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        ++count;
    return count;
}

size_t ChainedBlockAllocator::GetCurrentChunkCapacity() const
{
    return m_Current != nullptr ? m_Current->capacity : 0;
}

const void* ChainedBlockAllocator::GetCurrentChunkData() const
{
    return m_Current != nullptr ? m_Current->data : nullptr;
}

bool ChainedBlockAllocator::ChunkHolds(const void* address, size_t size) const
{
    const uint8_t* bytes = static_cast<const uint8_t*>(address);
    // An empty range at the very end of a chunk's data counts as inside.
    for (const ChunkHeader* chunk = m_First; chunk != nullptr; chunk = chunk->next)
        if (bytes >= chunk->data && bytes <= chunk->data + chunk->capacity && size_t(chunk->data + chunk->capacity - bytes) >= size)
            return true;
    return false;
}

// ---- LinearBlockAllocator ---------------------------------------------------------------------

LinearBlockAllocator::LinearBlockAllocator(void* block, size_t size)
    : m_Start(static_cast<uint8_t*>(block)), m_Cursor(static_cast<uint8_t*>(block)), m_End(static_cast<uint8_t*>(block) + size)
{
}

// The base class window stays null here, so AllocateInline ends up in this method each time. A
// refused request leaves the cursor in place, and a smaller one may still fit. Padding skipped for
// alignment counts as used.
void* LinearBlockAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Start == nullptr)
        return nullptr;
    uint8_t* aligned = AlignUp(m_Cursor, ValidAlignment(alignment));
    if (aligned > m_End || size_t(m_End - aligned) < size)
        return nullptr;
    m_Cursor = aligned + size;
    return aligned;
}

// ---- LabelAllocator ---------------------------------------------------------------------------

void* LabelAllocator::Allocate(size_t size, size_t alignment)
{
    // Asks for null when memory runs out, which AnimationNew and AnimationNewArray test for before
    // constructing.
    return AllocateMemory(size, ValidAlignment(alignment), m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void LabelAllocator::Deallocate(void* block)
{
    if (block != nullptr)
        TOVAN_FREE(m_Label, block);
}

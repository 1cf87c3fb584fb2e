/*
 * Stores the bytes of in-memory files in reference-counted objects, either as a table of
 * separately allocated blocks or as one contiguous buffer. Blocks are allocated when first
 * written, and an absent block reads as zeros; the contiguous form can also work on a caller's
 * buffer until it has to grow. Reads, writes and size changes take the object's mutex. A
 * successful Lock keeps that mutex held while the caller uses the bytes, so it must be paired with
 * Unlock.
 */
#include "Runtime/Files/MemoryFileData.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const uint64_t kInitialBlockTable = 64;

// A zero-filled block of count elements that starts with a copy of the old bytes; null when out of
// memory (the old block is then untouched). The caller frees the old block when it owns it.
void* AllocateGrownCopy(const void* old, size_t oldBytes, size_t count, size_t elementSize, size_t alignment, MemLabelIdentifier label)
{
    // oldBytes must not exceed count * elementSize. The zero fill makes new table slots null and
    // new file bytes 0.
    void* grown = AllocateMemoryZeroed(count, elementSize, alignment, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown != nullptr && old != nullptr)
        memcpy(grown, old, oldBytes);
    return grown;
}

// position + size without wrapping; false when it would.
inline bool EndOf(uint64_t position, uint64_t size, uint64_t& end)
{
    // Unsigned addition wraps, so an end below the start reveals it: position 2^64 - 4 with size 8
    // gives 4 and is refused.
    end = position + size;
    return end >= position;
}
} // namespace

void MemoryFileData::Release()
{
    // Whoever takes the count from 1 to 0 deletes the object. The acquire-release order makes the
    // other owners' earlier writes visible to the destructor.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelIdentifier label = m_Label;
        TOVAN_DELETE(this, label);
    }
}

// ---------------------------------------------------------------------------------------------
MemoryFileDataBlocks::MemoryFileDataBlocks(MemLabelIdentifier label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize ? blockSize : kDefaultBlockSize), m_Blocks(nullptr), m_BlockCount(0), m_BlockCapacity(0), m_Length(0)
{
    // If this fails the capacity stays 0, and the first ResizeBlockTable that needs a slot tries
    // to allocate a table again.
    m_Blocks = static_cast<uint8_t**>(TOVAN_CALLOC(m_Label, kInitialBlockTable, sizeof(uint8_t*)));
    if (m_Blocks)
        m_BlockCapacity = kInitialBlockTable;
}

MemoryFileDataBlocks::~MemoryFileDataBlocks()
{
    for (uint64_t i = 0; i < m_BlockCount; ++i)
        if (m_Blocks[i])
            TOVAN_FREE(m_Label, m_Blocks[i]);
    if (m_Blocks)
        TOVAN_FREE(m_Label, m_Blocks);
}

// Blocks beyond the new count are freed and their slots nulled, so slots past m_BlockCount are
// null and growing within the capacity needs no clearing. A larger table at least doubles: from 64
// slots, a count of 65 gives 128 and a count of 200 gives 200. On failure the old table and count
// remain. Callers hold the mutex or own an object not yet shared.
bool MemoryFileDataBlocks::ResizeBlockTable(uint64_t count)
{
    for (uint64_t i = count; i < m_BlockCount; ++i)
    {
        if (m_Blocks[i])
            TOVAN_FREE(m_Label, m_Blocks[i]);
        m_Blocks[i] = nullptr;
    }
    if (count > m_BlockCapacity)
    {
        uint64_t capacity = m_BlockCapacity * 2 > count ? m_BlockCapacity * 2 : count;
        if (capacity > SIZE_MAX / sizeof(uint8_t*))
            return false;
        uint8_t** table = static_cast<uint8_t**>(
            AllocateGrownCopy(m_Blocks, size_t(m_BlockCount) * sizeof(uint8_t*), size_t(capacity), sizeof(uint8_t*), kDefaultMemoryAlignment, m_Label));
        if (table == nullptr)
            return false;
        if (m_Blocks)
            TOVAN_FREE(m_Label, m_Blocks);
        m_Blocks = table;
        m_BlockCapacity = capacity;
    }
    m_BlockCount = count;
    return true;
}

uint64_t MemoryFileDataBlocks::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    uint64_t count = size < m_Length - position ? size : m_Length - position;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    // Each turn handles the part within one block. With blocks of 1,000 bytes, reading 300 at 900
    // takes 100 from block 0 and 200 from block 1.
    while (done < count)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize;
        uint64_t offset = at % m_BlockSize;
        uint64_t piece = m_BlockSize - offset < count - done ? m_BlockSize - offset : count - done;
        if (block < m_BlockCount && m_Blocks[block])
            memcpy(out + done, m_Blocks[block] + offset, piece);
        else
            memset(out + done, 0, piece);
        done += piece;
    }
    return count;
}

uint64_t MemoryFileDataBlocks::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end;
    if (size == 0 || !EndOf(position, size, end))
        return 0;
    // Rounds up to whole blocks: with blocks of 1,000 bytes, an end of 1,200 needs 2.
    uint64_t needed = (end + m_BlockSize - 1) / m_BlockSize;
    if (needed > m_BlockCount && !ResizeBlockTable(needed))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t done = 0;
    while (done < size)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize;
        uint64_t offset = at % m_BlockSize;
        uint64_t piece = m_BlockSize - offset < size - done ? m_BlockSize - offset : size - done;
        if (m_Blocks[block] == nullptr)
        {
            // Zero-filled, so the parts of the block this write skips read as zeros. If memory
            // runs out, the pieces already copied stay and the shorter count is returned.
            m_Blocks[block] = static_cast<uint8_t*>(AllocateMemoryZeroed(1, m_BlockSize, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
            if (m_Blocks[block] == nullptr)
                break;
        }
        memcpy(m_Blocks[block] + offset, in + done, piece);
        done += piece;
    }
    if (position + done > m_Length)
        m_Length = position + done;
    return done;
}

void MemoryFileDataBlocks::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // The extra slot keeps the index size / m_BlockSize valid even when the size is an exact
    // multiple: 2,000 bytes in blocks of 1,000 get 3 slots, and slot 2 is looked at below. Growing
    // adds slots but no blocks. If the table cannot grow, the size stays.
    if (!ResizeBlockTable(size / m_BlockSize + 1))
        return;
    // Bytes cut off by a shrink must read as zero if the file grows again.
    uint64_t tail = size % m_BlockSize;
    uint8_t* last = m_Blocks[size / m_BlockSize];
    if (last && size < m_Length)
        memset(last + tail, 0, m_BlockSize - tail);
    m_Length = size;
}

uint64_t MemoryFileDataBlocks::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

MemoryFileData* MemoryFileDataBlocks::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // The copy is made under kMemFile whatever label the source has. Absent blocks stay absent in
    // it.
    MemoryFileDataBlocks* copy = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, m_BlockSize);
    if (!copy->ResizeBlockTable(m_BlockCount))
    {
        copy->Release();
        return nullptr;
    }
    for (uint64_t i = 0; i < m_BlockCount; ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemFile, m_BlockSize, 16));
        memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
    }
    copy->m_Length = m_Length;
    return copy;
}

void* MemoryFileDataBlocks::Lock()
{
    // On success the mutex stays locked until Unlock; on null it has already been released.
    m_Mutex.Lock();
    if (m_Length == 0)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    // Contents within one present block are handed out in place, so changes reach the file.
    // Otherwise the caller gets a joined copy.
    if (m_Length <= m_BlockSize && m_BlockCount > 0 && m_Blocks[0])
        return m_Blocks[0];
    void* bytes = TOVAN_MALLOC_NULL(m_Label, m_Length);
    if (bytes == nullptr)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    uint64_t length = m_Length;
    Read(0, length, bytes); // the mutex is recursive
    return bytes;
}

void MemoryFileDataBlocks::Unlock(void* bytes)
{
    if (bytes == nullptr)
        return;
    // Any pointer other than the first block's is the copy made by Lock; it is freed without being
    // written back.
    if (m_BlockCount == 0 || bytes != m_Blocks[0])
        TOVAN_FREE(m_Label, bytes);
    m_Mutex.Unlock();
}

// ---------------------------------------------------------------------------------------------
MemoryFileDataContiguous::MemoryFileDataContiguous(MemLabelIdentifier label, void* bytes, uint64_t length, bool takeOwnership)
    : MemoryFileData(label), m_Bytes(static_cast<uint8_t*>(bytes)), m_Length(length), m_Capacity(length), m_Owned(takeOwnership)
{
    // Without bytes the object allocates zeroed storage and owns it, whatever takeOwnership says.
    // If that fails, the file starts empty.
    if (bytes == nullptr)
    {
        m_Owned = true;
        m_Bytes = length ? static_cast<uint8_t*>(AllocateMemoryZeroed(1, length, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__)) : nullptr;
        if (m_Bytes == nullptr)
            m_Length = m_Capacity = 0;
    }
}

MemoryFileDataContiguous::~MemoryFileDataContiguous()
{
    if (m_Owned && m_Bytes)
        TOVAN_FREE(m_Label, m_Bytes);
}

// Moves the contents to larger storage that this object owns. A caller's buffer is left unfreed,
// and later writes no longer reach it. Callers set m_Length themselves.
bool MemoryFileDataContiguous::Grow(uint64_t capacity)
{
    if (capacity > SIZE_MAX)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(AllocateGrownCopy(m_Bytes, size_t(m_Length), 1, size_t(capacity), 16, m_Label));
    if (bytes == nullptr)
        return false;
    if (m_Owned && m_Bytes)
        TOVAN_FREE(m_Label, m_Bytes);
    m_Bytes = bytes;
    m_Capacity = capacity;
    m_Owned = true;
    return true;
}

uint64_t MemoryFileDataContiguous::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    uint64_t count = size < m_Length - position ? size : m_Length - position;
    memcpy(buffer, m_Bytes + position, count);
    return count;
}

uint64_t MemoryFileDataContiguous::Write(uint64_t position, uint64_t size, const void* source)
{
    Mutex::AutoLock lock(m_Mutex);
    uint64_t end;
    if (size == 0 || !EndOf(position, size, end))
        return 0;
    // With a borrowed buffer of 100 bytes, writing 30 at 90 stores 10. Owned storage at least
    // doubles instead: from 100, an end of 130 gives 200 and an end of 250 gives 250.
    uint64_t count = size;
    if (!m_Owned)
    {
        // Storage that belongs to the caller is never written past its size.
        if (position >= m_Capacity)
            return 0;
        if (end > m_Capacity)
            count = m_Capacity - position;
    }
    else if (end > m_Capacity && !Grow(end > 2 * m_Capacity ? end : 2 * m_Capacity))
        return 0;
    // The gap may hold old bytes, since a shrink changes only the length; it must be cleared to
    // read as zeros.
    if (position > m_Length)
        memset(m_Bytes + m_Length, 0, position - m_Length);
    memcpy(m_Bytes + position, source, count);
    if (position + count > m_Length)
        m_Length = position + count;
    return count;
}

void MemoryFileDataContiguous::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    // A shrink keeps the storage and its capacity. If growing fails, the size stays as it was.
    if (size > m_Capacity && !Grow(size))
        return;
    if (size > m_Length)
        memset(m_Bytes + m_Length, 0, size - m_Length);
    m_Length = size;
}

uint64_t MemoryFileDataContiguous::GetSize()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Length;
}

MemoryFileData* MemoryFileDataContiguous::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    // Null bytes make the constructor allocate, so the clone has its own storage even when the
    // source borrows a caller's buffer.
    MemoryFileDataContiguous* copy = TOVAN_NEW(MemoryFileDataContiguous, kMemFile)(kMemFile, nullptr, m_Length, true);
    if (m_Length)
        memcpy(copy->m_Bytes, m_Bytes, m_Length);
    return copy;
}

void* MemoryFileDataContiguous::Lock()
{
    // The storage itself is handed out, and the held mutex keeps other threads from replacing it
    // through Grow. On null the mutex is already free, which is why Unlock ignores null.
    m_Mutex.Lock();
    if (m_Bytes == nullptr || m_Length == 0)
    {
        m_Mutex.Unlock();
        return nullptr;
    }
    return m_Bytes;
}

void MemoryFileDataContiguous::Unlock(void* bytes)
{
    if (bytes != nullptr)
        m_Mutex.Unlock();
}

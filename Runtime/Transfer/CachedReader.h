#pragma once
// The cursor every binary read goes through. It keeps one block of its source locked; a read
// that stays inside that block is a comparison, a copy and an increment, inlined at the call
// site. Everything else (changing blocks, bounds checks, bulk reads) is out of line.
//
// Bounds: the reader serves one range [start, start + size) of its source. Every locked block
// ends at the range end at the latest, so the fast path can never pass it; an out-of-line read
// that would pass the range end or the source's end logs the corruption message once, sets the
// out-of-bounds state (kept for the reader's life) and yields zeros.
#include <cstdint>
#include <cstring>
#include "Runtime/Transfer/CacheReaderBase.h"

// A resource stream file read whole into memory (see ResourceImageFile.h); the reader only hands
// out addresses inside it.
struct ResourceImage
{
    uint8_t* data;
    uint32_t size;
};

struct ResourceImageGroup
{
    ResourceImage* images[3] = {nullptr, nullptr, nullptr};
};

class CachedReader
{
public:
    CachedReader() {}

    void InitRead(CacheReaderBase& source, uint64_t position, uint64_t size);
    // Answers the absolute position where reading stopped and unlocks the block.
    uint64_t End();

    // n at most the cache size.
    void Read(void* destination, uint64_t n)
    {
        if (__builtin_expect(m_Ptr + n <= m_BlockEnd, 1))
        {
            memcpy(destination, m_Ptr, n);
            m_Ptr += n;
        }
        else
            ReadSlow(destination, n);
    }
    // The value goes through a local so that storing it cannot alias the cursor's own fields,
    // which lets the compiler keep the read pointer in a register across a run of fields.
    template<class T>
    void Read(T& value)
    {
        if (__builtin_expect(m_Ptr + sizeof(T) <= m_BlockEnd, 1))
        {
            T v;
            memcpy(&v, m_Ptr, sizeof(T));
            m_Ptr += sizeof(T);
            value = v;
        }
        else
            ReadSlow(&value, sizeof(T));
    }
    // Any n; whole blocks go straight from the source into the destination.
    void ReadLarge(void* destination, uint64_t n);
    void Skip(uint64_t n);
    void Align()
    {
        uintptr_t offset = uintptr_t(m_Ptr - m_BlockStart);
        m_Ptr = m_BlockStart + ((offset + 3) & ~uintptr_t(3));
    }

    // The locked block, for a caller that reads a run of values with the cursor in local variables
    // and hands the read pointer back with SetReadPointer. Reading up to GetBlockEnd() is always
    // inside the range and the source; the pointer given back must lie between the block start and
    // the block end rounded up to a multiple of 4 (where Align may leave it).
    uint8_t* GetReadPointer() const { return m_Ptr; }
    uint8_t* GetBlockStart() const { return m_BlockStart; }
    uint8_t* GetBlockEnd() const { return m_BlockEnd; }
    void SetReadPointer(uint8_t* ptr) { m_Ptr = ptr; }

    void SetAbsolutePosition(uint64_t position);
    uint64_t GetAbsolutePosition() const { return uint64_t(m_Ptr - m_BlockStart) + m_BlockPosition; }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }

    // True when [position, position + size) lies inside the range and the source; otherwise logs
    // the corruption message and enters the out-of-bounds state.
    bool CheckOutOfBounds(uint64_t position, uint64_t size);
    // Whether `size` more bytes can be read from the current position (checked as above).
    [[nodiscard]] bool CheckAvailable(uint64_t size)
    {
        return (m_Ptr <= m_BlockEnd && size <= uint64_t(m_BlockEnd - m_Ptr)) || (!m_OutOfBounds && CheckOutOfBounds(GetAbsolutePosition(), size));
    }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Fails the read without a message, for a reader that has already reported what is wrong
    // with the data: every later check fails and the load is refused.
    void MarkDamaged() { m_OutOfBounds = true; }

    void SetResourceImages(const ResourceImageGroup& group) { m_ResourceImages = group; }
    // The address of `size` bytes at `offset` in the slot's image. Null, with "Resource image for
    // '<path>' couldn't be loaded!" logged, when the slot is empty or the range leaves the image.
    uint8_t* FetchResourceImageData(int slot, uint64_t offset, uint64_t size);
    CacheReaderBase* GetSource() const { return m_Source; }

private:
    void ReadSlow(void* destination, uint64_t n);
    // Locks the block holding an already checked position and points the cursor at it.
    void MoveTo(uint64_t position);
    void LockBlock(int32_t block);
    void UnlockBlock();

    uint8_t* m_Ptr = nullptr;
    uint8_t* m_BlockStart = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Source = nullptr;
    int32_t m_Block = -1;
    uint64_t m_BlockPosition = 0; // m_Block * m_CacheSize
    uint64_t m_CacheSize = 0;
    uint64_t m_FileLength = 0;    // the source's length, fixed while it is read
    uint64_t m_RangeStart = 0;
    uint64_t m_RangeEnd = 0;
    bool m_OutOfBounds = false;
    ResourceImageGroup m_ResourceImages;
};

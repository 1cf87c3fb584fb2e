/*
 * Moves a write cursor through a target's blocks, one locked at a time. InitWrite must come first,
 * since it locks block 0; writes that reach the block's end go through WriteSlow, which swaps
 * blocks with SetPosition; CompleteWriting ends the sequence.
 */
#include "Runtime/Transfer/CachedWriter.h"

void CachedWriter::InitWrite(CacheWriterBase& target)
{
    m_Target = &target;
    m_CacheSize = target.GetCacheSize();
    m_Block = 0;
    target.LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Ptr = m_BlockStart;
}

bool CachedWriter::CompleteWriting()
{
    // Taken before m_Block is reset, since the position is computed from it. Bytes after the
    // cursor are not counted, so return to the end after patching earlier data.
    uint64_t total = GetPosition();
    if (m_Block >= 0)
        m_Target->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return m_Target->CompleteWriting(total);
}

void CachedWriter::SetPosition(uint64_t position)
{
    int32_t block = int32_t(position / m_CacheSize);
    if (block != m_Block)
    {
        if (m_Block >= 0)
            m_Target->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Target->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    m_Ptr = m_BlockStart + (position - uint64_t(m_Block) * m_CacheSize);
}

void CachedWriter::WriteSlow(const void* source, uint64_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t position = GetPosition();
    while (n > 0)
    {
        uint64_t room = uint64_t(m_BlockEnd - m_Ptr);
        // With 256-byte blocks, 10 bytes at 250 split into 6 and then 4 in block 1.
        uint64_t k = n < room ? n : room;
        if (k == 0 && room == 0 && uint64_t(m_Block + 1) * m_CacheSize != position)
            return; // a target that hands out empty blocks; its completion reports the shortfall
        memcpy(m_Ptr, in, k);
        in += k;
        n -= k;
        position += k;
        // Filling the block to its end moves on at once, so the fast path always has room.
        SetPosition(position);
    }
}

void CachedWriter::WriteLarge(const void* source, uint64_t n)
{
    if (n == 0)
        return;
    if (m_Ptr + n < m_BlockEnd)
    {
        memcpy(m_Ptr, source, n);
        m_Ptr += n;
        return;
    }
    WriteSlow(source, n);
}

void CachedWriter::Align()
{
    uint64_t offset = uint64_t(m_Ptr - m_BlockStart);
    // Offset 5 rounds up to 8 and gets 3 zeros; offset 8 gets none.
    uint64_t padding = ((offset + 3) & ~uint64_t(3)) - offset;
    static const uint8_t kZero = 0;
    for (uint64_t i = 0; i < padding; ++i)
        Write(&kZero, 1);
}

/*
 * Reads a byte range from a block-cached source while holding one block locked at a time. Reads
 * that fit in the current block are copied straight from memory; others go through ReadSlow block
 * by block, or through ReadLarge, which fetches whole blocks directly. The first position outside
 * the range or file logs an error and sets m_OutOfBounds, after which slow reads yield zeros.
 * InitRead must come first, and End releases the last block.
 */
#include "Runtime/Serialization/CachedReader.h"
#include "Runtime/Core/Logging/LogAssert.h"

void CachedReader::LockBlock(int32_t block)
{
    m_Block = block;
    m_Source->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    // The fast path must never pass the end of the range, whichever block holds it.
    uint64_t blockBegin = uint64_t(block) * m_CacheSize;
    // With a cache size of 16 and a range end of 40, block 2 begins at 32 and has 8 bytes in
    // range, so its end is cut to 8 bytes past its start. A block beyond the range gets length 0.
    uint64_t inRange = m_RangeEnd > blockBegin ? m_RangeEnd - blockBegin : 0;
    if (inRange < uint64_t(m_BlockEnd - m_BlockStart))
        m_BlockEnd = m_BlockStart + inRange;
}

void CachedReader::UnlockBlock()
{
    if (m_Block >= 0)
        m_Source->UnlockCacheBlock(m_Block);
    // -1 means no block is held, which makes a second call harmless.
    m_Block = -1;
}

void CachedReader::InitRead(CacheReaderBase& source, uint64_t position, uint64_t size)
{
    m_Source = &source;
    m_CacheSize = source.GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    LockBlock(int32_t(position / m_CacheSize));
    // On a failed check the pointer stays at the block start: later reads leave the block
    // through the slow path, which then yields zeros.
    m_Ptr = m_BlockStart;
    if (m_OutOfBounds || !CheckOutOfBounds(position, 0))
        return;
    m_Ptr = m_BlockStart + (position - uint64_t(m_Block) * m_CacheSize);
}

uint64_t CachedReader::End()
{
    // Taken before the unlock, because the position is worked out from the block still held.
    uint64_t position = GetAbsolutePosition();
    if (!m_OutOfBounds)
        CheckOutOfBounds(position, 0);
    UnlockBlock();
    return position;
}

bool CachedReader::CheckOutOfBounds(uint64_t position, uint64_t size)
{
    // The sum can wrap around for huge sizes from damaged data; end >= position catches that.
    uint64_t end = position + size;
    if (end >= position && end <= m_Source->GetFileLength() && end <= m_RangeEnd && position >= m_RangeStart)
        return true;
    core::string message("The file '");
    message += m_Source->GetPathName();
    message += "' is corrupted! Remove it and launch tovan again!\n[Position out of bounds!]";
    ErrorString(message.c_str());
    m_OutOfBounds = true;
    return false;
}

void CachedReader::SetAbsolutePosition(uint64_t position)
{
    if (m_OutOfBounds || !CheckOutOfBounds(position, 0))
        return;
    // With a cache size of 16, position 40 lies in block 2 at offset 8. The old block is released
    // before the new one is locked, and a move within the same block needs neither.
    int32_t block = int32_t(position / m_CacheSize);
    if (block != m_Block)
    {
        UnlockBlock();
        LockBlock(block);
    }
    m_Ptr = m_BlockStart + (position - uint64_t(m_Block) * m_CacheSize);
}

void CachedReader::ReadSlow(void* destination, uint64_t n)
{
    if (m_OutOfBounds)
    {
        memset(destination, 0, n);
        return;
    }
    uint64_t position = GetAbsolutePosition();
    // The full length is checked before anything is copied, so a read that runs past the end gives
    // all zeros, not a mix of data and zeros.
    if (!CheckOutOfBounds(position, n))
    {
        memset(destination, 0, n);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (n > 0)
    {
        // Moves on to the next block once m_Ptr has reached the end of the current one.
        SetAbsolutePosition(position);
        uint64_t available = uint64_t(m_BlockEnd - m_Ptr);
        uint64_t k = n < available ? n : available;
        if (k == 0)
        {
            // Checked above; a source whose blocks disagree with its length must not loop.
            memset(out, 0, n);
            m_OutOfBounds = true;
            return;
        }
        memcpy(out, m_Ptr, k);
        m_Ptr += k;
        out += k;
        position += k;
        n -= k;
    }
}

void CachedReader::ReadLarge(void* destination, uint64_t n)
{
    if (n == 0)
        return;
    if (m_Ptr + n <= m_BlockEnd)
    {
        memcpy(destination, m_Ptr, n);
        m_Ptr += n;
        return;
    }
    if (m_OutOfBounds)
    {
        memset(destination, 0, n);
        return;
    }
    uint64_t position = GetAbsolutePosition();
    if (!CheckOutOfBounds(position, n))
    {
        memset(destination, 0, n);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Splits the read into a head up to the next block boundary, whole blocks and a tail. With a
    // cache size of 16, 40 bytes from position 10 become 6 through ReadSlow, 32 read directly past
    // the cache, and 2 through ReadSlow.
    uint64_t inBlock = position % m_CacheSize;
    if (inBlock != 0)
    {
        uint64_t k = m_CacheSize - inBlock;
        if (k > n)
            k = n;
        ReadSlow(out, k);
        out += k;
        position += k;
        n -= k;
    }
    uint64_t wholeBlocks = n / m_CacheSize;
    if (wholeBlocks > 0)
    {
        uint64_t bytes = wholeBlocks * m_CacheSize;
        m_Source->DirectRead(out, position, bytes);
        out += bytes;
        position += bytes;
        n -= bytes;
        // The following block is locked only if it has a byte left to read; at the end of the
        // range or file there may be no such block.
        uint64_t fileLength = m_Source->GetFileLength();
        if (n > 0 || position < (m_RangeEnd < fileLength ? m_RangeEnd : fileLength))
            SetAbsolutePosition(position);
        else
            m_Ptr = m_BlockStart + (position - uint64_t(m_Block) * m_CacheSize);
    }
    if (n > 0)
        ReadSlow(out, n);
}

void CachedReader::Skip(uint64_t n)
{
    // A skip beyond the block locks just the block it lands in, not those in between.
    if (m_Ptr + n <= m_BlockEnd)
        m_Ptr += n;
    else if (!m_OutOfBounds)
        SetAbsolutePosition(GetAbsolutePosition() + n);
}

uint8_t* CachedReader::FetchResourceImageData(int slot, uint64_t offset)
{
    ResourceImage* image = slot >= 0 && slot < 3 ? m_ResourceImages.images[slot] : nullptr;
    if (image != nullptr)
        return image->data + offset;
    core::string message("Resource image for '");
    message += m_Source->GetPathName();
    message += "' couldn't be loaded!";
    ErrorString(message.c_str());
    return nullptr;
}

#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Core/Logging/LogAssert.h"

void CachedReader::LockBlock(int32_t block)
{
    m_Block = block;
    m_BlockPosition = uint64_t(block) * m_CacheSize;
    uint32_t failedReads = m_Source->GetFailedReadCount();
    m_Source->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    // The source logged the failed read and zeroed the block: the object is not read further.
    if (m_Source->GetFailedReadCount() != failedReads)
        m_OutOfBounds = true;
    // The fast path must never pass the end of the range, whichever block holds it.
    uint64_t blockBegin = m_BlockPosition;
    uint64_t inRange = m_RangeEnd > blockBegin ? m_RangeEnd - blockBegin : 0;
    if (inRange < uint64_t(m_BlockEnd - m_BlockStart))
        m_BlockEnd = m_BlockStart + inRange;
}

void CachedReader::UnlockBlock()
{
    if (m_Block >= 0)
        m_Source->UnlockCacheBlock(m_Block);
    m_Block = -1;
}

void CachedReader::InitRead(CacheReaderBase& source, uint64_t position, uint64_t size)
{
    static uint8_t s_NoBlock[1];
    m_Source = &source;
    m_CacheSize = source.GetCacheSize();
    m_FileLength = source.GetFileLength();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    if (m_OutOfBounds || !CheckOutOfBounds(position, 0))
    {
        // No block is locked for a start outside the source (a block list may not reach it):
        // the cursor points at an empty block, so every read leaves it and yields zeros.
        m_Block = -1;
        m_BlockPosition = position;
        m_Ptr = m_BlockStart = m_BlockEnd = s_NoBlock;
        return;
    }
    LockBlock(int32_t(position / m_CacheSize));
    m_Ptr = m_BlockStart + (position - m_BlockPosition);
}

uint64_t CachedReader::End()
{
    uint64_t position = GetAbsolutePosition();
    if (!m_OutOfBounds)
        CheckOutOfBounds(position, 0);
    UnlockBlock();
    return position;
}

bool CachedReader::CheckOutOfBounds(uint64_t position, uint64_t size)
{
    uint64_t end = position + size;
    if (end >= position && end <= m_FileLength && end <= m_RangeEnd && position >= m_RangeStart)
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
    MoveTo(position);
}

void CachedReader::MoveTo(uint64_t position)
{
    // Reads run forward: the next block is found without a division.
    uint64_t offset = position - m_BlockPosition;
    uint64_t dataEnd = m_RangeEnd < m_FileLength ? m_RangeEnd : m_FileLength;
    if ((position < m_BlockPosition || offset >= m_CacheSize) && position < dataEnd)
    {
        int32_t block = position >= m_BlockPosition + m_CacheSize && position < m_BlockPosition + 2 * m_CacheSize
            ? m_Block + 1 : int32_t(position / m_CacheSize);
        UnlockBlock();
        LockBlock(block);
        offset = position - m_BlockPosition;
    }
    m_Ptr = m_BlockStart + offset;
}

void CachedReader::ReadSlow(void* destination, uint64_t n)
{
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
    while (n > 0)
    {
        MoveTo(position);
        uint64_t available = uint64_t(m_BlockEnd - m_Ptr);
        uint64_t k = n < available ? n : available;
        if (k == 0)
        {
            // Checked above; a source whose blocks disagree with its length must not loop.
            memset(out, 0, n);
            m_OutOfBounds = true;
            return;
        }
        if (k <= 8)
            for (uint64_t i = 0; i < k; ++i) // values split over two blocks: a few bytes each
                out[i] = m_Ptr[i];
        else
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
        if (m_OutOfBounds)
        {
            memset(out, 0, size_t(n));
            return;
        }
    }
    uint64_t wholeBlocks = n / m_CacheSize;
    if (wholeBlocks > 0)
    {
        uint64_t bytes = wholeBlocks * m_CacheSize;
        uint32_t failedReads = m_Source->GetFailedReadCount();
        m_Source->DirectRead(out, position, bytes);
        if (m_Source->GetFailedReadCount() != failedReads)
        {
            // Zeroed and logged by the source; the rest reads as after an out-of-bounds read.
            m_OutOfBounds = true;
            memset(out + bytes, 0, size_t(n - bytes));
            return;
        }
        out += bytes;
        position += bytes;
        n -= bytes;
        SetAbsolutePosition(position);
    }
    if (n > 0)
        ReadSlow(out, n);
}

void CachedReader::Skip(uint64_t n)
{
    if (m_Ptr + n <= m_BlockEnd)
        m_Ptr += n;
    else if (!m_OutOfBounds)
        SetAbsolutePosition(GetAbsolutePosition() + n);
}

uint8_t* CachedReader::FetchResourceImageData(int slot, uint64_t offset, uint64_t size)
{
    ResourceImage* image = slot >= 0 && slot < 3 ? m_ResourceImages.images[slot] : nullptr;
    // The offset and size come from the file's data: the range must lie inside the image.
    if (image != nullptr && offset <= image->size && size <= image->size - offset)
        return image->data + offset;
    core::string message("Resource image for '");
    message += m_Source->GetPathName();
    message += "' couldn't be loaded!";
    ErrorString(message.c_str());
    return nullptr;
}

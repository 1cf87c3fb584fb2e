/*
 * Moves bytes between a caller and an open file through one 4,096-byte window shared by reading
 * and writing, or out of a preloaded copy. Requests that do not fit the window go to the file
 * directly, in chunks. A dirty window holds bytes the file lacks, so it is flushed before a read
 * from the file, before a new write window starts and at destruction. The ok and end-of-data flags
 * are sticky: nothing here, SetPosition included, resets them.
 */
#include "Runtime/GI/Enlighten/GIFileStream.h"
#include <cstring>
#include "Runtime/Files/File.h"
#include "Runtime/Memory/MemoryManager.h"

GIFileStream::~GIFileStream()
{
    Flush();
    if (m_Preloaded != nullptr)
        TOVAN_FREE(kMemTempAlloc, m_Preloaded);
}

bool GIFileStream::Preload(uint64_t size)
{
    // A dirty window is refused because the copy would miss its bytes. The position is kept, so
    // reads go on from it inside the copy.
    if (size == 0 || size > kMaxPreload || m_Preloaded != nullptr || m_WindowDirty)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, static_cast<size_t>(size)));
    if (bytes == nullptr)
        return false;
    uint64_t got = 0;
    if (!m_File.ReadAt(0, size, bytes, &got))
    {
        TOVAN_FREE(kMemTempAlloc, bytes);
        return false;
    }
    m_Preloaded = bytes;
    m_PreloadedLength = got;
    return true;
}

uint64_t GIFileStream::ReadDirect(uint8_t* destination, uint64_t size, bool& failed)
{
    uint64_t delivered = 0;
    while (delivered < size)
    {
        uint64_t chunk = size - delivered < kMaxChunk ? size - delivered : kMaxChunk;
        uint64_t got = 0;
        bool ok = m_File.ReadAt(m_Position, chunk, destination + delivered, &got);
        // An error that still delivered bytes keeps them and tries again; an error with none ends
        // the read as failed.
        if (!ok && got == 0)
        {
            failed = true;
            return delivered;
        }
        if (got == 0)
            break;  // end of file
        delivered += got;
        m_Position += got;
    }
    return delivered;
}

uint64_t GIFileStream::Read(void* destination, uint64_t elementSize, uint64_t elementCount)
{
    if (elementSize == 0 || elementCount == 0)
        return 0;
    if (elementCount > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = elementSize * elementCount;
    if (m_Preloaded != nullptr)
    {
        // Served from memory; an end beyond the file delivers what it holds.
        const uint64_t available = m_Position < m_PreloadedLength ? m_PreloadedLength - m_Position : 0;
        const uint64_t delivered = n < available ? n : available;
        if (delivered != 0)
            memcpy(destination, m_Preloaded + m_Position, delivered);
        m_Position += delivered;
        if (delivered < n)
            m_EndOfData = true;
        // With 10 bytes left, a request for 3 elements of 4 bytes copies 10, sets end-of-data and
        // answers 2; the position still moves by 10.
        return delivered / elementSize;
    }
    if (m_WindowDirty && !Flush())
        return 0;
    uint64_t delivered = 0;
    if (!InWindow(n))
    {
        // Rounds down to a page, which works because 4,096 is a power of two. From position 5,000,
        // 100 bytes end inside the page at 4,096 and load it, while 4,000 bytes would end at
        // 9,000, past 8,192, and go to ReadDirect.
        uint64_t page = m_Position & ~(kWindowSize - 1);
        if (m_Position + n <= page + kWindowSize)
        {
            uint64_t got = 0;
            if (!m_File.ReadAt(page, kWindowSize, m_Buffer, &got))
            {
                m_WindowLength = 0;
                m_Ok = false;
                return 0;
            }
            m_WindowStart = page;
            m_WindowLength = got;
        }
    }
    if (InWindow(n))
    {
        memcpy(destination, m_Buffer + (m_Position - m_WindowStart), n);
        m_Position += n;
        delivered = n;
    }
    else if (m_Position + n <= (m_Position & ~(kWindowSize - 1)) + kWindowSize)
    {
        // The page was read but ends early: deliver what the file holds.
        uint64_t available = m_Position >= m_WindowStart && m_Position < m_WindowStart + m_WindowLength ? m_WindowStart + m_WindowLength - m_Position : 0;
        // In a 4,200-byte file, 200 bytes from position 4,100 find a window of 104 bytes starting
        // at 4,096, so 100 are available.
        if (available != 0)
            memcpy(destination, m_Buffer + (m_Position - m_WindowStart), available);
        m_Position += available;
        delivered = available;
    }
    else
    {
        bool failed = false;
        delivered = ReadDirect(static_cast<uint8_t*>(destination), n, failed);
        if (failed)
        {
            m_Ok = false;
            return 0;
        }
    }
    if (delivered < n)
        m_EndOfData = true;
    return delivered / elementSize;
}

bool GIFileStream::Flush()
{
    if (!m_WindowDirty)
        return true;
    // Cleared before the write, so the destructor does not try a failed write again.
    m_WindowDirty = false;
    uint64_t written = 0;
    if (!m_File.WriteAt(m_WindowStart, m_WindowLength, m_Buffer, &written) || written != m_WindowLength)
    {
        m_Ok = false;
        return false;
    }
    return true;
}

uint64_t GIFileStream::Write(const void* source, uint64_t elementSize, uint64_t elementCount)
{
    if (elementSize == 0 || elementCount == 0)
        return 0;
    if (elementCount > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const uint64_t n = elementSize * elementCount;
    // Bytes join the buffer only where they touch or overlap what it holds; a gap would be written
    // out with whatever the buffer contained.
    bool appends = m_WindowDirty && m_Position >= m_WindowStart && m_Position <= m_WindowStart + m_WindowLength &&
                   m_Position + n <= m_WindowStart + kWindowSize;
    if (!appends)
    {
        if (!Flush())
            return 0;
        m_WindowStart = m_Position;
        m_WindowLength = 0;
    }
    if (m_Position + n <= m_WindowStart + kWindowSize)
    {
        memcpy(m_Buffer + (m_Position - m_WindowStart), source, n);
        uint64_t end = m_Position + n - m_WindowStart;
        // Rewriting inside the buffered range must not shorten it: with 100 bytes held, 8 bytes at
        // offset 20 end at 28 and the length stays 100.
        m_WindowLength = end > m_WindowLength ? end : m_WindowLength;
        m_WindowDirty = true;
        m_Position += n;
        return elementCount;
    }
    // Only sizes above 4,096 get here, and the window was flushed above, so earlier bytes reach
    // the file first.
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    for (uint64_t done = 0; done < n;)
    {
        uint64_t chunk = n - done < kMaxChunk ? n - done : kMaxChunk;
        uint64_t written = 0;
        if (!m_File.WriteAt(m_Position, chunk, bytes + done, &written) || written != chunk)
        {
            m_Ok = false;
            return 0;
        }
        done += chunk;
        m_Position += chunk;
    }
    // The window no longer matches the file there.
    m_WindowLength = 0;
    return elementCount;
}

/*
 * Keeps files open for reading in fixed parallel arrays, where one index names a slot's handle,
 * path and stamp. A lookup that misses closes the slot with the lowest stamp and opens the new
 * path there. A returned pointer is therefore good only until a later call closes or reuses its
 * slot.
 */
#include "Runtime/Files/AsyncReadFileCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystemTypes.h"

AsyncReadFileCache::AsyncReadFileCache() : m_UseCounter(0)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        m_Paths[i] = core::string(kMemFile);
        m_Stamps[i] = 0;
    }
}

FileHandle* AsyncReadFileCache::GetFile(const core::string& path)
{
    ++m_UseCounter;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            m_Stamps[i] = m_UseCounter;
            return &m_Handles[i];
        }
    }
    // A free slot holds 0 and a used one at least 1, so free slots go before open files: stamps
    // beginning 7, 0, 4 pick index 1.
    int slot = 0;
    for (int i = 1; i < kSlotCount; ++i)
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i;
    CloseSlot(slot);
    if (!m_Handles[slot].Open(path, kFileOpenRead, 0))
    {
        ErrorStringFormat("Could not open file %s for read", path.c_str());
        return nullptr;
    }
    // Reached only after a successful open; a failed one leaves the slot free.
    m_Stamps[slot] = m_UseCounter;
    m_Paths[slot].assign(path.c_str(), path.size());
    return &m_Handles[slot];
}

void AsyncReadFileCache::CloseSlot(int slot)
{
    if (m_Handles[slot].IsOpen())
        m_Handles[slot].Close();
    m_Paths[slot].clear();
    m_Stamps[slot] = 0;
}

void AsyncReadFileCache::Close(const core::string& path)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (!m_Paths[i].empty() && m_Paths[i] == path)
        {
            CloseSlot(i);
            return;
        }
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Handles[i].IsOpen())
            CloseSlot(i);
}

int AsyncReadFileCache::OpenCount() const
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        count += m_Handles[i].IsOpen() ? 1 : 0;
    return count;
}

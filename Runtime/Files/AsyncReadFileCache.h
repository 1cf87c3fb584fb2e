#pragma once
// The files the asynchronous reads keep open between requests: a few slots, the least recently
// used one reopened for a new path. Not locked: its owner serialises every call.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Files/FileHandle.h"

class AsyncReadFileCache
{
public:
    static const int kSlotCount = 10;

    AsyncReadFileCache();

    // The open file of the path, opened (for reading) in the least recently used slot when it is
    // not cached. Null, with the error "Could not open file <path> for read" logged, when it
    // cannot be opened.
    FileHandle* GetFile(const core::string& path);
    // Closes and forgets the cached file of the path, if any.
    void Close(const core::string& path);
    void CloseAll();
    int OpenCount() const;

private:
    void CloseSlot(int slot);

    FileHandle m_Handles[kSlotCount];
    core::string m_Paths[kSlotCount];
    // 0 for a free slot. 64 bits, so that no count of reads can wrap them.
    uint64_t m_Stamps[kSlotCount];
    uint64_t m_UseCounter;
};

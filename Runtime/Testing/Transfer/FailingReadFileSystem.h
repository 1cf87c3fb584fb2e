#pragma once
// Files in memory under a root of their own whose reads fail when the path ends with a given
// suffix, and whose size may be claimed larger than it is: read failures and oversized files
// without touching the disk. Mount it on the file system for the test's duration.
#include <cstring>
#include <string>
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/MemoryFileSystem.h"

class FailingReadFileSystem : public MemoryFileSystem
{
public:
    FailingReadFileSystem(const char* root, const char* failingSuffix) : MemoryFileSystem(root), m_Suffix(failingSuffix) {}

    bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        if (!Fails(entry))
            return MemoryFileSystem::ReadAt(entry, position, size, buffer, bytesRead);
        *bytesRead = 0;
        return false;
    }
    uint64_t GetSize(FileEntryData& entry) override
    {
        return claimedSize != 0 && Fails(entry) ? claimedSize : MemoryFileSystem::GetSize(entry);
    }
    // Stored without a copy: the text must outlive the file.
    bool Put(const char* path, const std::string& text) { return SetFileData(path, const_cast<char*>(text.data()), text.size(), false); }

    uint64_t claimedSize = 0;

private:
    bool Fails(FileEntryData& entry) const
    {
        std::string path(entry.GetPath());
        return path.size() >= m_Suffix.size() && path.compare(path.size() - m_Suffix.size(), m_Suffix.size(), m_Suffix) == 0;
    }
    std::string m_Suffix;
};

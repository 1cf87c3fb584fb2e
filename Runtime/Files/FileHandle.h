#pragma once
// A small owner of one open engine file with its own running position. Used by one thread at a
// time; it has no lock.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

class File;
class FileEntryData;

// Open flag: try up to five times, 0.2 seconds apart, before giving up.
const int32_t kFileHandleRetryOpen = 2;

class FileHandle
{
public:
    FileHandle();
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Releases whatever the handle held, then opens the path (made absolute) in the mode
    // (FileOpenMode). flags: kFileHandleRetryOpen or 0. False leaves the handle closed.
    bool Open(const core::string& path, int32_t mode, int32_t flags);
    // As Open, from an entry that is already resolved.
    bool OpenEntry(const FileEntryData& entry, int32_t mode, int32_t flags);
    // Bytes read (at the file's position) and written; the position follows them.
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    // True when every byte was written.
    bool Write(const void* data, uint64_t size);
    bool WriteAt(uint64_t position, const void* data, uint64_t size);
    uint64_t GetSize();
    bool SetSize(uint64_t size);
    // lockMode: 1 shared, 2 exclusive, kFileLockUnlock.
    bool Lock(int32_t lockMode);
    bool IsOpen() const { return m_Entry != nullptr && m_File != nullptr; }
    // True when nothing was open or the close succeeded; a failed close is logged.
    bool Close();

    uint64_t GetPosition() const { return m_Position; }
    // A path the owner may keep with the handle; the handle itself never reads it.
    core::string& GetPath() { return m_Path; }
    const FileEntryData* GetEntry() const { return m_Entry; }

private:
    bool OpenAssigned(const FileEntryData& entry, int32_t mode, int32_t flags);
    bool Release(bool reportFailure);

    FileEntryData* m_Entry;
    File* m_File;
    uint64_t m_Position;
    core::string m_Path;
};

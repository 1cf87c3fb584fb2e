#pragma once
// An open engine file: an entry plus an open flag. Per-file calls go to the entry's file
// operations; destruction closes the file when it was opened.
#include "Runtime/Files/FileEntryData.h"

class File
{
public:
    File();
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // mode: FileOpenMode. The file counts as opened even when this answers false, so Close asks
    // the handler (which answers for an entry without open file).
    [[nodiscard]] bool Open(const char* path, int32_t mode, int32_t flags = 0);
    [[nodiscard]] bool OpenEntry(const FileEntryData& entry, int32_t mode, int32_t flags = 0);
    // True when never opened; otherwise the file operations' Close.
    bool Close();

    [[nodiscard]] bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    [[nodiscard]] bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    [[nodiscard]] bool Write(uint64_t size, const void* data, uint64_t* bytesWritten);
    [[nodiscard]] bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten);
    // origin: FileSeekOrigin.
    [[nodiscard]] bool Seek(int64_t offset, int32_t origin);
    uint64_t GetPosition();
    uint64_t GetSize();
    [[nodiscard]] bool SetSize(uint64_t size);

    FileEntryData& GetEntry() { return m_Entry; }
    bool WasOpened() const { return m_Open; }

    // Used by FileEntryData::Lock: the file takes the locked entry and its open stream.
    void TakeOverLockedEntry(FileEntryData& locked);

private:
    bool OpenAssigned(int32_t mode, int32_t flags);

    FileEntryData m_Entry;
    bool m_Open;
};

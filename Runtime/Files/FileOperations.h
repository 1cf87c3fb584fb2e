#pragma once
// The per-file operations of an entry: what an open file does. Every handler is one; an entry
// made for a standalone accessor holds an adapter instead.
#include <cstdint>

class FileEntryData;

class FileOperations
{
public:
    virtual ~FileOperations() {}

    // mode: FileOpenMode. The open file is kept as the entry's native handle.
    [[nodiscard]] virtual bool Open(FileEntryData& entry, int32_t mode, int32_t flags) = 0;
    [[nodiscard]] virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    // At the current position.
    [[nodiscard]] virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    [[nodiscard]] virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    [[nodiscard]] virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    // Clears the native handle; closing twice is harmless.
    virtual bool Close(FileEntryData& entry) = 0;
    // origin: FileSeekOrigin.
    [[nodiscard]] virtual bool Seek(FileEntryData& entry, int64_t offset, int32_t origin) = 0;
    virtual uint64_t GetPosition(FileEntryData& entry) = 0;
    // Truncates or extends.
    [[nodiscard]] virtual bool SetSize(FileEntryData& entry, uint64_t size) = 0;
    // 0 when the size cannot be found.
    virtual uint64_t GetSize(FileEntryData& entry) = 0;
};

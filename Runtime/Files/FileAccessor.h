#pragma once
// One open file that is not a plain disk file (memory, archive and script-stream files).
#include <cstdint>

class FileAccessor
{
public:
    virtual ~FileAccessor() {}

    // The accessor has something to read or write.
    virtual bool IsOpen() = 0;
    // Gives up what the accessor holds.
    virtual bool Close() = 0;
    virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    // origin: FileSeekOrigin; from the end the new position is size + offset.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    virtual uint64_t GetPosition() = 0;
    virtual bool SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
    virtual bool IsRandomAccess() = 0;
};

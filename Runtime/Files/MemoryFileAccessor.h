#pragma once
// The accessor of one open memory file: a position over shared MemoryFileData. One open file is
// used by one thread at a time; the data serialises its own operations.
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Memory/MemoryLabels.h"

class FileEntryData;
class MemoryFileData;

class MemoryFileAccessor : public FileAccessor
{
public:
    // Takes one reference on the data; without data, new block data is made under the label.
    MemoryFileAccessor(MemLabelIdentifier label, MemoryFileData* data, int32_t mode);
    ~MemoryFileAccessor() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    // Mode 1 and 3 cannot read. At or past the end: true with nothing read.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    // Mode 0 cannot write.
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) override { return WriteAt(m_Position, size, data, bytesWritten); }
    // A position past the end (or before the start) fails and the position stays.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t size) override;
    uint64_t GetSize() override;
    bool IsRandomAccess() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    int32_t m_Mode;
    [[maybe_unused]] MemLabelIdentifier m_Label;
    uint64_t m_Position;
};

// Wraps caller bytes into a readable entry that belongs to no handler: contiguous data over the
// bytes (owned when takeOwnership), an accessor on it, and an entry whose file operations forward
// to that accessor. Open the entry (File::OpenEntry) before reading.
void CreateMemoryFileAccessorWithData(FileEntryData& out, MemLabelIdentifier label, int32_t mode, void* bytes, uint64_t length, bool takeOwnership);
// An entry without path or handler whose file operations forward to the accessor; the adapter
// frees itself when the entry's file is closed. An owned accessor is closed and freed with it (its
// close result is the file's); one not owned stays open and with its creator.
void MakeEntryForAccessor(FileEntryData& out, MemLabelIdentifier label, FileAccessor* accessor, bool ownsAccessor = true);

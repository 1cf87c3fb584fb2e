#pragma once
// One open file inside a mounted archive: reads at file positions become reads of the archive's
// uncompressed content through the reader that holds it. Read-only. The accessor keeps a
// reference on the reader and a hold on its archive file until it is closed, so a file opened
// before its archive was unmounted can still be read. One open file is used by one thread at a
// time; the reader does its own locking.
#include "Runtime/Files/FileAccessor.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileAccessor : public FileAccessor
{
public:
    // Construction never fails: when the archive file cannot be reopened the reader has logged
    // it, and reads answer what the reader answers.
    ArchiveFileAccessor(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveFileAccessor() override;

    bool IsOpen() override { return m_Reader != nullptr; }
    // Closing twice is harmless.
    bool Close() override;
    // Beyond the node's end: false with nothing read; at its end the reader is asked for nothing.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // A target at or beyond the node's size is refused and the position stays. From the end the
    // target is size + offset, as for every accessor of the file system.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t) override { return false; }
    uint64_t GetSize() override;
    bool IsRandomAccess() override { return true; }

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    uint64_t m_Position;
};

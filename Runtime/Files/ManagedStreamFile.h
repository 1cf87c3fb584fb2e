#pragma once
// A script's Stream seen as a read-only file: a FileAccessor that reads the stream in blocks of
// its buffer size (32,768 bytes unless told otherwise) through one managed read buffer, so that
// sequential reads cost one managed call per block. Seeking only moves the file position; the
// stream itself is repositioned when a read needs a block that does not follow the last one.
// One accessor is used by one thread at a time.
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Memory/MemoryLabels.h"

class FileEntryData;
class ManagedStream;

class ManagedStreamFile : public FileAccessor
{
public:
    static const uint32_t kDefaultBufferSize = 32768;

    // Takes the stream, which was allocated under the label; 0 selects the default buffer size.
    ManagedStreamFile(MemLabelIdentifier label, ManagedStream* stream, uint32_t bufferSize);
    ~ManagedStreamFile() override;

    bool IsOpen() override { return m_Stream != nullptr; }
    // Releases the stream; later reads, seeks of the stream and size queries log their error.
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    // Moves the file position only (a result below 0 becomes 0); an unknown origin keeps it.
    bool Seek(int64_t offset, int32_t origin) override;
    uint64_t GetPosition() override { return m_Position; }
    bool SetSize(uint64_t) override { return false; }
    // The stream's length, asked once it is known to be non-zero.
    uint64_t GetSize() override;
    bool IsRandomAccess() override { return false; }

    // Moves the managed stream (origin as in Seek) without touching the file position.
    bool SeekStreamWithOrigin(int64_t offset, int32_t origin, int64_t& newPosition);

private:
    bool SeekStream(uint64_t position, int64_t& newPosition);
    // One block into the managed buffer; the count read, 0 for the end, an error or a stream
    // that claims more than it was asked for.
    uint64_t ReadStream(uint32_t count);
    bool EnsureReadBuffer();
    uint64_t QueryStreamLength();
    bool IsInBlock(uint64_t position) const { return m_HasBlock && position >= m_BlockStart && position - m_BlockStart < m_BlockLength; }

    MemLabelIdentifier m_Label;
    ManagedStream* m_Stream;
    uint32_t m_BufferSize;
    bool m_HasBlock;
    uint64_t m_BlockStart;
    uint64_t m_BlockLength;
    // Where the next Read starts.
    uint64_t m_Position;
    // Where the managed stream stands, which Seek does not change.
    uint64_t m_StreamPosition;
    uint64_t m_Length;
};

// Makes an entry that belongs to no handler and reads the stream; open it with File::OpenEntry.
// The stream was allocated under the label and is owned by the entry's file from now on.
void CreateManagedStreamAccessor(FileEntryData& out, MemLabelIdentifier label, ManagedStream* stream, uint32_t bufferSize);

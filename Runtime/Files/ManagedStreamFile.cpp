/*
 * Serves file reads from a managed stream by loading one block at a time and copying out of it.
 * Three things are tracked apart: where the file reads next, which bytes the block covers, and
 * where the managed stream stands. ReadAt ties them together: it copies while the position lies
 * inside the block, seeks the stream only when it stands elsewhere, and then loads another block.
 */
#include "Runtime/Files/ManagedStreamFile.h"
#include <cstring>
#include <limits>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/ManagedStream.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Memory/MemoryMacros.h"

ManagedStreamFile::ManagedStreamFile(MemLabelIdentifier label, ManagedStream* stream, uint32_t bufferSize)
    : m_Label(label)
    , m_Stream(stream)
    , m_BufferSize(bufferSize != 0 ? bufferSize : kDefaultBufferSize)
    , m_HasBlock(false)
    , m_BlockStart(0)
    , m_BlockLength(0)
    , m_Position(0)
    , m_StreamPosition(0)
    , m_Length(0)
{
}

ManagedStreamFile::~ManagedStreamFile()
{
    Close();
}

// A second call finds no stream, which lets the destructor close again after an explicit Close.
// The handles are released before the object is freed, and m_Label must be the label the stream
// was allocated under.
bool ManagedStreamFile::Close()
{
    if (m_Stream != nullptr)
    {
        m_Stream->Release();
        TOVAN_DELETE(m_Stream, m_Label);
        m_Stream = nullptr;
    }
    m_HasBlock = false;
    return true;
}

bool ManagedStreamFile::Seek(int64_t offset, int32_t origin)
{
    int64_t base;
    switch (origin)
    {
        case kFileSeekBegin: base = 0; break;
        case kFileSeekCurrent: base = int64_t(m_Position > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : m_Position); break;
        case kFileSeekEnd:
        {
            uint64_t size = GetSize();
            base = int64_t(size > uint64_t(INT64_MAX) ? uint64_t(INT64_MAX) : size);
            break;
        }
        default: return true;
    }
    int64_t result;
    // The base is never negative, so only a positive offset can overflow, and the result then
    // stops at INT64_MAX. From position 10, an offset of -25 gives -15, which becomes 0. The
    // stream's end is no limit here.
    if (__builtin_add_overflow(base, offset, &result))
        result = offset < 0 ? 0 : INT64_MAX;
    m_Position = result < 0 ? 0 : uint64_t(result);
    return true;
}

uint64_t ManagedStreamFile::GetSize()
{
    // An empty stream is asked again each time: 0 also means "not known yet".
    if (m_Length == 0)
        m_Length = QueryStreamLength();
    return m_Length;
}

bool ManagedStreamFile::SeekStreamWithOrigin(int64_t offset, int32_t origin, int64_t& newPosition)
{
    newPosition = -1;
    if (m_Stream == nullptr || !m_Stream->HasMethod(kManagedStreamSeek))
    {
        ErrorString("ManagedStreamFile: Stream Seek method is not valid");
        return false;
    }
    ManagedSeekOrigin managedOrigin = origin == kFileSeekBegin ? kManagedSeekBegin : origin == kFileSeekEnd ? kManagedSeekEnd : kManagedSeekCurrent;
    return m_Stream->Seek(offset, managedOrigin, newPosition);
}

bool ManagedStreamFile::SeekStream(uint64_t position, int64_t& newPosition)
{
    // The managed seek takes a signed offset, in which a larger position would turn negative.
    if (position > uint64_t(INT64_MAX))
        return false;
    return SeekStreamWithOrigin(int64_t(position), kFileSeekBegin, newPosition);
}

bool ManagedStreamFile::EnsureReadBuffer()
{
    // The buffer is made by the first read and reused for later blocks. m_Stream must not be null
    // here; ReadStream checks it before calling.
    if (m_Stream->HasReadBuffer())
        return true;
    if (m_Stream->CreateReadBuffer(m_BufferSize) && m_Stream->HasReadBuffer())
        return true;
    ErrorStringFormat("ManagedStreamFile: failed to allocate managed read buffer %dKB %dB", int(m_BufferSize / 1024), int(m_BufferSize));
    return false;
}

uint64_t ManagedStreamFile::ReadStream(uint32_t count)
{
    if (m_Stream == nullptr || !m_Stream->HasMethod(kManagedStreamRead))
    {
        ErrorString("ManagedStreamFile: Stream Read method is not valid");
        return 0;
    }
    if (!EnsureReadBuffer() || count == 0)
        return 0;
    int32_t requested = count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count);
    int32_t bytesRead = 0;
    if (!m_Stream->Read(requested, bytesRead))
        return 0;
    // Accepting such a count would let ReadAt copy beyond the bytes requested into the buffer, so
    // the whole block is refused.
    if (bytesRead > requested)
    {
        ErrorStringFormat("ManagedStreamFile: stream Read returned more bytes read %d than requested %d", bytesRead, requested);
        return 0;
    }
    return bytesRead > 0 ? uint64_t(bytesRead) : 0;
}

uint64_t ManagedStreamFile::QueryStreamLength()
{
    if (m_Stream == nullptr || !m_Stream->HasMethod(kManagedStreamLength))
    {
        ErrorString("ManagedStreamFile: Stream Size method is not valid");
        return 0;
    }
    int64_t length = -1;
    if (!m_Stream->Length(length) || length < 0)
        return 0;
    return uint64_t(length);
}

bool ManagedStreamFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t delivered = 0;
    // With the default buffer and bytes 0 to 32,767 just loaded, reading 1,000 bytes at 32,000
    // copies 768, loads the next block without a seek and copies the other 232. The file position
    // ends at 33,000.
    while (size > 0)
    {
        if (IsInBlock(position))
        {
            // Asked for again every time: the collector may have moved the array since the read.
            const uint8_t* data = m_Stream ? m_Stream->GetReadBufferData() : nullptr;
            if (data == nullptr)
                break;
            uint64_t offset = position - m_BlockStart;
            uint64_t count = m_BlockLength - offset < size ? m_BlockLength - offset : size;
            memcpy(destination, data + offset, count);
            destination += count;
            delivered += count;
            position += count;
            size -= count;
            m_Position = position;
            continue;
        }
        // The managed stream stands where the last block ended; anything else needs a seek.
        if (!m_HasBlock || position != m_StreamPosition)
        {
            // The first block needs a seek even at position 0, since the stream may have been
            // moved before it was handed over.
            int64_t newPosition = -1;
            // A stream that lands elsewhere (past its end, say) would be sought again forever.
            if (!SeekStream(position, newPosition) || newPosition != int64_t(position))
                break;
            m_StreamPosition = position;
        }
        uint64_t count = ReadStream(m_BufferSize);
        if (count == 0)
            break;
        m_HasBlock = true;
        // Nothing is delivered yet: the loop comes round and copies from this block. Its length is
        // the count read, not the buffer size, because a stream may return less than asked.
        m_BlockStart = m_StreamPosition;
        m_BlockLength = count;
        m_StreamPosition += count;
        m_Position = m_StreamPosition;
    }
    if (bytesRead)
        *bytesRead = delivered;
    // A short read is a success. Only a non-empty request that delivered nothing fails, be it at
    // the end of the stream or on an error.
    return size == 0 || delivered > 0;
}

void CreateManagedStreamAccessor(FileEntryData& out, MemLabelIdentifier label, ManagedStream* stream, uint32_t bufferSize)
{
    ManagedStreamFile* accessor = TOVAN_NEW(ManagedStreamFile, label)(label, stream, bufferSize);
    MakeEntryForAccessor(out, label, accessor);
}

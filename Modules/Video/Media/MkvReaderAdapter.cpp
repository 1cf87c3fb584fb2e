/*
 * Serves parser reads from one owned byte source that is replaced or deleted through SetSource,
 * the destructor included. Read turns the source's byte counts into the parser's all-or-nothing
 * status, and Length reports one size twice because the whole range counts as available.
 */
#include "Modules/Video/Media/MkvReaderAdapter.h"

#include "Modules/Video/Media/VideoMediaByteSource.h"
#include "Runtime/Memory/MemoryMacros.h"

MkvReaderAdapter::~MkvReaderAdapter()
{
    SetSource(nullptr);
}

void MkvReaderAdapter::SetSource(VideoMediaByteSource* source)
{
    if (m_Source)
        TOVAN_DELETE(m_Source, kMemVideo);
    m_Source = source;
}

int MkvReaderAdapter::Read(int64_t position, long length, uint8_t* buffer)
{
    if (!m_Source || position < 0 || length < 0)
        return -1;
    if (length == 0)
        return 0;
    const uint64_t read = m_Source->ReadAt(static_cast<uint64_t>(position), static_cast<uint64_t>(length), buffer);
    // A short read is a failure: 10 bytes asked with 6 left gives -1.
    return read == static_cast<uint64_t>(length) ? 0 : -1;
}

int MkvReaderAdapter::Length(int64_t* total, int64_t* available)
{
    if (!m_Source)
        return -1;
    const int64_t size = static_cast<int64_t>(m_Source->GetSize());
    if (total)
        *total = size;
    if (available)
        *available = size;
    return 0;
}

void MkvReaderAdapter::SeekToStart()
{
    if (m_Source)
        m_Source->Seek(0);
}

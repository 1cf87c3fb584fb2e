// The kit's memory stream.
#include "External/GIKit/GeoStream.h"
#include <cstring>

namespace Geo
{
// Reads and writes one block of bytes through a single shared cursor. Set m_Data with null m_Owned
// marks borrowed bytes, which Write refuses; otherwise Reserve grows a kit block and points both
// members at it. Reading back what was just written needs SetPosition first.
GeoMemoryStream::GeoMemoryStream(const void* data, uint64_t size)
    : m_Data(static_cast<const uint8_t*>(data)), m_Size(size)
{
}

GeoMemoryStream::~GeoMemoryStream()
{
    GEO_FREE(m_Owned);
}

uint64_t GeoMemoryStream::Read(void* destination, uint64_t elementSize, uint64_t elementCount)
{
    if (elementSize == 0 || elementCount == 0)
        return 0;
    if (elementCount > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    uint64_t wanted = elementSize * elementCount;
    // A cursor beyond the end counts as nothing left; the plain subtraction would wrap to a huge
    // count.
    uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    uint64_t delivered = wanted < left ? wanted : left;
    if (delivered != 0)
        memcpy(destination, m_Data + m_Position, delivered);
    // A trailing partial element is copied and passed over but not counted: 3 elements of 4 bytes
    // with 10 left deliver 10 bytes and return 2.
    m_Position += delivered;
    if (delivered < wanted)
        m_Eof = true;
    return delivered / elementSize;
}

bool GeoMemoryStream::SetPosition(uint64_t position)
{
    // Positions past the end are accepted; the end-of-data flag keeps its value.
    m_Position = position;
    return true;
}

bool GeoMemoryStream::Reserve(uint64_t size)
{
    if (size <= m_Capacity)
        return true;
    // Capacity doubles from at least 256, so a request for 1000 gives 1024.
    uint64_t capacity = m_Capacity < 256 ? 256 : m_Capacity;
    while (capacity < size)
        capacity *= 2;
    uint8_t* grown = static_cast<uint8_t*>(GEO_ALLOC(capacity, 16));
    if (grown == nullptr)
        return false;
    if (m_Size != 0)
        memcpy(grown, m_Owned, m_Size);
    GEO_FREE(m_Owned);
    m_Owned = grown;
    m_Data = grown;
    m_Capacity = capacity;
    return true;
}

uint64_t GeoMemoryStream::Write(const void* source, uint64_t elementSize, uint64_t elementCount)
{
    if (elementSize == 0 || elementCount == 0)
        return 0;
    // A stream over the caller's bytes is read-only.
    if ((m_Data != nullptr && m_Owned == nullptr) || elementCount > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    uint64_t bytes = elementSize * elementCount;
    uint64_t end = m_Position + bytes;
    // The first test catches a wrapped 64-bit end position, which would otherwise look small
    // enough to fit.
    if (end < m_Position || !Reserve(end))
    {
        m_Ok = false;
        return 0;
    }
    // Zeroes the gap left by seeking past the end: with size 4 and position 10, bytes 4 to 9.
    if (m_Position > m_Size)
        memset(m_Owned + m_Size, 0, m_Position - m_Size);
    memcpy(m_Owned + m_Position, source, bytes);
    m_Position = end;
    if (end > m_Size)
        m_Size = end;
    return elementCount;
}
}  // namespace Geo

#pragma once
// Writes numbers and bytes in a chosen byte order, with padding counted from an origin: the write
// side of BoundedByteReader. It either appends to a growing byte array (stored forms made in
// memory) or fills a fixed block (a packet in its buffer); in a block, the first write that does
// not fit writes nothing and puts the writer in its failed state, after which every write fails,
// so a writer can write a whole record and test once. Header-only, like the reader.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

class ByteWriter
{
public:
    ByteWriter(dynamic_array<uint8_t>& out, bool swap, size_t origin = 0) : m_Out(&out), m_Swap(swap), m_Origin(origin) {}
    ByteWriter(uint8_t* begin, uint8_t* end, bool swap) : m_Begin(begin), m_Position(begin), m_End(end), m_Swap(swap) {}

    template<class T>
    void Put(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        PutBytes(&value, sizeof(T));
    }
    void PutBytes(const void* data, size_t size)
    {
        if (m_Out == nullptr)
        {
            if (m_Failed || size > size_t(m_End - m_Position))
            {
                m_Failed = true;
                return;
            }
            if (size != 0)
                memcpy(m_Position, data, size);
            m_Position += size;
            return;
        }
        const size_t at = m_Out->size();
        // Grown by doubling: a table of many small records is written a few bytes at a time.
        if (m_Out->capacity() < at + size)
            m_Out->reserve(std::max(at + size, 2 * m_Out->capacity()));
        m_Out->resize_uninitialized(at + size);
        if (size != 0 && m_Out->size() == at + size)
            memcpy(m_Out->data() + at, data, size);
    }
    // The text and its terminating NUL.
    void PutText(const char* text) { PutBytes(text, strlen(text) + 1); }
    // Zero bytes up to the next multiple of alignment counted from the origin.
    void Align(size_t alignment)
    {
        while (!m_Failed && (Size() - m_Origin) % alignment != 0)
            Put<uint8_t>(0);
    }
    // Bytes written: the array's whole size, or the bytes of the block filled so far.
    size_t Size() const { return m_Out != nullptr ? m_Out->size() : size_t(m_Position - m_Begin); }
    bool Failed() const { return m_Failed; }

private:
    dynamic_array<uint8_t>* m_Out = nullptr;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_Position = nullptr;
    uint8_t* m_End = nullptr;
    bool m_Swap;
    size_t m_Origin = 0;
    bool m_Failed = false;
};

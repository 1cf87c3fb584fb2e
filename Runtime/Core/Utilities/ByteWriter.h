#pragma once
// Appends numbers to a byte array in a chosen byte order, with padding counted from an origin in
// the array: the write side of BoundedByteReader, for stored forms made in memory.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

class ByteWriter
{
public:
    ByteWriter(dynamic_array<uint8_t>& out, bool swap, size_t origin = 0) : m_Out(out), m_Swap(swap), m_Origin(origin) {}

    template<class T>
    void Put(T value)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        PutBytes(&value, sizeof(T));
    }
    void PutBytes(const void* data, size_t size)
    {
        const size_t at = m_Out.size();
        // Grown by doubling: a table of many small records is written a few bytes at a time.
        if (m_Out.capacity() < at + size)
            m_Out.reserve(std::max(at + size, 2 * m_Out.capacity()));
        m_Out.resize_uninitialized(at + size);
        if (size != 0 && m_Out.size() == at + size)
            memcpy(m_Out.data() + at, data, size);
    }
    // The text and its terminating NUL.
    void PutText(const char* text) { PutBytes(text, strlen(text) + 1); }
    // Zero bytes up to the next multiple of alignment counted from the origin.
    void Align(size_t alignment)
    {
        while ((m_Out.size() - m_Origin) % alignment != 0)
            m_Out.push_back(0);
    }
    size_t Size() const { return m_Out.size(); }

private:
    dynamic_array<uint8_t>& m_Out;
    bool m_Swap;
    size_t m_Origin;
};

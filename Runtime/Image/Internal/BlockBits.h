#pragma once
// A 16-byte block read as a 128-bit little-endian bit string (bit 0 is the lowest bit of byte 0).
#include <cstdint>
#include <cstring>

class BlockBits
{
public:
    explicit BlockBits(const uint8_t block[16])
    {
        std::memcpy(&m_Low, block, 8);
        std::memcpy(&m_High, block + 8, 8);
    }

    uint32_t Peek(int position, int count) const
    {
        if (count == 0)
            return 0;
        uint64_t value;
        if (position >= 64)
            value = m_High >> (position - 64);
        else if (position == 0)
            value = m_Low;
        else
            value = (m_Low >> position) | (m_High << (64 - position));
        return uint32_t(value & ((uint64_t(1) << count) - 1));
    }

    // Reads count bits (at most 32) at the cursor and advances it.
    uint32_t Read(int count)
    {
        uint32_t value = Peek(m_Position, count);
        m_Position += count;
        return value;
    }

    int Position() const { return m_Position; }

private:
    uint64_t m_Low;
    uint64_t m_High;
    int m_Position = 0;
};

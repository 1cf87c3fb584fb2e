/*
 * Appends values to a byte buffer and reads them back at any bit position. The typed writers split
 * numbers into big-endian bytes for WriteBits, which reserves room before it touches memory, and
 * the reads check the unread bits before they copy. The used bit count, not the array size, marks
 * the valid end, because the array keeps its size after a reset. The read offset stays at or below
 * that count.
 */
#include "Modules/Networking/RakLite/BitStream.h"
#include <cstring>

namespace raklite
{
BitStream::BitStream() : m_Data(kMemNetwork)
{
}

BitStream::BitStream(const uint8_t* data, size_t byteCount) : m_Data(kMemNetwork)
{
    // Streams stay below 512 MiB of bits; a longer input is cut to what the bit counter holds.
    const size_t maxBytes = 0x1FFFFFFFu;
    // 0x1FFFFFFF bytes make 0xFFFFFFF8 bits, which still fits; one byte more would wrap the
    // counter to 0.
    if (byteCount > maxBytes)
        byteCount = maxBytes;
    m_Data.resize_uninitialized(byteCount);
    if (byteCount != 0)
        memcpy(m_Data.data(), data, byteCount);
    m_BitsUsed = uint32_t(byteCount * 8u);
}

void BitStream::Reset()
{
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::Reserve(uint32_t extraBits)
{
    // Rounds up to whole bytes: 13 used and 5 extra bits need 3 bytes. New bytes are
    // uninitialised, so the writers assign a fresh byte before they OR into it.
    const size_t bytesNeeded = (size_t(m_BitsUsed) + extraBits + 7u) / 8u;
    if (bytesNeeded <= m_Data.size())
        return;
    // Grown by doubling: a stream written bit by bit would otherwise be copied once per byte.
    if (bytesNeeded > m_Data.capacity())
        (void)m_Data.reserve(bytesNeeded > m_Data.capacity() * 2 ? bytesNeeded : m_Data.capacity() * 2);
    m_Data.resize_uninitialized(bytesNeeded);
}

void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned)
{
    if (bitCount == 0)
        return;
    Reserve(bitCount);
    uint32_t shift = m_BitsUsed & 7u;
    // With the position and the length both on byte boundaries, no shifting is needed.
    if (shift == 0 && (bitCount & 7u) == 0)
    {
        memcpy(m_Data.data() + (m_BitsUsed >> 3), input, bitCount >> 3);
        m_BitsUsed += bitCount;
        return;
    }
    uint32_t remaining = bitCount;
    while (remaining > 0)
    {
        const uint32_t take = remaining >= 8u ? 8u : remaining;
        uint8_t byte = *input++;
        // Moves the last bits to the high end and clears the rest, since later writes OR into
        // them. Three right-aligned bits of 0x05 become 0xA0.
        if (take < 8u)
        {
            if (rightAligned)
                byte = uint8_t(byte << (8u - take));
            byte = uint8_t(byte & (0xFFu << (8u - take)));
        }
        uint8_t* destination = m_Data.data() + (m_BitsUsed >> 3);
        shift = m_BitsUsed & 7u;
        if (shift == 0)
            destination[0] = byte;
        else
        {
            destination[0] = uint8_t(destination[0] | (byte >> shift));
            // At shift 5, a full byte puts 3 bits here and 5 in the next byte. Without a spill the
            // next byte is left alone, as it may not be reserved.
            if (take > 8u - shift)
                destination[1] = uint8_t(byte << (8u - shift));
        }
        m_BitsUsed += take;
        remaining -= take;
    }
}

void BitStream::WriteU16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    WriteBits(bytes, 16);
}

void BitStream::WriteU32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteBits(bytes, 32);
}

void BitStream::WriteU64(uint64_t value)
{
    WriteU32(uint32_t(value >> 32));
    WriteU32(uint32_t(value));
}

void BitStream::WriteFloat(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    WriteU32(bits);
}

void BitStream::WriteCompressedU32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    // 0x00120000 gives two 1 bits, a 0 bit and 16 value bits, 19 in all. Zero takes 8 bits, while
    // 5 takes 33, more than the plain form.
    for (int i = 3; i > 0; --i)
    {
        if (bytes[i] == 0)
        {
            Write1();
            continue;
        }
        Write0();
        WriteBits(bytes, uint32_t(i + 1) * 8u);
        return;
    }
    if ((bytes[0] & 0xF0u) == 0)
    {
        Write1();
        WriteBits(bytes, 4);
    }
    else
    {
        Write0();
        WriteBits(bytes, 8);
    }
}

bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned)
{
    if (bitCount > UnreadBits())
        return false;
    if ((m_ReadOffset & 7u) == 0 && (bitCount & 7u) == 0)
    {
        if (bitCount != 0)
            memcpy(output, m_Data.data() + (m_ReadOffset >> 3), bitCount >> 3);
        m_ReadOffset += bitCount;
        return true;
    }
    uint32_t remaining = bitCount;
    while (remaining > 0)
    {
        const uint32_t take = remaining >= 8u ? 8u : remaining;
        const uint8_t* source = m_Data.data() + (m_ReadOffset >> 3);
        const uint32_t shift = m_ReadOffset & 7u;
        uint8_t byte = uint8_t(source[0] << shift);
        // The second byte is read just when the wanted bits cross into it, so a read ending in the
        // last byte stays inside the buffer.
        if (shift + take > 8u)
            byte = uint8_t(byte | (source[1] >> (8u - shift)));
        if (take < 8u)
        {
            byte = uint8_t(byte & (0xFFu << (8u - take)));
            if (rightAligned)
                byte = uint8_t(byte >> (8u - take));
        }
        *output++ = byte;
        m_ReadOffset += take;
        remaining -= take;
    }
    return true;
}

void BitStream::Truncate(uint32_t bitCount)
{
    if (bitCount >= m_BitsUsed)
        return;
    m_BitsUsed = bitCount;
    // Clears the cut bits of the last kept byte, because later writes OR into it. Cutting to 13
    // bits masks byte 1 with 0xF8.
    if ((bitCount & 7u) != 0)
        m_Data[bitCount >> 3] = uint8_t(m_Data[bitCount >> 3] & (0xFFu << (8u - (bitCount & 7u))));
    // An offset past the new end would make the unsigned count of unread bits wrap to a huge
    // number.
    if (m_ReadOffset > m_BitsUsed)
        m_ReadOffset = m_BitsUsed;
}

bool BitStream::IgnoreBits(uint32_t bitCount)
{
    if (bitCount > UnreadBits())
        return false;
    m_ReadOffset += bitCount;
    return true;
}

bool BitStream::ReadU16(uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadBits(bytes, 16))
        return false;
    value = uint16_t((bytes[0] << 8) | bytes[1]);
    return true;
}

bool BitStream::ReadFloat(float& value)
{
    uint32_t bits;
    if (!ReadU32(bits))
        return false;
    memcpy(&value, &bits, 4);
    return true;
}

} // namespace raklite

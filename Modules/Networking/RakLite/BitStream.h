#pragma once
// The networking kit's bit stream: bits are appended most significant first into each byte, and
// a write of N bits from a value takes its whole bytes in order followed by the low N mod 8 bits
// of the next byte (right-aligned), so a reader gets back exactly the bits in the same order.
// Numbers written through the typed calls travel big-endian. Reads never pass the written end:
// a read that wants more bits than are left fails and leaves its output untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/ByteSwap.h"

namespace raklite
{
// The bitCount (1 to 57) bits of the bytes from bit `position` on as a number, the first of them
// most significant; the caller has checked that they lie within the storedBytes. Only stored bytes
// are touched.
inline uint64_t PeekBitsAt(const uint8_t* data, size_t storedBytes, uint32_t position, uint32_t bitCount)
{
    const uint8_t* at = data + (position >> 3);
    const uint32_t shift = position & 7u;
    if ((position >> 3) + 8u <= storedBytes)
    {
        // Eight stored bytes from here: one load, of which the bits past the wanted ones are
        // shifted away.
        uint64_t word;
        memcpy(&word, at, 8);
        return (ByteSwap64(word) << shift) >> (64u - bitCount);
    }
    const uint32_t byteCount = (shift + bitCount + 7u) >> 3;
    uint64_t window = 0;
    for (uint32_t i = 0; i < byteCount; ++i)
        window = (window << 8) | at[i];
    return (window >> (byteCount * 8u - shift - bitCount)) & ((uint64_t(1) << bitCount) - 1u);
}

// The compressed 32-bit form (see BitStream::WriteCompressedU32) read from the first bitsUsed bits
// of the bytes, storedBytes of which may be touched: position moves past it, or stays where it was
// when the form does not fit.
inline bool ReadCompressedU32At(const uint8_t* data, size_t storedBytes, uint32_t bitsUsed, uint32_t& position, uint32_t& value)
{
    // From the least significant byte up, a 1 bit for each zero byte; the bytes from the most
    // significant one to the first nonzero one then follow in order.
    uint32_t at = position;
    for (uint32_t zeroBytes = 0; zeroBytes < 3; ++zeroBytes)
    {
        if (at >= bitsUsed)
            return false;
        const bool zero = (data[at >> 3] & (0x80u >> (at & 7u))) != 0;
        ++at;
        if (zero)
            continue;
        const uint32_t bitCount = (4u - zeroBytes) * 8u;
        if (bitsUsed - at < bitCount)
            return false;
        value = uint32_t(PeekBitsAt(data, storedBytes, at, bitCount) << (zeroBytes * 8u));
        position = at + bitCount;
        return true;
    }
    if (at >= bitsUsed)
        return false;
    const uint32_t bitCount = (data[at >> 3] & (0x80u >> (at & 7u))) != 0 ? 4u : 8u;
    ++at;
    if (bitsUsed - at < bitCount)
        return false;
    value = uint32_t(PeekBitsAt(data, storedBytes, at, bitCount)) << 24;
    position = at + bitCount;
    return true;
}

class BitStream
{
public:
    BitStream();
    // A reading stream over a copy of the given bytes (all of their bits count as written).
    BitStream(const uint8_t* data, size_t byteCount);

    // Empties the stream (the buffer is kept for reuse).
    void Reset();

    // Inline: delta states write a flag bit for every value. Bits past the written end of the
    // last byte are always zero, so a bit written into a partial byte only has to OR itself in.
    void Write0()
    {
        if (((m_BitsUsed + 8u) >> 3) > m_Data.size())
            Reserve(1);
        if ((m_BitsUsed & 7u) == 0)
            m_Data[m_BitsUsed >> 3] = 0;
        ++m_BitsUsed;
    }
    void Write1()
    {
        if (((m_BitsUsed + 8u) >> 3) > m_Data.size())
            Reserve(1);
        uint8_t& byte = m_Data[m_BitsUsed >> 3];
        const uint32_t shift = m_BitsUsed & 7u;
        byte = shift == 0 ? uint8_t(0x80) : uint8_t(byte | (0x80u >> shift));
        ++m_BitsUsed;
    }
    void WriteBit(bool bit) { bit ? Write1() : Write0(); }
    // Appends bitCount bits of input. Right-aligned: whole bytes first, each most significant bit
    // first, then the low bitCount mod 8 bits of the following byte. Not right-aligned: the last
    // partial byte's bits are taken from its high end instead (a copy of another stream's bits).
    void WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned = true);
    // Appends byteCount whole bytes at the current bit position (no alignment).
    void WriteBytes(const void* input, uint32_t byteCount) { WriteBits(static_cast<const uint8_t*>(input), byteCount * 8u, true); }
    // Appends another stream's written bits.
    void WriteStream(const BitStream& other) { WriteBits(other.Data(), other.BitsUsed(), false); }

    // Big-endian numbers.
    void WriteU8(uint8_t value) { WriteBits(&value, 8); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WriteFloat(float value);
    // The compressed form of a 32-bit value: for the bytes b0 (most significant) to b3, from b3
    // down to b1 a 1 bit for each zero byte until one is not zero; that one is sent as a 0 bit
    // and the bytes b0 up to it. When b3 to b1 are all zero, b0 follows as a 1 bit and its low 4
    // bits when its high 4 are zero, else as a 0 bit and its 8 bits.
    void WriteCompressedU32(uint32_t value);

    [[nodiscard]] bool ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_BitsUsed)
            return false;
        bit = (m_Data[m_ReadOffset >> 3] & (0x80u >> (m_ReadOffset & 7u))) != 0;
        ++m_ReadOffset;
        return true;
    }
    [[nodiscard]] bool ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned = true);
    [[nodiscard]] bool ReadBytes(void* output, uint32_t byteCount) { return ReadBits(static_cast<uint8_t*>(output), byteCount * 8u, true); }
    [[nodiscard]] bool ReadU8(uint8_t& value) { return ReadBits(&value, 8); }
    [[nodiscard]] bool ReadU16(uint16_t& value);
    [[nodiscard]] bool ReadU32(uint32_t& value)
    {
        if (UnreadBits() < 32)
            return false;
        value = uint32_t(PeekHigh(32));
        m_ReadOffset += 32;
        return true;
    }
    [[nodiscard]] bool ReadU64(uint64_t& value)
    {
        if (UnreadBits() < 64)
            return false;
        const uint64_t high = PeekHigh(32);
        m_ReadOffset += 32;
        value = (high << 32) | PeekHigh(32);
        m_ReadOffset += 32;
        return true;
    }
    [[nodiscard]] bool ReadFloat(float& value);
    [[nodiscard]] bool ReadCompressedU32(uint32_t& value)
    {
        return ReadCompressedU32At(m_Data.data(), m_Data.size(), m_BitsUsed, m_ReadOffset, value);
    }

    uint32_t BitsUsed() const { return m_BitsUsed; }
    uint32_t BytesUsed() const { return (m_BitsUsed + 7u) / 8u; }
    uint32_t ReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(uint32_t bit) { m_ReadOffset = bit < m_BitsUsed ? bit : m_BitsUsed; }
    uint32_t UnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    // Keeps only the first bitCount written bits (no effect when fewer were written).
    void Truncate(uint32_t bitCount);
    // Skips bits without reading them; fails (and skips nothing) past the end.
    [[nodiscard]] bool IgnoreBits(uint32_t bitCount);
    const uint8_t* Data() const { return m_Data.data(); }

private:
    void Reserve(uint32_t extraBits);
    uint64_t PeekHigh(uint32_t bitCount) const { return PeekBitsAt(m_Data.data(), m_Data.size(), m_ReadOffset, bitCount); }

    dynamic_array<uint8_t> m_Data;
    uint32_t m_BitsUsed = 0;
    uint32_t m_ReadOffset = 0;
};
} // namespace raklite

#pragma once
// Arrays whose items take a fixed number of bits each, packed least significant bit first with
// no padding between items: floats quantised over their range, unsigned integers, and unit
// quaternions in 32 bits. Stored vectors come from files, so every unpack first checks that the
// bit size is usable and the bytes cover the items (IsUsable); nothing reads past the buffer.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct PackedBitVectorFloat
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    PackedBitVectorFloat();
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    // chunkCount chunks of itemsPerChunk floats, chunks chunkStride bytes apart. The bit size is
    // at most 24; with adjustBitSize it grows (or shrinks, to no fewer than 1) by the range's log2.
    void Pack(const void* values, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount, int bitSize, bool adjustBitSize);
    // chunkCount chunks starting at item firstItem (-1: every remaining whole chunk); false, with
    // nothing written, when the vector does not hold those items.
    [[nodiscard]] bool Unpack(void* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t firstItem, int64_t chunkCount) const;
    bool IsUsable() const;
};

struct PackedBitVectorInt
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    dynamic_array<uint8_t> m_Data;

    PackedBitVectorInt();
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    void Pack(const uint16_t* values, uint32_t count);
    void Pack(const uint32_t* values, uint32_t count);
    // m_NumItems values; false, with nothing written, when the vector is not usable. Values wider
    // than 16 bits are refused by the 16-bit form.
    [[nodiscard]] bool Unpack(uint16_t* out) const;
    [[nodiscard]] bool Unpack(uint32_t* out) const;
    bool IsUsable() const;
};

struct PackedBitVectorQuat
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    PackedBitVectorQuat();
    DECLARE_SERIALIZE_NO_PPTR(PackedBitVector)

    // Quaternions as x, y, z, w floats.
    void Pack(const float* quaternions, uint32_t count);
    [[nodiscard]] bool Unpack(float* out) const;
    bool IsUsable() const;
};

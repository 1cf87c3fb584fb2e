/*
 * Packs floats, unsigned integers and quaternions into bit streams and unpacks them again. Each
 * Pack picks or computes a bit width, zeroes a buffer of the exact size and appends items with
 * WriteBits; each Unpack checks IsUsable and then reads the same widths in the same order with
 * BitReader. The stream carries no markers, so a change to a width or to the item order on one
 * side must be made on the other too.
 */
#include "Runtime/Transfer/PackedBitVector.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Utilities/UnalignedAccess.h"
#include "Runtime/Transfer/StreamedBinaryReadWindow.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFwd.h"

namespace
{
// A float holds every integer up to 2^24 exactly, so the largest quantised value still converts
// without loss.
const int kMaxFloatBits = 24;
const int kMaxIntBits = 32;

// ORs the value in, so the target bits must be zero beforehand, and the value must fit in the
// given bits because nothing masks it. Writing 22 (binary 10110) in 5 bits at position 6 puts the
// low 10 into the top of byte 0 and the remaining 101 into the bottom of byte 1.
void WriteBits(uint8_t* data, uint64_t& position, int bits, uint32_t value)
{
    int written = 0;
    while (written < bits)
    {
        const int shift = int(position % 8);
        const int take = std::min(8 - shift, bits - written);
        data[position / 8] = uint8_t(data[position / 8] | uint8_t((value >> written) << shift));
        position += uint64_t(take);
        written += take;
    }
}

// Reads items of up to 32 bits: eight bytes at a time while they lie inside the buffer, byte by
// byte near its end.
struct BitReader
{
    const uint8_t* data;
    size_t size;
    // Counted in bits, not bytes.
    uint64_t position;

    uint32_t Read(int bits)
    {
        const size_t byte = size_t(position / 8);
        const int shift = int(position % 8);
        uint64_t value = 0;
        // A shift of at most 7 plus 32 bits needs 39 bits, so one 64-bit load covers any item. The
        // load relies on little-endian order to agree with the byte loop.
        if (byte + 8 <= size)
        {
            std::memcpy(&value, data + byte, 8);
            value >>= shift;
            position += uint64_t(bits);
        }
        else
        {
            int read = 0;
            while (read < bits)
            {
                const int at = int(position % 8);
                const int take = std::min(8 - at, bits - read);
                // The last byte may bring in bits of the next item; the mask on return removes
                // them.
                value |= uint64_t(data[position / 8] >> at) << read;
                position += uint64_t(take);
                read += take;
            }
        }
        // The 64-bit shift keeps the mask valid for 32 bits.
        return uint32_t(value & ((uint64_t(1) << bits) - 1));
    }
};

uint64_t PackedBytes(uint64_t items, uint64_t bits)
{
    // Rounds up to whole bytes: 3 items of 10 bits are 30 bits and take 4 bytes.
    return (items * bits + 7) / 8;
}

void ResizeZeroed(dynamic_array<uint8_t>& data, uint64_t bytes)
{
    // Emptying first makes the resize zero every byte, not just the added ones; WriteBits depends
    // on that.
    data.clear();
    data.resize_initialized(size_t(bytes), 0);
}

// The width is that of the largest value, so a maximum of 5 gives 3 bits per item.
template<class T>
void PackInts(PackedBitVectorInt& vector, const T* values, uint32_t count)
{
    uint32_t maxValue = 0;
    for (uint32_t i = 0; i < count; ++i)
        maxValue = std::max<uint32_t>(maxValue, values[i]);
    vector.m_NumItems = count;
    // When all values are zero only the count is stored, and UnpackInts produces the zeros from a
    // bit size of 0.
    if (count == 0 || maxValue == 0)
    {
        vector.m_BitSize = 0;
        vector.m_Data.clear();
        return;
    }
    int bits = 0;
    // The bound stops the loop before a shift by 32, which is undefined, when the top bit is set.
    while (bits < 32 && (maxValue >> bits) != 0)
        ++bits;
    vector.m_BitSize = uint8_t(bits);
    ResizeZeroed(vector.m_Data, PackedBytes(count, uint64_t(bits)));
    uint64_t position = 0;
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(vector.m_Data.data(), position, bits, values[i]);
}

template<class T>
bool UnpackInts(const PackedBitVectorInt& vector, T* out)
{
    // The stored width decides, not the values: a 17-bit vector is refused for 16-bit output even
    // if its items are small.
    if (!vector.IsUsable() || vector.m_BitSize > sizeof(T) * 8)
        return false;
    BitReader reader = {vector.m_Data.data(), vector.m_Data.size(), 0};
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        out[i] = vector.m_BitSize == 0 ? T(0) : T(reader.Read(vector.m_BitSize));
    return true;
}

// Three flag bits leave 29 for three components, split 9 + 10 + 10. The component after the
// dropped one, wrapping around, gets 9: with w (3) dropped that is x.
int QuatBits(int index, int dropped)
{
    return index == (dropped + 1) % 4 ? 9 : 10;
}
}

PackedBitVectorFloat::PackedBitVectorFloat() : m_Data(kMemDynamicArray) {}
PackedBitVectorInt::PackedBitVectorInt() : m_Data(kMemDynamicArray) {}
PackedBitVectorQuat::PackedBitVectorQuat() : m_Data(kMemDynamicArray) {}

bool PackedBitVectorFloat::IsUsable() const
{
    // PackedBytes works in 64 bits, so a large stored count cannot wrap round to a small size and
    // pass.
    return m_BitSize <= kMaxFloatBits && m_Data.size() >= PackedBytes(m_NumItems, m_BitSize);
}

bool PackedBitVectorInt::IsUsable() const
{
    return m_BitSize <= kMaxIntBits && m_Data.size() >= PackedBytes(m_NumItems, m_BitSize);
}

bool PackedBitVectorQuat::IsUsable() const
{
    return m_Data.size() >= uint64_t(m_NumItems) * 4;
}

void PackedBitVectorFloat::Pack(const void* values, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t chunkCount, int bitSize, bool adjustBitSize)
{
    float minimum = INFINITY;
    float maximum = -INFINITY;
    const uint8_t* bytes = static_cast<const uint8_t*>(values);
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        const uint8_t* chunk = bytes + size_t(c) * chunkStride;
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            const float value = LoadUnaligned<float>(chunk + 4 * i);
            // NaN fails both comparisons and so never affects the range.
            if (value < minimum)
                minimum = value;
            if (value > maximum)
                maximum = value;
        }
    }
    m_NumItems = itemsPerChunk * chunkCount;
    // With nothing but NaN the minimum stays above the maximum; the count is kept and every item
    // unpacks as 0.
    if (m_NumItems == 0 || !(minimum <= maximum))
    {
        m_Range = 0.0f;
        m_Start = 0.0f;
        m_BitSize = 0;
        m_Data.clear();
        return;
    }
    m_Range = maximum - minimum;
    // A range of 10 has a log2 of about 3.3, so 8 bits become 12; a range of 0.25 turns 8 into 6.
    if (adjustBitSize && m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(m_Range)));
    // A tiny range can push the adjusted size to nothing; one bit still tells the ends apart.
    const int bits = minimum == maximum ? 0 : std::max(1, std::min(bitSize, kMaxFloatBits));
    m_Start = minimum;
    m_BitSize = uint8_t(bits);
    ResizeZeroed(m_Data, PackedBytes(m_NumItems, uint64_t(bits)));
    // The values are all equal, so m_Start alone restores them.
    if (bits == 0)
        return;
    const float scale = m_Range > 0.0f ? 1.0f / m_Range : 0.0f;
    const uint32_t maxValue = uint32_t((uint64_t(1) << bits) - 1);
    uint64_t position = 0;
    for (uint32_t c = 0; c < chunkCount; ++c)
    {
        const uint8_t* chunk = bytes + size_t(c) * chunkStride;
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            float x = (LoadUnaligned<float>(chunk + 4 * i) - m_Start) * scale;
            x = x >= 0.0f ? std::min(1.0f, x) : 0.0f;  // NaN lands on 0
            uint32_t q = uint32_t(x * float(maxValue) + 0.5f);
            // At 24 bits, 16777215 + 0.5 rounds to 16777216 as a float, which needs a 25th bit and
            // would be stored as 0.
            q = std::min(q, maxValue);
            WriteBits(m_Data.data(), position, bits, q);
        }
    }
}

bool PackedBitVectorFloat::Unpack(void* out, uint32_t itemsPerChunk, uint32_t chunkStride, uint32_t firstItem, int64_t chunkCount) const
{
    if (!IsUsable() || itemsPerChunk == 0)
        return false;
    const uint64_t chunks = chunkCount < 0 ? uint64_t(m_NumItems / itemsPerChunk) : uint64_t(chunkCount);
    if (uint64_t(firstItem) + chunks * itemsPerChunk > m_NumItems)
        return false;
    // At bit size 0 the divisor would be 0; every q is 0 then, so the scale has no effect.
    const double scale = m_BitSize == 0 ? double(m_Range) : double(m_Range) / double((uint64_t(1) << m_BitSize) - 1);
    // Fixed widths without padding allow a start at any item: item 3 at 10 bits begins at bit 30.
    BitReader reader = {m_Data.data(), m_Data.size(), uint64_t(firstItem) * m_BitSize};
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (uint64_t c = 0; c < chunks; ++c)
    {
        uint8_t* chunk = bytes + c * chunkStride;
        for (uint32_t i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t q = m_BitSize == 0 ? 0 : reader.Read(m_BitSize);
            StoreUnaligned(chunk + 4 * i, float(double(q) * scale + double(m_Start)));
        }
    }
    return true;
}

void PackedBitVectorInt::Pack(const uint16_t* values, uint32_t count) { PackInts(*this, values, count); }
void PackedBitVectorInt::Pack(const uint32_t* values, uint32_t count) { PackInts(*this, values, count); }
bool PackedBitVectorInt::Unpack(uint16_t* out) const { return UnpackInts(*this, out); }
bool PackedBitVectorInt::Unpack(uint32_t* out) const { return UnpackInts(*this, out); }

// Leaves out the component of largest magnitude, since unit length lets Unpack recompute it from
// the other three. Input must therefore be normalised.
void PackedBitVectorQuat::Pack(const float* quaternions, uint32_t count)
{
    m_NumItems = count;
    ResizeZeroed(m_Data, uint64_t(count) * 4);
    uint64_t position = 0;
    for (uint32_t q = 0; q < count; ++q)
    {
        const float* v = quaternions + size_t(q) * 4;
        int dropped = 0;
        for (int i = 1; i < 4; ++i)
            if (std::fabs(v[i]) > std::fabs(v[dropped]))
                dropped = i;
        // Bits 0-1 hold the dropped index and bit 2 its sign, so a dropped negative w gives 7.
        WriteBits(m_Data.data(), position, 3, uint32_t(dropped + (v[dropped] < 0.0f ? 4 : 0)));
        for (int i = 0; i < 4; ++i)
        {
            if (i == dropped)
                continue;
            const int bits = QuatBits(i, dropped);
            // Maps -1..1 onto 0..1; Unpack applies the inverse.
            float x = (v[i] + 1.0f) * 0.5f;
            x = x >= 0.0f ? std::min(1.0f, x) : 0.0f;
            WriteBits(m_Data.data(), position, bits, uint32_t(x * float((1u << bits) - 1)));
        }
    }
}

bool PackedBitVectorQuat::Unpack(float* out) const
{
    if (!IsUsable())
        return false;
    BitReader reader = {m_Data.data(), m_Data.size(), 0};
    for (uint32_t q = 0; q < m_NumItems; ++q)
    {
        float* v = out + size_t(q) * 4;
        const uint32_t flags = reader.Read(3);
        const int dropped = int(flags & 3);
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            if (i == dropped)
                continue;
            const int bits = QuatBits(i, dropped);
            const uint32_t value = reader.Read(bits);
            v[i] = float(double(value) / (double((1u << bits) - 1) * 0.5) - 1.0);
            sum += v[i] * v[i];
        }
        // Quantised squares can sum to slightly more than 1, and the clamp keeps the square root
        // from giving NaN.
        v[dropped] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if (flags & 4)
            v[dropped] = -v[dropped];
    }
    return true;
}

// The sequence of these lines is the order in which fields are visited, so moving one changes a
// sequentially stored layout.
template<class TransferFunction>
void PackedBitVectorFloat::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER(m_Range);
    TRANSFER(m_Start);
    TRANSFER_WITH_FLAGS(m_Data, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_BitSize, kAlignBytesFlag);
}

template<class TransferFunction>
void PackedBitVectorInt::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER_WITH_FLAGS(m_Data, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_BitSize, kAlignBytesFlag);
}

template<class TransferFunction>
void PackedBitVectorQuat::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NumItems);
    TRANSFER_WITH_FLAGS(m_Data, kAlignBytesFlag);
    transfer.Align();
}

// The Transfer bodies are defined only in this source file, so each transfer kind needs an
// explicit instantiation to link.
#define TOVAN_PACKED_BIT_VECTOR_TRANSFER_INSTANCE(Kind, ...)                   \
    template void PackedBitVectorFloat::Transfer<Kind>(Kind & transfer);      \
    template void PackedBitVectorInt::Transfer<Kind>(Kind & transfer);        \
    template void PackedBitVectorQuat::Transfer<Kind>(Kind & transfer);
TOVAN_FOR_EACH_TRANSFER_KIND(TOVAN_PACKED_BIT_VECTOR_TRANSFER_INSTANCE)
// Arrays of records holding packed vectors compile the window reader for their elements.
TOVAN_PACKED_BIT_VECTOR_TRANSFER_INSTANCE(StreamedBinaryReadWindow<true>)
TOVAN_PACKED_BIT_VECTOR_TRANSFER_INSTANCE(StreamedBinaryReadWindow<false>)
#undef TOVAN_PACKED_BIT_VECTOR_TRANSFER_INSTANCE

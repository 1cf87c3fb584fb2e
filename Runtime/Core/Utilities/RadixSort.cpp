#include "Runtime/Core/Utilities/RadixSort.h"
#include <cstring>
#include <utility>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Maps a float's bits to an unsigned key of the same order as the sort's float order: negative
// values (sign bit set) first, most negative first.
inline uint32_t FloatOrderKey(uint32_t bits)
{
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}
}

RadixSort::RadixSort(MemLabelIdentifier label)
    : m_Ranks(nullptr), m_Ranks2(nullptr), m_Capacity(0), m_LastCount(0), m_Label(label)
{
}

RadixSort::~RadixSort()
{
    if (m_Ranks)
        TOVAN_FREE(m_Label, m_Ranks);
    if (m_Ranks2)
        TOVAN_FREE(m_Label, m_Ranks2);
}

RadixSort& RadixSort::Sort(const uint32_t* keys, uint32_t count, bool isSigned)
{
    return SortKeys(keys, count, isSigned ? kSigned : kUnsigned);
}

RadixSort& RadixSort::SortFloats(const float* keys, uint32_t count)
{
    static_assert(sizeof(float) == sizeof(uint32_t), "floats are sorted by their bit patterns");
    return SortKeys(reinterpret_cast<const uint32_t*>(keys), count, kFloat);
}

bool RadixSort::PrepareRanks(uint32_t count)
{
    if (count > m_Capacity)
    {
        if (m_Ranks)
            TOVAN_FREE(m_Label, m_Ranks);
        if (m_Ranks2)
            TOVAN_FREE(m_Label, m_Ranks2);
        m_Ranks = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, size_t(count) * sizeof(uint32_t)));
        m_Ranks2 = static_cast<uint32_t*>(TOVAN_MALLOC_NULL(m_Label, size_t(count) * sizeof(uint32_t)));
        if (m_Ranks == nullptr || m_Ranks2 == nullptr)
        {
            if (m_Ranks)
                TOVAN_FREE(m_Label, m_Ranks);
            if (m_Ranks2)
                TOVAN_FREE(m_Label, m_Ranks2);
            m_Ranks = m_Ranks2 = nullptr;
            m_Capacity = 0;
            m_LastCount = 0;
            return false;
        }
        m_Capacity = count;
        m_LastCount = 0;
    }
    // The previous order only means something for keys of the same count: with another count its
    // ranks could name keys beyond the new ones, so the order starts afresh.
    if (count != m_LastCount)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
        m_LastCount = count;
    }
    return true;
}

bool RadixSort::CountBytesAndCheckOrder(const uint32_t* keys, uint32_t count, KeyKind kind)
{
    bool sorted = true;
    uint32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t key = keys[m_Ranks[i]];
        for (int b = 0; b < 4; ++b)
            ++m_Histogram[b][(key >> (8 * b)) & 0xFF];
        if (sorted)
        {
            switch (kind)
            {
            case kUnsigned: sorted = previous <= key; break;
            case kSigned: sorted = int32_t(previous) <= int32_t(key); break;
            case kFloat: sorted = FloatOrderKey(previous) <= FloatOrderKey(key); break;
            }
            previous = key;
        }
    }
    return sorted;
}

RadixSort& RadixSort::SortKeys(const uint32_t* keys, uint32_t count, KeyKind kind)
{
    if (count == 0 || !PrepareRanks(count))
        return *this;

    std::memset(m_Histogram, 0, sizeof(m_Histogram));
    if (CountBytesAndCheckOrder(keys, count, kind))
        return *this;

    for (int b = 0; b < 4; ++b)
    {
        const uint32_t* histogram = m_Histogram[b];
        const int shift = 8 * b;
        const bool signPass = (b == 3 && kind != kUnsigned);
        uint32_t firstByte = (keys[0] >> shift) & 0xFF;
        if (histogram[firstByte] == count)
        {
            // One byte value holds every key, so this pass cannot change the order, except for
            // floats that are all negative: their order is reversed by the sign pass.
            if (kind == kFloat && b == 3 && firstByte >= 128)
            {
                for (uint32_t i = 0; i < count; ++i)
                    m_Ranks2[i] = m_Ranks[count - 1 - i];
                std::swap(m_Ranks, m_Ranks2);
            }
            continue;
        }

        if (!signPass)
        {
            m_Offsets[0] = 0;
            for (int i = 1; i < 256; ++i)
                m_Offsets[i] = m_Offsets[i - 1] + histogram[i - 1];
        }
        else
        {
            // Negative keys (top byte 128 to 255) come first.
            uint32_t negatives = 0;
            for (int i = 128; i < 256; ++i)
                negatives += histogram[i];
            m_Offsets[0] = negatives;
            for (int i = 1; i < 128; ++i)
                m_Offsets[i] = m_Offsets[i - 1] + histogram[i - 1];
            if (kind == kSigned)
            {
                m_Offsets[128] = 0;
                for (int i = 129; i < 256; ++i)
                    m_Offsets[i] = m_Offsets[i - 1] + histogram[i - 1];
            }
            else
            {
                // A larger top byte is a more negative float: 255 first, and each bucket is
                // filled from its end so that larger magnitudes come first.
                m_Offsets[255] = histogram[255];
                for (int i = 254; i >= 128; --i)
                    m_Offsets[i] = m_Offsets[i + 1] + histogram[i];
            }
        }

        const bool reverseNegatives = (kind == kFloat && b == 3);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t id = m_Ranks[i];
            uint32_t byte = (keys[id] >> shift) & 0xFF;
            if (reverseNegatives && byte >= 128)
                m_Ranks2[--m_Offsets[byte]] = id;
            else
                m_Ranks2[m_Offsets[byte]++] = id;
        }
        std::swap(m_Ranks, m_Ranks2);
    }
    return *this;
}

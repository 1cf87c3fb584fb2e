/*
 * Packs a view identifier into 16 or 32 bits, whichever its values need, and unpacks it again.
 * Leading flag bits give the length and the kind, so Write and Read have to agree bit for bit.
 * IsWritable tests the limits of the longer forms and so tells in advance whether Write will
 * succeed.
 */
#include "Modules/Networking/NetworkViewID.h"
#include <cstdio>
#include "Modules/Networking/RakLite/BitStream.h"

namespace
{
// N bits of a value: the low bytes of the value in little-endian order, right-aligned.
void WriteLowBits(raklite::BitStream& stream, uint32_t value, uint32_t bitCount)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.WriteBits(bytes, bitCount, true);
}

uint32_t ReadLowBits(raklite::BitStream& stream, uint32_t bitCount)
{
    // Starts at zero because fewer than 32 bits are read and the rest must not hold leftovers.
    uint8_t bytes[4] = {0, 0, 0, 0};
    (void)stream.ReadBits(bytes, bitCount, true);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// Each limit is the largest value of its field: 10 id bits and 4 prefix bits in the short scene
// form, 14 and 15 in the long one, 14 or 29 for allocated ids. Changing one means changing the
// widths in Write and Read.
constexpr uint32_t kMaxShortSceneID = 1023;
constexpr uint32_t kMaxShortScenePrefix = 15;
constexpr uint32_t kMaxLongSceneID = 16383;
constexpr uint32_t kMaxLongScenePrefix = 32767;
constexpr uint32_t kMaxShortAllocatedID = 16383;
constexpr uint32_t kMaxLongAllocatedID = 536870911;
} // namespace

// Compares all three fields, so two identifiers of which neither is less are equal, in line with
// operator==.
bool NetworkViewID::operator<(const NetworkViewID& other) const
{
    if (m_ID != other.m_ID)
        return m_ID < other.m_ID;
    if (levelPrefix != other.levelPrefix)
        return levelPrefix < other.levelPrefix;
    return m_Type < other.m_Type;
}

core::string NetworkViewID::ToString() const
{
    char buffer[128];
    if (m_Type == 1)
        snprintf(buffer, sizeof(buffer), "SceneID: %u Level Prefix: %u", m_ID, levelPrefix);
    else
        snprintf(buffer, sizeof(buffer), "AllocatedID: %u", m_ID);
    return core::string(buffer, kMemNetwork);
}

bool NetworkViewID::IsWritable() const
{
    if (m_Type != 0)
        return m_ID <= kMaxLongSceneID && levelPrefix <= kMaxLongScenePrefix;
    return m_ID <= kMaxLongAllocatedID;
}

bool NetworkViewID::Write(raklite::BitStream& stream) const
{
    if (m_Type != 0)
    {
        // Flags 00, then 4 + 10 bits, make 16. Id 1024 no longer fits and takes the long form:
        // flags 100, then 15 + 14 bits, 32 in all.
        if (m_ID <= kMaxShortSceneID && levelPrefix <= kMaxShortScenePrefix)
        {
            stream.Write0();
            stream.Write0();
            WriteLowBits(stream, levelPrefix, 4);
            WriteLowBits(stream, m_ID, 10);
            return true;
        }
        if (m_ID <= kMaxLongSceneID && levelPrefix <= kMaxLongScenePrefix)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            WriteLowBits(stream, levelPrefix, 15);
            WriteLowBits(stream, m_ID, 14);
            return true;
        }
        return false;
    }
    // Flags 01 and 14 bits make 16; from id 16384 on, flags 101 and 29 bits make 32.
    if (m_ID <= kMaxShortAllocatedID)
    {
        stream.Write0();
        stream.Write1();
        WriteLowBits(stream, m_ID, 14);
        return true;
    }
    if (m_ID <= kMaxLongAllocatedID)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteLowBits(stream, m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(raklite::BitStream& stream)
{
    levelPrefix = 0;
    m_ID = 0;
    m_Type = 0;
    // The shortest form has 16 bits, so anything less cannot be an identifier.
    if (stream.UnreadBits() <= 15)
        return false;
    bool bit = false;
    (void)stream.ReadBit(bit);
    uint32_t size = 16;
    if (bit)
    {
        (void)stream.ReadBit(bit);
        size = bit ? 64 : 32;
        // Two flag bits are already consumed, hence 30 of 32. The fields are still zero on this
        // failure.
        if (stream.UnreadBits() < (size == 32 ? 30u : 62u))
            return false;
    }
    bool allocated = false;
    (void)stream.ReadBit(allocated);
    m_Type = allocated ? 0 : 1;
    if (size == 64)
        return true;
    if (allocated)
        m_ID = ReadLowBits(stream, size == 16 ? 14 : 29);
    else
    {
        levelPrefix = ReadLowBits(stream, size == 16 ? 4 : 15);
        m_ID = ReadLowBits(stream, size == 16 ? 10 : 14);
    }
    return true;
}

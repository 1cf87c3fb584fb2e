#include "Runtime/Core/Hash/CRC32.h"
#include <cstring>

namespace
{
// Eight tables: table 0 is the standard byte table; table k advances a byte through k more
// zero bytes, so eight input bytes fold in at once with the same result as the byte loop.
struct CRC32Tables
{
    uint32_t t[8][256];
};

constexpr CRC32Tables MakeTables()
{
    CRC32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        tables.t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k)
            tables.t[k][i] = tables.t[0][tables.t[k - 1][i] & 0xFF] ^ (tables.t[k - 1][i] >> 8);
    return tables;
}

constexpr CRC32Tables s_Tables = MakeTables();
static_assert(s_Tables.t[0][1] == 0x77073096u, "reflected CRC-32 table");
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const auto& t = s_Tables.t;
    while (length >= 8)
    {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- != 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t CRC32UpdateText(uint32_t crc, const char* text)
{
    // Names are mostly short: their bytes fold in while the end is looked for; a longer text
    // goes on eight bytes at a time.
    const size_t kBytewise = 16;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    const auto& t = s_Tables.t;
    for (size_t i = 0; i < kBytewise; ++i, ++p)
    {
        if (*p == 0)
            return crc;
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    return CRC32Update(crc, p, std::strlen(reinterpret_cast<const char*>(p)));
}

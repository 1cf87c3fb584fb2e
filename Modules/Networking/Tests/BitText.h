#pragma once
// A stream's written bits as text ("0110...") or its bytes as hexadecimal, for exact checks.
#include <cstdio>
#include <string>
#include "Modules/Networking/RakLite/BitStream.h"

inline std::string BitText(const raklite::BitStream& stream)
{
    std::string bits;
    for (uint32_t i = 0; i < stream.BitsUsed(); ++i)
        bits += (stream.Data()[i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
    return bits;
}

inline std::string HexText(const raklite::BitStream& stream)
{
    std::string text;
    char byte[4];
    for (uint32_t i = 0; i < stream.BytesUsed(); ++i)
    {
        snprintf(byte, sizeof(byte), "%02X", stream.Data()[i]);
        text += byte;
    }
    return text;
}

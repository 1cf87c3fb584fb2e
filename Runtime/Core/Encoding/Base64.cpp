#include "Runtime/Core/Encoding/Base64.h"

namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const uint8_t kSkip = 0xFF;
const uint8_t kGroupEnd = 0xFE;

struct DecodeTable
{
    uint8_t value[256];
};

constexpr DecodeTable MakeDecodeTable()
{
    DecodeTable table{};
    for (int i = 0; i < 256; ++i)
        table.value[i] = kSkip;
    for (int i = 0; i < 64; ++i)
        table.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    table.value[static_cast<uint8_t>('=')] = kGroupEnd;
    return table;
}

constexpr DecodeTable s_Decode = MakeDecodeTable();
} // namespace

void Base64Encode(const void* data, size_t size, core::string& out, int32_t lineLength, const core::string& separator)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t groups = (size + 2) / 3;
    const size_t characters = 4 * groups;
    // Lines that cannot hold one group still get one: the text must make progress.
    const size_t groupsPerLine = lineLength > 0 ? (lineLength / 4 > 0 ? size_t(lineLength / 4) : 1) : 0;

    out = core::string(out.get_memory_label());
    size_t lines = groupsPerLine != 0 && groups != 0 ? (groups + groupsPerLine - 1) / groupsPerLine : (characters != 0 ? 1 : 0);
    out.reserve(characters + lines * separator.size());

    size_t groupsOnLine = 0;
    for (size_t i = 0; i < size; i += 3)
    {
        if (groupsPerLine != 0 && groupsOnLine == groupsPerLine)
        {
            out.append(separator);
            groupsOnLine = 0;
        }
        ++groupsOnLine;

        size_t left = size - i;
        uint32_t b0 = bytes[i];
        uint32_t b1 = left > 1 ? bytes[i + 1] : 0;
        uint32_t b2 = left > 2 ? bytes[i + 2] : 0;
        char group[4];
        group[0] = kAlphabet[b0 >> 2];
        group[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        group[2] = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        group[3] = left > 2 ? kAlphabet[b2 & 63] : '=';
        out.append(group, 4);
    }
    if (!out.empty() && !separator.empty())
        out.append(separator);
}

size_t Base64Decode(const char* text, size_t length, void* out, size_t capacity)
{
    uint8_t* dst = static_cast<uint8_t*>(out);
    size_t written = 0;
    size_t pos = 0;
    while (capacity - written != 0 && pos < length)
    {
        uint32_t s[4] = {0, 0, 0, 0};
        int gathered = 0;
        while (gathered < 4 && pos < length)
        {
            uint8_t v = s_Decode.value[static_cast<uint8_t>(text[pos++])];
            if (v == kSkip)
                continue;
            if (v == kGroupEnd)
                break;
            s[gathered++] = v;
        }

        size_t left = capacity - written;
        if (gathered == 4 && left >= 3)
        {
            dst[written++] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
            dst[written++] = static_cast<uint8_t>((s[1] << 4) | (s[2] >> 2));
            dst[written++] = static_cast<uint8_t>((s[2] << 6) | s[3]);
            continue;
        }
        if (gathered < 2)
            continue;
        dst[written++] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
        if (gathered >= 3 && left >= 2)
            dst[written++] = static_cast<uint8_t>((s[1] << 4) | (s[2] >> 2));
        return written;
    }
    return written;
}

size_t Base64Decode(const core::string& text, void* out, size_t capacity)
{
    return Base64Decode(text.data(), text.size(), out, capacity);
}

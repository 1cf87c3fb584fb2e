/*
 * Converts between colour texts, packed bytes and floats. ParseHtmlColor sends text without a
 * leading # to the name table and expands the rest to whole hex pairs before decoding. The other
 * functions are independent arithmetic on channels and share no state.
 */
#include "Runtime/Math/ColorUtility.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Encoding/HexDigits.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Math/ColorRGBA32.h"

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 value;
};

// Searched in order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},     {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},       {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}}, {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},   {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},      {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

bool IsHexDigit(char c)
{
    return HexDigitValue(c) >= 0;
}

bool ParseColorName(const core::string& text, ColorRGBA32& out)
{
    for (const NamedColor& named : kNamedColors)
    {
        if (StrICmp(text.c_str(), named.name) == 0)
        {
            // Written only on a match, so an unknown name leaves the caller's white in place.
            out = named.value;
            return true;
        }
    }
    return false;
}
}

bool ParseHtmlColor(const core::string& text, ColorRGBA32& out)
{
    out = ColorRGBA32(255, 255, 255, 255);
    if (text.empty() || text[0] != '#')
        return ParseColorName(text, out);
    const size_t length = text.size();
    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (!IsHexDigit(text[i]))
            return false;

    // The short forms write every digit twice: #1a2 is #11aa22.
    char digits[8];
    size_t digitCount = length - 1;
    if (length == 4 || length == 5)
    {
        for (size_t i = 0; i < digitCount; ++i)
            digits[2 * i] = digits[2 * i + 1] = text[1 + i];
        // #1a2 becomes six digits and so three bytes: 17, 170, 34.
        digitCount *= 2;
    }
    else if (length == 7 || length == 9)
    {
        for (size_t i = 0; i < digitCount; ++i)
            digits[i] = text[1 + i];
    }
    else
    {
        return false;
    }
    // Alpha starts at 255 because six digits fill only the first three bytes.
    uint8_t bytes[4] = {255, 255, 255, 255};
    if (!HexToBytes(digits, digitCount, digitCount / 2, bytes))
        return false;
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

uint32_t ScaleColorChannel(uint32_t packed, uint32_t factor, uint32_t mask, uint32_t shift)
{
    // Shifting a 32-bit value by 32 or more is undefined; every bit is shifted out, so the channel
    // is 0.
    if (shift >= 32u)
        return 0u;
    uint32_t channel = (packed & mask) >> shift;
    // A factor of 510 keeps the channel and 255 halves it: 200 · 255 / 510 = 100. The product is
    // 32-bit and wraps when channel and factor are large.
    uint32_t scaled = channel * factor / 510u;
    // Capped before shifting back, so a large factor cannot carry an 8-bit channel into its
    // neighbour.
    return std::min(scaled, 255u) << shift;
}

ColorRGBAf PremultiplyColorIntensity(const ColorRGBA32& color, int32_t intensity)
{
    // In 64 bits: a·intensity overflows 32 bits for intensities above 2³¹ / 255.
    float k = float(int64_t(color.a) * intensity) / 65025.0f;
    // The channels keep their byte scale: with alpha and intensity both 255, k is 1 and a red of
    // 255 comes out as 255.0, not 1.0.
    return ColorRGBAf(color.r * k, color.g * k, color.b * k, 1.0f);
}

ColorRGBA32 EncodeRGBM(const ColorRGBAf& color, int32_t range)
{
    float s = 1.0f / float(range);
    float r = color.r * s, g = color.g * s, b = color.b * s;
    // The floor keeps the divisions below away from zero for black; after rounding up, the
    // smallest multiplier is 6/255.
    float m = std::max(std::max(r, g), std::max(b, 0.02f));
    // Rounding up keeps r / m at or below 1. For range 8 and red 4 as the largest channel, 0.5
    // becomes 128/255, giving red 254 and alpha 128. Colours above the range make m exceed 1, and
    // alpha is then clamped to 255.
    m = std::ceil(m * 255.0f) / 255.0f;
    return ColorRGBA32(FloatToByteChannel(r / m), FloatToByteChannel(g / m), FloatToByteChannel(b / m), FloatToByteChannel(m));
}

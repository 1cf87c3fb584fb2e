// Numbers to text and text to numbers.
#include "Runtime/Core/Text/Format.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Number texts are formatted through a small stack buffer: at most 254 characters survive.
static const int kNumberBufferSize = 255;

// The format has to match T exactly, which is why the callers cast. Very large doubles are cut:
// DBL_MAX has 309 digits before the point under "%f".
template<class T>
static core::string NumberToString(const char* format, T value)
{
    char buffer[kNumberBufferSize];
    if (snprintf(buffer, sizeof(buffer), format, value) < 0)
        buffer[0] = 0;
    return core::string(buffer, strlen(buffer), kMemString);
}

core::string IntToString(int32_t value) { return NumberToString("%i", int(value)); }
core::string UnsignedIntToString(uint32_t value) { return NumberToString("%u", unsigned(value)); }
core::string Int64ToString(int64_t value) { return NumberToString("%lli", (long long)value); }
core::string UInt64ToString(uint64_t value) { return NumberToString("%llu", (unsigned long long)value); }
core::string DoubleToString(double value) { return NumberToString("%f", value); }

core::string FloatToString(float value, const char* format)
{
    // Tested first because NaN compares false with everything and would pass both range checks
    // below.
    if (std::isnan(value))
        return core::string("NaN", kMemString);
    if (value < -FLT_MAX)
        return core::string("-Infinity", kMemString);
    if (value > FLT_MAX)
        return core::string("Infinity", kMemString);
    char buffer[kNumberBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The caller's format must take exactly one double, since the float is passed as one.
    if (snprintf(buffer, sizeof(buffer), format, double(value)) < 0)
        buffer[0] = 0;
#pragma GCC diagnostic pop
    return core::string(buffer, strlen(buffer), kMemString);
}

// Parsing stops at the first character that does not fit, and text without digits gives 0. The
// range here is that of long, with larger values held at its limits.
int64_t StringToInt(const char* text) { return int64_t(strtol(text, nullptr, 10)); }
uint64_t StringToUInt(const char* text) { return uint64_t(strtoul(text, nullptr, 10)); }
int64_t StringToInt64(const char* text) { return int64_t(strtoll(text, nullptr, 10)); }
uint64_t StringToUInt64(const char* text) { return uint64_t(strtoull(text, nullptr, 10)); }

float StringToFloat(const char* text, int32_t* endOffset)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Summed as a double and rounded to float once, at the return.
    double value = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10.0 + double(*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double factor = 0.1;
        while (*p >= '0' && *p <= '9')
        {
            value += double(*p - '0') * factor;
            factor *= 0.1;
            ++p;
        }
    }
    if (negative)
        value = -value;
    if (endOffset)
        *endOffset = int32_t(p - text);
    return float(value);
}

// Accepts a sign in first place and a single '.' or ',': "-1,5" passes, "1,234.5" and "1e5" do
// not.
static bool IsNumberText(const char* text, size_t length)
{
    if (length == 0)
        return false;
    bool digit = false;
    bool separator = false;
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else if ((c == '.' || c == ',') && !separator)
            separator = true;
        else
            return false;
    }
    // A sign or separator alone is not a number.
    return digit;
}

bool IsNumber(const char* text) { return IsNumberText(text, strlen(text)); }
bool IsNumber(const core::string& text) { return IsNumberText(text.data(), text.size()); }

core::string FormatBytes(int64_t size)
{
    if (size < 0)
        return core::string("Unknown", kMemString);
    // Each unit takes over at half its size, so 512 bytes read "0.5 KB".
    if (size < 512)
        return FormatTempString("%lld B", (long long)size);
    if (size < 512 * 1024)
        return FormatTempString("%01.1f KB", double(size) / 1024.0);
    // The shift drops the odd bytes first: 1572864 becomes 1536 KB, then "1.5 MB".
    if (size < 512 * 1024 * 1024)
        return FormatTempString("%01.1f MB", double(size >> 10) / 1024.0);
    return FormatTempString("%01.2f GB", double(size >> 20) / 1024.0);
}

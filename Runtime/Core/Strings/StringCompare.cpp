/*
 * Compares C strings byte by byte, either as they are or with both sides passed through
 * ToLowerAscii. The ordering functions return the difference of the first unequal bytes, and the
 * bounded ones give up after n. The suffix tests step back from the end by the suffix's length and
 * reuse a bounded comparison.
 */
#include "Runtime/Core/Strings/StringCompare.h"
#include <cstring>

// Plain char may be signed: byte 0xC3 would then be -61 and sort before 'A'.
static inline int Byte(char c) { return int(static_cast<unsigned char>(c)); }
static inline int FoldedByte(char c) { return Byte(ToLowerAscii(c)); }

int StrCmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (*a != *b)
            return Byte(*a) - Byte(*b);
        // Both bytes are equal here, so one NUL means both strings end.
        if (*a == 0)
            return 0;
    }
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        int ca = FoldedByte(*a);
        int cb = FoldedByte(*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] != b[i])
            return Byte(a[i]) - Byte(b[i]);
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        int ca = FoldedByte(a[i]);
        int cb = FoldedByte(b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

bool StartsWith(const char* text, const char* prefix)
{
    // A shorter text needs no length check: its NUL differs from the prefix byte and ends the
    // loop.
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix)
            return false;
    return true;
}

bool StartsWithIgnoreCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (ToLowerAscii(*text) != ToLowerAscii(*prefix))
            return false;
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Must come first, as the subtraction below would otherwise point before the text.
    if (textLength < suffixLength)
        return false;
    return strncmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (textLength < suffixLength)
        return false;
    return StrNICmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

const char* StrStr(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

const char* StrIStr(const char* text, const char* pattern)
{
    if (pattern == nullptr || *pattern == 0)
        return text;
    for (const char* start = text; *start; ++start)
    {
        const char* t = start;
        const char* p = pattern;
        // Cannot run past the text, since its NUL never equals a non-zero pattern byte.
        while (*p && ToLowerAscii(*t) == ToLowerAscii(*p))
        {
            ++t;
            ++p;
        }
        if (*p == 0)
            return start;
        if (*t == 0)
            return nullptr; // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

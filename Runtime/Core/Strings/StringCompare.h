#pragma once
// Ordering, equality, prefix/suffix tests and substring search on C strings. Case folding is
// ASCII only: exactly 'A'..'Z' become 'a'..'z'; every other byte, including bytes of 128 and
// above, compares as itself. Bytes compare as unsigned values.
#include <cstddef>

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }
// Exactly n bytes compared with ASCII folding, NULs included: for texts of known length.
inline bool EqualBytesIgnoreCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}
// Tab, line feed, vertical tab, form feed, carriage return and space.
inline bool IsWhitespaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Difference of the first differing bytes (unsigned), 0 when equal.
int StrCmp(const char* a, const char* b);
// As StrCmp on folded bytes.
int StrICmp(const char* a, const char* b);
// At most n bytes, stopping at a NUL.
int StrNCmp(const char* a, const char* b, size_t n);
int StrNICmp(const char* a, const char* b, size_t n);

bool StartsWith(const char* text, const char* prefix);
bool StartsWithIgnoreCase(const char* text, const char* prefix);
// False when the text is shorter than the suffix.
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// First occurrence of pattern in text, or null.
const char* StrStr(const char* text, const char* pattern);
// As StrStr ignoring case; a null or empty pattern gives the text itself.
const char* StrIStr(const char* text, const char* pattern);

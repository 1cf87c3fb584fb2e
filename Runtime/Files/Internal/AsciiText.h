#pragma once
// ASCII-only letter folding for path comparisons: only 'A'..'Z' fold, other bytes stay.
#include <cstddef>
#include <cstring>

inline char FoldAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline bool AsciiEqualIgnoreCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i]))
            return false;
    return true;
}

inline bool AsciiEqualIgnoreCase(const char* a, const char* b)
{
    size_t n = strlen(a);
    return n == strlen(b) && AsciiEqualIgnoreCase(a, b, n);
}

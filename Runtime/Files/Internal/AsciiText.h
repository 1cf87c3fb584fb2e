#pragma once
// ASCII-only case-insensitive equality for path comparisons: only 'A'..'Z' fold, other bytes
// stay. Unlike StrNICmp these compare exactly n bytes, NULs included.
#include <cstddef>
#include <cstring>
#include "Runtime/Core/Strings/StringCompare.h"

inline bool AsciiEqualIgnoreCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}

inline bool AsciiEqualIgnoreCase(const char* a, const char* b)
{
    size_t n = strlen(a);
    return n == strlen(b) && AsciiEqualIgnoreCase(a, b, n);
}

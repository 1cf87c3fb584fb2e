#pragma once
// Whole-text ASCII case-insensitive equality for path comparisons: only 'A'..'Z' fold, other
// bytes stay.
#include <cstring>
#include "Runtime/Core/Strings/StringCompare.h"

inline bool AsciiEqualIgnoreCase(const char* a, const char* b)
{
    size_t n = strlen(a);
    return n == strlen(b) && EqualBytesIgnoreCase(a, b, n);
}

#include "Runtime/Core/Encoding/Escapes.h"

namespace
{
inline const char* EscapeFor(char c)
{
    switch (c)
    {
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\\': return "\\\\";
    default: return nullptr;
    }
}
} // namespace

void EscapeString(core::string& text)
{
    // The whole length is scanned, embedded NUL bytes included: a break after a NUL left
    // unescaped would come back altered from UnescapeString.
    const char* src = text.data();
    const size_t size = text.size();
    size_t first = 0;
    while (first < size && EscapeFor(src[first]) == nullptr)
        ++first;
    if (first == size)
        return;

    core::string result(kMemString);
    result.reserve(size + size / 16);
    size_t runStart = 0;
    for (size_t i = first; i < size; ++i)
    {
        const char* escape = EscapeFor(src[i]);
        if (escape == nullptr)
            continue;
        result.append(src + runStart, i - runStart);
        result.append(escape, 2);
        runStart = i + 1;
    }
    result.append(src + runStart, size - runStart);
    text.assign(result.data(), result.size());
}

void UnescapeString(core::string& text)
{
    const char* src = text.data();
    const size_t size = text.size();
    size_t first = 0;
    while (first < size && src[first] != '\\')
        ++first;
    if (first == size)
        return;

    core::string result(text.get_memory_label());
    result.reserve(size);
    result.append(src, first);
    for (size_t i = first; i < size; ++i)
    {
        char c = src[i];
        if (c != '\\' || i + 1 == size)
        {
            result.push_back(c);
            continue;
        }
        char next = src[i + 1];
        switch (next)
        {
        case 'n': result.push_back('\n'); break;
        case 'r': result.push_back('\r'); break;
        case '\0': result.push_back('\\'); result.push_back('\0'); break;
        default: result.push_back(next); break;  // covers the doubled backslash
        }
        ++i;
    }
    if (result.size() != size)
        text.assign(result.data(), result.size());
}

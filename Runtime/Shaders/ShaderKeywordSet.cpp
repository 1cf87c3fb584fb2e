/*
 * Converts keyword sets to and from space-separated text. Reading splits a private copy of the
 * text and passes each piece to the registry, which may add it. Writing goes the other way: set
 * bits become names, the names are sorted, then joined. Sorting keeps the text independent of the
 * order in which keywords were registered.
 */
#include "Runtime/Shaders/ShaderKeywordSet.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Texts shorter than this are split on the stack.
const size_t kStackSplitBytes = 1999;

bool NameLess(const core::string& a, const core::string& b)
{
    return strcmp(a.c_str(), b.c_str()) < 0;
}
}

int ShaderKeywordSet::Count() const
{
    return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]) + __builtin_popcountll(words[2]) + __builtin_popcountll(words[3]);
}

void ShaderKeywordSet::FromText(const char* text, ShaderKeywordSet& set)
{
    set.Reset();
    const size_t length = strlen(text);
    char stackBuffer[kStackSplitBytes];
    // The terminator needs a byte too: a length of 1998 just fits the stack buffer, while 1999
    // takes a heap block of 2000 bytes.
    char* buffer = length < kStackSplitBytes ? stackBuffer : static_cast<char*>(TOVAN_MALLOC(kMemTempAlloc, length + 1));
    memcpy(buffer, text, length + 1);

    char* piece = buffer;
    // The loop includes the terminator, so the last piece is handled like the others. For "A  B",
    // position 1 ends "A", position 2 ends an empty piece that is skipped, and position 4 ends
    // "B".
    for (size_t i = 0; i <= length; ++i)
    {
        if (buffer[i] != ' ' && buffer[i] != '\0')
            continue;
        buffer[i] = '\0';
        if (*piece != '\0')
            set.Enable(GetOrCreateShaderKeyword(piece));  // a refused name sets no bit
        piece = buffer + i + 1;
    }

    // Only the heap copy is freed, under the same label it was allocated with.
    if (buffer != stackBuffer)
        TOVAN_FREE(kMemTempAlloc, buffer);
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, dynamic_array<core::string, 16>& names)
{
    names.clear();
    names.reserve(size_t(set.Count()));
    for (int k = 0; k < kMaxShaderKeywords; ++k)
    {
        if (set.IsEnabled(k))
            names.push_back(core::string(GetShaderKeywordName(k)));
    }
    std::sort(names.begin(), names.end(), NameLess);
}

void ShaderKeywordSet::ToText(const ShaderKeywordSet& set, core::string& text)
{
    dynamic_array<core::string, 16> names(kMemTempAlloc);
    GetNames(set, names);
    JoinWithSpaces(names, text);
}

void JoinKeywordNames(const dynamic_array<core::string, 16>& names, core::string& text)
{
    // Sorting a copy leaves the caller's order untouched.
    dynamic_array<core::string, 16> sorted(names);
    std::sort(sorted.begin(), sorted.end(), NameLess);
    JoinWithSpaces(sorted, text);
}

void JoinWithSpaces(const dynamic_array<core::string, 16>& names, core::string& text)
{
    // Counts one separator per name, so the reserved size covers the whole result.
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size() + 1;
    text.clear();
    text.reserve(total);
    for (const core::string& name : names)
    {
        // An empty name adds nothing, but the separator after the text before it still follows.
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

/*
 * Joins, trims and rewrites strings, reserving room before pieces are appended. The three joins
 * that take C strings share Concat, while both replace functions share ReplaceAllWithLabel and
 * differ only in the label of the working copy. Trimming and white-space removal return new
 * strings and leave their input alone; the replace functions change the text they are given.
 */
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Core/Strings/StringCompare.h"

static core::string Concat(const char* a, size_t aLength, const char* b, size_t bLength, MemLabelIdentifier label)
{
    core::string result(label);
    result.reserve(aLength + bLength);
    result.append(a, aLength);
    result.append(b, bLength);
    return result;
}

core::string ConcatCStrings(const char* a, const char* b)
{
    return Concat(a, strlen(a), b, strlen(b), kMemString);
}

core::string ConcatCStringAndString(const char* a, const core::string& b)
{
    return Concat(a, strlen(a), b.data(), b.size(), kMemString);
}

core::string ConcatStringAndCString(const core::string& a, const char* b)
{
    return Concat(a.data(), a.size(), b, strlen(b), kMemString);
}

core::string ConcatWithSeparator(const core::string& a, const core::string& separator, const core::string& b)
{
    core::string result(a.get_memory_label());
    bool both = !a.empty() && !b.empty();
    result.reserve(a.size() + (both ? separator.size() : 0) + b.size());
    result.append(a);
    if (both)
        result.append(separator);
    result.append(b);
    return result;
}

static bool InSet(char c, const core::string& set)
{
    return memchr(set.data(), c, set.size()) != nullptr;
}

core::string TrimString(const core::string& text, const core::string& characters)
{
    if (characters.empty())
        return text;
    size_t first = 0;
    while (first < text.size() && InSet(text[first], characters))
        ++first;
    if (first == text.size())
        return core::string(kMemString);
    size_t last = text.size() - 1;
    // Needs no lower bound: text[first] is outside the set, so the scan stops there at the latest.
    while (InSet(text[last], characters))
        --last;
    return core::string(text.data() + first, last - first + 1, text.get_memory_label());
}

core::string RemoveWhitespace(const core::string& text)
{
    const char* d = text.data();
    size_t n = text.size();
    size_t i = 0;
    while (i < n && !IsWhitespaceByte(d[i]))
        ++i;
    if (i == n)
        return text;

    core::string result(kMemString);
    result.reserve(n);
    size_t runStart = 0;
    // Runs one step past the last byte so that the final run is added too; i == n is tested first,
    // so d[n] is not read. For "a b", "a" is added at i = 1 and "b" at i = 3.
    for (i = 0; i <= n; ++i)
    {
        if (i == n || IsWhitespaceByte(d[i]))
        {
            result.append(d + runStart, i - runStart);
            runStart = i + 1;
        }
    }
    return result;
}

static void ReplaceAllWithLabel(core::string& text, const core::string& find, const core::string& replacement, size_t start, MemLabelIdentifier workLabel)
{
    if (find.empty())
        return;
    size_t length = text.size();
    if (find.size() == 1 && replacement.size() == 1)
    {
        // Copied out first, so the result holds even if find or replacement is the very string
        // being changed.
        char from = find[0];
        char to = replacement[0];
        for (size_t i = start; i < length; ++i)
            if (text.c_str()[i] == from)
                text[i] = to;
        return;
    }

    core::string work(workLabel);
    work.reserve(length);
    // A start beyond the end is clamped, so the whole text is copied and nothing is searched.
    size_t p = start < length ? start : length;
    work.append(text.data(), p);
    while (p + find.size() <= length)
    {
        size_t found = text.FindSubstring(find.data(), p, find.size());
        if (found == core::string::npos)
            break;
        work.append(text.data() + p, found - p);
        work.append(replacement);
        // Moves past the match in the source, not in the result: replacing "a" by "aa" in "ba"
        // gives "baa" and ends.
        p = found + find.size();
    }
    work.append(text.data() + p, length - p);
    // The text is written only now, so the offsets found in it stay valid throughout the loop.
    text.assign(work.data(), work.size());
}

void ReplaceAll(core::string& text, const core::string& find, const core::string& replacement, size_t start)
{
    ReplaceAllWithLabel(text, find, replacement, start, kMemString);
}

void ReplaceAllTemp(core::string& text, const core::string& find, const core::string& replacement, size_t start)
{
    ReplaceAllWithLabel(text, find, replacement, start, kMemTempAlloc);
}

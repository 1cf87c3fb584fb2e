/*
 * Cuts strings into parts that are appended to the caller's array, after whatever it already
 * holds. Both separator splits run the same template with a different test for a separator byte,
 * and runs of separators yield no empty parts. The command-line split has its own scanner, in
 * which quotes keep white space inside a word.
 */
#include "Runtime/Core/Strings/StringSplit.h"
#include "Runtime/Core/Strings/StringBuild.h"
#include "Runtime/Core/Strings/StringCompare.h"

namespace
{
struct SingleSeparator
{
    char separator;
    bool operator()(char c) const { return c == separator; }
};

struct AnySeparator
{
    const char* set;
    size_t count;
    // The count test keeps memchr from being called with a null set.
    bool operator()(char c) const { return count != 0 && memchr(set, c, count) != nullptr; }
};
} // namespace

template<class IsSeparator>
static void SplitWith(const core::string& text, IsSeparator isSeparator, StringArray& parts, int32_t maxParts)
{
    const char* d = text.data();
    size_t n = text.size();
    MemLabelIdentifier label = text.get_memory_label();

    bool anySeparator = false;
    for (size_t i = 0; i < n && !anySeparator; ++i)
        anySeparator = isSeparator(d[i]);
    // With a limit of 1 the text stays whole, separators included.
    if (maxParts == 1 || !anySeparator)
    {
        if (n != 0)
            parts.push_back(text);
        return;
    }

    int32_t appended = 0;
    size_t partStart = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (!isSeparator(d[i]))
            continue;
        if (i > partStart)
        {
            parts.push_back(core::string(d + partStart, i - partStart, label));
            ++appended;
            // A limit of zero or less means none. Otherwise the last part takes the rest uncut:
            // "a,,b,c" with a limit of 2 gives "a" and ",b,c".
            if (maxParts > 1 && appended == maxParts - 1)
            {
                if (i + 1 < n)
                    parts.push_back(core::string(d + i + 1, n - i - 1, label));
                return;
            }
        }
        partStart = i + 1;
    }
    if (partStart < n)
        parts.push_back(core::string(d + partStart, n - partStart, label));
}

void SplitString(const core::string& text, char separator, StringArray& parts, int32_t maxParts)
{
    SplitWith(text, SingleSeparator{separator}, parts, maxParts);
}

void SplitStringAtAnyOf(const core::string& text, const char* separators, StringArray& parts, int32_t maxParts)
{
    SplitWith(text, AnySeparator{separators, separators ? strlen(separators) : 0}, parts, maxParts);
}

void SplitCommandLineText(const core::string& text, StringArray& parts)
{
    const char* d = text.data();
    size_t n = text.size();
    static const core::string kQuote("\"");
    static const core::string kNothing;
    size_t i = 0;
    for (;;)
    {
        while (i < n && IsWhitespaceByte(d[i]))
            ++i;
        if (i >= n)
            return;
        size_t start = i;
        bool quoted = false;
        // A quote may open in mid-word, and an unclosed one runs to the end of the text: a"b c"d e
        // gives the words ab cd and e.
        while (i < n && (quoted || !IsWhitespaceByte(d[i])))
        {
            if (d[i] == '"')
                quoted = !quoted;
            ++i;
        }
        core::string word(d + start, i - start, kMemString);
        // Quotes are removed after the cut, so a bare "" still yields an empty word.
        ReplaceAll(word, kQuote, kNothing);
        parts.push_back(std::move(word));
    }
}

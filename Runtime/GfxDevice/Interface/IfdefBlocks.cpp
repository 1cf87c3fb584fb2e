#include "Runtime/GfxDevice/Interface/IfdefBlocks.h"

namespace
{
const char kEndif[] = "#endif";
const size_t kEndifLength = 6;
// The directive and the one character after it (normally the line break) leave the rest text.
const size_t kEndifSkip = kEndifLength + 1;

bool IsBlankAfterName(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The "#endif" that closes a block whose body starts at bodyStart, or npos when there is none.
size_t FindMatchingEndif(const core::string& source, size_t bodyStart)
{
    int depth = 1;
    size_t scan = bodyStart;
    for (;;)
    {
        const size_t endif = source.find(kEndif, scan);
        if (endif == core::string::npos)
            return endif;
        const size_t nested = source.find("#if", scan);
        if (nested != core::string::npos && nested < endif)
        {
            ++depth;
            scan = nested + 1;
            continue;
        }
        if (--depth == 0)
            return endif;
        scan = endif + 1;
    }
}

// The next opening directive followed by a blank, or npos.
size_t FindOpening(const core::string& source, const core::string& opening, size_t from)
{
    for (;;)
    {
        const size_t hit = source.find(opening.c_str(), from, opening.size());
        if (hit == core::string::npos)
            return hit;
        const size_t after = hit + opening.size();
        if (after < source.size() && IsBlankAfterName(source[after]))
            return hit;
        from = hit + 1;
    }
}

void AppendRange(core::string& to, const core::string& from, size_t begin, size_t end)
{
    if (begin < end)
        to.append(from.data() + begin, end - begin);
}
}

core::string& ExtractIfdefBlocks(core::string& result, const core::string& name, const core::string& source, core::string* rest)
{
    result = core::string(source.get_memory_label());
    if (rest != nullptr)
        rest->clear();
    core::string opening("#ifdef ", source.get_memory_label());
    opening.append(name);

    size_t searchFrom = 0;
    size_t restFrom = 0;
    bool found = false;
    for (;;)
    {
        const size_t start = FindOpening(source, opening, searchFrom);
        if (start == core::string::npos)
            break;
        const size_t bodyStart = start + opening.size();
        const size_t end = FindMatchingEndif(source, bodyStart);
        if (end == core::string::npos)
            break;
        AppendRange(result, source, bodyStart, end);
        // A block may open right after the previous "#endif", sooner than the character that is
        // dropped with it: the text between them is then empty, never a negative length.
        if (rest != nullptr)
            AppendRange(*rest, source, restFrom < start ? restFrom : start, start);
        found = true;
        restFrom = end + kEndifSkip;
        searchFrom = end + 1;
    }
    if (rest != nullptr)
    {
        if (!found)
            *rest = source;
        else
            AppendRange(*rest, source, restFrom, source.size());
    }
    return result;
}

#include "Runtime/Core/Encoding/SafeFileName.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Encoding/HexDigits.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
bool IsKeptURLCharacter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

void AppendUnderscoreHex(core::string& out, uint8_t value)
{
    char escape[3] = {'_'};
    BytesToHex(&value, 1, escape + 1);
    out.append(escape, 3);
}
} // namespace

core::string MakeValidFileName(const core::string& name)
{
    size_t start = 0;
    while (start < name.size() && name[start] == ' ')
        ++start;
    core::string result(name, start);
    if (result.empty())
        return result;

    char* text = result.mutable_data();
    if (text[result.size() - 1] == ' ' || text[result.size() - 1] == '.')
        text[result.size() - 1] = '_';
    for (size_t i = 0; i < result.size(); ++i)
        if (!IsValidFileNameCharacter(text[i]))
            text[i] = '_';

    // Separators, forbidden characters and the ends are repaired above; only a reserved
    // device name ("con.txt") can still make the name invalid.
    if (CheckValidFileName(result) != kFileNameValid)
        return core::string(kMemString);
    return result;
}

core::string EscapeURLAsFileName(const core::string& url)
{
    const char* text = url.data();
    const size_t size = url.size();
    core::string out(kMemString);
    out.reserve(size);
    size_t pos = 0;
    while (pos < size)
    {
        size_t runStart = pos;
        while (pos < size && IsKeptURLCharacter(static_cast<uint8_t>(text[pos])))
            ++pos;
        out.append(text + runStart, pos - runStart);
        if (pos == size)
            break;

        uint8_t c = static_cast<uint8_t>(text[pos]);
        if (c == '%' && size - pos > 2)
        {
            uint8_t v = HexPairValueOrZero(text[pos + 1], text[pos + 2]);
            v = static_cast<uint8_t>(ToLowerAscii(static_cast<char>(v)));
            if ((v >= 'a' && v <= 'z') || (v >= '0' && v <= '9') || v == ' ')
                out.push_back(static_cast<char>(v));
            else if (v == '/')
                out.push_back('-');
            else
                AppendUnderscoreHex(out, v);
            pos += 3;
        }
        else if (c == '?')
            break;  // the query part is dropped
        else if (c == '/')
        {
            while (pos < size && text[pos] == '/')
                ++pos;
            out.push_back('-');
        }
        else
        {
            AppendUnderscoreHex(out, c);
            ++pos;
        }
    }
    return out;
}

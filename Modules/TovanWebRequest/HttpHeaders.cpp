/*
 * Keeps header pairs in a flat array that is searched linearly, and holds the rules that decide
 * which headers a caller may set. SetChecked runs the name, value and reserved-name tests and then
 * hands over to Set, while ParseBlock cuts received text into lines and goes to Set directly. Both
 * paths therefore share the same merging of repeated names, and ToText writes the result back out
 * in stored order.
 */
#include "Modules/TovanWebRequest/HttpHeaders.h"
#include <cctype>
#include <cstring>
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Runtime/Core/Strings/StringCompare.h"

namespace
{
const char* const kReservedHeaderNames[] = {
    "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection", "Content-Length",
    "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer", "Transfer-Encoding", "Upgrade",
    "Via", "X-Tovan-Version",
};

// strchr also finds the terminating zero of its search string, so '\0' has to be ruled out first
// or it would count as a separator.
bool IsHeaderSeparator(char c) { return c != '\0' && strchr("()<>@,;:\\\"/[]?={}", c) != nullptr; }
bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c <= 0x7E; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
}

HttpHeaders::HttpHeaders() : m_Pairs(kMemWebRequest) {}

// The result points into m_Pairs, so it must be used before another pair is appended, which may
// move the array's elements.
HttpHeaders::Pair* HttpHeaders::FindPair(const char* name, size_t length)
{
    for (Pair& pair : m_Pairs)
        if (pair.name.size() == length && EqualBytesIgnoreCase(pair.name.c_str(), name, length))
            return &pair;
    return nullptr;
}

const core::string* HttpHeaders::Find(const char* name) const
{
    // The cast only lets the const lookup share FindPair, which changes nothing itself.
    const Pair* pair = const_cast<HttpHeaders*>(this)->FindPair(name, strlen(name));
    return pair != nullptr ? &pair->value : nullptr;
}

int32_t HttpHeaders::Set(const char* name, const char* value, bool replace)
{
    Pair* pair = FindPair(name, strlen(name));
    if (pair == nullptr)
    {
        Pair added{core::string(name, kMemWebRequest), core::string(value, kMemWebRequest)};
        m_Pairs.push_back(std::move(added));
    }
    else if (replace)
        pair->value = value;
    else
    {
        // The comma is added whatever is stored: "a" then "b" gives "a,b", and an empty value
        // followed by "b" gives ",b".
        pair->value += ',';
        pair->value += value;
    }
    return 0;
}

int32_t HttpHeaders::SetChecked(const char* name, const char* value, bool replace)
{
    // The empty name needs its own test because IsValidHeaderName accepts it, its loop having
    // nothing to check. The order of the three tests decides the code returned: a reserved name
    // with a bad value reports the value.
    if (name[0] == '\0' || !IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value, HeaderValueAllowsComments(name)))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsReservedHeaderName(name))
        return kWebErrorCannotOverrideSystemHeaders;
    return Set(name, value, replace);
}

int32_t HttpHeaders::ParseBlock(const char* text) { return ParseBlock(text, strlen(text)); }

int32_t HttpHeaders::ParseBlock(const char* text, size_t length)
{
    size_t pos = 0;
    while (pos < length)
    {
        while (pos < length && IsLineEnd(text[pos]))
            ++pos;
        const size_t lineStart = pos;
        size_t colon = pos;
        while (colon < length && text[colon] != ':' && !IsLineEnd(text[colon]))
            ++colon;
        // The text ended before a colon was found, so the rest holds no header.
        if (colon == length)
            return 0;
        if (text[colon] != ':')
        {
            pos = colon;
            continue;
        }
        size_t valueStart = colon + 1;
        size_t valueEnd = valueStart;
        while (valueEnd < length && !IsLineEnd(text[valueEnd]))
            ++valueEnd;
        while (valueStart < valueEnd && isspace(static_cast<unsigned char>(text[valueStart])))
            ++valueStart;
        const core::string name(text + lineStart, colon - lineStart, kMemWebRequest);
        const core::string value(text + valueStart, valueEnd - valueStart, kMemWebRequest);
        // An empty value replaces instead of appending, so a repeated name without a value adds no
        // stray comma: "X: a" followed by "X:" leaves X empty.
        const int32_t result = Set(name.c_str(), value.c_str(), value.empty());
        if (result != 0)
            return result;
        pos = valueEnd;
    }
    return 0;
}

core::string HttpHeaders::ToText() const
{
    core::string text(kMemWebRequest);
    for (const Pair& pair : m_Pairs)
    {
        text += pair.name;
        text += ": ";
        text += pair.value;
        text += "\r\n";
    }
    return text;
}

bool IsValidHeaderName(const char* name)
{
    // The casts make bytes from 0x80 up compare as large numbers where char is signed, so they
    // fail the upper bound.
    for (const char* c = name; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x21 || static_cast<unsigned char>(*c) > 0x7E || IsHeaderSeparator(*c))
            return false;
    return true;
}

bool HeaderValueAllowsComments(const char* name)
{
    return StrICmp(name, "Accept-Encoding") != 0 && StrICmp(name, "Accept-Language") != 0 && StrICmp(name, "From") != 0;
}

// Tracks two states over the value: whether it is inside a quoted string, and how deep it is in
// parenthesised comments. Parentheses count only outside quotes, so "a (b (c))" goes through
// depths 1, 2, 1, 0 and passes, while a ')' at depth 0 fails at once.
bool IsValidHeaderValue(const char* value, bool commentsAllowed)
{
    bool quoted = false;
    int32_t depth = 0;
    for (const char* c = value; *c != '\0'; ++c)
    {
        if (*c == '"')
            quoted = !quoted;
        else if (*c == '\\')
        {
            if (!quoted || c[1] == '\0')
                return false;
            ++c;
        }
        else if (!quoted && (*c == '(' || *c == ')'))
        {
            if (!commentsAllowed || (*c == ')' && depth == 0))
                return false;
            depth += *c == '(' ? 1 : -1;
        }
        else if (*c == '\r')
        {
            // Only a folded line: CR LF then a space or a tab.
            if (c[1] != '\n' || (c[2] != ' ' && c[2] != '\t'))
                return false;
            // Moves to the space or tab after CR LF, and the loop's own step then passes it; this
            // is how a folding tab gets through although a tab elsewhere is not printable ASCII.
            c += 2;
        }
        else if (!IsPrintableAscii(static_cast<unsigned char>(*c)))
            return false;
    }
    return !quoted && (!commentsAllowed || depth == 0);
}

bool IsReservedHeaderName(const char* name)
{
    if (StartsWithIgnoreCase(name, "sec-") || StartsWithIgnoreCase(name, "proxy-"))
        return true;
    for (const char* reserved : kReservedHeaderNames)
        if (StrICmp(name, reserved) == 0)
            return true;
    return false;
}

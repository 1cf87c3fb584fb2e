#include "Platform/Linux/Internal/PrefsTextScreen.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include <cstring>

// The depth count must never be lower than the parser's own at any point it reaches, so the
// walk below follows the parser's reading of every construct that can hide a '<': comments and
// character data run to their end marker, other "<!" and "<?" nodes to the first '>', quoted
// attribute values to their closing quote, and a declaration as the parser tokenises it. Where
// the parser would give up, the walk may count more than it, never less.
namespace
{
const size_t kPrefsFormatDepth = 2;

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameByte(char c)
{
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

bool StartsWith(const char* p, const char* end, const char* word, bool ignoreCase)
{
    for (; *word != '\0'; ++p, ++word)
        if (p == end || (ignoreCase ? ToLowerAscii(*p) != *word : *p != *word))
            return false;
    return true;
}

const char* Find(const char* p, const char* end, const char* word)
{
    const size_t length = strlen(word);
    const void* found = memmem(p, size_t(end - p), word, length);
    return found ? static_cast<const char*>(found) : nullptr;
}

// Past the end marker, or the end of the text when it is missing.
const char* PastMarker(const char* p, const char* end, const char* marker)
{
    const char* found = Find(p, end, marker);
    return found ? found + strlen(marker) : end;
}

const char* PastByte(const char* p, const char* end, char c)
{
    const void* found = memchr(p, c, size_t(end - p));
    return found ? static_cast<const char*>(found) + 1 : end;
}

const char* SkipSpace(const char* p, const char* end)
{
    while (p < end && IsXmlSpace(*p))
        ++p;
    return p;
}

// A declaration from its "<?xml": tokens apart by white space; one that starts with "version",
// "encoding" or "standalone" is an attribute whose quoted value may hold '>', anything else runs
// to white space or '>'. Returns where it ends (the end of the text where the parser stops);
// encoding is left at the value of the last encoding attribute.
const char* SkipDeclaration(const char* p, const char* end, const char*& encoding, const char*& encodingEnd)
{
    p += 5;
    while (p < end)
    {
        if (*p == '>')
            return p + 1;
        p = SkipSpace(p, end);
        const bool isEncoding = StartsWith(p, end, "encoding", true);
        if (!isEncoding && !StartsWith(p, end, "version", true) && !StartsWith(p, end, "standalone", true))
        {
            while (p < end && *p != '>' && !IsXmlSpace(*p))
                ++p;
            continue;
        }
        while (p < end && IsNameByte(*p))
            ++p;
        p = SkipSpace(p, end);
        if (p == end || *p != '=')
            return end;
        p = SkipSpace(p + 1, end);
        if (p == end)
            return end;
        const char* value = p;
        const char* valueEnd;
        if (*p == '"' || *p == '\'')
        {
            value = p + 1;
            valueEnd = static_cast<const char*>(memchr(value, *p, size_t(end - value)));
            if (valueEnd == nullptr)
                return end;
            p = valueEnd + 1;
        }
        else
        {
            while (p < end && !IsXmlSpace(*p) && *p != '/' && *p != '>')
            {
                if (*p == '"' || *p == '\'')
                    return end;
                ++p;
            }
            valueEnd = p;
        }
        if (isEncoding)
        {
            encoding = value;
            encodingEnd = valueEnd;
        }
    }
    return end;
}

// From the byte after an element's '<': past its start tag. emptyElement tells "<a/>" apart.
const char* SkipStartTag(const char* p, const char* end, bool& emptyElement)
{
    emptyElement = false;
    while (p < end)
    {
        if (*p == '>')
            return p + 1;
        if (*p == '/' && p + 1 < end && p[1] == '>')
        {
            emptyElement = true;
            return p + 2;
        }
        if (*p == '"' || *p == '\'')
        {
            p = PastByte(p + 1, end, *p);
            continue;
        }
        ++p;
    }
    return end;
}

bool IsWellFormedUtf8(const unsigned char* p, const unsigned char* end)
{
    while (p < end)
    {
        const unsigned char lead = *p;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
        size_t trailing;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF)
            trailing = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            trailing = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            trailing = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
            return false;
        if (size_t(end - p) <= trailing || p[1] < low || p[1] > high)
            return false;
        for (size_t i = 2; i <= trailing; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        p += trailing + 1;
    }
    return true;
}

bool NamesUtf8(const char* encoding, const char* encodingEnd)
{
    // No encoding at all means UTF-8. An encoding written with entities is taken as UTF-8 too:
    // checking the text costs nothing when it is.
    if (encoding == encodingEnd || memchr(encoding, '&', size_t(encodingEnd - encoding)) != nullptr)
        return true;
    return StartsWith(encoding, encodingEnd, "utf-8", true) || StartsWith(encoding, encodingEnd, "utf8", true);
}
} // namespace

PrefsTextScreen ScreenPrefsText(const char* text, size_t size, bool readAsUtf8)
{
    PrefsTextScreen screen;
    const char* p = text;
    const char* end = text + strnlen(text, size);
    const bool byteOrderMark = StartsWith(p, end, "\xEF\xBB\xBF", false);
    bool sawDeclaration = false;
    const char* encoding = "";
    const char* encodingEnd = encoding;
    size_t depth = 0;
    while (p < end)
    {
        p = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        if (p == nullptr)
            break;
        if (StartsWith(p, end, "<?xml", true))
        {
            const char* declared = "";
            const char* declaredEnd = declared;
            const char* declarationEnd = SkipDeclaration(p, end, declared, declaredEnd);
            for (const char* c = p; c < declarationEnd; ++c)
                if (static_cast<unsigned char>(*c) >= 0x80)
                {
                    screen.verdict = kPrefsTextOddDeclaration;
                    return screen;
                }
            if (depth == 0 && !sawDeclaration)
            {
                sawDeclaration = true;
                encoding = declared;
                encodingEnd = declaredEnd;
            }
            p = declarationEnd;
        }
        else if (StartsWith(p, end, "<!--", false))
            p = PastMarker(p + 4, end, "-->");
        else if (StartsWith(p, end, "<![CDATA[", false))
            p = PastMarker(p + 9, end, "]]>");
        else if (depth > 0 && StartsWith(p, end, "</", false))
        {
            --depth;
            p += 2;
        }
        else if (p + 1 < end && (IsAsciiLetter(p[1]) || p[1] == '_' || static_cast<unsigned char>(p[1]) >= 127))
        {
            if (++depth > kPrefsFormatDepth)
            {
                screen.verdict = kPrefsTextTooDeep;
                return screen;
            }
            bool emptyElement;
            p = SkipStartTag(p + 1, end, emptyElement);
            if (emptyElement)
                --depth;
        }
        else
            p = PastByte(p + 1, end, '>');
    }

    // Only a declaration outside every element sets the encoding; the first such one decides.
    screen.utf8 = readAsUtf8 || byteOrderMark || (sawDeclaration && NamesUtf8(encoding, encodingEnd));
    if (screen.utf8 && !IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(text), reinterpret_cast<const unsigned char*>(end)))
        screen.verdict = kPrefsTextBadUtf8;
    return screen;
}

const char* DescribePrefsTextVerdict(PrefsTextVerdict verdict)
{
    switch (verdict)
    {
    case kPrefsTextReadable: return "readable";
    case kPrefsTextTooDeep: return "its elements nest deeper than a prefs file's";
    case kPrefsTextBadUtf8: return "it is read as UTF-8 but is not valid UTF-8";
    case kPrefsTextOddDeclaration: return "its XML declaration holds bytes outside ASCII";
    }
    return "it is malformed";
}

/*
 * Takes path texts apart and tests file names by scanning bytes, with no file system access and no
 * shared mutable state. The extension functions rest on FindPathExtension, the last-component ones
 * on FindLastPathComponent, the split ones on SplitStringByCharacter and both prefix skippers on
 * SkipPrefix. Functions that return a pointer point into the caller's text or at a constant, so
 * the result lives no longer than that text. Functions that return a string build a new one, some
 * with the input's memory label and some with kMemString.
 */
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include <cctype>

namespace
{
const char kInvalidFileNameCharacters[] = "/?<>\\:*|\"";


// strchr also finds the terminator, so without the test for 0 a zero byte would count as a member
// of the set.
bool IsIn(char c, const char* set) { return c != 0 && strchr(set, c) != nullptr; }

const char* SkipSlashes(const char* p)
{
    while (*p == '/')
        ++p;
    return p;
}

// Returns the first place where n characters of the pattern match, or null. The test of p[i] stops
// a comparison at the end of the text, so a partial match there fails without reading further.
const char* FindText(const char* text, const char* pattern, size_t n, bool ignoreCase)
{
    for (const char* p = text; *p; ++p)
    {
        size_t i = 0;
        while (i < n && p[i] && (ignoreCase ? ToLowerAscii(p[i]) == ToLowerAscii(pattern[i]) : p[i] == pattern[i]))
            ++i;
        if (i == n)
            return p;
    }
    // An empty text skips the loop, so an empty pattern has to be matched here.
    return n == 0 ? text : nullptr;
}

const char* SkipPrefix(const char* path, const char* prefix, size_t n, bool anchored, bool ignoreCase)
{
    if (anchored)
    {
        // The length test comes first because the byte comparison reads n bytes of the path.
        size_t length = strlen(path);
        if (length < n || !(ignoreCase ? EqualBytesIgnoreCase(path, prefix, n) : memcmp(path, prefix, n) == 0))
            return path;
        return SkipSlashes(path + n);
    }
    // A miss still skips leading slashes here, unlike the anchored case. With the prefix "Assets",
    // "/p/Assets//x" gives "x" and "/p/x" gives "p/x".
    const char* found = FindText(path, prefix, n, ignoreCase);
    return SkipSlashes(found ? found + n : path);
}
} // namespace

core::string GetParentPathWithSeparators(const core::string& path, const char* separators)
{
    // Works backwards through three indexes. For "a//b/", last is 4 after the trailing separator,
    // sep is 3 where "b" begins, and end drops from 2 to 1 over the doubled separator, which
    // leaves "a".
    const char* s = path.c_str();
    size_t n = path.size();
    size_t last = n;
    while (last > 0 && IsIn(s[last - 1], separators))
        --last;
    // The path is empty or consists of separators only, so it has no component and no parent.
    if (last == 0)
        return core::string(kMemString);
    // s[last - 1] is the last character that is not a separator.
    size_t sep = last - 1;
    while (sep > 0 && !IsIn(s[sep - 1], separators))
        --sep;
    if (sep == 0)
        return core::string(kMemString);
    size_t end = sep - 1; // the separator itself
    while (end > 0 && IsIn(s[end - 1], separators))
        --end;
    // Only separators precede the component, so the parent is the root. It is written as "/"
    // whatever set was passed in.
    if (end == 0)
        return core::string("/", kMemString);
    return core::string(s, end, path.get_memory_label());
}

core::string GetParentPath(const core::string& path) { return GetParentPathWithSeparators(path, "/"); }
core::string GetParentPathAnySeparator(const core::string& path) { return GetParentPathWithSeparators(path, "/"); }

// A text that ends in '/' gives a pointer to its end, so the last component of "a/b/" is empty.
const char* FindLastPathComponent(const char* text, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == '/')
            return text + i;
    return text;
}

core::string GetLastPathComponent(const core::string& path)
{
    const char* last = FindLastPathComponent(path.c_str(), path.size());
    return core::string(last, path.size() - size_t(last - path.c_str()), kMemString);
}

core::string GetLastPathComponentCopy(const core::string& path)
{
    if (path.find('/') == core::string::npos)
        return path;
    return GetLastPathComponent(path);
}

core::string GetPathAfterFirstSeparator(const core::string& path)
{
    size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string(kMemString);
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1, kMemString);
}

// The result has no length of its own, and callers read it up to the terminator, so the text
// should end at length. Without an extension the result is a separate constant, so don't subtract
// text from it to get an offset.
const char* FindPathExtension(const char* text, size_t length)
{
    for (size_t i = length; i > 0; --i)
    {
        // A slash before any dot means that the dots further left belong to directories.
        if (text[i - 1] == '/')
            return "";
        if (text[i - 1] == '.')
            return text + i;
    }
    return "";
}

core::string GetPathExtension(const core::string& path)
{
    return core::string(FindPathExtension(path.c_str(), path.size()), kMemString);
}

core::string RemovePathExtension(const core::string& path)
{
    const char* s = path.c_str();
    for (size_t i = path.size(); i > 0; --i)
    {
        if (s[i - 1] == '/')
            break;
        // A leading dot counts too: ".cfg" becomes an empty text, and "a." becomes "a".
        if (s[i - 1] == '.')
            return core::string(s, i - 1, path.get_memory_label());
    }
    return path;
}

// Does not look for an existing extension: "a.txt" with "txt" gives "a.txt.txt". The extension
// comes without its dot, which is added here.
core::string AppendPathNameExtension(const core::string& path, const core::string& extension)
{
    if (extension.empty())
        return path;
    core::string out(kMemString);
    out.reserve(path.size() + 1 + extension.size());
    out.append(path);
    out.push_back('.');
    out.append(extension);
    return out;
}

core::string EnsurePathNameExtension(const core::string& path, const core::string& extension)
{
    if (path.empty() || extension.empty())
        return path;
    const char* existing = FindPathExtension(path.c_str(), path.size());
    // Equal lengths are required first, so the comparison stays inside both texts. Only the part
    // after the last dot counts: "a.TXT" satisfies "txt", but "a.tar.gz" with "tar.gz" gets the
    // extension appended.
    if (strlen(existing) == extension.size() && EqualBytesIgnoreCase(existing, extension.c_str(), extension.size()))
        return path;
    return AppendPathNameExtension(path, extension);
}

dynamic_array<core::string> SplitStringByCharacter(const char* text, size_t length, char separator)
{
    dynamic_array<core::string> parts(kMemDynamicArray);
    size_t start = 0;
    // Runs one step past the last character so that the final run is stored too. The test for i ==
    // length comes first and keeps text[length] from being read.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            // Adjacent, leading and trailing separators give empty runs, which are dropped:
            // "/a//b/" gives "a" and "b".
            if (i > start)
                parts.push_back(core::string(text + start, i - start, kMemString));
            start = i + 1;
        }
    }
    return parts;
}

dynamic_array<core::string> SplitPathComponents(const char* text, size_t length)
{
    return SplitStringByCharacter(text, length, '/');
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    return SkipPrefix(path, prefix, prefixLength, anchored, false);
}

const char* SkipPathPrefixIgnoreCase(const char* path, const char* prefix, size_t prefixLength, bool anchored)
{
    return SkipPrefix(path, prefix, prefixLength, anchored, true);
}

core::string StripLeadingSlash(const core::string& path)
{
    // The size test protects path[1] and keeps "/" whole. "/a" becomes "a", while "//a" stays as
    // it is.
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return core::string(path.c_str() + 1, path.size() - 1, path.get_memory_label());
    return path;
}

void ConvertBackslashesToSlashes(char* text)
{
    // A null text is accepted and left alone.
    for (; text && *text; ++text)
        if (*text == '\\')
            *text = '/';
}

void ConvertSeparatorsToPlatform(core::string&)
{
}

bool HasNoDotComponent(const core::string& path)
{
    if (path.empty() || path[0] == '.')
        return false;
    // The bound keeps path[i + 1] inside the text. "a/.b" and "a/.." fail, while "a.b" passes
    // because its dot follows no slash.
    for (size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '/' && path[i + 1] == '.')
            return false;
    return true;
}

// Hands out the constant array itself, so the caller must not free it.
const char* GetInvalidFileNameCharacters() { return kInvalidFileNameCharacters; }

bool IsValidFileNameCharacter(char c) { return !IsIn(c, kInvalidFileNameCharacters); }

// The order of the tests decides the verdict when several apply. Separators are also in the
// forbidden set, but are caught first and reported as an invalid name.
FileNameValidity CheckValidFileName(const core::string& name)
{
    const char* s = name.c_str();
    size_t n = name.size();
    for (size_t i = 0; i < n; ++i)
        if (s[i] == '/' || s[i] == '\\')
            return kFileNameInvalidName;
    // An empty name counts as valid, and leaving here lets the tests below read s[0] and s[n - 1].
    if (n == 0)
        return kFileNameValid;
    // Device names that the other desktop platform reserves, with any extension.
    size_t dot = name.find('.');
    // The dot's index is the length of the base name, so four characters are present before they
    // are compared.
    if (dot == 4 && (memcmp(s, "com", 3) == 0 || memcmp(s, "lpt", 3) == 0) && s[3] >= '0' && s[3] <= '9')
        return kFileNameInvalidName;
    if (dot == 3 && (memcmp(s, "con", 3) == 0 || memcmp(s, "nul", 3) == 0 || memcmp(s, "prn", 3) == 0))
        return kFileNameInvalidName;
    if (s[n - 1] == '.' || s[n - 1] == ' ')
        return kFileNameInvalidName;
    if (s[0] == ' ')
        return kFileNameInvalidCharacters;
    for (size_t i = 0; i < n; ++i)
        if (!IsValidFileNameCharacter(s[i]))
            return kFileNameInvalidCharacters;
    return kFileNameValid;
}

bool IsValidFileName(const core::string& name) { return CheckValidFileName(name) == kFileNameValid; }

core::string UnescapeUnderscoreHex(const core::string& text)
{
    core::string out(text.get_memory_label());
    out.reserve(text.size());
    const char* s = text.c_str();
    size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        if (s[i] != '_')
        {
            out.push_back(s[i++]);
            continue;
        }
        // The underscore and up to two digits, cut short at the end of the text.
        size_t window = n - i < 3 ? n - i : 3;
        unsigned value = 0;
        int digits = 0;
        // isxdigit needs a value in the unsigned char range, hence the cast for bytes above 127.
        for (size_t k = 1; k < window && isxdigit(static_cast<unsigned char>(s[i + k])); ++k, ++digits)
        {
            char c = s[i + k];
            // For "2F" the value goes from 2 to 2 * 16 + 15 = 47, which is '/'.
            value = value * 16 + unsigned(c <= '9' ? c - '0' : ToLowerAscii(c) - 'a' + 10);
        }
        // An underscore with no digit after it becomes a space. The whole window is consumed
        // either way, so "a_zzb" gives "a b".
        out.push_back(digits == 0 ? ' ' : char(value & 0xFF));
        i += window;
    }
    return out;
}

core::string ToLower(const core::string& text)
{
    core::string out(text.c_str(), text.size(), text.get_memory_label());
    char* d = out.mutable_data();
    // Folding replaces one byte with one byte, so the length stays and the copy can be edited in
    // place.
    for (size_t i = 0; i < out.size(); ++i)
        d[i] = ToLowerAscii(d[i]);
    return out;
}

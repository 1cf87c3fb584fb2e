/*
 * Edits paths purely as text: it joins them, swaps prefixes, strips root names and normalises. The
 * JoinPath forms and ReplacePathPrefix end in the pointer form of JoinPathInto, which alone
 * decides how many slashes stand at the seam. RemoveRootName cuts prefixes off a copy using CutAt
 * and SlashScan, and NormalizePathWithoutRootName passes its result to NormalizePath. Both convert
 * backslashes first, because their later steps look only for '/'.
 */
#include "Runtime/Core/Paths/PathText.h"
#include <cctype>
#include "Runtime/Core/Paths/PathNameUtility.h"

void JoinPathInto(const char* a, size_t aLength, const char* b, size_t bLength, core::string& out)
{
    // The output may be one of the inputs: build aside, then take it over.
    core::string joined(out.get_memory_label());
    // Room for both sides and one added slash, the longest possible result.
    joined.reserve(aLength + bLength + 1);
    if (aLength == 0)
        joined.append(b, bLength);
    else if (bLength == 0)
        joined.append(a, aLength);
    else
    {
        bool aEnds = a[aLength - 1] == '/';
        bool bStarts = b[0] == '/';
        joined.append(a, aLength);
        // With a slash on both sides, b's is dropped: "a/" and "/b" give "a/b". With one on either
        // side, the texts are simply appended.
        if (aEnds && bStarts)
            joined.append(b + 1, bLength - 1);
        else
        {
            if (!aEnds && !bStarts)
                joined.push_back('/');
            joined.append(b, bLength);
        }
    }
    out = std::move(joined);
}

void JoinPathInto(const core::string& a, const core::string& b, core::string& out)
{
    JoinPathInto(a.c_str(), a.size(), b.c_str(), b.size(), out);
}

core::string JoinPath(const core::string& a, const core::string& b)
{
    core::string out(kMemString);
    JoinPathInto(a.c_str(), a.size(), b.c_str(), b.size(), out);
    return out;
}

core::string JoinPath(const char* a, const char* b)
{
    core::string out(kMemString);
    // A null argument is treated as an empty side, so the other one comes back unchanged.
    JoinPathInto(a ? a : "", a ? strlen(a) : 0, b ? b : "", b ? strlen(b) : 0, out);
    return out;
}

core::string ReplacePathPrefix(const core::string& path, const core::string& oldBase, const core::string& newBase)
{
    core::string p(path), o(oldBase), n(newBase);
    ConvertToForwardSlashes(p);
    ConvertToForwardSlashes(o);
    ConvertToForwardSlashes(n);
    // An oldBase longer than the path cuts everything, and the result is then newBase alone.
    // Otherwise "a/b/c" with "a/b" and "x" leaves "/c", which joins to "x/c".
    size_t cut = o.size() < p.size() ? o.size() : p.size();
    core::string rest(p.c_str() + cut, p.size() - cut);
    return JoinPath(n, rest);
}

void ConvertToForwardSlashes(core::string& path)
{
    // A path without a backslash is left before write access to its characters is requested.
    if (path.find('\\') == core::string::npos)
        return;
    char* d = path.mutable_data();
    for (size_t i = 0; i < path.size(); ++i)
        if (d[i] == '\\')
            d[i] = '/';
}

bool HasURLScheme(const core::string& text)
{
    const char* s = text.c_str();
    size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (!isalpha(static_cast<unsigned char>(s[i])))
            return false;
        if (i + 1 < n && s[i + 1] == ':')
            return i + 3 < n && s[i + 2] == '/' && s[i + 3] == '/';
    }
    return false;
}

bool PathContainsComponent(const core::string& path, const core::string& name)
{
    // Splitting drops empty components, so an empty name matches nothing.
    dynamic_array<core::string> components = SplitPathComponents(path.c_str(), path.size());
    for (const core::string& c : components)
        if (c == name)
            return true;
    return false;
}

namespace
{
// Removes the first min(length, k - 1) bytes.
void CutAt(core::string& s, size_t k)
{
    // k is one more than the number of bytes to remove. Given the position just after a slash, the
    // cut therefore leaves that slash at the front.
    size_t n = k == 0 ? 0 : k - 1;
    s.erase(0, n < s.size() ? n : s.size());
}

// Walks over up to `rounds` slash-separated pieces starting at index `start`.
size_t SlashScan(const core::string& s, size_t start, int rounds)
{
    size_t k = start;
    size_t l = s.find('/', start);
    // With no slash from start on, start itself is the result.
    if (l == core::string::npos)
        return k;
    for (int r = 0; r < rounds; ++r)
    {
        // k follows the last slash passed. In "//srv/share/x" from 3 with two rounds, it goes to 6
        // and then 12.
        k = l + 1;
        if (l + 1 >= s.size())
            break;
        l = s.find('/', k);
        if (l == core::string::npos)
            break;
    }
    return k;
}

bool BeginsWith(const core::string& s, const char* prefix)
{
    size_t n = strlen(prefix);
    return s.size() >= n && memcmp(s.c_str(), prefix, n) == 0;
}
} // namespace

core::string RemoveRootName(const core::string& path)
{
    core::string s(path);
    ConvertToForwardSlashes(s);
    if (BeginsWith(s, "//?/"))
    {
        // A share name follows "UNC/", so the scan starts inside the server name at 9 instead of
        // just after the first character at 5.
        bool unc = s.size() >= 8 && memcmp(s.c_str() + 4, "UNC/", 4) == 0;
        size_t i = unc ? 9 : 5;
        size_t colon = s.find(':', 4);
        // A drive ends at its first slash, a share only after server and share name. "//?/C:/a" is
        // cut to "/a", and "//?/UNC/srv/share/x" to "/x".
        int rounds = colon != core::string::npos ? 1 : 2;
        CutAt(s, s.size() >= i + 1 ? SlashScan(s, i, rounds) : i);
    }
    if (BeginsWith(s, "//./"))
    {
        // By default only the four bytes of "//./" go. A later slash moves the cut to the end of
        // the device name, so "//./dev/x" gives "/x".
        size_t k = 5;
        if (s.size() > 5)
        {
            size_t l = s.find('/', 5);
            if (l != core::string::npos)
                k = l + 1;
        }
        CutAt(s, k);
    }
    // Starts at 3, past the first character of the server name, and passes two slashes:
    // "//srv/share/x" gives "/x".
    if (s.size() >= 2 && BeginsWith(s, "//"))
        CutAt(s, s.size() > 3 ? SlashScan(s, 3, 2) : 3);
    // Removes a drive: "C:/a" gives "/a" and "C:a" gives "a".
    size_t colon = s.find(':');
    if (colon != core::string::npos)
        s.erase(0, colon + 1);
    return s;
}

core::string NormalizePath(const core::string& path, bool relative)
{
    core::string s(path);
    ConvertToForwardSlashes(s);
    // Collapse runs of '/' into one.
    {
        core::string collapsed(s.get_memory_label());
        collapsed.reserve(s.size());
        // The test for empty must precede back(), and it lets a leading slash through.
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != '/' || collapsed.empty() || collapsed.back() != '/')
                collapsed.push_back(s[i]);
        s = std::move(collapsed);
    }
    core::string result(path.get_memory_label());
    if (s.empty())
        return result;
    // Splitting loses the outer slashes, so they are recorded beforehand.
    bool leadingSlash = s.front() == '/';
    bool trailingSlash = s.back() == '/';

    dynamic_array<core::string> parts = SplitPathComponents(s.c_str(), s.size());
    dynamic_array<core::string> kept(kMemTempAlloc);
    // "../../a/./b/../c" keeps "..", "..", "a" and "c". With relative set, both leading ".." go
    // and the result is "a/c".
    for (core::string& part : parts)
    {
        if (part == ".")
            continue;
        if (part == "..")
        {
            // A ".." cancels a real component only: "../../a" keeps both of its leading "..".
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!relative)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    // When everything cancels, as in "a/..", the result is empty and not ".". This also guarantees
    // a character for pop_back below.
    if (kept.empty())
        return result;
    if (leadingSlash && !relative)
        result.push_back('/');
    for (const core::string& part : kept)
    {
        result.append(part);
        result.push_back('/');
    }
    // The loop ends with a slash, which stays only if the input had one.
    if (!trailingSlash)
        result.pop_back();
    return result;
}

core::string NormalizePathWithoutRootName(const core::string& path, bool relative)
{
    // The root has to go first, or ".." could cancel a drive name as if it were a directory.
    // "C:/a/../b" gives "/b", or "b" with relative set.
    return NormalizePath(RemoveRootName(path), relative);
}

/*
 * Decides whether a path from game data stays within the allowed places. The path is first reduced
 * to plain parts joined by '/', and an absolute one is then compared with each root reduced the
 * same way.
 */
#include "Runtime/Serialization/DataPathConfinement.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/FileSystem.h"
#include <cstring>

// Resolves "." and ".." and collapses repeated separators ('\\' counts as '/'); false when ".."
// would leave the start of the path.
static bool NormalizeWithoutClimbing(const char* path, core::string& normalized)
{
    // "a/./b\..//c" grows to "a", then "a/b", falls back to "a" and ends as "a/c". "a/../../b"
    // fails, because the second ".." finds nothing left to remove.
    normalized.clear();
    const char* p = path;
    while (*p != '\0')
    {
        while (*p == '/' || *p == '\\')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '\\')
            ++p;
        size_t length = size_t(p - start);
        if (length == 0 || (length == 1 && start[0] == '.'))
            continue;
        if (length == 2 && start[0] == '.' && start[1] == '.')
        {
            if (normalized.empty())
                return false;
            size_t slash = normalized.rfind('/');
            normalized.resize(slash == core::string::npos ? 0 : slash);
            continue;
        }
        if (!normalized.empty())
            normalized += '/';
        normalized.append(start, length);
    }
    return true;
}

static bool IsInsideRoot(const core::string& normalizedPath, const char* root)
{
    if (root == nullptr || root[0] != '/')
        return false;
    core::string normalizedRoot;
    if (!NormalizeWithoutClimbing(root, normalizedRoot))
        return false;
    if (normalizedRoot.empty()) // the root folder "/" itself is not a data folder
        return false;
    size_t n = normalizedRoot.size();
    // The character after the root must be '/': for root "/data/game", "data/game/x" passes, while
    // "data/game2/x" and the root itself do not.
    return normalizedPath.size() > n && memcmp(normalizedPath.c_str(), normalizedRoot.c_str(), n) == 0 && normalizedPath[n] == '/';
}

bool IsDataPathConfined(const char* path, const char* const* roots, size_t rootCount)
{
    if (path == nullptr)
        return false;
    core::string normalized;
    for (const char* prefix : {"archive:/", "mem:/"})
        if (StartsWith(path, prefix))
            return NormalizeWithoutClimbing(path + strlen(prefix), normalized);
    if (path[0] == '~')
        return false;
    if (!NormalizeWithoutClimbing(path, normalized))
        return false;
    // Tested on the original path, since normalizing drops the leading slash.
    if (path[0] != '/' && path[0] != '\\')
        return true; // resolves against the data folder
    for (size_t i = 0; i < rootCount; ++i)
        if (IsInsideRoot(normalized, roots[i]))
            return true;
    return false;
}

bool IsDataPathConfined(const char* path)
{
    core::string current = FileSystem::GetCurrentDirectory();
    core::string contents;
    // Without a file system the contents path stays empty, and IsInsideRoot rejects an empty root.
    if (FileSystem* fileSystem = GetFileSystem())
        contents = fileSystem->GetApplicationContentsPath();
    const char* roots[2] = {current.c_str(), contents.c_str()};
    return IsDataPathConfined(path, roots, 2);
}

#include "Runtime/Files/PathCaseCorrection.h"
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/FileSystem.h"

namespace
{
bool ExistsExactly(const core::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The path with runs of '/' collapsed and no trailing '/' (a lone "/" stays).
core::string CollapseSlashes(const core::string& path)
{
    core::string out(kMemString);
    out.reserve(path.size());
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/')
            out.push_back(c);
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// The name in the directory that equals the component ignoring ASCII case: the exact spelling
// when it exists, else the first the directory lists. False when there is none.
bool FindSpelling(const core::string& directory, const char* component, size_t length, core::string& name)
{
    core::string candidate(kMemTempAlloc);
    JoinPathInto(directory.c_str(), directory.size(), component, length, candidate);
    if (ExistsExactly(candidate))
    {
        name.assign(component, length);
        return true;
    }
    DIR* listing = opendir(directory.empty() ? "/" : directory.c_str());
    if (listing == nullptr)
        return false;
    bool found = false;
    while (struct dirent* item = readdir(listing))
    {
        if (strlen(item->d_name) == length && StrNICmp(item->d_name, component, length) == 0)
        {
            name.assign(item->d_name, length);
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

// The length of the part of the path before its last component (trailing '/' aside): the
// directories the last component lies in, with their separators.
size_t LeadingDirectoriesLength(const char* text, size_t length)
{
    size_t end = length;
    while (end > 0 && text[end - 1] == '/')
        --end;
    while (end > 0 && text[end - 1] != '/')
        --end;
    return end;
}
} // namespace

bool IsAbsolutePathSpelledAsOnDisk(const char* path)
{
    if (path == nullptr || path[0] != '/')
        return false;
    size_t length = 0;
    for (; path[length] != 0; ++length)
        if (path[length] == '/' && path[length + 1] == '/')
            return false;
    if (length > 1 && path[length - 1] == '/')
        return false;
    struct stat info;
    return lstat(path, &info) == 0;
}

core::string CorrectPathCase(const core::string& path)
{
    if (path.empty())
        return core::string(kMemString);
    bool absolute = path[0] == '/';
    // A relative path is looked up below the engine's current directory, never the process's.
    core::string base = absolute ? core::string(kMemTempAlloc) : FileSystem::GetCurrentDirectory();
    if (!absolute && base.empty())
        return core::string(path, kMemString);

    // Most paths are already spelled as on the disk: one lstat settles them.
    core::string onDisk(kMemTempAlloc);
    if (absolute)
        onDisk.assign(path);
    else
        JoinPathInto(base, path, onDisk);
    if (ExistsExactly(onDisk))
        return CollapseSlashes(path);

    core::string result(kMemString);
    core::string directory(base, kMemTempAlloc);  // what result names on the disk
    core::string name(kMemTempAlloc);
    core::string next(kMemTempAlloc);
    const char* text = path.c_str();
    size_t length = path.size();
    // The common case is a probe for an optional file in a directory spelled as on the disk. When
    // the directories exist as written, each of them resolved as written, so each is its own
    // spelling and only the last component needs looking up.
    size_t firstComponent = 0;
    while (absolute && firstComponent < length && text[firstComponent] == '/')
        ++firstComponent;
    size_t spelledUpTo = LeadingDirectoriesLength(text, length);
    if (spelledUpTo > firstComponent)
    {
        next.assign(text, spelledUpTo);
        if (!absolute)
            JoinPathInto(base, next, onDisk);
        if (!ExistsExactly(absolute ? next : onDisk))
            spelledUpTo = 0;
    }
    else
        spelledUpTo = 0;
    size_t i = 0;
    if (absolute)
    {
        result.push_back('/');
        directory.assign("/");
        while (i < length && text[i] == '/')
            ++i;
    }
    while (i < length)
    {
        size_t end = i;
        while (end < length && text[end] != '/')
            ++end;
        bool first = result.empty() || result == "/";
        if (!first)
            result.push_back('/');
        if (i < spelledUpTo)
            name.assign(text + i, end - i);
        else if (!FindSpelling(directory, text + i, end - i, name))
        {
            result.append(text + i, length - i);
            return result;
        }
        result.append(name);
        JoinPathInto(directory.c_str(), directory.size(), name.c_str(), name.size(), next);
        directory = next;
        i = end;
        while (i < length && text[i] == '/')
            ++i;
    }
    return result;
}

/*
 * Decides by text alone whether a path stays within permitted folders; the disk is not asked. The
 * confinement checks apply the lexical rules first, so the prefix comparison that follows never
 * meets a ".." component in the path. IsConfinedPath then tries the virtual and relative forms,
 * the current directory, the file system's own folders and last the registered roots. Those sit in
 * a fixed table that adding, removing and checking share under one mutex.
 */
#include "Runtime/Files/PathConfinement.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Fixed storage: the list is used before the memory manager is up and after it is gone.
const int kMaxRoots = 16;
Mutex s_RootsMutex;
char s_Roots[kMaxRoots][kPathBufferSize];
int s_RootCount = 0;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The root's length without trailing separators; 0 for roots that would let everything through.
size_t UsableRootLength(const char* root)
{
    size_t length = strlen(root);
    while (length > 0 && IsSeparator(root[length - 1]))
        --length;
    return length;
}

bool IsInsideRoot(const char* path, const char* root)
{
    size_t length = UsableRootLength(root);
    if (length == 0 || root[0] != '/')
        return false;
    // The character after the prefix must end the path or be a separator. With root "/data/game/"
    // the usable length is 10, so "/data/game/a" passes and "/data/game2" does not.
    return strncmp(path, root, length) == 0 && (path[length] == 0 || IsSeparator(path[length]));
}

bool IsInsideRoot(const char* path, const core::string& root)
{
    return IsInsideRoot(path, root.c_str());
}
} // namespace

bool PathHasParentComponent(const char* path)
{
    const char* component = path;
    for (const char* p = path;; ++p)
    {
        if (*p == 0 || IsSeparator(*p))
        {
            // Only a component of exactly two dots counts: the "..b" in "a/..b" is three
            // characters long and passes, while the ".." ending "a/.." is caught at the
            // terminating zero.
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*p == 0)
                return false;
            component = p + 1;
        }
    }
}

// The lexical rules every data path obeys, whatever the roots.
static bool PassesLexicalRules(const char* path)
{
    // The local disk expands a leading '~' to the user's home folder.
    return path != nullptr && !PathHasParentComponent(path) && path[0] != '~';
}

static bool IsVirtualOrRelative(const char* path)
{
    // The empty path counts as relative, because its first character is the terminating zero. A
    // path starting with '\' does not, and it then matches no root, since roots must start with
    // '/'.
    return StartsWith(path, "archive:/") || StartsWith(path, "mem:/") || !IsSeparator(path[0]);
}

bool IsConfinedPathWithin(const char* path, const char* const* roots, size_t rootCount)
{
    if (!PassesLexicalRules(path))
        return false;
    if (IsVirtualOrRelative(path))
        return true;
    for (size_t i = 0; i < rootCount; ++i)
        if (roots[i] != nullptr && IsInsideRoot(path, roots[i]))
            return true;
    return false;
}

bool IsPathInsideFolder(const char* path, const char* folder)
{
    if (!PassesLexicalRules(path) || folder == nullptr || PathHasParentComponent(folder) || !IsInsideRoot(path, folder))
        return false;
    const char* rest = path + UsableRootLength(folder);
    // For folder "/cache", the path "/cache//" has nothing left after this loop, so it names the
    // folder itself and is refused.
    while (IsSeparator(*rest))
        ++rest;
    return *rest != '\0';
}

bool IsConfinedPath(const char* path)
{
    if (!PassesLexicalRules(path))
        return false;
    if (IsVirtualOrRelative(path))
        return true;
    if (IsInsideRoot(path, FileSystem::GetCurrentDirectory()))
        return true;
    if (FileSystem* fileSystem = GetFileSystem())
    {
        if (IsInsideRoot(path, fileSystem->GetApplicationContentsPath()) || IsInsideRoot(path, fileSystem->GetUserCacheFolder()))
            return true;
    }
    Mutex::AutoLock lock(s_RootsMutex);
    for (int i = 0; i < s_RootCount; ++i)
        if (IsInsideRoot(path, s_Roots[i]))
            return true;
    return false;
}

bool AddConfinementRoot(const char* root)
{
    FAIL_RETURN_VALUE_IF(root == nullptr || root[0] != '/' || UsableRootLength(root) == 0 || PathHasParentComponent(root), false,
                         "'%s' cannot serve as a folder for engine caches: it must be an absolute path below '/' without '..'", root ? root : "");
    size_t length = strlen(root);
    FAIL_RETURN_VALUE_IF(length > kMaxPathLength, false, "Cache folder path is too long (%zu characters)", length);
    Mutex::AutoLock lock(s_RootsMutex);
    // Roots are compared as exact text. One added twice takes a single slot, so one removal ends
    // it, while "/a" and "/a/" are separate entries.
    for (int i = 0; i < s_RootCount; ++i)
        if (strcmp(s_Roots[i], root) == 0)
            return true;
    FAIL_RETURN_VALUE_IF(s_RootCount == kMaxRoots, false, "Too many cache folders registered (at most %d)", kMaxRoots);
    memcpy(s_Roots[s_RootCount++], root, length + 1);
    return true;
}

void RemoveConfinementRoot(const char* root)
{
    if (root == nullptr)
        return;
    Mutex::AutoLock lock(s_RootsMutex);
    for (int i = 0; i < s_RootCount; ++i)
    {
        if (strcmp(s_Roots[i], root) == 0)
        {
            // Closes the gap so that the used rows stay contiguous from 0, as the loops over
            // s_RootCount require: removing row 1 of 4 moves 2 rows down.
            memmove(s_Roots[i], s_Roots[i + 1], size_t(s_RootCount - i - 1) * kPathBufferSize);
            --s_RootCount;
            return;
        }
    }
}

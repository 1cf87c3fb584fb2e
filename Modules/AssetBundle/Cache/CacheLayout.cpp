/*
 * Turns bundle names, URLs and hashes into folder paths, reads and writes the "__info" text files,
 * and creates, cleans and moves folders in the cache. Names pass IsSafeCacheRelativeName before
 * they become bundle folders, and file names read back from a version's "__info" pass
 * IsPlainCacheFileName. A download gets its folder from CreateCacheTempFolder, and
 * ReplaceCacheFolder can then put a finished folder in place. The shared state is the replaceable
 * clock and the mutex that serialises directory creation in EnsureDirectoryExists.
 */
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "Platform/Linux/Digests.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
int64_t SystemClock()
{
    return static_cast<int64_t>(time(nullptr));
}

CacheClockFunction s_Clock = &SystemClock;

Mutex& DirectoryCreationMutex()
{
    // Built on first use, which the language makes thread-safe; it orders the threads of this
    // process, not other processes.
    static Mutex mutex;
    return mutex;
}

// Lines split at '\n' with empty pieces dropped.
dynamic_array<core::string> SplitInfoLines(const core::string& text)
{
    // Because empty pieces vanish, a blank line does not hold a position: "5\n\n7" gives two
    // lines, and 7 is read as the second.
    return SplitStringByCharacter(text.c_str(), text.size(), '\n');
}

// Decimal; what is not a number counts as 0. Times are 64-bit so that they pass 2038.
int64_t ParseInfoNumber(const core::string& text)
{
    return static_cast<int64_t>(strtoll(text.c_str(), nullptr, 10));
}

bool IsHashZero(const Hash128& hash)
{
    return hash == Hash128();
}

core::string LastComponentBeforeQuery(const core::string& url)
{
    core::string normalized(url);
    NormalizeSlashes(normalized);
    core::string last = GetLastPathComponent(normalized);
    // "a/menu.bundle?v=2" gives "menu.bundle"; the extension is kept here, and GetBundleFolderName
    // strips it later.
    size_t query = last.find('?');
    if (query != core::string::npos)
        last.resize(query);
    return last;
}

// The deepest existing ancestor of path (path itself when it exists), resolved through links.
bool ResolveExistingPrefix(const core::string& path, core::string& resolved)
{
    core::string probe(path);
    core::string rest;
    // Moves one component at a time from probe to the front of rest until realpath succeeds. With
    // only "/c" existing, "/c/a/b" goes to "/c/a" with rest "b", then to "/c" with rest "a/b", and
    // the answer is "/c" resolved plus "a/b". A parent equal to its child means that nothing is
    // left to peel off.
    for (int guard = 0; guard < 4096 && !probe.empty(); ++guard)
    {
        char buffer[PATH_MAX];
        if (realpath(probe.c_str(), buffer) != nullptr)
        {
            resolved = rest.empty() ? core::string(buffer) : JoinPath(core::string(buffer), rest);
            return true;
        }
        core::string last = GetLastPathComponent(probe);
        rest = rest.empty() ? last : JoinPath(last, rest);
        core::string parent = GetParentPath(probe);
        if (parent == probe)
            break;
        probe = parent;
    }
    return false;
}
} // namespace

int64_t GetCurrentTime()
{
    return s_Clock();
}

void SetCacheClock(CacheClockFunction clock)
{
    s_Clock = clock != nullptr ? clock : &SystemClock;
}

core::string GetCacheRootPath(const core::string& subFolder, bool create)
{
    core::string root = GetUserCachePath();
    if (!subFolder.empty())
        root = JoinPath(root, subFolder);
    return create ? EnsureDirectoryExists(root) : root;
}

core::string EnsureDirectoryExists(const core::string& path)
{
    FileEntryData entry(path.c_str());
    // The usual case of an existing folder is answered without taking the mutex.
    if (entry.IsExistingDirectory())
        return path;
    Mutex::AutoLock lock(DirectoryCreationMutex());
    if (!CreateDirectoryRecursive(path))
        return core::string(kMemString);
    return path;
}

void NormalizeSlashes(core::string& text)
{
    ConvertToForwardSlashes(text);
}

bool IsSafeCacheRelativeName(const core::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t componentStart = 0;
    // Runs one step past the end and treats the end as a '/', so the last component is checked
    // like the others. "a//b" and "a/" both fail on a component of length 0.
    for (size_t i = 0; i <= name.size(); ++i)
    {
        char c = i < name.size() ? name[i] : '/';
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from turning negative and being
        // refused as control characters.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
        if (c != '/')
            continue;
        size_t length = i - componentStart;
        const char* component = name.c_str() + componentStart;
        if (length == 0 || (length == 1 && component[0] == '.') || (length == 2 && component[0] == '.' && component[1] == '.'))
            return false;
        componentStart = i + 1;
    }
    return true;
}

bool IsPlainCacheFileName(const core::string& name)
{
    return IsSafeCacheRelativeName(name) && name.find('/') == core::string::npos;
}

bool IsPathInsideCacheFolder(const core::string& folder, const core::string& path)
{
    core::string resolvedFolder;
    core::string resolvedPath;
    // A path that cannot be resolved counts as outside.
    if (!ResolveExistingPrefix(folder, resolvedFolder) || !ResolveExistingPrefix(path, resolvedPath))
        return false;
    if (resolvedFolder.size() > 1 && resolvedFolder.back() == '/')
        resolvedFolder.pop_back();
    // The '/' after the prefix matters: for folder "/c/a", "/c/abc" shares the prefix but has 'b'
    // at that place and is refused, while "/c/a/x" passes. The size test refuses the folder
    // itself.
    return resolvedPath.size() > resolvedFolder.size() + 1 && strncmp(resolvedPath.c_str(), resolvedFolder.c_str(), resolvedFolder.size()) == 0 &&
           resolvedPath[resolvedFolder.size()] == '/';
}

core::string GetBundleFolderName(const core::string& url, const core::string& bundleName)
{
    core::string folder(kMemString);
    if (!bundleName.empty())
    {
        folder = bundleName;
        // Backslashes count as separators, so that "..\x" is seen for what it is.
        NormalizeSlashes(folder);
        folder = RemovePathExtension(folder);
    }
    else
        folder = RemovePathExtension(LastComponentBeforeQuery(url));
    // Checked last, on the very text that becomes the folder. "ui/menu.bundle" gives "ui/menu", so
    // a bundle name may keep sub-folders, and names that differ just in their extension share one
    // folder.
    if (!IsSafeCacheRelativeName(folder))
    {
        ErrorStringFormat("Invalid asset bundle cache name '%s'", bundleName.empty() ? url.c_str() : bundleName.c_str());
        return core::string(kMemString);
    }
    return folder;
}

core::string GetVersionFolderName(const core::string& url, const core::string& bundleName, const Hash128& hash)
{
    core::string folder = GetBundleFolderName(url, bundleName);
    if (folder.empty())
        return folder;
    return JoinPath(folder, Hash128ToString(hash));
}

core::string GetLegacyVersionFolderName(const core::string& url, const Hash128& hash)
{
    core::string text = LastComponentBeforeQuery(url);
    if (!IsHashZero(hash))
        text += Hash128ToString(hash);
    // The digest is plain hex digits, so this name needs no validation whatever the URL holds.
    return ComputeSHA1HexDigest(text.c_str(), text.size());
}

bool ReadCacheInfoFile(const core::string& cacheFolder, int64_t& expirationTime, int64_t& leastRecentlyUsed)
{
    core::string text;
    if (!ReadStringFromFile(text, JoinPath(cacheFolder, core::string("__info"))))
        return false;
    dynamic_array<core::string> lines = SplitInfoLines(text);
    if (lines.empty())
        return false;
    // Stored before the later checks, so the expiration can change even when the answer is false,
    // as with a file of two lines. Text that is no number gives 0.
    expirationTime = ParseInfoNumber(lines[0]);
    if (lines.size() < 2)
        return true;
    if (ParseInfoNumber(lines[1]) > 0 && lines.size() > 2)
    {
        leastRecentlyUsed = ParseInfoNumber(lines[2]);
        return true;
    }
    return false;
}

bool WriteCacheInfoFile(const core::string& cacheFolder, int64_t expirationTime, int64_t leastRecentlyUsed)
{
    char text[96];
    // Even two 20-digit numbers need 45 bytes with the terminator, so the text is never cut.
    int length = snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", static_cast<unsigned long long>(expirationTime), 1,
                          static_cast<unsigned long long>(leastRecentlyUsed));
    return WriteBytesToFile(text, static_cast<uint64_t>(length), JoinPath(cacheFolder, core::string("__info")));
}

bool ReadVersionInfoFile(const core::string& versionFolder, int64_t* lastUsed, dynamic_array<core::string>* fileNames)
{
    core::string text;
    if (!ReadStringFromFile(text, JoinPath(versionFolder, core::string("__info"))))
        return false;
    dynamic_array<core::string> lines = SplitInfoLines(text);
    // The negative marker tells this file from a cache's "__info", which starts with its
    // expiration time.
    if (lines.empty() || ParseInfoNumber(lines[0]) >= 0)
        return false;
    if (lines.size() > 1 && lastUsed != nullptr)
        *lastUsed = ParseInfoNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    // A caller that passes no array gets true without the count or the names being checked.
    if (fileNames == nullptr)
        return true;
    int64_t count = ParseInfoNumber(lines[2]);
    // Bounds the allocation below: a damaged count cannot ask for more elements than the file has
    // lines.
    if (count < 0 || static_cast<uint64_t>(count) > lines.size())
        return false;
    fileNames->resize_initialized(static_cast<size_t>(count));
    size_t copied = 0;
    for (size_t i = 3; i < lines.size() && copied < static_cast<size_t>(count); ++i, ++copied)
    {
        // A name from the file is joined to the folder: it must not lead anywhere else.
        if (!IsPlainCacheFileName(lines[i]))
            return false;
        (*fileNames)[copied] = lines[i];
    }
    if (copied == static_cast<size_t>(count) && count > 0)
        return true;
    // "-1\n1700\n2\na\nb\n" has returned true above. With "b" missing, copied is 1 and 3 + 1 < 4
    // fails. A count of 0 with nothing after it is false too, so a version written without files
    // does not read back as valid.
    return 3 + copied < lines.size();
}

int32_t WriteVersionInfoFile(const core::string& versionFolder, const dynamic_array<core::string>& fileNames, int64_t time)
{
    char number[32];
    snprintf(number, sizeof(number), "-1\n%" PRId64 "\n%zu\n", time, fileNames.size());
    core::string text(number);
    for (const core::string& name : fileNames)
    {
        text += name;
        text += '\n';
    }
    if (!WriteBytesToFile(text.c_str(), text.size(), JoinPath(versionFolder, core::string("__info"))))
        return 0;
    // The text holds at least the marker line, so 0 can only mean failure.
    return static_cast<int32_t>(text.size());
}

int32_t WriteVersionInfoFileNow(const core::string& versionFolder, const dynamic_array<core::string>& fileNames)
{
    return WriteVersionInfoFile(versionFolder, fileNames, GetCurrentTime());
}

core::string CreateCacheTempFolder()
{
    core::string temp = GetCacheRootPath(core::string("Temp"), true);
    if (temp.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return temp;
    }
    temp += "/";
    core::string out;
    CreateUniqueTemporaryDirectory(out, temp, 100);
    // Nothing is logged if this last step fails; the caller has to test the returned string.
    return out;
}

void CleanCacheTempFolder()
{
    core::string temp = GetCacheRootPath(core::string("Temp"), false);
    FileEntryData folder(temp.c_str());
    // A link named "Temp" is not ours to walk.
    if (folder.IsSymbolicLink() || !folder.IsExistingDirectory())
        return;
    dynamic_array<FileSystemEntry> entries(kMemDynamicArray);
    if (!GetFileSystem()->Enumerate(temp.c_str(), entries, false, kEnumerateAll))
        return;
    for (const FileSystemEntry& entry : entries)
    {
        core::string lockPath = JoinPath(core::string(entry.path), core::string("__lock"));
        FileEntryData lockFile(lockPath.c_str());
        // An entry stays only when it is no link, has a "__lock" and is reported as locked;
        // leftovers of a process that ended go.
        if (!entry.isSymbolicLink && lockFile.Exists() && IsFileLocked(core::string(entry.path)))
            continue;
        // Deleting a link removes the link only.
        GetFileSystem()->Delete(entry.path, true);
    }
}

bool MoveCacheEntry(const core::string& source, const core::string& destination)
{
    FileEntryData from(source.c_str());
    FileEntryData to(destination.c_str());
    // A link in the destination's place counts as occupied too, whatever it points to.
    if (to.Exists() || to.IsSymbolicLink())
    {
        ErrorStringFormat("Unable to move cache file '%s' to '%s': destination exists", source.c_str(), destination.c_str());
        return false;
    }
    if (from.MoveTo(to, kCopyNone))
    {
        to.SetFileFlags(1, 0);
        return true;
    }
    ErrorStringFormat("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(), destination.c_str(), static_cast<int>(from.GetLastError()));
    return false;
}

bool ReplaceCacheFolder(const core::string& source, const core::string& destination)
{
    FileEntryData to(destination.c_str());
    // Deletes recursively, so the caller must be sure of the path. The old folder is not brought
    // back if a later step fails. A plain file in this place is not deleted, and MoveCacheEntry
    // then refuses it.
    if (to.IsExistingDirectory() && !GetFileSystem()->Delete(destination.c_str(), true))
        return false;
    core::string parent = GetParentPath(destination);
    FileEntryData parentEntry(parent.c_str());
    if (!parentEntry.IsExistingDirectory() && !CreateDirectoryRecursive(parent))
        return false;
    return MoveCacheEntry(source, destination);
}

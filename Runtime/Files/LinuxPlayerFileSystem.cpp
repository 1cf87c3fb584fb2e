/*
 * Derives the per-user folders from environment variables and adjusts the paths of entries as they
 * are bound. The three folder getters share one cached lookup, which searches the environment
 * under a mutex until it finds a folder that fits, then answers from static storage. Attaching an
 * entry runs the POSIX binding first and then corrects the path held in the entry.
 */
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/PathCaseCorrection.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// One per-user folder, computed on first use and kept for the life of the process (not of the
// handler). An empty text counts as not yet computed.
struct FolderCache
{
    char text[kPathBufferSize];
};

FolderCache s_DataFolder;
FolderCache s_ConfigFolder;
FolderCache s_CacheFolder;
// Any thread may ask first.
Mutex s_FolderCacheMutex;

// Null stands for unset, empty and relative values alike, so one test lets a caller fall through
// to its next choice.
const char* AbsoluteValueOf(const char* variable)
{
    const char* value = getenv(variable);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

core::string CachedXdgFolder(FolderCache& cache, const char* variable, const char* fallback)
{
    // Held during the lookup as well, so two threads asking first cannot fill the same buffer at
    // once.
    Mutex::AutoLock lock(s_FolderCacheMutex);
    if (cache.text[0] == 0)
    {
        // A failed lookup gives an empty folder, which leaves the cache empty, so the next call
        // searches again. Once a folder is stored, later changes to the variables have no effect.
        core::string folder = GetXdgUserFolder(variable, fallback);
        if (folder.size() > kMaxPathLength)
        {
            ErrorStringFormat("The per-user folder from %s is too long (%zu characters, at most %zu)", variable, folder.size(), kMaxPathLength);
            return core::string(kMemString);
        }
        // The extra byte is the terminator, so kPathBufferSize must exceed kMaxPathLength.
        memcpy(cache.text, folder.c_str(), folder.size() + 1);
    }
    return core::string(cache.text, kMemString);
}
} // namespace

core::string GetXdgUserFolder(const char* variable, const char* fallback)
{
    if (const char* value = AbsoluteValueOf(variable))
        return JoinPath(value, "tovan3d");
    // A relative HOME would put per-user files below whatever the current directory is.
    if (const char* home = AbsoluteValueOf("HOME"))
        return JoinPath(JoinPath(home, fallback), core::string("tovan3d", kMemTempAlloc));
    ErrorString("Can't get home directory!");
    return core::string(kMemString);
}

void LinuxPlayerFileSystem::AttachEntry(FileEntryData& entry)
{
    PosixFileSystem::AttachEntry(entry);
    if (IsAbsolutePathSpelledAsOnDisk(entry.GetPath()))
        return;
    core::string corrected = CorrectPathCase(core::string::create_external(entry.GetPath(), strlen(entry.GetPath()), kMemTempAlloc));
    if (strcmp(corrected.c_str(), entry.GetPath()) != 0)
        entry.ReplacePathText(corrected.c_str(), corrected.size());
}

core::string LinuxPlayerFileSystem::GetApplicationContentsPath()
{
    return GetPlayerDataFolder();
}

core::string LinuxPlayerFileSystem::GetUserCacheFolder()
{
    return CachedXdgFolder(s_CacheFolder, "XDG_CACHE_HOME", ".cache");
}

core::string LinuxPlayerFileSystem::GetUserDataFolder()
{
    return CachedXdgFolder(s_DataFolder, "XDG_DATA_HOME", ".local/share");
}

core::string LinuxPlayerFileSystem::GetUserConfigFolder()
{
    return CachedXdgFolder(s_ConfigFolder, "XDG_CONFIG_HOME", ".config");
}

LocalFileSystem* CreateLinuxPlayerFileSystem(MemLabelIdentifier label)
{
    return TOVAN_NEW(LinuxPlayerFileSystem, label)();
}

// Default answers of the POSIX handler to the application and per-user folder questions.
#include "Runtime/Files/PosixFileSystem.h"
#include <cstdlib>
#include <sys/stat.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathFunctions.h"

core::string PosixFileSystem::GetApplicationPath()
{
    return core::string(FileSystem::GetRecordedApplicationPath(), kMemString);
}

core::string PosixFileSystem::GetApplicationFolder()
{
    // The other application folders build on this one: for a recorded path of "/app/player" it is
    // "/app", the contents folder is "/app/Data" and the managed folder "/app/Data/Managed".
    return GetParentPath(GetApplicationPath());
}

core::string PosixFileSystem::GetManagedFolder()
{
    return JoinPath(GetApplicationContentsPath(), core::string("Managed", kMemTempAlloc));
}

core::string PosixFileSystem::GetApplicationContentsPath()
{
    return JoinPath(GetApplicationFolder(), core::string("Data", kMemTempAlloc));
}

core::string PosixFileSystem::GetUserCacheFolder()
{
    core::string data = GetUserDataFolder();
    // Without a data folder there is no cache folder either; stopping here keeps "Caches" from
    // being joined to an empty path and created somewhere unrelated.
    if (data.empty())
        return data;
    core::string folder = JoinPath(data, core::string("Caches", kMemTempAlloc));
    // The folder is answered even when it could not be made; CreateDirectory says why.
    if (!DirectoryExists(folder))
        CreateDirectory(folder);
    return folder;
}

core::string PosixFileSystem::GetUserDataFolder()
{
    return GetUserConfigFolder();
}

core::string PosixFileSystem::GetUserConfigFolder()
{
    const char* home = getenv("HOME");
    // An unset and an empty HOME are treated alike. The empty answer passes on through
    // GetUserDataFolder to GetUserCacheFolder, so callers of all three must check for it.
    if (home == nullptr || home[0] == 0)
        return core::string(kMemString);
    core::string folder = JoinPath(home, ".config/tovan3d");
    if (!DirectoryExists(folder))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // Mode 0700 gives access to the owner alone.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

/*
 * Answers the player's folder questions by forwarding them to the file system, and makes unused
 * names from random GUID text. The unique path functions go through DrawUniquePath, which draws
 * again while a file has the name; the temporary file path and the folder check build on the
 * prefix variant. A returned path is only a name, with nothing created or reserved under it.
 * CreateUniqueTemporaryDirectory runs its own loop because it must also create what it names.
 */
#include "Runtime/Files/ApplicationPaths.h"
#include <sys/stat.h>
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
// 128 random bits never collide in practice; a handler that claims every name exists would
// otherwise keep the caller drawing forever.
const int kMaxUniqueNameDraws = 1000;

core::string NewGUIDText()
{
    return GUIDToString(CreateGUID());
}

// makeCandidate turns the GUID text into a whole path and is called again for each draw, so it
// must use its argument or the draws would all give the same path.
template<class MakeCandidate>
core::string DrawUniquePath(MakeCandidate makeCandidate)
{
    for (int draw = 0; draw < kMaxUniqueNameDraws; ++draw)
    {
        core::string candidate = makeCandidate(NewGUIDText());
        if (!FileExists(candidate))
            return candidate;
    }
    ErrorStringFormat("No unused file name could be found (last tried '%s')", makeCandidate(core::string()).c_str());
    return core::string();
}

// The disk handler makes directories readable by everyone; a cache directory is private.
void RestrictToOwner(FileEntryData& entry)
{
    // chmod acts on the real disk, so entries served by a handler other than the local or default
    // one are left as they are.
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr || entry.GetHandler() == nullptr)
        return;
    FileSystemHandler* handler = entry.GetHandler();
    if (handler == fileSystem->GetLocalHandler() || handler == fileSystem->GetDefaultHandler())
        chmod(entry.GetPath(), S_IRWXU);
}
} // namespace

void SetApplicationPath(const char* path)
{
    FileSystem::SetApplicationPath(path);
}

// The generated functions answer empty text while there is no file system. The second name is the
// method called, which can differ from the first: GetManagedPath calls GetManagedFolder.
#define FORWARD_TO_FILE_SYSTEM(Name, FileSystemName) \
    core::string Name() \
    { \
        FileSystem* fileSystem = GetFileSystem(); \
        return fileSystem ? fileSystem->FileSystemName() : core::string(); \
    }
FORWARD_TO_FILE_SYSTEM(GetApplicationPath, GetApplicationPath)
FORWARD_TO_FILE_SYSTEM(GetApplicationFolder, GetApplicationFolder)
FORWARD_TO_FILE_SYSTEM(GetApplicationContentsPath, GetApplicationContentsPath)
FORWARD_TO_FILE_SYSTEM(GetManagedPath, GetManagedFolder)
FORWARD_TO_FILE_SYSTEM(GetUserDataPath, GetUserDataFolder)
FORWARD_TO_FILE_SYSTEM(GetUserCachePath, GetUserCacheFolder)
FORWARD_TO_FILE_SYSTEM(GetUserConfigPath, GetUserConfigFolder)
#undef FORWARD_TO_FILE_SYSTEM

core::string GetUniquePathWithPrefix(const core::string& prefix)
{
    return DrawUniquePath([&](const core::string& name) { return prefix + name; });
}

core::string GetUniquePathInFolder(const core::string& folder)
{
    return DrawUniquePath([&](const core::string& name) { return JoinPath(folder, name); });
}

core::string GetUniqueTempFilePath()
{
    return GetUniquePathWithPrefix(core::string("Temp/TovanTempFile-"));
}

bool IsFolderWritable(const core::string& folder)
{
    // The folder is joined to the fixed part first, so the GUID text lands straight after the dash
    // and the probe file lies inside the folder.
    core::string path = GetUniquePathWithPrefix(JoinPath(folder, core::string("TovanTempFile-")));
    FileEntryData entry;
    // The path is empty when no unused name was found, and the folder then counts as not writable.
    if (path.empty() || !entry.SetPath(path.c_str()))
        return false;
    bool created = entry.CreateAsFile();
    // Only what was made here goes: an empty directory of that name is someone else's.
    if (created)
        entry.Delete(false);
    return created;
}

void CreateUniqueTemporaryDirectory(core::string& out, const core::string& base, uint64_t attempts)
{
    // Cleared before the base is checked, so a refused base, zero attempts or a run of failures
    // all leave it empty.
    out.clear();
    FAIL_RETURN_IF(PathHasParentComponent(base.c_str()), "Temporary cache directory base '%s' must not contain '..'", base.c_str());
    for (uint64_t attempt = 0; attempt < attempts; ++attempt)
    {
        core::string candidate = base + NewGUIDText();
        FileEntryData entry;
        if (!entry.SetPath(candidate.c_str()))
        {
            WarningStringFormat("Failed to create temporary cache directory '%s'", candidate.c_str());
            continue;
        }
        // Something that already exists is passed over, not reused, because its contents and
        // permissions were not set here.
        if (entry.Exists())
        {
            WarningStringFormat("Temporary cache directory '%s' exists", candidate.c_str());
            continue;
        }
        if (!entry.CreateAsDirectory())
        {
            WarningStringFormat("Failed to create temporary cache directory '%s'", candidate.c_str());
            continue;
        }
        // The permissions are narrowed before the path is handed out, so the caller puts nothing
        // into the directory earlier.
        RestrictToOwner(entry);
        out = candidate;
        return;
    }
}

/*
 * Finds the running executable and, from a path like it, the game's data folder. ComputeDataFolder
 * builds candidate folders beside the executable and takes the first that DataFolderHasGameData
 * accepts. GetDataFolder does this once, starting from the application path recorded in the file
 * system. Failure is reported as an empty string throughout.
 */
#include "Player/PlayerPaths.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathFunctions.h"

namespace
{
core::string RealPath(const char* path)
{
    // With a null buffer realpath allocates the answer, so it is copied and freed here; null means
    // the path did not resolve.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr)
        return core::string();
    core::string result(resolved);
    free(resolved);
    return result;
}

core::string ProcessWorkingDirectory()
{
    // getcwd with a null buffer sizes the answer itself: no fixed limit on the folder's depth.
    char* directory = getcwd(nullptr, 0);
    if (directory == nullptr)
        return core::string();
    core::string result(directory);
    free(directory);
    return result;
}

core::string WithoutExtension(const core::string& path)
{
    const char* text = path.c_str();
    const char* slash = strrchr(text, '/');
    const char* dot = strrchr(text, '.');
    // A dot counts only inside the last path component and not as its first character.
    // "/opt/game.x86_64" becomes "/opt/game", while "/opt/my.app/game" and "/opt/.game" come back
    // unchanged.
    if (dot == nullptr || (slash != nullptr && dot < slash) || dot == (slash != nullptr ? slash + 1 : text))
        return path;
    return core::string(text, size_t(dot - text));
}

core::string FolderOf(const core::string& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    if (slash == nullptr)
        return core::string();
    // A file directly under the root, such as "/game", keeps "/" as its folder; cutting at the
    // slash would give an empty string, which means no folder.
    if (slash == path.c_str())
        return core::string("/");
    return core::string(path.c_str(), size_t(slash - path.c_str()));
}
} // namespace

core::string FindExecutablePath(const char* argv0)
{
    core::string fromKernel = RealPath("/proc/self/exe");
    if (!fromKernel.empty())
        return fromKernel;
    if (argv0 == nullptr || argv0[0] == '\0')
        return core::string();
    if (argv0[0] == '/')
        return RealPath(argv0);
    core::string working = ProcessWorkingDirectory();
    if (working.empty())
        return core::string();
    return RealPath(JoinPath(working, core::string(argv0)).c_str());
}

bool DataFolderHasGameData(const core::string& folder)
{
    return FileExists(JoinPath(folder, core::string("globalgamemanagers"))) || FileExists(JoinPath(folder, core::string("data.tovan3d")));
}

core::string ComputeDataFolder(const core::string& executablePath)
{
    if (executablePath.empty())
        return core::string();
    core::string folder = FolderOf(executablePath);
    // For "/opt/game.x86_64" the order is "/opt/game_Data", "/opt/DataSource", "/opt/Data".
    core::string candidates[] = {WithoutExtension(executablePath) + "_Data", JoinPath(folder, core::string("DataSource")),
                                 JoinPath(folder, core::string("Data"))};
    for (const core::string& candidate : candidates)
        if (DataFolderHasGameData(candidate))
            return candidate;
    return core::string();
}

core::string GetDataFolder()
{
    // Computed once: the file system and the plug-in loader ask for it long after start-up.
    static bool s_Computed = false;
    static core::string s_DataFolder;
    // The flag marks the work as done, not a filled string, so an empty result is kept too. The
    // application path must therefore be recorded before the first call.
    if (!s_Computed)
    {
        const char* application = FileSystem::GetRecordedApplicationPath();
        s_DataFolder = ComputeDataFolder(core::string(application != nullptr ? application : ""));
        s_Computed = true;
    }
    return s_DataFolder;
}

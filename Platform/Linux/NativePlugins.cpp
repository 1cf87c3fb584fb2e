#include "Platform/Linux/NativePlugins.h"
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Files/DirectoryListing.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Files/PlayerDataFolder.h"

namespace
{
core::string PluginsFolder()
{
    return JoinPath(GetPlayerDataFolder(), core::string("Plugins"));
}

core::string LastComponent(const core::string& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    return core::string(slash ? slash + 1 : path.c_str());
}

// Judged on the file's own name: a data folder named "x.so.y" must not make every file in it
// a plug-in.
bool IsPluginCandidate(const core::string& path)
{
    core::string name = LastComponent(path);
    bool sharedObject = EndsWith(name.c_str(), name.size(), ".so", 3) || strstr(name.c_str(), ".so.") != nullptr;
    return sharedObject && !EndsWithIgnoreCase(name.c_str(), name.size(), ".meta", 5) && !DirectoryExists(path);
}

// A regular file reached from the folder without passing through a linked folder.
bool IsPluginFileWithin(const core::string& folder, const core::string& path)
{
    struct stat info;
    size_t position = folder.size();
    while (true)
    {
        const char* next = strchr(path.c_str() + position + 1, '/');
        if (next == nullptr)
            break;
        position = size_t(next - path.c_str());
        core::string directory(path.c_str(), position);
        if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return FileExists(path);
}

// One pass over what is pending: true when something loaded.
bool PreloadPass(PathSet& pending)
{
    PathSet loaded;
    for (const core::string& path : pending)
    {
        // The handle is kept open on purpose: the plug-in stays for the life of the process.
        if (OpenCheckedLibraryFile(path.c_str(), RTLD_NOW) == nullptr)
            continue;
        PrintConsole("Preloaded '%s'\n", LastComponent(path).c_str());
        loaded.insert(path);
    }
    for (const core::string& path : loaded)
        pending.erase(path);
    return !loaded.empty();
}
} // namespace

bool PreloadNativePlugins()
{
    PathSet listing;
    ListDirectoryRecursive(PluginsFolder(), listing, kListingAbsolute, core::string());
    PathSet pending;
    for (const core::string& path : listing)
        if (IsPluginCandidate(path))
            pending.insert(path);
    bool loadedAny = false;
    while (!pending.empty() && PreloadPass(pending))
        loadedAny = true;
    if (!pending.empty())
    {
        PrintConsole("Unable to preload the following plugins:\n");
        for (const core::string& path : pending)
            PrintConsole("\t%s\n", LastComponent(path).c_str());
    }
    return loadedAny;
}

core::string BuildPluginLibraryPath(const core::string& name, const core::string& folder)
{
    core::string last = LastComponent(name);
    const char* slash = strrchr(name.c_str(), '/');
    core::string directory(name.c_str(), slash ? size_t(slash - name.c_str()) : 0);
    return JoinPath(JoinPath(folder, directory), FormatString("lib%s.so", last.c_str()));
}

core::string FindNativePluginPath(const char* name)
{
    core::string pluginName(name);
    FAIL_RETURN_VALUE_IF(PathHasParentComponent(name) || name[0] == '/', core::string(),
                         "Refusing the native plug-in name '%s': it must stay inside the plug-ins folder", name);
    core::string plugins = PluginsFolder();
    core::string architecture = FormatString("%s/%s", plugins.c_str(), "x86_64");
    const core::string& first = DirectoryExists(architecture) ? architecture : plugins;
    const core::string* folders[] = {&first, &plugins};
    for (const core::string* folder : folders)
    {
        core::string candidate = BuildPluginLibraryPath(pluginName, *folder);
        if (IsPluginFileWithin(plugins, candidate))
            return candidate;
    }
    // Only a bare name may go to the system's search path; with a '/' the loader would take it
    // relative to the working directory.
    FAIL_RETURN_VALUE_IF(strchr(name, '/') != nullptr, core::string(), "The native plug-in '%s' was not found in the plug-ins folder", name);
    return pluginName;
}

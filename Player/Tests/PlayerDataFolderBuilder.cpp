/*
 * Assembles a data folder on disk out of written files and symbolic links. The directories come
 * first, then the serialized managers and scenes, then "boot.config", and last the links into the
 * scripting test data. The first step that fails ends the work with its reason in the error
 * string, and what was already made stays on disk.
 */
#include "Player/Tests/PlayerDataFolderBuilder.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <fstream>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "tools/data-folder-builder/DataFolderBuilder.h"

namespace
{
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open leaves the stream in its failed state, so this one check covers the open as
    // well as the write.
    return bool(out);
}

bool Run(const std::string& program, const std::vector<std::string>& args, std::string& error)
{
    ChildResult result = RunProgram(program, args);
    if (result.exitCode == 0)
        return true;
    error = program + " failed: " + result.output;
    return false;
}

// The default game's managers and scenes, written by the engine's serializer in a child
// process: the builder needs the object model and a file system of its own.
bool WriteGlobalManagersAndScenes(const std::string& folder, const PlayerDataFolderOptions& options, std::string& error)
{
    ChildResult result = RunInChild([&folder, &options] {
        playertests::EnsurePlayerObjectModel();
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        databuilder::DataFolderDescription description = databuilder::DefaultDataFolder();
        description.graphicsAPIs = options.graphicsAPIs;
        description.scenes[0].scripts = options.firstSceneScripts;
        // Runs after the options are applied, so it can override the renderer list and the
        // scripts. Being in the child, its changes to captured variables do not come back to the
        // test.
        if (options.customize)
            options.customize(description);
        return databuilder::WriteDataFolder(folder, description) ? 0 : 1;
    });
    if (result.exitCode == 0)
        return true;
    error = "the data-folder builder failed: " + result.output;
    return false;
}
} // namespace

std::string ScriptingRuntimeTestData()
{
    std::string folder = TOVAN_MONO_TEST_DATA_FOLDER;
    struct stat info;
    // One assembly stands for the whole runtime: when it is absent the result is empty and the
    // caller stops before making anything.
    return stat((folder + "/Managed/mscorlib.dll").c_str(), &info) == 0 ? folder : std::string();
}

bool WritePlayerDataFolder(const std::string& folder, const PlayerDataFolderOptions& options, std::string& error)
{
    std::string runtime = ScriptingRuntimeTestData();
    if (runtime.empty())
    {
        error = "the scripting runtime test data is missing";
        return false;
    }
    // With -p this also makes the data folder itself, which the later steps write into.
    // MonoBleedingEdge and x86_64 are real directories, so "etc" and the library can be linked one
    // by one.
    if (!Run("/bin/mkdir", {"-p", folder + "/MonoBleedingEdge/x86_64"}, error))
        return false;
    if (options.globalManagers && !WriteGlobalManagersAndScenes(folder, options, error))
        return false;
    if (!WriteText(folder + "/boot.config", "scripting-runtime-version=latest\n" + options.bootConfig))
    {
        error = "cannot write boot.config";
        return false;
    }
    // Links keep the folders cheap: the player reads them, never writes them.
    if (symlink((runtime + "/Managed").c_str(), (folder + "/Managed").c_str()) != 0 ||
        symlink((runtime + "/MonoBleedingEdge/etc").c_str(), (folder + "/MonoBleedingEdge/etc").c_str()) != 0)
    {
        error = "cannot link the runtime test data";
        return false;
    }
    // A symlink call fails when its name is already taken, so a folder can be filled just once.
    if (options.runtimeLibrary &&
        symlink((runtime + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so").c_str(), (folder + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so").c_str()) != 0)
    {
        error = "cannot link the runtime library";
        return false;
    }
    return true;
}

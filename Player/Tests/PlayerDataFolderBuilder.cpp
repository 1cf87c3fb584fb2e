#include "Player/Tests/PlayerDataFolderBuilder.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <fstream>
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// The test player's stand-in for the graphics settings (Tests/GraphicsSettingsStandIn.cpp).
const int kGraphicsSettingsStandInID = 30000 + 4001;

std::string ManagerTypeJson(int classID, const char* name, const std::string& fields = "")
{
    return "{\"classID\": " + std::to_string(classID) + ", \"className\": \"" + name + "\", \"fields\": [" + fields + "]}";
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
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

bool WriteSerialized(const std::string& folder, const std::string& name, const std::string& json, std::string& error)
{
    const char* root = std::getenv("TOVAN_SOURCE_DIR");
    if (root == nullptr)
    {
        error = "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
        return false;
    }
    std::string description = folder + "/" + name + ".json";
    if (!WriteText(description, json))
    {
        error = "cannot write " + description;
        return false;
    }
    bool written = Run("/usr/bin/python3", {std::string(root) + "/tools/serialized_file_writer.py", description, folder + "/" + name}, error);
    std::remove(description.c_str());
    return written;
}

// Slots + 1 as object ids: the global managers' file is read by slot.
bool WriteGlobalManagers(const std::string& folder, std::string& error)
{
    std::string types = ManagerTypeJson(129, "PlayerSettings") + ", " + ManagerTypeJson(13, "InputManager") + ", " +
                        ManagerTypeJson(141, "BuildSettings", "{\"name\": \"m_Version\", \"type\": \"string\"}") + ", " +
                        ManagerTypeJson(kGraphicsSettingsStandInID, "GraphicsSettings") + ", " + ManagerTypeJson(47, "QualitySettings") + ", " +
                        ManagerTypeJson(300, "RuntimeInitializeOnLoadManager") + ", " + ManagerTypeJson(5, "TimeManager");
    std::string objects = "{\"id\": 1, \"type\": 0}, {\"id\": 2, \"type\": 1}, {\"id\": 11, \"type\": 2, \"values\": {\"m_Version\": \"2017.4.1f1\"}}, "
                          "{\"id\": 7, \"type\": 3}, {\"id\": 12, \"type\": 4}, {\"id\": 19, \"type\": 5}, {\"id\": 8, \"type\": 6}";
    return WriteSerialized(folder, "globalgamemanagers", "{\"version\": 17, \"types\": [" + types + "], \"objects\": [" + objects + "]}", error) &&
           WriteSerialized(folder, "globalgamemanagers.assets",
                           "{\"version\": 17, \"types\": [" + ManagerTypeJson(150, "PreloadData") + "], \"objects\": [{\"id\": 1, \"type\": 0}]}", error) &&
           WriteSerialized(folder, "level0", "{\"version\": 17, \"types\": [], \"objects\": []}", error);
}
} // namespace

std::string ScriptingRuntimeTestData()
{
    std::string folder = TOVAN_MONO_TEST_DATA_FOLDER;
    struct stat info;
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
    if (!Run("/bin/mkdir", {"-p", folder + "/MonoBleedingEdge/x86_64"}, error))
        return false;
    if (options.globalManagers && !WriteGlobalManagers(folder, error))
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
    if (options.runtimeLibrary &&
        symlink((runtime + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so").c_str(), (folder + "/MonoBleedingEdge/x86_64/libmonobdwgc-2.0.so").c_str()) != 0)
    {
        error = "cannot link the runtime library";
        return false;
    }
    return true;
}

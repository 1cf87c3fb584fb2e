#pragma once
// Data folders for the player's runs: the default game of the data-folder builder (the global
// managers with their preload data and the game's scenes), a "boot.config", the engine's
// assemblies and the scripting runtime (linked from the folder the scripting tests assemble).
#include <functional>
#include <string>
#include <vector>

namespace databuilder
{
struct DataFolderDescription;
}

struct PlayerDataFolderOptions
{
    // Without it the folder has no "globalgamemanagers" and is no data folder.
    bool globalManagers = true;
    // Without it the runtime folder lacks its library.
    bool runtimeLibrary = true;
    // Script classes of the test game's assembly that every root of the first scene runs.
    std::vector<std::string> firstSceneScripts;
    // Extra lines of "boot.config".
    std::string bootConfig;
    // The build's renderer list; the null device until the OpenGL device exists.
    std::vector<int> graphicsAPIs = {4};
    // Changes the default game's description before it is written, in the writing process.
    std::function<void(databuilder::DataFolderDescription&)> customize;
};

// Writes the data folder at `folder`; false (with the reason in `error`) when a step failed.
bool WritePlayerDataFolder(const std::string& folder, const PlayerDataFolderOptions& options, std::string& error);

// The folder the scripting tests assemble; empty when the runtime is not installed.
std::string ScriptingRuntimeTestData();

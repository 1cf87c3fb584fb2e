// The log's links to its surroundings: environment values, the per-user "Player.log" and
// opening the log with the desktop's default application.
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Core/Process/SpawnProcess.h"
#include <atomic>
#include <cstdlib>

static std::atomic<UserFolderFunction> s_PlayerLogFolder{nullptr};
static std::atomic<OpenWithDesktopFunction> s_OpenWithDesktop{&OpenWithXdgOpen};

void SetPlayerLogFolderFunction(UserFolderFunction function) { s_PlayerLogFolder.store(function); }
void SetOpenWithDesktopFunction(OpenWithDesktopFunction function) { s_OpenWithDesktop.store(function ? function : &OpenWithXdgOpen); }

core::string GetEnvironmentVariableString(const char* name)
{
    const char* value = getenv(name);
    return core::string(value ? value : "", kMemString);
}

core::string GetLogFileFromEnvironment() { return GetEnvironmentVariableString("TOVAN_LOG_FILE"); }
core::string GetCleanedLogFileFromEnvironment() { return GetEnvironmentVariableString("TOVAN_CLEANED_LOG_FILE"); }

void OpenPlayerLog()
{
    if (HasCommandLineOption("nolog") || HasCommandLineOption("logfile"))
        return;
    UserFolderFunction folderFunction = s_PlayerLogFolder.load();
    core::string folder = folderFunction ? folderFunction() : core::string(kMemString);
    if (folder.empty())
        return; // no per-user folder: the log stays on the standard output
    core::string path(folder);
    if (path[path.size() - 1] != '/')
        path.push_back('/');
    path.append("Player.log");
    PrintConsole("Logging to %s\n", path.c_str());
    OpenLogFile(path.c_str());
}

void OpenConsoleFile()
{
    core::string path = GetLogFilePath();
    if (path.empty())
        return;
    s_OpenWithDesktop.load()(path.c_str());
}

bool OpenWithXdgOpen(const char* path)
{
    // A path that starts with '-' would read as an option of the opener.
    core::string argument(kMemString);
    if (path[0] == '-')
        argument = "./";
    argument.append(path);
    const char* const argv[] = {"xdg-open", argument.c_str(), nullptr};
    return SpawnDetached(argv) == kSpawnStarted;
}

#include "Platform/Linux/ProcessServices.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Core/Process/SpawnProcess.h"

namespace
{
const char kDefaultOpenCommand[] = "xdg-open";

enum ProcessCreationMessage : int32_t
{
    kReportLaunchFailure = 0,
    kReportSpawnFailure = 1,
};

// No process could be made at all, as opposed to a program that could not be run.
bool IsProcessCreationError(int error)
{
    return error == EAGAIN || error == ENOMEM;
}

bool StartProgram(const char* const* argv, LaunchWait wait, ProcessCreationMessage message)
{
    SpawnRequest request;
    request.argv = argv;
    SpawnedChild child;
    if (SpawnChild(request, child) != kSpawnStarted)
    {
        if (!IsProcessCreationError(child.error))
            ErrorStringFormat("Error: execv(%s): %s", argv[0], strerror(child.error));
        else if (message == kReportLaunchFailure)
            ErrorStringFormat("LaunchApplication failed to launch %s", argv[0]);
        else
            ErrorStringFormat("Error spawning child process: %s", strerror(child.error));
        return false;
    }
    if (wait == kWaitForExit)
        WaitForChild(child.pid);
    else
        ReapChildInBackground(child.pid);
    return true;
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const core::string& folder)
{
    // The engine never works relative to the process's working directory.
    if (folder.empty())
    {
        PrintConsole("No folder for the single-instance lock: running without it\n");
        return;
    }
    m_Path = JoinPath(folder, core::string("Lock"));
    // Not creat(): that would follow a planted link and truncate its target, and children (a
    // browser opened by the game) would inherit the descriptor and with it the lock.
    m_FileDescriptor = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_FileDescriptor < 0)
        PrintConsole("Error opening %s: %s\n", m_Path.c_str(), strerror(errno));
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_FileDescriptor == -1)
        return;
    flock(m_FileDescriptor, LOCK_UN | LOCK_NB);
    close(m_FileDescriptor);
}

bool SingleInstanceLock::IsAlreadyRunning()
{
    if (m_FileDescriptor == -1)
        return false;
    if (flock(m_FileDescriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    if (errno == EWOULDBLOCK)
        return true;
    // Nothing is known to run; refusing to start would lock the user out for no reason.
    PrintConsole("Error acquiring lock on %s: %s\n", m_Path.c_str(), strerror(errno));
    return false;
}

bool LaunchApplication(const core::string& program, const dynamic_array<core::string>& arguments, LaunchQuoting quoting, LaunchWait wait)
{
    // Everything is built before the child exists.
    dynamic_array<core::string> quoted(kMemTempAlloc);
    quoted.reserve(arguments.size());
    for (const core::string& argument : arguments)
    {
        core::string text(kMemTempAlloc);
        if (quoting == kWrapArgumentsInQuotes)
            text.push_back('"');
        text.append(argument.data(), argument.size());
        if (quoting == kWrapArgumentsInQuotes)
            text.push_back('"');
        quoted.push_back(text);
    }
    dynamic_array<const char*> argv(kMemTempAlloc);
    argv.reserve(quoted.size() + 2);
    argv.push_back(program.c_str());
    for (const core::string& argument : quoted)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return StartProgram(argv.data(), wait, kReportLaunchFailure);
}

bool OpenWithProgram(const core::string& path, const core::string& program)
{
    dynamic_array<core::string> arguments(kMemTempAlloc);
    core::string argument(kMemTempAlloc);
    if (!path.empty() && path[0] == '-')
        argument = "./";
    argument.append(path.data(), path.size());
    arguments.push_back(argument);
    return LaunchApplication(program, arguments, kPassArgumentsUnchanged, kDontWaitForExit);
}

bool OpenWithDefaultProgram(const core::string& path)
{
    return OpenWithProgram(path, core::string(kDefaultOpenCommand));
}

core::string GetDefaultOpenCommand()
{
    return core::string(kDefaultOpenCommand);
}

void OpenURL(const core::string& url)
{
    FAIL_RETURN_IF(url.empty() || url[0] == '-', "Refusing to open the URL '%s': it would read as an option", url.c_str());
    const char* const argv[] = {kDefaultOpenCommand, url.c_str(), nullptr};
    StartProgram(argv, kDontWaitForExit, kReportSpawnFailure);
}

// The log's links to its surroundings: environment values, the per-user "Player.log" and
// opening the log with the desktop's default application.
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

static void WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0)
    {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

bool OpenWithXdgOpen(const char* path)
{
    // A path that starts with '-' would read as an option of the opener.
    core::string argument(kMemString);
    if (path[0] == '-')
        argument = "./";
    argument.append(path);
    const char* const argv[] = {"xdg-open", argument.c_str(), nullptr};

    // The exec error travels back through a pipe that closes on a successful exec.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        ErrorStringFormat("Error: execv(%s): %s", argv[0], strerror(errno));
        return false;
    }
    // Two forks: the middle process exits at once and is reaped here, so the opener never
    // stays behind as a zombie of the player.
    pid_t middle = fork();
    if (middle == 0)
    {
        pid_t opener = fork();
        if (opener == 0)
        {
            execvp(argv[0], const_cast<char* const*>(argv));
            int error = errno;
            WriteAll(report[1], &error, sizeof(error));
            _exit(127);
        }
        if (opener < 0)
        {
            int error = errno;
            WriteAll(report[1], &error, sizeof(error));
        }
        _exit(0);
    }
    int forkError = middle < 0 ? errno : 0;
    close(report[1]);
    if (middle > 0)
    {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {}
    }
    int error = forkError;
    if (error == 0)
    {
        ssize_t n;
        while ((n = read(report[0], &error, sizeof(error))) < 0 && errno == EINTR) {}
        if (n != ssize_t(sizeof(error)))
            error = 0;
    }
    close(report[0]);
    if (error != 0)
    {
        ErrorStringFormat("Error: execv(%s): %s", argv[0], strerror(error));
        return false;
    }
    return true;
}

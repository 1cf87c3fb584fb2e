#include "Runtime/Core/Process/SpawnProcess.h"
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"

extern char** environ;

namespace
{
// Enough for waitpid; the default stack of a thread would reserve megabytes per child.
const size_t kReaperStackSize = 64 * 1024;

void* ReapChild(void* argument)
{
    pid_t pid = pid_t(reinterpret_cast<intptr_t>(argument));
    WaitForChild(pid);
    return nullptr;
}
} // namespace

SpawnStatus SpawnChild(const SpawnRequest& request, SpawnedChild& child)
{
    child = SpawnedChild();
    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error == 0 && request.standardOutput != -1)
        error = posix_spawn_file_actions_adddup2(&actions, request.standardOutput, STDOUT_FILENO);
    // Descriptors opened without close-on-exec (by libraries, or before it was set) stay here too.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (error == 0)
    {
        // The C library's spawn reports a failed exec as its result, through its own channel.
        pid_t pid = -1;
        error = posix_spawnp(&pid, request.argv[0], &actions, nullptr, const_cast<char* const*>(request.argv), environ);
        if (error == 0)
            child.pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    child.error = error;
    return error == 0 ? kSpawnStarted : kSpawnFailed;
}

void ReapChildInBackground(pid_t pid)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kReaperStackSize);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &ReapChild, reinterpret_cast<void*>(intptr_t(pid))) != 0)
    {
        // Without a thread, take it now if it is done; otherwise it is reaped when the player ends.
        int status = 0;
        waitpid(pid, &status, WNOHANG);
    }
    pthread_attr_destroy(&attributes);
}

int WaitForChild(pid_t pid)
{
    int status = 0;
    pid_t result;
    while ((result = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
    return result == pid ? status : -1;
}

SpawnStatus SpawnDetached(const char* const* argv)
{
    SpawnRequest request;
    request.argv = argv;
    SpawnedChild child;
    SpawnStatus status = SpawnChild(request, child);
    if (status != kSpawnStarted)
    {
        ErrorStringFormat("Error: execv(%s): %s", argv[0], strerror(child.error));
        return status;
    }
    ReapChildInBackground(child.pid);
    return status;
}

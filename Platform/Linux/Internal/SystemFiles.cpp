/*
 * Reads whole files and runs child programs, capturing what they print. A run goes in a fixed
 * order: create a pipe, spawn the child on its write end, drain the read end until it ends or the
 * deadline passes, then reap the child and translate its wait status. Captured text is appended,
 * so output received before a timeout stays with the caller.
 */
#include "Platform/Linux/Internal/SystemFiles.h"
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Core/Process/SpawnProcess.h"
#include "Runtime/Files/BoundedFile.h"

namespace
{
int64_t NowMilliseconds()
{
    // The monotonic clock keeps deadlines unaffected by changes to the wall clock. 5 s and
    // 250000000 ns give 5250.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads until the end of the pipe or the deadline; false when the deadline passed first.
bool ReadUntilEnd(int fd, int64_t deadline, core::string& output)
{
    char buffer[256];
    for (;;)
    {
        // Recomputed on each pass, so signals and a trickle of output cannot extend the deadline.
        int64_t left = deadline - NowMilliseconds();
        if (left <= 0)
            return false;
        pollfd waitFor = {fd, POLLIN, 0};
        int ready = poll(&waitFor, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready < 0;
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        output.append(buffer, size_t(n));
    }
}
} // namespace

bool ReadWholeFile(const char* path, core::string& out)
{
    core::string text(kMemTempAlloc);
    if (ReadBoundedTextFile(path, UINT64_MAX, text) != BoundedReadStatus::kRead)
        return false;
    // Appended only after a complete read, so a failure leaves out untouched.
    out.append(text.c_str(), text.size());
    return true;
}

ProgramOutcome RunProgramForOutput(const char* const* argv, int32_t timeoutMilliseconds, core::string& output, int& exitStatus)
{
    exitStatus = -1;
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return kProgramNotStarted;
    SpawnRequest request;
    request.argv = argv;
    request.standardOutput = channel[1];
    SpawnedChild child;
    SpawnStatus started = SpawnChild(request, child);
    // The parent must drop its write end, or the read would never see the end of the pipe.
    close(channel[1]);
    if (started != kSpawnStarted)
    {
        close(channel[0]);
        return kProgramNotStarted;
    }
    bool finished = ReadUntilEnd(channel[0], NowMilliseconds() + timeoutMilliseconds, output);
    close(channel[0]);
    // Killing comes before the wait, which could otherwise block on a child that is still running.
    if (!finished)
        kill(child.pid, SIGKILL);
    int status = WaitForChild(child.pid);
    if (!finished)
        return kProgramTimedOut;
    if (status == -1 || !WIFEXITED(status))
        return kProgramCrashed;
    // Meaningful only after WIFEXITED; on all other paths exitStatus stays -1.
    exitStatus = WEXITSTATUS(status);
    return kProgramExited;
}

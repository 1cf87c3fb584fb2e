/*
 * Measures a round trip by running the ping program and reading the time out of its printed text.
 * PingWorker drives the steps: it marks the request as running, checks the address, has the
 * program run and its output parsed, stores the time, sets the done flag and gives up its
 * reference. The time is stored before the flag, so a thread that sees done also finds the result.
 * Each request guards its fields with its own mutex, and a separate one guards the shared program
 * path.
 */
#include "Modules/Networking/Ping.h"
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Jobs/Thread.h"

extern char** environ;

namespace
{
constexpr size_t kMaxAddressLength = 255;
constexpr size_t kReadChunk = 256;
constexpr int kPolls = 12;

Mutex s_ProgramMutex;
char s_ProgramPath[1024] = "/bin/ping";

// Takes at most 256 bytes per call. The descriptor is non-blocking, so an empty pipe returns at
// once and leaves the output as it was.
void ReadAvailable(int descriptor, core::string& output)
{
    char chunk[kReadChunk];
    const ssize_t got = read(descriptor, chunk, sizeof(chunk));
    if (got > 0)
        output.append(chunk, size_t(got));
}

// The first round-trip time of the program's summary ("... = min/avg/max/mdev ms"); -1 when the
// output holds none.
bool ParsePingOutput(const core::string& output, int32_t& time)
{
    if (output.size() < 3)
        return false;
    const char* text = output.c_str();
    const char* last = nullptr;
    // The last match wins, so an earlier " = " in the output does not count. For "min/avg/max/mdev
    // = 12.345/13.0/14.1/0.5 ms" the pointer ends up before "= 12.345".
    for (const char* at = strstr(text, " = "); at != nullptr; at = strstr(at + 1, " = "))
        last = at;
    float milliseconds = 0.0f;
    // "%*s" skips the equals sign and "%f" stops at the slash, so 12.345 is read and later cut to
    // 12. The negated range test also rejects NaN and values too large for the integer conversion.
    if (last == nullptr || sscanf(last, "%*s%f", &milliseconds) != 1 || !(milliseconds >= 0.0f && milliseconds < 2147483647.0f))
        return false;
    time = int32_t(milliseconds);
    return true;
}

// Runs the program and collects what it prints; the answer is whether its run counts as
// successful. The child is always reaped, killed first when it outlives the polls.
bool RunPingProgram(const char* address, core::string& output)
{
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of spawned programs; the child keeps just
    // the duplicates made below.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        const int error = errno;
        ErrorStringFormat("Error creating pipe! (%s, %i)", strerror(error), error);
        return false;
    }
    if (fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) != 0 || fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK) != 0)
    {
        const int error = errno;
        ErrorStringFormat("Unable to set non-blocking pipe! (%s, %i)", strerror(error), error);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    // A copy, so the path lock is not held during the run and a change of path meanwhile does not
    // affect it.
    const core::string program = GetPingProgramPath();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams share the pipe, so the program's error text can be logged too.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    char arg0[1024];
    char count[] = "1";
    // The "c" must stay last in the group, because it takes the following argument, the count, as
    // its value.
    char options[] = "-qnc";
    char endOfOptions[] = "--";
    char target[kMaxAddressLength + 1];
    snprintf(arg0, sizeof(arg0), "%s", program.c_str());
    snprintf(target, sizeof(target), "%s", address);
    char* arguments[] = {arg0, options, count, endOfOptions, target, nullptr};
    pid_t child = -1;
    const int spawnError = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
    {
        // Reported on the pipe, as a child that cannot start its program would, so that the
        // message reaches the log with the run's output.
        char message[1200];
        // snprintf returns the untruncated length, so the write below is capped at 1199 bytes.
        const int length = snprintf(message, sizeof(message), "Error spawning child process '%s'! (%s, %i)\n", program.c_str(),
                                    strerror(spawnError), spawnError);
        if (length > 0)
            (void)!write(pipeEnds[1], message, size_t(length) < sizeof(message) ? size_t(length) : sizeof(message) - 1);
    }
    close(pipeEnds[1]);

    // A child still at -1 counts as ended, which skips both the waiting and the kill; kill with -1
    // would signal every process this one is permitted to signal.
    bool ended = child < 0;
    bool success = false;
    // Twelve polls have at most eleven sleeps between them; the last poll does not sleep because
    // no check would follow.
    for (int poll = 0; poll < kPolls && !ended; ++poll)
    {
        int status = 0;
        const pid_t waited = waitpid(child, &status, WNOHANG);
        if (waited == child)
        {
            ended = true;
            success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        else if (waited < 0)
        {
            // No child to collect (the status went elsewhere): its output decides.
            ended = true;
            success = errno == ECHILD;
        }
        else if (poll + 1 < kPolls)
        {
            // Draining while waiting makes room in the pipe for further output.
            ReadAvailable(pipeEnds[0], output);
            Thread::Sleep(0.5);
        }
    }
    // Picks up text printed after the last drain, which is where the summary usually falls.
    ReadAvailable(pipeEnds[0], output);
    close(pipeEnds[0]);
    if (!ended)
    {
        kill(child, SIGKILL);
        int status = 0;
        // An interrupted wait is repeated; otherwise the killed child could remain as a zombie.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
        return false;
    }
    return success;
}
} // namespace

PingRequest::PingRequest(const char* address) : m_Address(address != nullptr ? address : "", kMemString) {}

int32_t PingRequest::GetTime()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Time;
}

bool PingRequest::GetIsDone()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_IsDone;
}

core::string PingRequest::GetIP()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Address;
}

void PingRequest::SetTime(int32_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Time = time;
}

void PingRequest::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Mutex);
    m_IsDone = done;
}

void PingRequest::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    // Relaxed order is enough here: the caller must already hold a reference, so the count cannot
    // reach zero meanwhile.
    m_References.fetch_add(1, std::memory_order_relaxed);
}

void PingRequest::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The mutex is not taken, since the deletion would destroy it while locked.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void SetPingProgramPath(const char* path)
{
    Mutex::AutoLock lock(s_ProgramMutex);
    snprintf(s_ProgramPath, sizeof(s_ProgramPath), "%s", path != nullptr ? path : "");
}

core::string GetPingProgramPath()
{
    Mutex::AutoLock lock(s_ProgramMutex);
    return core::string(s_ProgramPath, kMemString);
}

void* PingWorker(void* argument)
{
    PingRequest& request = *static_cast<PingRequest*>(argument);
    request.SetTime(-1);
    request.SetIsDone(false);
    core::string address = request.GetIP();
    // The cut text fits the 256-byte target buffer with its terminator. A dotted IPv4 address has
    // at most 15 characters, so a cut one fails the check below.
    if (address.size() > kMaxAddressLength)
        address.resize(kMaxAddressLength);
    in_addr parsed;
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    {
        ErrorStringFormat("Ping: '%s' is not a numeric IPv4 address", address.c_str());
    }
    else
    {
        core::string output(kMemString);
        int32_t time = -1;
        if (!RunPingProgram(address.c_str(), output))
            ErrorString(output.c_str());
        else if (!ParsePingOutput(output, time))
            ErrorStringFormat("Error parsing ping output!\n%s", output.c_str());
        else
            request.SetTime(time);
    }
    // Set on failure too, so a waiting script ends its wait with time -1. The release must come
    // last, as it may delete the request.
    request.SetIsDone(true);
    request.Release();
    return nullptr;
}

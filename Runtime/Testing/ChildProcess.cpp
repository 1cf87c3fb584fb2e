#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static ChildResult Collect(pid_t pid, int readFd)
{
    ChildResult result;
    char buffer[4096];
    for (;;)
    {
        ssize_t n = read(readFd, buffer, sizeof(buffer));
        if (n > 0)
            result.output.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(readFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

namespace
{
// A forked child has only the forking thread, and every lock another thread held at the fork stays
// held in the child for good: the address checker's allocator locks among them, so a child of a
// parent whose other thread was allocating at that moment waits forever in its first malloc or
// free. Earlier tests leave engine threads behind (a subsystem's worker made with the object
// model, the asynchronous reader); parked on their semaphores they hold nothing, but one that has
// only just been started, or is at work, may. So the fork waits until every other thread sleeps,
// which makes such a hang rare, not impossible: a sleeping thread may hold a lock, and one may wake
// between the last look and the fork.
double s_SettleSeconds = 1.0;

// The thread's scheduler state from /proc ('R' running or runnable, 'S' asleep, 'D' in an
// uninterruptible wait, ...), 0 when it has gone; its name into `name`.
char ThreadState(const char* tid, std::string& name)
{
    char path[sizeof("/proc/self/task//stat") + 256]; // a directory entry's name holds up to 255 bytes
    snprintf(path, sizeof(path), "/proc/self/task/%s/stat", tid);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    char line[512];
    const size_t length = fread(line, 1, sizeof(line) - 1, file);
    fclose(file);
    line[length] = '\0';
    // "tid (name) state ...": the name may hold spaces and parentheses, the last ')' ends it.
    const char* open = strchr(line, '(');
    const char* close = strrchr(line, ')');
    if (open == nullptr || close == nullptr || close < open || close[1] != ' ')
        return 0;
    name.assign(open + 1, close);
    return close[2];
}

// The other threads that are not asleep, "name (state)" each; empty when all sleep.
std::string BusyOtherThreads()
{
    std::string busy;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return busy;
    const long self = syscall(SYS_gettid);
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.' || atol(entry->d_name) == self)
            continue;
        std::string name;
        const char state = ThreadState(entry->d_name, name);
        // Asleep, stopped or gone: such a thread is most likely in no allocator call.
        if (state == 0 || state == 'S' || state == 'T' || state == 't' || state == 'Z' || state == 'X')
            continue;
        busy += (busy.empty() ? "" : ", ") + name + " (" + state + ")";
    }
    closedir(tasks);
    return busy;
}

void WaitForOtherThreadsToSettle()
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        const std::string busy = BusyOtherThreads();
        if (busy.empty())
            return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) * 1e-9 >= s_SettleSeconds)
        {
            // The child may still be fine; if it never ends, this names the suspects.
            fprintf(stderr, "RunInChild: forking while other threads still run: %s\n", busy.c_str());
            return;
        }
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}
} // namespace

void SetRunInChildSettleSecondsForTests(double seconds)
{
    s_SettleSeconds = seconds;
}

ChildResult RunInChild(const std::function<int()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    WaitForOtherThreadsToSettle();
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        int code = body();
        fflush(stdout);
        fflush(stderr);
        _exit(code);
    }
    close(fds[1]);
    return Collect(pid, fds[0]);
}

ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment)
{
    // Everything the child needs is built before the fork: between fork and exec the child may
    // only make async-signal-safe calls, since another thread of this process may have held the
    // allocator's lock at the fork, and the child's copy of that lock is never released.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // An extra variable replaces the inherited one of its name.
    auto overridden = [&](const char* entry) {
        for (const std::string& e : extraEnvironment)
        {
            const size_t nameEnd = e.find('=');
            if (nameEnd != std::string::npos && strncmp(entry, e.c_str(), nameEnd + 1) == 0)
                return true;
        }
        return false;
    };
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        if (!overridden(*e))
            envp.push_back(*e);
    for (const std::string& e : extraEnvironment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    return Collect(pid, fds[0]);
}

namespace
{
const char kFreshProcessVariable[] = "TOVAN_FRESH_TEST_PROCESS";
}

ChildResult RunInFreshProcess(const std::function<int()>& body)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const char* marked = getenv(kFreshProcessVariable);
    if (marked != nullptr && name == marked)
    {
        const int code = body();
        fflush(stdout);
        fflush(stderr);
        _exit(code);
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {};
    return RunProgram(std::string(self, size_t(length)), {"--gtest_filter=" + name},
                      {std::string(kFreshProcessVariable) + "=" + name});
}

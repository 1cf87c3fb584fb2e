#include "Runtime/Testing/ChildProcess.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

ChildResult RunInChild(const std::function<int()>& body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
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

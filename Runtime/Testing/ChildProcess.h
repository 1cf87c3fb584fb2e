#pragma once
// Runs a function or a program in a child process and collects what it printed and its exit
// status. For process-global behaviour (allocator activation, command-line flags, exits).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

struct ChildResult
{
    int exitCode = -1;       // exit status, or -1 when the child did not exit normally
    int signal = 0;          // terminating signal, 0 when it exited
    std::string output;      // standard output and standard error, interleaved
};

// Whether this build runs under the thread sanitizer, which cannot follow a child that starts
// threads after forking a threaded parent (a scene load's preload thread, the GL driver's
// workers): tests leave such children out of that flavour, the other flavours run them.
inline constexpr bool kUnderThreadSanitizer = TOVAN_THREAD_SANITIZER != 0;

// Forks; the child runs body() and exits with its result. The fork waits (up to a second) until
// every other thread of the process sleeps: a thread still starting or at work may hold a lock
// (the address checker's allocator's) that the child would then wait on for good. That makes such
// a hang rare, not impossible; a test whose body needs nothing from this process is safe in
// RunInFreshProcess.
ChildResult RunInChild(const std::function<int()>& body);
// How long RunInChild waits for the other threads to sleep (1 s unless a test sets it).
void SetRunInChildSettleSecondsForTests(double seconds);
// Runs body() in a new process of this test program started for the current test alone, and
// collects its output and exit status like RunInChild. A forked child inherits what earlier tests
// left in the process (free heap blocks that a limit on the address space cannot take away, a
// bound render target, a device's caches); the fresh process starts from the program's own
// start-up, so its verdict does not depend on which tests ran before. Inside that process the call
// runs body() and ends the process with its result.
ChildResult RunInFreshProcess(const std::function<int()>& body);
// Starts a program with an argument list (no shell) and waits for it.
ChildResult RunProgram(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment = {});

// For checks inside a child body: prints the failed condition and returns `code` from the body,
// which becomes the child's exit status.
#define CHILD_CHECK_CODE(condition, code)                                 \
    do                                                                    \
    {                                                                     \
        if (!(condition))                                                 \
        {                                                                 \
            fprintf(stderr, "check %d failed: %s\n", int(code), #condition); \
            return (code);                                                \
        }                                                                 \
    } while (0)

#pragma once
// Starting other programs. Every child is started from an argument list (never through a shell)
// with posix_spawnp, so nothing runs in a forked copy of the player: no lock that another thread
// held at the fork can be waited on, and no buffer is flushed twice. A child inherits only the
// standard input, output and error; every other descriptor (the single-instance lock, log files,
// sockets) stays with the player.
#include <sys/types.h>
#include <cstdint>

enum SpawnStatus : int32_t
{
    kSpawnStarted = 0,
    // The program could not be run (not found, not executable) or no process could be made;
    // the system's error number says which.
    kSpawnFailed = 1,
};

struct SpawnRequest
{
    // argv[0] is the program, searched in "PATH" when it holds no '/'; the list ends with null.
    const char* const* argv = nullptr;
    // When not -1, the child's standard output goes to this descriptor.
    int standardOutput = -1;
};

struct SpawnedChild
{
    pid_t pid = -1;
    int error = 0;   // errno of a failed start
};

// Starts the child. On kSpawnFailed no child remains (the C library reaps a child whose exec
// failed) and child.error holds the reason.
[[nodiscard]] SpawnStatus SpawnChild(const SpawnRequest& request, SpawnedChild& child);

// Hands a started child to a small detached thread that waits for it, so that it never stays
// behind as a zombie of the player, however long it runs.
void ReapChildInBackground(pid_t pid);

// Blocks until the child ends; its wait status, or -1 when it cannot be waited for.
int WaitForChild(pid_t pid);

// Starts the program and lets it run on its own (reaped in the background). A failed start logs
// "Error: execv(%s): %s" with the program and the system's text, in the player's own process.
[[nodiscard]] SpawnStatus SpawnDetached(const char* const* argv);

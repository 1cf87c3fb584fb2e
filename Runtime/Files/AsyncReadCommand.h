#pragma once
// One request to read a byte range of a file in the background. The client owns and builds it;
// the manager only points to it while it is in progress, and the client must not change or free
// it until it is done or failed.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Semaphore.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadCommand
{
    AsyncReadCommand() : path(kMemString) {}
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    // Resolved through the file system like every engine path.
    core::string path;
    // At least size bytes. A read that comes up short still leaves what it got here.
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // AsyncReadStatus.
    std::atomic<int32_t> status{kAsyncReadDone};
    // Non-zero when the read thread takes the command: it fails without reading.
    std::atomic<int32_t> cancel{0};
    void* userData = nullptr;
    // Set while a thread blocks in WaitForCommand; guarded by the manager's request mutex.
    bool waitedOn = false;
    // Posted when a waited-on command finishes.
    Semaphore semaphore;
};

#pragma once
// Reads byte ranges of files on one background thread, "AsyncReadManager", so that loading code
// can ask for a block and carry on. Up to ten files stay open between requests. Any thread may
// request, wait or read synchronously. Lock order: the request mutex is never taken while the
// cache mutex is held.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Files/AsyncReadCommand.h"
#include "Runtime/Files/AsyncReadFileCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Jobs/Thread.h"

class AsyncReadManager
{
public:
    AsyncReadManager();
    // Stops the thread; commands still queued fail and their waiters wake.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Starts the read thread; false (logged) when it could not be started.
    bool Start();
    // Queues the command (status in progress) and returns at once. After shutdown has begun the
    // command fails at once.
    void Request(AsyncReadCommand& command);
    // Blocks until the command is no longer in progress.
    void WaitForCommand(AsyncReadCommand& command);
    // Reads on the calling thread; the status is final when this returns.
    void ReadCommandNow(AsyncReadCommand& command);
    void CloseCachedFile(const core::string& path);
    void CloseAllCachedFiles();
    // Files the cache holds open.
    int CachedFileCount();

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    // Status of reading the command through the cache; takes the cache mutex.
    int32_t ReadThroughCache(AsyncReadCommand& command);
    // Publishes a final status under the request mutex and wakes a waiter.
    void Finish(AsyncReadCommand& command, int32_t status);
    void FailQueuedCommands();

    dynamic_array<AsyncReadCommand*> m_Requests;
    Mutex m_RequestMutex;
    Thread m_Thread;
    Semaphore m_RequestSemaphore;
    AsyncReadFileCache m_Cache;
    Mutex m_CacheMutex;
    // Set (under the request mutex) once no more commands are taken.
    bool m_Closed;
    bool m_Started;
};

// The one manager of the engine: created at engine start, destroyed at quit.
AsyncReadManager* CreateAsyncReadManager();
void DestroyAsyncReadManager();
// Null while there is none.
AsyncReadManager* GetAsyncReadManager();

// The operations on the one manager. Without a manager, requests and synchronous reads fail at
// once and the rest does nothing.
void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWaitForCommand(AsyncReadCommand& command);
void AsyncReadCommandNow(AsyncReadCommand& command);
void AsyncReadCloseCachedFile(const core::string& path);
void AsyncReadCloseAllCachedFiles();

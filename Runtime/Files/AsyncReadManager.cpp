/*
 * Moves commands from client threads to one read thread: a request is queued under the request
 * mutex and signalled, and the loop takes the whole queue, reads each command through the file
 * cache and publishes its final status. Synchronous reads skip the queue but share the cache,
 * whose mutex serialises them with the background reads. Commands are queued only between a
 * successful start and the beginning of destruction. The free functions forward to the published
 * manager.
 */
#include "Runtime/Files/AsyncReadManager.h"
#include <atomic>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const size_t kInitialRequestCapacity = 16;
std::atomic<AsyncReadManager*> s_Manager{nullptr};
} // namespace

// Begins closed, so a command requested before Start has succeeded fails instead of waiting for a
// thread that does not exist.
AsyncReadManager::AsyncReadManager() : m_Requests(kMemFile), m_Closed(true), m_Started(false)
{
    m_Requests.reserve(kInitialRequestCapacity);
}

// The order matters: closing keeps new commands out, the quit flag is set before the signal that
// wakes a blocked thread, and the queue is failed only after the thread has exited. A batch
// already taken is still carried out, because the flag is tested only between batches.
AsyncReadManager::~AsyncReadManager()
{
    {
        Mutex::AutoLock lock(m_RequestMutex);
        m_Closed = true;
    }
    if (m_Started)
    {
        m_Thread.SignalQuit();
        m_RequestSemaphore.Signal();
        m_Thread.WaitForExit(false);
    }
    FailQueuedCommands();
    Mutex::AutoLock lock(m_CacheMutex);
    m_Cache.CloseAll();
}

bool AsyncReadManager::Start()
{
    m_Thread.SetName("AsyncReadManager");
    if (!m_Thread.Run(&AsyncReadManager::ThreadEntry, this))
    {
        ErrorString("Could not start the AsyncReadManager thread: asynchronous reads will fail");
        return false;
    }
    m_Started = true;
    Mutex::AutoLock lock(m_RequestMutex);
    m_Closed = false;
    return true;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_RequestMutex);
        if (m_Closed)
        {
            // Nobody would ever take it: a waiter would hang.
            command.status.store(kAsyncReadFailed, std::memory_order_release);
            return;
        }
        command.status.store(kAsyncReadInProgress, std::memory_order_release);
        m_Requests.push_back(&command);
    }
    m_RequestSemaphore.Signal();
}

void AsyncReadManager::WaitForCommand(AsyncReadCommand& command)
{
    if (command.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
        return;
    {
        // Checked again under the mutex that Finish holds while publishing: either the final
        // status is seen here, or Finish sees waitedOn and signals. Without the lock the read
        // could end between the test and the flag, and no signal would come.
        Mutex::AutoLock lock(m_RequestMutex);
        if (command.status.load(std::memory_order_acquire) != kAsyncReadInProgress)
            return;
        command.waitedOn = true;
    }
    // A failed wait is logged by the semaphore; the status then shows whether the read ended.
    (void)command.semaphore.WaitForSignal();
    command.waitedOn = false;
}

// Needs no running thread and does not look at cancel; it can block while a background read holds
// the cache mutex.
void AsyncReadManager::ReadCommandNow(AsyncReadCommand& command)
{
    command.status.store(ReadThroughCache(command), std::memory_order_release);
}

int32_t AsyncReadManager::ReadThroughCache(AsyncReadCommand& command)
{
    // An empty read may have a null buffer, but its file must still open.
    if (command.buffer == nullptr && command.size != 0)
    {
        ErrorStringFormat("Asynchronous read of %s has no buffer", command.path.c_str());
        return kAsyncReadFailed;
    }
    // Held through the read as well as the lookup, since another thread's lookup could evict and
    // close this handle.
    Mutex::AutoLock lock(m_CacheMutex);
    FileHandle* file = m_Cache.GetFile(command.path);
    if (file == nullptr)
        return kAsyncReadFailed;
    // A short read (past the end) fails but leaves what it got in the buffer; the file stays
    // cached.
    return file->ReadAt(command.offset, command.buffer, command.size) == command.size ? kAsyncReadDone : kAsyncReadFailed;
}

void AsyncReadManager::Finish(AsyncReadCommand& command, int32_t status)
{
    Mutex::AutoLock lock(m_RequestMutex);
    // Read before the status is published: a client that sees the final status without waiting
    // may free the command at once.
    bool wake = command.waitedOn;
    command.status.store(status, std::memory_order_release);
    if (wake)
        command.semaphore.Signal();
}

void AsyncReadManager::FailQueuedCommands()
{
    Mutex::AutoLock lock(m_RequestMutex);
    for (AsyncReadCommand* command : m_Requests)
    {
        bool wake = command->waitedOn;
        command->status.store(kAsyncReadFailed, std::memory_order_release);
        if (wake)
            command->semaphore.Signal();
    }
    m_Requests.clear();
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->ThreadLoop();
    return nullptr;
}

void AsyncReadManager::ThreadLoop()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(kInitialRequestCapacity);
    while (!m_Thread.IsQuitSignaled())
    {
        if (!m_RequestSemaphore.WaitForSignal())
        {
            // Logged by the semaphore; do not spin on a broken one.
            Thread::Sleep(0.001);
            continue;
        }
        {
            Mutex::AutoLock lock(m_RequestMutex);
            // Taken out of the queue so that clients can add more during the reads. Each request
            // signals once but a wake takes all: the first wake may serve three quick requests,
            // and the two later wakes then find nothing.
            batch.assign(m_Requests.begin(), m_Requests.end());
            m_Requests.clear();
        }
        for (AsyncReadCommand* command : batch)
        {
            if (command->cancel.load(std::memory_order_acquire) != 0)
                Finish(*command, kAsyncReadFailed);
            else
                Finish(*command, ReadThroughCache(*command));
        }
        batch.clear();
    }
}

void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    Mutex::AutoLock lock(m_CacheMutex);
    m_Cache.Close(path);
}

void AsyncReadManager::CloseAllCachedFiles()
{
    Mutex::AutoLock lock(m_CacheMutex);
    m_Cache.CloseAll();
}

int AsyncReadManager::CachedFileCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.OpenCount();
}

AsyncReadManager* CreateAsyncReadManager()
{
    AsyncReadManager* manager = TOVAN_NEW_ALIGNED(AsyncReadManager, kMemFile, 16)();
    // After a failed start the manager is still published: it fails queued requests but can read
    // synchronously.
    manager->Start();
    s_Manager.store(manager, std::memory_order_release);
    return manager;
}

void DestroyAsyncReadManager()
{
    // Unpublished before deletion, so later calls find no manager; callers already holding the
    // pointer must be done with it.
    AsyncReadManager* manager = s_Manager.exchange(nullptr);
    TOVAN_DELETE(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager()
{
    return s_Manager.load(std::memory_order_acquire);
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->Request(command);
    else
        command.status.store(kAsyncReadFailed, std::memory_order_release);
}

void AsyncReadWaitForCommand(AsyncReadCommand& command)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCommand(command);
}

void AsyncReadCommandNow(AsyncReadCommand& command)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->ReadCommandNow(command);
    else
        command.status.store(kAsyncReadFailed, std::memory_order_release);
}

void AsyncReadCloseAllCachedFiles()
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseAllCachedFiles();
}

void AsyncReadCloseCachedFile(const core::string& path)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(path);
}

/*
 * Opens, maps, locks and tears down a named POSIX shared-memory block for either of its two
 * processes, with the owner flag choosing the role. The owner sizes the block and puts the mutex
 * into it, and the other side maps what it finds. Open must succeed before the header or pixels
 * are touched, and each access belongs between a Lock that answers Locked or Recovered and an
 * Unlock. Close undoes whatever Open reached, and the destructor runs it too.
 */
#include "Modules/ClusterScreenBridge/NScreenSharedMem.h"
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

// 336 - 296 leaves 40 bytes; a larger mutex would run into the first pixels.
static_assert(sizeof(pthread_mutex_t) <= kNScreenHeaderSize - kNScreenMutexOffset, "the mutex fits its 40 bytes");

core::string NScreenSharedMemoryName(int32_t screenId)
{
    // The name carries no leading slash; Open and Close put it in front.
    return FormatString("RivazOziderUdazORerazo%d", int(screenId));
}

NScreenSharedMem::NScreenSharedMem(int32_t pixelBytes, bool owner, const core::string& name)
    : m_TotalSize(pixelBytes + kNScreenHeaderSize), m_Name(name, kMemDefault), m_Owner(owner)
{
}

bool NScreenSharedMem::Open()
{
    const core::string path = "/" + m_Name;
    // Only the owner creates the block: the player opens what the host made, or nothing.
    m_Descriptor = shm_open(path.c_str(), m_Owner ? (O_CREAT | O_RDWR) : O_RDWR, 0600);
    if (m_Descriptor < 0)
    {
        PrintConsole("NScreenSharedMem: Unable to open shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    if (m_Owner && ftruncate(m_Descriptor, m_TotalSize) != 0)
    {
        PrintConsole("NScreenSharedMem: Unable to size shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    // A block smaller than the layout would be read and written past its end.
    struct stat status;
    // Only a smaller block is refused, a larger one passes. For the full picture the least size is
    // 3686400 + 336 = 3686736 bytes.
    if (fstat(m_Descriptor, &status) != 0 || status.st_size < off_t(m_TotalSize))
    {
        PrintConsole("NScreenSharedMem: Shared memory is %lld bytes, %d expected\n", (long long)(fstat(m_Descriptor, &status) == 0 ? status.st_size : -1),
                     m_TotalSize);
        return false;
    }
    void* mapping = mmap(nullptr, size_t(m_TotalSize), PROT_READ | PROT_WRITE, MAP_SHARED, m_Descriptor, 0);
    if (mapping == MAP_FAILED)
    {
        PrintConsole("NScreenSharedMem: Unable to map shared memory: %d, errno: %s\n", m_Descriptor, strerror(errno));
        return false;
    }
    m_Mapping = mapping;
    m_Pixels = static_cast<uint8_t*>(mapping) + kNScreenHeaderSize;
    if (m_Owner)
    {
        // Process-shared lets both processes lock it; robust makes a holder's death show up as
        // EOWNERDEAD instead of blocking the other side.
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(static_cast<pthread_mutex_t*>(MutexAddress()), &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    return true;
}

void NScreenSharedMem::Close()
{
    if (m_Mapping != nullptr)
    {
        // The mutex lies inside the mapping, so it has to be destroyed before the unmap.
        if (m_Owner)
            pthread_mutex_destroy(static_cast<pthread_mutex_t*>(MutexAddress()));
        munmap(m_Mapping, size_t(m_TotalSize));
        if (m_Owner)
            shm_unlink(("/" + m_Name).c_str());
    }
    // A block that opened but could not be mapped still holds its descriptor.
    if (m_Descriptor > 0)
        close(m_Descriptor);
    m_Mapping = nullptr;
    m_Pixels = nullptr;
    m_Descriptor = 0;
}

NScreenLock NScreenSharedMem::Lock()
{
    if (m_Mapping == nullptr)
        return NScreenLock::Failed;
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    // The timed lock takes an absolute time and rejects nanoseconds of a full second or more,
    // hence the carry: 990000000 + 20000000 gives one more second and 10000000 ns.
    deadline.tv_nsec += long(kLockTimeoutMilliseconds) * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(MutexAddress());
    const int result = pthread_mutex_timedlock(mutex, &deadline);
    if (result == 0)
        return NScreenLock::Locked;
    if (result == EOWNERDEAD)
    {
        // The caller already holds the mutex here. Unlocking it without this call would make it
        // unusable for good.
        pthread_mutex_consistent(mutex);
        return NScreenLock::Recovered;
    }
    return result == ETIMEDOUT ? NScreenLock::TimedOut : NScreenLock::Failed;
}

void NScreenSharedMem::Unlock()
{
    if (m_Mapping != nullptr)
        pthread_mutex_unlock(static_cast<pthread_mutex_t*>(MutexAddress()));
}

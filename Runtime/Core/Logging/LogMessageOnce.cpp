// Entries logged at most once per (instance id, mode, text) while the once-set exists.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/STLAllocator.h"
#include <set>

namespace
{
struct LoggedOnceKey
{
    int32_t instanceId;
    int32_t mode;
    core::string message;

    // Instance id, then mode, then the bytes as unsigned characters, a prefix first.
    bool operator<(const LoggedOnceKey& other) const
    {
        if (instanceId != other.instanceId)
            return instanceId < other.instanceId;
        if (mode != other.mode)
            return mode < other.mode;
        return message.compare(other.message) < 0;
    }
};

typedef std::set<LoggedOnceKey, std::less<LoggedOnceKey>, stl_allocator<LoggedOnceKey, kMemLog>> LogMessageOnceSet;
} // namespace

static Mutex& OnceLock()
{
    static Mutex mutex;
    return mutex;
}

// Exists from the runtime initialisers to the final clean-ups; outside that span every call logs.
static LogMessageOnceSet* s_OnceSet = nullptr;

void CreateLogMessageOnceSet()
{
    Mutex::AutoLock lock(OnceLock());
    if (s_OnceSet == nullptr)
        s_OnceSet = TOVAN_NEW(LogMessageOnceSet, kMemLog)();
}

void DestroyLogMessageOnceSet()
{
    Mutex::AutoLock lock(OnceLock());
    TOVAN_DELETE(s_OnceSet, kMemLog);
    s_OnceSet = nullptr;
}

static void CreateOnceSet(void*) { CreateLogMessageOnceSet(); }
static void DestroyOnceSet(void*) { DestroyLogMessageOnceSet(); }
static RegisterRuntimeInitializeAndCleanup s_OnceSetRegistration(CreateOnceSet, DestroyOnceSet);

void ClearLogMessageOnceSet()
{
    Mutex::AutoLock lock(OnceLock());
    if (s_OnceSet)
        s_OnceSet->clear();
}

// True when the triple was not logged before (and is now recorded).
static bool FirstTime(const char* message, int32_t mode, int32_t instanceId)
{
    Mutex::AutoLock lock(OnceLock());
    if (s_OnceSet == nullptr)
        return true;
    return s_OnceSet->insert(LoggedOnceKey{instanceId, mode, core::string(message, kMemLog)}).second;
}

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceId)
{
    if (message == nullptr)
        message = "";
    if (FirstTime(message, mode, instanceId))
        LogMessage(message, 0, "", 0, mode, instanceId, 0, 0);
}

#include "Modules/CloudWebServices/CloudEnvironment.h"
#include <atomic>
#include <ctime>
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct ClockSource
{
    std::atomic<CloudClockFunction> function{nullptr};
    std::atomic<void*> userData{nullptr};
};

ClockSource s_Wall;
ClockSource s_Startup;
Mutex s_FolderMutex;
core::string s_PersistentOverride;
core::string s_CacheOverride;

double Read(ClockSource& source, double (*fallback)())
{
    const CloudClockFunction function = source.function.load(std::memory_order_acquire);
    return function != nullptr ? function(source.userData.load(std::memory_order_acquire)) : fallback();
}

double MachineWallSeconds() { return double(time(nullptr)); }
}

void SetCloudClocks(CloudClockFunction wallSeconds, void* wallUserData, CloudClockFunction secondsSinceStartup, void* startupUserData)
{
    s_Wall.userData.store(wallUserData, std::memory_order_release);
    s_Wall.function.store(wallSeconds, std::memory_order_release);
    s_Startup.userData.store(startupUserData, std::memory_order_release);
    s_Startup.function.store(secondsSinceStartup, std::memory_order_release);
}

uint32_t GetCloudWallSeconds()
{
    const double seconds = Read(s_Wall, &MachineWallSeconds);
    return seconds <= 0.0 ? 0u : uint32_t(seconds);
}

int32_t GetCloudSecondsSinceStartup() { return int32_t(Read(s_Startup, &GetTimeSinceStartup)); }

void SetCloudBaseFolders(const core::string& persistentData, const core::string& temporaryCache)
{
    Mutex::AutoLock lock(s_FolderMutex);
    s_PersistentOverride = persistentData;
    s_CacheOverride = temporaryCache;
}

core::string GetCloudPersistentDataFolder()
{
    {
        Mutex::AutoLock lock(s_FolderMutex);
        if (!s_PersistentOverride.empty())
            return s_PersistentOverride;
        if (!s_CacheOverride.empty())
            return core::string();
    }
    return GetPersistentDataPath();
}

core::string GetCloudTemporaryCacheFolder()
{
    {
        Mutex::AutoLock lock(s_FolderMutex);
        if (!s_CacheOverride.empty())
            return s_CacheOverride;
    }
    return GetTemporaryCachePath();
}
